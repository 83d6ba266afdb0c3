// Screenshots of the page as a user sees it, into build/page-shots/: both sizes of the window,
// dark and light, two accents, a long CJK title playing, a status and a toast showing.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, screenshot } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, shows, librarySets, makeStableLibrary, rendererRunning, fire, status } from "./support/player.mjs";

const texts = [
  "夜に駆ける・東京の空に響く終わらない旋律と星屑のメロディー（TV Size）",
  "ナユタン星人 feat. 初音ミク",
  "幽閉サテライト",
  "東方 アレンジ 長い タグ 一覧",
];

let library;
let host;
let browser;
before(async () => {
  library = makeStableLibrary(12, texts);
  host = await startPageHost({ installation: library.dir, settings: { source: "stable", speed: 1.25, master_volume: 0.8 } });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  if (host?.stop) await host.stop();
  library?.remove();
});

test("the page at 1180 × 760 and 960 × 600, dark and light", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const looks = [
    ["dark-blue", { mode: "dark", accent: "blue" }, { width: 1180, height: 760 }, "tab-btn-library"],
    ["light-pink", { mode: "light", accent: "pink" }, { width: 1180, height: 760 }, "tab-btn-queue"],
    ["dark-green", { mode: "dark", accent: "green" }, { width: 960, height: 600 }, "tab-btn-queue"],
    ["light-purple", { mode: "light", accent: "purple" }, { width: 960, height: 600 }, "tab-btn-library"],
  ];
  let first = true;
  for (const [name, theme, viewport, tab] of looks) {
    const { page, context, errors } = await openPlayer(browser, host, { viewport, theme: JSON.stringify(theme) });
    await waitForStartup(page);
    const sets = await librarySets(page, "stable");
    const long = sets.find((s) => s.title === texts[0]);
    if (first) {
      await page.evaluate((id) => lumoHost.invoke("playlist_add", { setId: id, sha2: null, mods: 72 }), long.id);
      await page.evaluate(() => lumoHost.invoke("skip_next", {}));
      await rendererRunning(host);
      first = false;
    }
    await page.evaluate(() => refreshNowPlaying());
    await shows(page, "now-title", texts[0]);
    fire(host, status({ tMs: 83000, durationMs: 215000, playing: true, userSpeed: 1.25, speed: 1.875 }));
    await shows(page, "time-cur", "1:23");
    await page.click("#" + tab);
    await page.evaluate(() => toast("已复制:夜に駆ける"));
    await page.waitForFunction(() => document.getElementById("side-cover").complete);
    await screenshot(page, `page-${name}-${viewport.width}x${viewport.height}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});
