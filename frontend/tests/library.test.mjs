// The library view against the real control process and its library loaders, on the osu!lazer and
// osu!stable folders of the fixtures: source lines, sorting, search, adding, playing, the source
// switch, the keyboard and the mods dialog's choices read back from the playlist.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, openPage, screenshot, installations, eventually, patience } from "./support/page_host.mjs";
import { showLibrary, listState, shownOrder, recordCommands, sentArgs, hostQueue, toastText } from "./support/library.mjs";

const neonGlow = "35f9d13a2f8544cebac06e28f9af70a4";

let host;
let browser;

before(async () => {
  host = await startPageHost({
    installation: "lazer",
    settings: { stable_dir: installations.stable, dblclick_add: false },
  });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  if (host?.stop) await host.stop();
});

async function freshPage(t) {
  const opened = await openPage(browser, host);
  await opened.page.evaluate(() => lumoHost.invoke("playlist_clear", {}).catch(() => null));
  await opened.page.reload();
  await opened.page.waitForFunction(() => typeof window.lumoLoopback === "function");
  await showLibrary(opened.page);
  await recordCommands(opened.page);
  t.after(() => opened.context.close());
  return opened;
}

// The order the sort keys define, worked out here from the host's own reply.
function expectedOrder(sets, key, desc, collection) {
  const collator = new Intl.Collator("zh-Hans-CN", { numeric: true });
  const pos = new Map();
  (collection ? collection.md5s : []).forEach((m, i) => { if (!pos.has(m)) pos.set(m, i); });
  const keyOf = {
    date_added: (s) => s.dateAddedMs ?? 0,
    artist: (s) => (s.artistUnicode || s.artist || "").toLowerCase(),
    title: (s) => (s.titleUnicode || s.title || "").toLowerCase(),
    creator: (s) => (s.creator || "").toLowerCase(),
    star: (s) => Math.max(0, ...s.beatmaps.map((b) => b.starRating)),
    size: (s) => s.files.reduce((a, f) => a + f.size, 0),
    collection_order: (s) => Math.min(Number.MAX_SAFE_INTEGER, ...s.beatmaps.filter((b) => pos.has(b.md5)).map((b) => pos.get(b.md5))),
  }[key];
  return sets.map((s, i) => [s, i]).sort(([a, i], [b, j]) => {
    const ka = keyOf(a);
    const kb = keyOf(b);
    const c = typeof ka === "string" ? collator.compare(ka, kb) : ka - kb;
    return c !== 0 ? (desc ? -c : c) : i - j;
  }).map(([s]) => s.id);
}

test("the source line, counts and every sort key on the osu!lazer folder", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, errors } = await freshPage(t);
  const status = await page.evaluate(() => lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" }));
  assert.equal(await page.textContent("#lib-src"), "osu!lazer · " + status.sets.length + " 个谱面集");
  assert.equal(await page.getAttribute("#lib-src", "title"), status.realmPath);
  assert.equal(await page.textContent("#lib-foot"), "共 17 个谱面集");
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#src-switch button")].map((b) => [b.value, b.disabled, b.classList.contains("on")])),
    [["lazer", false, true], ["stable", false, false]]);
  for (const key of ["date_added", "artist", "title", "creator", "star", "size", "collection_order"]) {
    await page.selectOption("#lib-sort", key);
    for (const desc of key === "title" || key === "star" ? [true, false] : [true]) {
      if ((await page.textContent("#lib-sort-dir")) !== (desc ? "↓" : "↑")) await page.click("#lib-sort-dir");
      const want = expectedOrder(status.sets, key, desc, null);
      assert.deepEqual(await shownOrder(page), want, key + (desc ? " desc" : " asc"));
      const drawn = (await listState(page)).ids;
      assert.deepEqual(drawn, want.slice(0, drawn.length), "rows of " + key);
    }
  }
  // Without a collection the collection order is the library's own, both ways.
  assert.deepEqual(expectedOrder(status.sets, "collection_order", true, null), status.sets.map((s) => s.id));
  await page.selectOption("#lib-collection", "glass beach");
  const coll = status.collections.find((c) => c.name === "glass beach");
  const inColl = status.sets.filter((s) => s.beatmaps.some((b) => coll.md5s.includes(b.md5)));
  assert.deepEqual(await shownOrder(page), expectedOrder(inColl, "collection_order", true, coll));
  assert.equal(await page.textContent("#lib-collection option:checked"), "glass beach (" + coll.md5s.length + ")");
  assert.deepEqual(errors, []);
});

