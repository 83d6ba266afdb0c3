// A playlist of both sources against the real host: osu!stable entries before, between and after
// the osu!lazer ones stay in the list while osu!lazer is the source. The row dragged is the row
// that moves, 清空 deletes what its dialog counts, the switch dialog says the entries stay, and
// the play button and the difficulty selector act on what is on screen.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, installations, patience, screenshot, eventually } from "./support/page_host.mjs";
import { openQueuePage, sent, hostQueue, waitForRows, rowBox, dragHandle } from "./support/queue.mjs";
import { rendererGets } from "./support/player.mjs";

let host;
let browser;

before(async () => {
  host = await startPageHost({ settings: { source: "lazer", lazer_dir: installations.lazer, stable_dir: installations.stable } });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  if (host?.stop) await host.stop();
});

const toastIs = (page, text) => page.waitForFunction((t) => {
  const el = document.getElementById("toast");
  return !el.hidden && el.textContent === t;
}, text, { timeout: patience });

// The page's rows by set id, as drawn.
const rowSets = (page) => page.evaluate(() => [...document.querySelectorAll("#queue-list .qrow")].map((r) => {
  const entry = state.queue.find((q) => String(q.qid) === r.dataset.qid);
  return entry ? entry.setId : null;
}));

// The ids of both libraries' sets, each source's sets with the most difficulties first.
async function libraryIds(page) {
  return page.evaluate(async () => {
    const ids = async (source) => {
      const { sets } = await lumoHost.invoke("library_refresh", { refresh: false, source });
      return [...sets].sort((a, b) => b.beatmaps.length - a.beatmaps.length).map((s) => s.id);
    };
    const stable = await ids("stable");
    const lazer = await ids("lazer");
    return { stable, lazer };
  });
}

// Adds each [source, setId] in turn, switching the source as a user would between additions,
// and ends on osu!lazer.
async function addAcrossSources(page, items) {
  await page.evaluate(async (list) => {
    for (const [source, setId] of list) {
      await lumoHost.invoke("source_set", { source });
      await lumoHost.invoke("playlist_add", { setId, mods: 0 });
    }
    await lumoHost.invoke("source_set", { source: "lazer" });
    await lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" });
    await refreshQueue();
  }, items);
}

let ids;

