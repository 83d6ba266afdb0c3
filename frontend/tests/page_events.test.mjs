// The renderer's events, written into the fake renderer's control FIFO, as the page shows them:
// badge, titles, times, seek slider, speed, play glyph, mods tag, toasts.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startPageHost, launchChromium, eventually, screenshot } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, shows, text, rendererRunning, fire, status } from "./support/player.mjs";

const lazerSet = "f2751d03410540328b553f7057cc87e4";

let host;
let browser;
let page;
let context;
let errors;

before(async () => {
  host = await startPageHost({ installation: "lazer" });
  if (host.skipped) return;
  browser = await launchChromium();
  ({ page, context, errors } = await openPlayer(browser, host));
  await waitForStartup(page);
  await page.evaluate((id) => lumoHost.invoke("library_play", { setId: id, sha2: null }), lazerSet);
  await rendererRunning(host);
});

after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
});

async function expectAll(expected, label) {
  for (const [id, value, what] of expected) {
    await shows(page, id, value, what).catch((e) => {
      throw new Error(label + ": " + e.message);
    });
  }
}

test("a library track's loaded shows the library's title, subtitle and cover", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const set = await page.evaluate(async (id) => {
    const lib = await lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" });
    return lib.sets.find((s) => s.id === id);
  }, lazerSet);
  const hardest = set.beatmaps.reduce((a, b) => (b.starRating > a.starRating ? b : a));
  const title = set.titleUnicode || set.title;
  await expectAll([
    ["now-title", title],
    ["now-title", title, "title"],
    ["now-sub", `${set.artistUnicode || set.artist} · ${hardest.name} · ★${hardest.starRating.toFixed(2)}`],
    ["badge", "运行中"],
    ["btn-play", "⏸", "@data-glyph"],
    ["now-cover", false, "hidden"],
    ["side-title", title],
    ["diff-select", hardest.sha2, "value"],
  ], "loaded");
  assert.equal(await page.locator("#diff-select option").count(), set.beatmaps.length);
});

test("a status changes only the badge, speed, slider, times and play button", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  await shows(page, "side-cover", false, "hidden");
  await page.evaluate(() => {
    window.__touched = new Set();
    const named = (n) => {
      for (let e = n.nodeType === 1 ? n : n.parentElement; e; e = e.parentElement) if (e.id) return e.id;
      return "?";
    };
    window.__observer = new MutationObserver((records) => {
      for (const r of records) window.__touched.add(named(r.target));
    });
    window.__observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  fire(host, status({ tMs: 12000, durationMs: 48000, playing: false, userSpeed: 0.5, speed: 0.5 }));
  await expectAll([["time-cur", "0:12"], ["btn-speed", "0.5×"], ["btn-play", "▶", "@data-glyph"]], "status");
  const touched = await page.evaluate(() => {
    window.__observer.disconnect();
    return [...window.__touched].sort();
  });
  const allowed = new Set(["badge", "btn-speed", "speed-pop", "seek", "time-cur", "time-total", "btn-play", "toast"]);
  // The presets of the speed pop-up carry ids of their own.
  assert.deepEqual(touched.filter((id) => !allowed.has(id) && !/^speed-\d/.test(id)), [], "touched: " + touched.join(", "));
  // The slider moves by its value property, which no mutation reports.
  for (const id of ["badge", "btn-speed", "time-cur", "time-total", "btn-play"]) assert.ok(touched.includes(id), id);
  assert.equal(await page.inputValue("#seek"), "250");
});

test("the events, one after another", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const rows = [
    ["status playing, DT on a user speed of 1.25",
      status({ tMs: 30000, durationMs: 60000, playing: true, userSpeed: 1.25, speed: 1.875 }),
      [["badge", "运行中"], ["badge", "badge on", "className"], ["seek", "500", "value"], ["time-cur", "0:30"],
        ["time-total", "1:00"], ["btn-speed", "1.25×"], ["btn-play", "⏸", "@data-glyph"]]],
    ["status paused with no length",
      status({ tMs: 5000, durationMs: 0, playing: false, userSpeed: 1, speed: 1 }),
      [["badge", "已暂停"], ["seek", "0", "value"], ["time-cur", "0:05"], ["time-total", "0:00"], ["btn-speed", "1×"],
        ["btn-play", "▶", "@data-glyph"]]],
    ["status past the end is held at the slider's end",
      status({ tMs: 70000, durationMs: 60000, playing: true }),
      [["seek", "1000", "value"], ["time-cur", "1:10"]]],
    ["detached", { event: "detached" }, [["toast", "桌面层已重启，正在恢复壁纸…"], ["toast", false, "hidden"]]],
    ["error", { event: "error", message: "<b>解码失败</b>" }, [["alert-text", "错误：<b>解码失败</b>"], ["alert", false, "hidden"]]],
    ["unloaded", { event: "unloaded" },
      [["badge", "空闲"], ["badge", "badge off", "className"], ["now-title", "未播放"], ["now-sub", ""],
        ["now-mods", true, "hidden"], ["now-cover", true, "hidden"], ["time-cur", "0:00"], ["time-total", "0:00"],
        ["seek", "0", "value"], ["side-info", true, "hidden"], ["diff-select", true, "disabled"], ["diff-select", "难度"]]],
    ["playing again", status({ tMs: 42000, durationMs: 120000, playing: true }), [["btn-play", "⏸", "@data-glyph"]]],
    ["exited", { event: "exited" },
      [["badge", "未运行"], ["badge", "badge off", "className"], ["btn-play", "▶", "@data-glyph"], ["time-cur", "0:00"],
        ["time-total", "0:00"], ["seek", "0", "value"]]],
  ];
  for (const [label, event, expected] of rows) {
    fire(host, event);
    await expectAll(expected, label);
  }
  assert.deepEqual(errors, []);
});

