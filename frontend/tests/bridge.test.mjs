// The bridge as the page uses it, through the loopback transport in Chromium against the real
// control process: invoke, host events, version, theme, the open-file dialog, and a late reply
// for a page that was reloaded.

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

// Installed before the page's scripts run: every reply the page's transport hands back, with the
// message it answered, and the name of every frame of its event stream.
function recordTheTransport() {
  window.__seen = { replies: [], frames: [] };
  let transport;
  Object.defineProperty(window, "lumoLoopback", {
    configurable: true,
    get: () => transport,
    set: (send) => {
      transport = (text) =>
        send(text).then((reply) => {
          const asked = JSON.parse(text);
          window.__seen.replies.push({ cmd: asked.cmd, sent: asked.id, got: JSON.parse(reply).id });
          return reply;
        });
    },
  });
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    constructor(...args) {
      super(...args);
      this.addEventListener("host", (e) => window.__seen.frames.push(JSON.parse(e.data).name));
    }
  };
}

test("a reply that comes after its page was reloaded reaches nothing of the new page", async () => {
  // A host of its own: nothing plays, and nothing but this test asks for `seek`.
  const fresh = await startPageHost({});
  try {
    await fresh.control("hold", { cmd: "seek" });
    const { page, context, errors } = await openPage(browser, fresh);
    // A hundred calls first, so that the first page's `seek` has an id the reloaded page's
    // start-up does not reach.
    await page.evaluate(async () => {
      for (let i = 0; i < 100; i++) await lumoHost.version();
      lumoHost.invoke("seek", { ms: 1000 });
    });
    assert.ok(await eventually(async () => (await fresh.control("hold")).seek === 1), "the first page's call reached the host");

    await page.addInitScript(recordTheTransport);
    await page.reload();
    await page.waitForFunction(() => typeof window.lumoHost === "object" && typeof window.lumoLoopback === "function");
    await page.evaluate(() => {
      window.heard = [];
      return lumoHost.listen("wall://event", (p) => window.heard.push(p)).then(() => {
        window.own = lumoHost.invoke("seek", { ms: 2000 }).then((value) => ({ value }), (error) => ({ error }));
      });
    });
    assert.ok(await eventually(async () => (await fresh.control("hold")).seek === 2), "the reloaded page's call reached the host");

    // The first page's reply goes first: the host drops it, and the reloaded page's own call
    // gets its own reply, once.
    assert.deepEqual(await fresh.control("release", { cmd: "seek" }), { released: 2 });
    const own = await page.evaluate(() => window.own);
    assert.ok("value" in own || "error" in own, JSON.stringify(own));
    assert.ok(
      await eventually(() => fresh.stderr().includes("reply to seek dropped: the page that asked is gone")),
      "the host says it dropped the late reply: " + fresh.stderr(),
    );
    // Round trips after the release: had the late reply gone anywhere in the page, it is there by now.
    for (let i = 0; i < 5; i++) await page.evaluate(() => lumoHost.version());
    const seen = await page.evaluate(() => window.__seen);
    const seeks = seen.replies.filter((r) => r.cmd === "seek");
    assert.equal(seeks.length, 1, JSON.stringify(seeks));
    for (const r of seen.replies) assert.equal(r.got, r.sent, "a reply answered another message: " + JSON.stringify(r));
    for (const name of seen.frames) assert.ok(["wall://event", "wall://track"].includes(name), "an unasked frame: " + name);
    const heard = await page.evaluate(() => window.heard);
    for (const p of heard) assert.ok(!(p && typeof p === "object" && "ok" in p && "id" in p), "a reply reached a listener");
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    assert.equal((await fresh.stop()).code, 0, fresh.stderr());
  }
});
