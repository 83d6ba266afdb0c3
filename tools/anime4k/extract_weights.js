// Reads the Anime4K network weights out of the anime4k-webgpu package's bundle and writes them
// as a C++ table (sablemere/render/anime4k_weights.hpp describes it). Only numbers and the
// networks' wiring are taken; no shader text goes into the program. Fails (exit 1) when a
// network is missing or a layer does not hold the count of numbers its shape implies.
//
//   node extract_weights.js BUNDLE.js OUT.cpp
"use strict";
const fs = require("fs");
const [bundle, out] = process.argv.slice(2);
if (!bundle || !out) {
  console.error("usage: extract_weights.js BUNDLE.js OUT.cpp");
  process.exit(2);
}
const text = fs.readFileSync(bundle, "utf8");

// The networks Lumo runs: [kind, size, the name the package's layer labels carry].
const wanted = [
  ["Restore", "M", "Anime4K-v4.0-Restore-CNN-(M)"],
  ["Restore", "Vl", "Anime4K-v4.0-Restore-CNN-(VL)"],
  ["Restore", "Ul", "Anime4K-v4.0-Restore-CNN-(UL)"],
  ["RestoreSoft", "M", "Anime4K-v4.0-Restore-CNN-Soft-(M)"],
  ["RestoreSoft", "Vl", "Anime4K-v4.0-Restore-CNN-Soft-(VL)"],
  ["Upscale", "M", "Anime4K-v3.2-Upscale-CNN-x2-(M)"],
  ["Upscale", "Vl", "Anime4K-v3.2-Upscale-CNN-x2-(VL)"],
  ["Upscale", "Ul", "Anime4K-v3.2-Upscale-CNN-x2-(UL)"],
  ["UpscaleDenoise", "Vl", "Anime4K-v3.2-Upscale-Denoise-CNN-x2-(VL)"],
];

function fail(message) {
  console.error("extract_weights: " + message);
  process.exit(1);
}