test("a loaded of a file outside the library names the archive and the difficulty file", async (t) => {
  // No installation: no library track was ever loaded and the playlist is empty.
  const bare = await startPageHost({ settings: {} });
  try {
    const { page, context, errors } = await openPlayer(browser, bare);
    await waitForStartup(page);
    // Any renderer command starts a renderer when none runs.
    await page.evaluate(() => lumoHost.invoke("unload", {}));
    await rendererRunning(bare);
    fire(bare, {
      event: "loaded", path: "/srv/maps/b.osz", diff: "/srv/maps/x [Hard].osu", durationMs: 95000,
      widescreen: true, hasAudio: false, mods: 74,
    });
    const on = (p) => (id, value, what) => shows(p, id, value, what);
    for (const [id, value, what] of [
      ["now-title", "b.osz"], ["now-sub", "x [Hard].osu · 无声"], ["now-mods", "HD EZ DT"], ["now-mods", false, "hidden"],
      ["badge", "运行中"], ["btn-play", "⏸", "@data-glyph"], ["diff-select", true, "disabled"], ["now-cover", true, "hidden"],
    ]) await on(page)(id, value, what);
    fire(bare, { event: "loaded", path: "/srv/maps/c.osz", diff: null, durationMs: 1000, widescreen: false, hasAudio: true });
    for (const [id, value, what] of [["now-title", "c.osz"], ["now-sub", "有声"], ["now-mods", true, "hidden"]]) {
      await on(page)(id, value, what);
    }
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    const end = await bare.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + bare.stderr());
  }
});

test("after the third crash in a minute the bar is stopped and the error stays until it is closed", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const crashing = await startPageHost({ installation: "lazer" });
  try {
    const { page, context, errors } = await openPlayer(browser, crashing);
    await waitForStartup(page);
    await page.evaluate((id) => lumoHost.invoke("library_play", { setId: id, sha2: null }), lazerSet);
    const pidFile = join(crashing.dirs.fake, "pid");
    for (let end = 1; end <= 3; end++) {
      await rendererRunning(crashing);
      const pid = readFileSync(pidFile, "utf8");
      fire(crashing, status({ tMs: 42000, durationMs: 120000, playing: true }));
      await shows(page, "btn-play", "⏸", "@data-glyph");
      crashing.rendererControl("crash");
      if (end < 3) assert.ok(await eventually(() => readFileSync(pidFile, "utf8") !== pid), "restarted after crash " + end);
    }
    const gaveUp = "错误：壁纸进程一分钟内 3 次意外结束,已停止自动重启(任意操作或「重启壁纸」可再次启动)";
    const stopped = [["alert-text", gaveUp], ["alert", false, "hidden"], ["badge", "未运行"], ["btn-play", "▶", "@data-glyph"],
      ["time-cur", "0:00"], ["seek", "0", "value"]];
    for (const [id, value, what] of stopped) await shows(page, id, value, what);
    await screenshot(page, "page-gave-up-1180x760");
    // Well past a toast's time, and with the status poll's `exited` repeated meanwhile.
    await new Promise((done) => setTimeout(done, 4000));
    for (const [id, value, what] of stopped) await shows(page, id, value, what);
    await page.click("#alert-close");
    await shows(page, "alert", true, "hidden");
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    const end = await crashing.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + crashing.stderr());
  }
});
