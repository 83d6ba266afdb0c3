// An osu!stable library whose every text is markup or script: the page shows each as text in the
// player bar, the side column, the information card, its tags, the library's rows and the toasts,
// and none of it runs.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, screenshot } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, shows, text, librarySets, makeStableLibrary, rendererRunning, fire } from "./support/player.mjs";

// Each would set window.__ran, open a dialog or load an image named x if it were parsed.
const payloads = [
  "<img src=x onerror=\"window.__ran=1;alert(1)\">",
  "\"><svg onload=window.__ran=2>",
  "</script><script>window.__ran=3</script>",
  "javascript:window.__ran=4",
  "&lt;b&gt;",
  "'><iframe srcdoc=\"<script>parent.__ran=5</script>\">",
];

let library;
let host;
let browser;
before(async () => {
  library = makeStableLibrary(payloads.length, payloads);
  host = await startPageHost({ installation: library.dir, settings: { source: "stable" } });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
  library?.remove();
});

async function nothingRan(page, dialogs, errors) {
  const seen = await page.evaluate(() => ({
    ran: window.__ran === undefined ? null : window.__ran,
    imgX: document.querySelectorAll('img[src="x"]').length,
    frames: document.querySelectorAll("iframe, script:not([src]) ~ svg, svg[onload]").length,
    violations: window.__violations,
  }));
  assert.deepEqual(seen, { ran: null, imgX: 0, frames: 0, violations: [] });
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
}

test("payload texts show as text everywhere and nothing runs", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors, dialogs } = await openPlayer(browser, host);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(host.url).origin });
  await waitForStartup(page);
  const sets = await librarySets(page, "stable");
  assert.equal(sets.length, payloads.length);
  // Every field of some set holds every payload.
  for (const key of ["title", "artist", "creator", "source", "tags"]) {
    assert.deepEqual(sets.map((s) => s[key]).sort(), [...payloads].sort(), key);
  }

  await page.click("#tab-btn-library");
  await page.waitForFunction(() => document.querySelectorAll("#lib-list [data-set-id]").length > 0);
  const rowText = await page.evaluate(() => document.getElementById("lib-list").textContent);
  for (const p of payloads) assert.ok(rowText.includes(p), "a row shows " + p);

  for (const set of sets) {
    const d = set.beatmaps[0];
    await page.evaluate((id) => playSet(id, null), set.id);
    await shows(page, "now-title", set.titleUnicode || set.title);
    await shows(page, "side-title", set.titleUnicode || set.title);
    assert.equal(await page.getAttribute("#now-title", "title"), set.titleUnicode || set.title);
    assert.equal(await text(page, "now-sub"), `${set.artistUnicode || set.artist} · ${d.name} · ★${d.starRating.toFixed(2)}`);
    assert.equal(await text(page, "side-artist"), set.artistUnicode || set.artist);
    assert.equal(await text(page, "side-diff"), `${d.name} · ★${d.starRating.toFixed(2)}`);
    const info = await page.evaluate(() =>
      Object.fromEntries([...document.querySelectorAll("#side-info-grid .info-item")].map((i) => [i.querySelector(".k").textContent, i.querySelector(".v").textContent])));
    assert.equal(info["谱师"], set.creator);
    assert.equal(info["来源"], set.source);
    const chips = await page.evaluate(() => [...document.querySelectorAll("#side-tags .tag")].map((c) => c.textContent));
    assert.deepEqual(chips, set.tags.split(/\s+/).filter(Boolean));
    const options = await page.evaluate(() => [...document.getElementById("diff-select").options].map((o) => o.textContent));
    assert.deepEqual(options, [`${d.name} ★${d.starRating.toFixed(2)}`]);

    // The copy toast quotes the text it copied.
    await page.click("#side-title");
    await shows(page, "toast", "已复制:" + (Array.from(set.title).length > 36 ? Array.from(set.title).slice(0, 36).join("") + "…" : set.title));
  }
  await page.evaluate((id) => previewSet(id, null), sets[0].id);
  await shows(page, "side-title", sets[0].title);

  await rendererRunning(host);
  for (const p of payloads) {
    fire(host, { event: "error", message: p });
    await shows(page, "alert-text", "错误：" + p);
  }
  await screenshot(page, "page-payloads-1180x760");
  await nothingRan(page, dialogs, errors);
  await context.close();
});