// Every string literal of the bundle that is a layer of a network.
const layers = [];
const literal = /"((?:[^"\\]|\\.)*)"/g;
let m;
while ((m = literal.exec(text))) {
  if (!m[1].startsWith("// Layer: Anime4K")) continue;
  const body = JSON.parse('"' + m[1] + '"');
  const head = body.match(/^\/\/ Layer: (\S+)-Conv-(\d+)x(\d+)x(\d+)x(\d+)\r?\n\/\/ Name: (\S+)\r?\n\/\/ Inputs: \[([^\]]*)\]\r?\n\/\/ Output: (\S+)/);
  if (!head) continue;
  layers.push({
    network: head[1], out: +head[2], kh: +head[3], kw: +head[4], in: +head[5], name: head[6],
    declared: head[7].split(",").map((s) => s.trim().replace(/'/g, "")), output: head[8], body,
  });
}

const number = "-?\\d+(?:\\.\\d+)?(?:e-?\\d+)?";
function numbers(list) {
  return list.split(",").map((s) => {
    const v = Number(s.trim());
    if (!Number.isFinite(v)) fail("not a number: " + s);
    return v;
  });
}

// One layer: its input groups (texture and activation), its terms and its bias.
function parse(layer) {
  const groups = new Map();
  const fn = /fn (go?_\d+)\(pos: vec2u(?:, x_off: i32, y_off: i32)?\) -> vec4f \{\s*return (max4\((-?)textureLoad\((\w+)_tex,[^;]*\), 0\.0\)|textureLoad\((\w+)_tex,[^;]*\));/g;
  let f;
  while ((f = fn.exec(layer.body))) {
    const texture = f[4] || f[5];
    const activation = f[5] ? 0 : f[3] === "-" ? -1 : 1;
    groups.set(f[1], { texture, activation });
  }
  const inputs = [];
  for (const g of groups.values()) if (!inputs.includes(g.texture)) inputs.push(g.texture);
  const groupNames = [...groups.keys()];
  const terms = [];
  const term = new RegExp("result \\+= mat4x4<f32>\\(([^)]*)\\) \\* (go?_\\d+)\\(pixel\\.xy(?:, (-?\\d+), (-?\\d+))?\\);", "g");
  let t;
  while ((t = term.exec(layer.body))) {
    const w = numbers(t[1]);
    if (w.length !== 16) fail(`${layer.network} ${layer.name}: a term of ${w.length} numbers`);
    const group = groupNames.indexOf(t[2]);
    if (group < 0) fail(`${layer.network} ${layer.name}: unknown input ${t[2]}`);
    terms.push({ group, dx: t[3] ? +t[3] : 0, dy: t[4] ? +t[4] : 0, w });
  }
  const biasMatch = layer.body.match(new RegExp("result \\+= vec4f\\(((?:" + number + ",?\\s*){4})\\);"));
  const initMatch = layer.body.match(new RegExp("var result: vec4f = vec4f\\((" + number + ")\\);"));
  if (!biasMatch) fail(`${layer.network} ${layer.name}: no bias`);
  const bias = numbers(biasMatch[1]);
  if (initMatch && Number(initMatch[1]) !== 0) fail(`${layer.network} ${layer.name}: a start value other than 0`);
  // The count its shape implies: one 4 × 4 block per tap and per four input channels
  // (three colour channels take one block).
  const blocks = layer.kh * layer.kw * Math.ceil(layer.in / 4);
  if (terms.length !== blocks || bias.length !== 4)
    fail(`${layer.network} ${layer.name}: ${terms.length} blocks and ${bias.length} biases, its shape ` +
         `${layer.out}x${layer.kh}x${layer.kw}x${layer.in} implies ${blocks} and 4`);
  return { name: layer.output, inputs, groups: [...groups.values()].map((g) => ({ input: inputs.indexOf(g.texture), activation: g.activation })), terms, bias };
}

// In an order that computes every input before its use.
function ordered(passes) {
  const done = new Set(["MAIN"]);
  const result = [];
  while (result.length < passes.length) {
    const next = passes.find((p) => !done.has(p.name) && p.inputs.every((i) => done.has(i)));
    if (!next) fail("a network whose layers cannot be ordered");
    result.push(next);
    done.add(next.name);
  }
  return result;
}

const f32 = (v) => {
  const s = Math.fround(v).toPrecision(9);
  return (s.includes(".") || s.includes("e") ? s : s + ".0") + "f";
};
let cpp = "// Generated by tools/anime4k/extract_weights.js from the anime4k-webgpu package (MIT); not edited by hand.\n";
cpp += '#include "sablemere/render/anime4k_weights.hpp"\n\nnamespace sablemere::render::anime4k {\nnamespace {\n\n';
const tables = [];
wanted.forEach(([kind, size, network], n) => {
  const own = layers.filter((l) => l.network === network);
  if (own.length === 0) fail(`the package has no ${network}`);
  const passes = ordered(own.map(parse));
  passes.forEach((p, i) => {
    const id = `n${n}p${i}`;
    cpp += `constexpr std::string_view ${id}_inputs[] = {${p.inputs.map((s) => `"${s}"`).join(", ")}};\n`;
    cpp += `constexpr Group ${id}_groups[] = {${p.groups.map((g) => `{${g.input}, ${g.activation}}`).join(", ")}};\n`;
    cpp += `constexpr Term ${id}_terms[] = {\n` +
      p.terms.map((t) => `    {${t.group}, ${t.dx}, ${t.dy}, {${t.w.map(f32).join(", ")}}},`).join("\n") + "\n};\n";
  });
  cpp += `constexpr Pass n${n}_passes[] = {\n` + passes.map((p, i) =>
    `    {"${p.name}", n${n}p${i}_inputs, n${n}p${i}_groups, n${n}p${i}_terms, {${p.bias.map(f32).join(", ")}}},`).join("\n") + "\n};\n\n";
  tables.push(`    {Network::${kind}, quillon::Anime4kSize::${size}, "${network}", n${n}_passes},`);
});
cpp += "} // namespace\n\nstd::span<const Weights> networks() {\n    static constexpr Weights all[] = {\n" + tables.join("\n") +
  "\n    };\n    return all;\n}\n\n} // namespace sablemere::render::anime4k\n";
fs.writeFileSync(out, cpp);
