// The bridge as the page uses it, through the loopback transport in Chromium against the real
// control process: invoke, host events, version, theme and the open-file dialog.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startPageHost, launchChromium, openPage, screenshot, patience, eventually } from "./support/page_host.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// A set of the osu!lazer fixture (its folder is the installation the host is given).
const lazerSet = "f2751d03410540328b553f7057cc87e4";

let host;
let browser;

before(async () => {
  host = await startPageHost({ installation: "lazer" });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0 on SIGTERM: " + host.stderr());
  }
});

test("the page shows the host's version in its header", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors } = await openPage(browser, host);
  await page.waitForFunction(() => document.getElementById("app-ver").textContent !== "");
  assert.equal(await page.textContent("#app-ver"), "v1.3.6");
  assert.equal(await page.evaluate(() => lumoHost.version()), "1.3.6");
  await screenshot(page, "bridge-header");
  assert.deepEqual(errors, []);
  await context.close();
});

test("invoke resolves with the reply and rejects with the dispatch's texts", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context } = await openPage(browser, host);
  const outcome = (cmd, args) =>
    page.evaluate(([c, a]) => lumoHost.invoke(c, a).then((value) => ({ value }), (error) => ({ error })), [cmd, args]);
  const cases = [
    ["get_status", {}, { value: null }],
    ["nope", {}, { error: "Command nope not found" }],
    ["Get_status", {}, { error: "Command Get_status not found" }],
    ["library_play", {}, { error: "invalid args `setId` for command `library_play`: command library_play missing required key setId" }],
    ["dir_status", { kind: 5 }, null],
  ];
  for (const [cmd, args, expected] of cases) {
    const got = await outcome(cmd, args);
    if (expected) assert.deepEqual(got, expected, cmd);
    else assert.ok("error" in got || "value" in got, cmd);
  }
  await context.close();
});

test("events reach the listeners of the page that registered them", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context } = await openPage(browser, host);
  await page.evaluate(() => {
    window.heard = [];
    return Promise.all([
      lumoHost.listen("wall://track", (p) => window.heard.push(["track", p])),
      lumoHost.listen("wall://event", (p) => window.heard.push(["event", p])),
    ]);
  });
  // Playing a set starts the (fake) renderer and sends the track to the page.
  const played = await page.evaluate((setId) => lumoHost.invoke("library_play", { setId }).then(() => "ok", (e) => e), lazerSet);
  assert.equal(played, "ok");
  await page.waitForFunction(() => window.heard.some(([k]) => k === "track"), null, { timeout: patience });
  const track = (await page.evaluate(() => window.heard)).find(([k]) => k === "track")[1];
  assert.equal(track.setId, lazerSet);
  // The fake renderer writes down what it read as it reads it: a moment after the track event.
  assert.ok(
    await eventually(() => host.rendererReceived().some((l) => l.includes('"load"') || l.startsWith("load"))),
    "the renderer got a load: " + host.rendererReceived().join(" | "),
  );

  // What the renderer says reaches the page as "wall://event".
  // Once the renderer has said it is ready, its control FIFO is there to write to.
  await page.waitForFunction(() => window.heard.some(([k, p]) => k === "event" && p.event === "ready"), null, {
    timeout: patience,
  });
  host.rendererControl('line {"event":"error","message":"渲染失败"}');
  await page.waitForFunction(() => window.heard.some(([k, p]) => k === "event" && p.event === "error"), null, {
    timeout: patience,
  });
  const events = (await page.evaluate(() => window.heard)).filter(([k]) => k === "event").map(([, p]) => p);
  assert.deepEqual(events.at(-1), { event: "error", message: "渲染失败" });
  await context.close();
});

test("setTheme reaches the window and openFile gives the scripted answer", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context } = await openPage(browser, host);
  await page.evaluate(() => lumoHost.setTheme("light"));
  assert.equal((await host.control("window")).theme, "light");
  await page.evaluate(() => lumoHost.setTheme("dark"));
  assert.equal((await host.control("window")).theme, "dark");

  await host.control("dialog", { kind: "open", answer: "/opt/ffmpeg/bin/ffmpeg" });
  const filters = [{ name: "可执行文件", extensions: ["exe"] }];
  const chosen = await page.evaluate((f) => lumoHost.openFile({ title: "选择 ffmpeg.exe", filters: f }), filters);
  assert.equal(chosen, "/opt/ffmpeg/bin/ffmpeg");
  assert.equal(await page.evaluate(() => lumoHost.openFile({ title: "again" })), null, "nothing scripted: cancelled");
  const asked = await host.control("dialogs");
  assert.deepEqual(asked.slice(-2).map((a) => [a.kind, a.title]), [["open", "选择 ffmpeg.exe"], ["open", "again"]]);
  assert.deepEqual(asked.at(-2).filters, filters);
  await context.close();
});

test("the bridge's shared case list passes over the loopback transport", async () => {
  // A host of its own, with nothing played: the list's replies are those of a fresh start.
  const fresh = await startPageHost({});
  try {
    const { page, context } = await openPage(browser, fresh);
    const cases = readFileSync(join(here, "bridge", "cases.js"), "utf8");
    const raw = `const raw = (text) => fetch("invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body: text })
      .then((r) => r.text());\n`;
    const results = JSON.parse(await page.evaluate(`(async () => {\n${raw}${cases}\n})()`));
    assert.ok(results.length >= 9);
    for (const r of results) assert.equal(r.got, r.expected, r.name);
    assert.equal((await fresh.control("window")).theme, "light", "the theme reached the window");
    await context.close();
  } finally {
    assert.equal((await fresh.stop()).code, 0, fresh.stderr());
  }
});
