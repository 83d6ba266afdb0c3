// The side column against the real host: the previewed set and its toggling, the information
// card of a real difficulty, copying, a fast series of previews, and the cover cache's bound.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, shows, text, calls, librarySets, makeStableLibrary } from "./support/player.mjs";

const setA = "f2751d03410540328b553f7057cc87e4";
// Sets of the fixture whose background file is there (most of its sets have none).
const setB = "64d61aaa460c4967b2b1625b6c1d64f5";
const withCover = ["35f9d13a2f8544cebac06e28f9af70a4", "3369d7b7e7254534be4c4559f34da76a"];
const withoutCover = "2000627ee42a4fa29972091f2af085e8";

let host;
let browser;
let page;
let context;
let errors;
let sets;

before(async () => {
  host = await startPageHost({ installation: "lazer" });
  browser = await launchChromium();
  if (host.skipped) return;
  ({ page, context, errors } = await openPlayer(browser, host));
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(host.url).origin });
  await waitForStartup(page);
  sets = new Map((await librarySets(page)).map((s) => [s.id, s]));
  await page.evaluate((id) => playSet(id, null), setA);
  await shows(page, "side-title", titleOf(setA));
});

after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
});

function titleOf(id) {
  const s = sets.get(id);
  return s.titleUnicode || s.title;
}
const hardest = (id) => sets.get(id).beatmaps.reduce((a, b) => (b.starRating > a.starRating ? b : a));
const diffLine = (d) => d.name + " · ★" + d.starRating.toFixed(2);

test("a preview replaces the playing set; the same row again, or the player-bar cover, goes back", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  // A set with a cover and more than one difficulty, for a chip after its head.
  const setC = [setB, ...withCover].find((id) => sets.get(id).beatmaps.length > 1);
  assert.ok(setC, "the fixture has a set with a cover and several difficulties");
  const other = sets.get(setC).beatmaps.find((d) => d.sha2 !== hardest(setC).sha2);
  const steps = [
    // previewSet arguments, the side column's title and difficulty lines
    [[setC, null], titleOf(setC), diffLine(hardest(setC))],
    [[setC, other.sha2], titleOf(setC), diffLine(other)], // a chip after its head shows the chip
    [[setC, other.sha2], titleOf(setA), diffLine(hardest(setA))], // the same chip again
    [[setC, null], titleOf(setC), diffLine(hardest(setC))],
    [[setC, null], titleOf(setA), diffLine(hardest(setA))], // the same head again
  ];
  for (const [args, title, diff] of steps) {
    await page.evaluate((a) => previewSet(...a), args);
    await shows(page, "side-title", title);
    assert.equal(await text(page, "side-diff"), diff, JSON.stringify(args));
  }
  await page.evaluate((id) => previewSet(id, null), setB);
  await shows(page, "side-title", titleOf(setB));
  await page.click("#now-cover");
  await shows(page, "side-title", titleOf(setA));
  assert.deepEqual(errors, []);
});

test("a set without a cover shows the empty state; a fast series of previews ends on the last set", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  await page.evaluate((id) => previewSet(id, null), withoutCover);
  await shows(page, "side-empty", false, "hidden");
  assert.deepEqual(await page.evaluate(() => ["side-cover", "side-caption", "side-info"].map((i) => document.getElementById(i).hidden)), [true, true, true]);
  await page.evaluate((id) => previewSet(id, null), withoutCover);
  await shows(page, "side-title", titleOf(setA));
  await shows(page, "side-empty", true, "hidden");

  // Replies come back in any order; only the last request may paint.
  const ids = [withCover[0], withoutCover, setB, withCover[1], withoutCover, withCover[0], withCover[1]];
  const before = (await calls(page, "set_cover")).length;
  await page.evaluate((list) => { for (const id of list) previewSet(id, null); }, ids);
  const last = ids.at(-1);
  await shows(page, "side-title", titleOf(last));
  assert.equal(await page.isHidden("#side-empty"), true);
  assert.equal(await page.getAttribute("#side-cover", "src"), await page.evaluate((id) => lumoHost.invoke("set_cover", { setId: id }), last));
  assert.ok((await calls(page, "set_cover")).length > before);
  await page.evaluate((id) => previewSet(id, null), last); // the same row again: the playing set
  await shows(page, "side-title", titleOf(setA));
});

test("the information card shows the difficulty's values and copies what is clicked", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const d = hardest(setA);
  const items = await page.evaluate(() =>
    [...document.querySelectorAll("#side-info-grid .info-item")].map((i) => [i.querySelector(".k").textContent, i.querySelector(".v").textContent]),
  );
  const shown = Object.fromEntries(items);
  for (const [label, key] of [["AR", "ar"], ["CS", "cs"], ["OD", "od"], ["HP", "hp"], ["BPM", "bpm"]]) {
    if (d[key] > 0) assert.equal(shown[label], String(Math.round(d[key] * 100) / 100), label);
    else assert.ok(!(label in shown), label + " of 0 is left out");
  }
  assert.equal(shown["谱师"], sets.get(setA).creator);
  assert.equal(await page.isHidden("#side-info"), false);

  await page.click("#side-info-grid .info-item:has(.k:text-is('谱师'))");
  await shows(page, "toast", "已复制:" + sets.get(setA).creator);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), sets.get(setA).creator);

  const forty = "一二三四五六七八九十".repeat(3) + "abcdefghij";
  await page.evaluate((s) => copyText(s), forty);
  await shows(page, "toast", "已复制:" + Array.from(forty).slice(0, 36).join("") + "…");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), forty);

  const tags = await page.evaluate(() => [...document.querySelectorAll("#side-tags .tag")].map((c) => c.textContent));
  assert.deepEqual(tags, (sets.get(setA).tags || "").split(/\s+/).filter(Boolean));
});

test("121 covers empty the cache: the first set's cover is asked for again", async (t) => {
  const library = makeStableLibrary(122);
  const stable = await startPageHost({ installation: library.dir, settings: { source: "stable" } });
  try {
    const { page: p, context: c } = await openPlayer(browser, stable);
    await waitForStartup(p);
    const ids = (await librarySets(p, "stable")).map((s) => s.id);
    assert.equal(ids.length, 122);
    const asked = async () => (await calls(p, "set_cover")).length;
    const preview = (id) => p.evaluate((i) => previewSet(i, null), id);
    for (const id of ids.slice(0, 120)) await preview(id);
    const after120 = await asked();
    assert.equal(after120, 120, "one request per set");
    await preview(ids[0]); // the same set again: back to nothing previewed, no request
    await preview(ids[0]); // previewed again, from the cache
    assert.equal(await asked(), after120, "cached");
    await preview(ids[120]); // the 121st cover: the cache is emptied
    await preview(ids[0]);
    assert.equal(await asked(), after120 + 2, "asked again after the 121st");
    await shows(p, "side-cover", false, "hidden");
    assert.match(await p.getAttribute("#side-cover", "src"), /^data:image\/png;base64,/);
    await c.close();
  } finally {
    await stable.stop();
    library.remove();
  }
});