test("typing a search finds romanised and Unicode titles and artists in any case", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page } = await freshPage(t);
  await page.click("#lib-search");
  await page.keyboard.type("NEON");
  await page.waitForFunction(() => document.getElementById("lib-foot").textContent === "共 17 个谱面集（过滤后 1）");
  assert.deepEqual((await listState(page)).ids, [neonGlow]);
  for (const [q, n] of [["ワースト", 1], ["worst REGRET", 1], ["GLASS beach", 9], ["毒竜", 1]]) {
    await page.fill("#lib-search", q);
    assert.equal((await shownOrder(page)).length, n, q);
  }
  await page.fill("#lib-search", "");
  // The keyboard reaches the sort, its direction and the storyboard toggle.
  await page.focus("#lib-sort");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.inputValue("#lib-sort"), "artist");
  await page.focus("#lib-sort-dir");
  await page.keyboard.press("Enter");
  assert.equal(await page.textContent("#lib-sort-dir"), "↑");
  await page.keyboard.press("Space");
  assert.equal(await page.textContent("#lib-sort-dir"), "↓");
  await page.focus("#lib-sbvideo");
  await page.keyboard.press("Space");
  assert.deepEqual(await shownOrder(page), [neonGlow]);
  await page.keyboard.press("Enter");
  assert.equal((await shownOrder(page)).length, 17);
});

test("quick add, the replaced entry, the collection's difficulty, double-clicks and covers", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page } = await freshPage(t);
  const cover = (id) => `#lib-list .lib-row[data-set-id="${id}"] .lib-cover`;
  await page.click(cover(neonGlow));
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已添加到播放列表");
  await page.click(cover(neonGlow));
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已替换现有条目参数");
  assert.equal((await hostQueue(page)).length, 1);

  const status = await page.evaluate(() => lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" }));
  const coll = status.collections.find((c) => c.name === "glass beach");
  const hits = status.sets.find((s) => s.id === neonGlow).beatmaps.filter((b) => coll.md5s.includes(b.md5));
  const hardestHit = hits.reduce((a, b) => (b.starRating > a.starRating ? b : a));
  await page.selectOption("#lib-collection", "glass beach");
  await page.click(cover(neonGlow));
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已替换现有条目参数");
  const [added] = await sentArgs(page, "playlist_add").then((a) => a.slice(-1));
  assert.deepEqual(added, { setId: neonGlow, sha2: hardestHit.sha2, mods: 0, target: null });
  assert.equal((await hostQueue(page))[0].sha2, hardestHit.sha2);

  // A double-click on a cover adds twice and never plays.
  const loadsBefore = host.rendererReceived().filter((l) => l.includes('"load"')).length;
  await page.dblclick(cover(neonGlow));
  await page.waitForFunction(() => window.sentCommands.filter((m) => m.cmd === "playlist_add").length >= 5);
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已替换现有条目参数");
  assert.equal((await sentArgs(page, "library_play")).length, 0);

  // A double-click on the head plays the set: the renderer is given one of its .osu files.
  await page.dblclick(`#lib-list .lib-row[data-set-id="${neonGlow}"] .lib-title`);
  assert.ok(await eventually(() => host.rendererReceived().filter((l) => l.includes('"load"')).length > loadsBefore),
    "a load reached the renderer");
  const load = host.rendererReceived().filter((l) => l.includes('"load"')).pop();
  assert.ok(hits.some((b) => load.includes(b.sha2)) || status.sets.find((s) => s.id === neonGlow).beatmaps.some((b) => load.includes(b.sha2)), load);
  await page.waitForFunction((id) => document.querySelector(`#lib-list .lib-row[data-set-id="${id}"]`)?.classList.contains("playing"), neonGlow);
  assert.deepEqual(await sentArgs(page, "library_play"), [{ setId: neonGlow, sha2: null }]);

  // With "双击后添加到播放列表" the double-click also adds.
  await page.evaluate(() => lumoHost.invoke("set_dblclick_add", { on: true }));
  await page.evaluate(() => { state.dblAdd = true; });
  await page.selectOption("#lib-collection", "");
  const other = "4a69c7b000a245d49b0d78be8f0b2cb7";
  await page.dblclick(`#lib-list .lib-row[data-set-id="${other}"] .lib-title`);
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已加入播放列表");
  assert.ok((await hostQueue(page)).some((q) => q.setId === other));
  await page.evaluate(() => lumoHost.invoke("set_dblclick_add", { on: false }));
});