test("both sources: the row dragged moves, 清空 deletes the rows it counted, the others come back with their source", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  ids = await libraryIds(page);
  const [s0, s1, s2] = ids.stable;
  const [l0, l1, l2] = ids.lazer;
  await addAcrossSources(page, [["stable", s0], ["lazer", l0], ["stable", s1], ["lazer", l1], ["lazer", l2], ["stable", s2]]);
  await waitForRows(page, 3);
  assert.deepEqual(await rowSets(page), [l0, l1, l2]);

  // The last row above the first: with an osu!stable entry before, between and after them.
  const h = (await rowBox(page, 0)).h;
  await dragHandle(page, 2, -(2 * h + h * 0.3), 20);
  await page.waitForFunction(() => window.sentCommands.some((m) => m.cmd === "playlist_reorder" && m.answered));
  assert.deepEqual(await sent(page, "playlist_reorder"), [{ from: 2, to: 0 }]);
  assert.deepEqual((await hostQueue(page)).map((e) => e.setId), [l2, l0, l1], "the host moved the row that was dragged");
  await page.evaluate(() => refreshQueue());
  assert.deepEqual(await rowSets(page), [l2, l0, l1], "and it stays there after a refresh");

  // The source switch says what happens to the entries; 取消 keeps everything.
  await page.click("#src-stable");
  await page.waitForFunction(() => !document.getElementById("dlg-source").hidden);
  assert.equal(await page.textContent("#dlg-source .dlg-text"),
    "切换到 osu!stable 后,播放列表只列出该数据源的条目;当前数据源的条目会保留,切换回来时重新出现。曲库列表也会随之刷新。确定切换吗?");
  await screenshot(page, "queue-sources-switch-dialog");
  await page.click("#src-dlg-cancel");

  // 清空 counts the three rows and deletes those three.
  await page.click("#queue-clear");
  assert.equal(await page.textContent("#dlg-clear-text"), "确定清空全部 3 首吗?此操作无法撤销。");
  await page.click("#dlg-clear-ok");
  await toastIs(page, "播放列表已清空");
  await waitForRows(page, 0);

  // The osu!stable entries were not among them: they are listed with their source, in their order.
  await page.click("#src-stable");
  await toastIs(page, "已切换到 osu!stable");
  await page.waitForFunction(() => document.querySelectorAll("#queue-list .qrow").length === 3, null, { timeout: patience });
  assert.deepEqual(await rowSets(page), [s0, s1, s2]);
  await page.click("#src-lazer");
  await page.click("#src-dlg-ok");
  await toastIs(page, "已切换到 osu!lazer");
  await waitForRows(page, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("▶ with nothing loaded plays the current entry; the selector replays a library track without touching the entry", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  ids ??= await libraryIds(page);
  const [l0, l1, l2] = ids.lazer;
  await addAcrossSources(page, [["lazer", l1], ["lazer", l0]]);
  await waitForRows(page, 2);
  // Nothing has been loaded in this host yet.
  assert.deepEqual(host.rendererReceived().filter((l) => l.includes('"cmd":"load"')), []);

  await page.click("#btn-play");
  await page.waitForFunction((id) => state.nowTrack && state.nowTrack.setId === id, l1, { timeout: patience });
  await rendererGets(host, 0, ["load"]);
  assert.deepEqual(await sent(page, "toggle_play"), [{}]);
  assert.equal((await hostQueue(page)).find((e) => e.current).setId, l1);

  // A set outside the playlist, played from the library; the playlist stays on its entry.
  const before = host.rendererReceived().length;
  await page.evaluate((id) => playSet(id, null), l2);
  await page.waitForFunction((id) => document.getElementById("diff-select").options.length > 1 && state.nowTrack.setId === id, l2);
  const chosen = await page.evaluate(() => {
    const sel = document.getElementById("diff-select");
    return [...sel.options].map((o) => o.value).find((v) => v !== "" && v !== sel.value);
  });
  await page.selectOption("#diff-select", chosen);
  await page.waitForFunction(() => window.sentCommands.filter((m) => m.cmd === "library_play" && m.answered).length === 2);
  assert.deepEqual((await sent(page, "library_play"))[1], { setId: l2, sha2: chosen });
  assert.deepEqual(await sent(page, "queue_set_entry"), []);
  const loads = await rendererGets(host, before, ["load", "load"]);
  assert.equal(loads.filter((c) => c.cmd === "load").length, 2);
  const queue = await hostQueue(page);
  assert.deepEqual(queue.map((e) => [e.setId, e.current]), [[l1, true], [l0, false]], "the current entry is still the first");
  // The first entry's difficulty was fixed when it was added; it is not the other set's.
  assert.ok(queue.every((e) => e.sha2 !== chosen));

  // On the playlist's own current entry the selector changes that entry in place.
  await page.evaluate((id) => playSet(id, null), l1);
  await page.waitForFunction((id) => state.nowTrack.setId === id && document.getElementById("diff-select").options.length >= 1, l1);
  const own = await page.evaluate(() => {
    const sel = document.getElementById("diff-select");
    return [...sel.options].map((o) => o.value).find((v) => v !== "" && v !== sel.value);
  });
  await page.selectOption("#diff-select", own);
  await toastIs(page, "已切换难度(条目已更新)");
  assert.deepEqual((await sent(page, "queue_set_entry")).map((a) => a.sha2), [own]);
  assert.equal((await hostQueue(page)).find((e) => e.setId === l1).sha2, own);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the ▶ marks stay on what plays across a source switch and 刷新", async () => {
  const own = await startPageHost({ settings: { source: "lazer", lazer_dir: installations.lazer, stable_dir: installations.stable } });
  try {
    const { page, context, errors } = await openQueuePage(browser, own);
    ids ??= await libraryIds(page);
    const [s0, s1] = ids.stable;
    const [l0, l1, l2] = ids.lazer;
    await addAcrossSources(page, [["lazer", l0], ["stable", s0], ["lazer", l1], ["stable", s1], ["lazer", l2]]);
    await waitForRows(page, 3);
    await page.dblclick("#queue-list .qrow >> nth=1");
    await page.waitForFunction((id) => state.nowTrack && state.nowTrack.setId === id, l1, { timeout: patience });

    // The queue's index column, and the library sets whose rows are drawn marked (only the rows
    // near the visible part exist), once both show `want`.
    const shown = () => ({
      queue: [...document.querySelectorAll("#queue-list .qrow")].map((r) => r.querySelector(".qidx").textContent),
      lib: state.lib.filter((set) => state.nowTrack && state.nowTrack.setId === set.id).map((set) => set.id),
    });
    const marks = async (want) => {
      if (await eventually(async () => JSON.stringify(await page.evaluate(shown)) === JSON.stringify(want))) return;
      throw new Error(`expected ${JSON.stringify(want)}, got ${JSON.stringify(await page.evaluate(shown))}`);
    };
    const refresh = async () => {
      await page.click("#tab-btn-library");
      await page.click("#lib-refresh");
      await page.waitForFunction(() => window.sentCommands.some((m) => m.cmd === "library_refresh" && m.args.refresh === true && m.answered));
      await page.evaluate(() => { window.sentCommands.length = 0; });
      await page.click("#tab-btn-queue");
    };
    const playing = { queue: ["1", "▶", "3"], lib: [l1] };
    await marks(playing);
    await refresh();
    await marks(playing);

    // osu!lazer's track plays on: nothing of osu!stable's list is marked, before and after 刷新.
    await page.click("#src-stable");
    await page.click("#src-dlg-ok");
    await toastIs(page, "已切换到 osu!stable");
    await marks({ queue: ["1", "2"], lib: [] });
    await refresh();
    await marks({ queue: ["1", "2"], lib: [] });

    await page.click("#src-lazer");
    await page.click("#src-dlg-ok");
    await toastIs(page, "已切换到 osu!lazer");
    await marks(playing);
    assert.equal((await hostQueue(page)).find((e) => e.current).setId, l1);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await own.stop();
  }
});