test("the mods dialog: a chip's difficulty, the easiest rule, a bad star, a batch under a collection, the keyboard", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page } = await freshPage(t);
  const row = `#lib-list .lib-row[data-set-id="${neonGlow}"]`;
  await page.click(row + " .lib-expander");
  const chip = (await page.$$(row + " .lib-chip"))[1];
  const chipSha = await chip.getAttribute("data-sha2");
  await chip.click({ button: "right" });
  const chosen = await page.textContent("#mods-policy option:checked");
  assert.match(chosen, /^所选难度:.+ ★\d\.\d\d$/);
  await screenshot(page, "library-mods-add-chip");
  // Tab goes through the mod buttons to OK; Space switches a mod.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "mods-HD");
  await page.keyboard.press("Space");
  const stops = [];
  for (let i = 0; i < 9; i++) {
    await page.keyboard.press("Tab");
    stops.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.ok(stops.includes("mods-NC") && stops.includes("mods-ok"), stops.join(","));
  await page.focus("#mods-ok");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已添加到播放列表");
  assert.deepEqual((await sentArgs(page, "playlist_add")).pop(), { setId: neonGlow, sha2: chipSha, mods: 8, target: null });
  assert.equal((await hostQueue(page))[0].sha2, chipSha);

  // Right click on a head with the rule "最容易": target −1, and the host fixes the easiest.
  const other = "f2751d03410540328b553f7057cc87e4";
  await page.click(`#lib-list .lib-row[data-set-id="${other}"] .lib-title`, { button: "right" });
  await page.selectOption("#mods-policy", "easiest");
  await page.click("#mods-ok");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已添加到播放列表");
  assert.deepEqual((await sentArgs(page, "playlist_add")).pop(), { setId: other, sha2: null, mods: 0, target: -1 });
  const status = await page.evaluate(() => lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" }));
  const easiest = status.sets.find((s) => s.id === other).beatmaps.reduce((a, b) => (b.starRating < a.starRating ? b : a));
  assert.equal((await hostQueue(page)).find((q) => q.setId === other).sha2, easiest.sha2);

  // "自定义星级" with a star that is no number and no default custom star.
  await page.click(`#lib-list .lib-row[data-set-id="${other}"] .lib-title`, { button: "right" });
  await page.selectOption("#mods-policy", "custom");
  assert.equal(await page.evaluate(() => document.activeElement.id), "mods-star-input");
  await page.keyboard.type("abc");
  await page.click("#mods-ok");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已替换现有条目参数");
  assert.deepEqual((await sentArgs(page, "playlist_add")).pop(), { setId: other, sha2: null, mods: 0, target: null });

  // Escape closes the dialog without a command.
  const before = (await page.evaluate(() => window.sentCommands.length));
  await page.click(`#lib-list .lib-row[data-set-id="${other}"] .lib-title`, { button: "right" });
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#dlg-mods"), true);
  assert.deepEqual((await page.evaluate((n) => window.sentCommands.slice(n).map((m) => m.cmd), before)).filter((c) => c.startsWith("playlist")), []);

  // A batch under the collection with "最难": every shown set, in the shown order, fixed to its hardest hit.
  await page.evaluate(() => lumoHost.invoke("playlist_clear", {}));
  await page.selectOption("#lib-collection", "glass beach");
  await page.selectOption("#lib-sort", "star");
  await page.click("#lib-add-all");
  const shown = await shownOrder(page);
  assert.equal(await page.textContent("#mods-sub"), shown.length + " 个谱面集将加入播放列表");
  assert.equal(await page.inputValue("#mods-policy"), "coll");
  await screenshot(page, "library-mods-batch");
  await page.selectOption("#mods-policy", "hardest");
  await page.click("#mods-ok");
  await page.waitForFunction((n) => document.getElementById("toast").textContent === "已添加 " + n + " 个谱面集到播放列表", shown.length);
  const coll = status.collections.find((c) => c.name === "glass beach");
  const queue = await hostQueue(page);
  assert.deepEqual(queue.map((q) => q.setId), shown);
  for (const q of queue) {
    const hits = status.sets.find((s) => s.id === q.setId).beatmaps.filter((b) => coll.md5s.includes(b.md5));
    assert.equal(q.sha2, hits.reduce((a, b) => (b.starRating > a.starRating ? b : a)).sha2, q.setId);
  }
});

test("the source switch: at once with an empty playlist, asking with entries; Escape ignored, Enter confirms", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page } = await freshPage(t);
  await page.click("#src-stable");
  await page.waitForFunction(() => document.getElementById("lib-src").textContent === "osu!stable · 16 个谱面集");
  assert.equal(await page.isHidden("#dlg-source"), true);
  assert.equal(await toastText(page), "已切换到 osu!stable");
  assert.equal(await page.textContent("#lib-foot"), "共 16 个谱面集");
  await page.click("#lib-list .lib-row .lib-cover");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已添加到播放列表");
  await page.click("#src-lazer");
  await page.waitForSelector("#dlg-source:not([hidden])");
  assert.equal(await page.textContent("#src-dlg-target"), "osu!lazer");
  await screenshot(page, "library-source-dialog");
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#dlg-source"), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "src-dlg-ok");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("lib-src").textContent === "osu!lazer · 17 个谱面集");
  assert.deepEqual(await hostQueue(page), []);
  assert.deepEqual(await sentArgs(page, "source_set"), [{ source: "stable" }, { source: "lazer" }]);
});

test("without an osu!stable folder the stable button is disabled with its reason", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const lone = await startPageHost({ installation: "lazer" });
  t.after(() => lone.stop());
  const { page, context } = await openPage(browser, lone);
  t.after(() => context.close());
  await showLibrary(page);
  assert.equal(await page.isDisabled("#src-stable"), true);
  assert.equal(await page.getAttribute("#src-stable", "title"), "未检测到该源的数据目录");
  assert.equal(await page.getAttribute("#src-lazer", "title"), "osu!lazer 曲库(client.realm)");
});
