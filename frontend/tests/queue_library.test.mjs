// The queue view over a real library: a generated osu!stable folder of 3,000 sets whose every
// text is a payload, the playlist filled from it, the fake renderer playing its entries.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, screenshot, patience } from "./support/page_host.mjs";
import { makeStableLibrary, fire, rendererRunning } from "./support/player.mjs";
import { openQueuePage, sent, failNext, waitForCount, waitForDrawn, rowBox, scrollRowTo, listScroll, rowQids } from "./support/queue.mjs";

const PAYLOADS = [
  '<img src=x onerror="window.__pwned=1">',
  '"><svg onload="window.__pwned=2">',
  "</script><script>window.__pwned=3</script>",
  "javascript:window.__pwned=4",
  "<b>粗体</b>&amp;",
];

let lib;
let host;
let browser;

before(async () => {
  lib = makeStableLibrary(3000, PAYLOADS);
  host = await startPageHost({ installation: lib.dir, settings: { source: "stable" } });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  if (host?.stop) await host.stop();
  lib?.remove();
});

const toastIs = (page, text) => page.waitForFunction((t) => {
  const el = document.getElementById("toast");
  return !el.hidden && el.textContent === t;
}, text, { timeout: patience });

const nothingRan = (page) => page.evaluate(() => ({
  pwned: window.__pwned === undefined ? null : window.__pwned,
  badImages: document.querySelectorAll('img[src="x"], svg[onload]').length + [...document.querySelectorAll("b")].filter((b) => b.textContent === "粗体").length,
  violations: window.__violations,
}));

// Every set of the library into the playlist, the first time; the number of entries.
async function fillPlaylist(page) {
  const n = await page.evaluate(async () => {
    const { sets } = await lumoHost.invoke("library_refresh", { refresh: false, source: "stable" });
    if ((await lumoHost.invoke("queue", {})).length === 0) {
      await lumoHost.invoke("playlist_add_batch", { items: sets.map((s) => ({ setId: s.id })) });
    }
    await refreshQueue();
    return state.queue.length;
  });
  await waitForCount(page, n);
  return n;
}

test("3,000 payload entries: text only; 全选 selects all, rows drawn later come selected; covers stay bounded", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  assert.equal(await fillPlaylist(page), 3000);
  await waitForDrawn(page);
  const shown = await page.evaluate(() => [...document.querySelectorAll("#queue-list .qrow")].slice(0, 5).map((r) => [r.querySelector(".qtitle").textContent, r.querySelector(".qsub").textContent]));
  for (const [title, sub] of shown) {
    assert.ok(PAYLOADS.includes(title), "title as text: " + title);
    assert.ok(PAYLOADS.some((p) => sub.startsWith(p + " · ")), "artist and difficulty as text: " + sub);
  }

  await page.click("#queue-select");
  await page.click("#qsel-all");
  assert.equal(await page.textContent("#qsel-info"), "已选 3000 首");
  assert.equal(await page.textContent("#qsel-all"), "全不选");
  // Through the whole list a screen at a time: later batches arrive already selected, and covers
  // come and go with the view.
  for (let i = 0; i < 1000; i++) {
    const end = await page.evaluate(() => {
      const l = document.getElementById("queue-list");
      l.scrollTop += l.clientHeight * 1.5;
      return !l.querySelector(".queue-more") && l.scrollTop + l.clientHeight >= l.scrollHeight - 1;
    });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    if (end) break;
  }
  const marks = await page.evaluate(() => {
    const rows = [...document.querySelectorAll("#queue-list .qrow")];
    return { rows: rows.length, selected: rows.filter((r) => r.classList.contains("selected") && r.querySelector(".qcheck").textContent === "✓").length };
  });
  assert.deepEqual(marks, { rows: 3000, selected: 3000 });
  await page.waitForFunction(() => document.querySelectorAll("#queue-list img.qcover[src]").length > 0);
  const covers = await page.evaluate(() => document.querySelectorAll("#queue-list img.qcover[src]").length);
  const asked = (await sent(page, "set_cover")).length;
  assert.ok(covers <= 200 && asked > covers, `covers held ${covers}, asked ${asked}`);

  await page.click("#qsel-all");
  assert.deepEqual([await page.textContent("#qsel-info"), await page.evaluate(() => document.querySelectorAll("#queue-list .qrow.selected").length)], ["点击选择 · 右键批量操作", 0]);
  await page.click("#qsel-done");
  assert.deepEqual(await nothingRan(page), { pwned: null, badImages: 0, violations: [] });
  assert.deepEqual(errors, []);
  await context.close();
});

test("the selection's difficulty and removal; an error text with markup shows as text", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  await fillPlaylist(page);
  await scrollRowTo(page, 0, 0);
  const qids = (await rowQids(page)).slice(0, 3);
  await page.click("#queue-select");
  for (const i of [0, 1, 2]) {
    const r = await rowBox(page, i);
    await page.mouse.click(r.cx, r.cy);
  }
  const r = await rowBox(page, 1);
  await page.mouse.click(r.cx, r.cy, { button: "right" });
  await page.click("#qmenu-diff");
  await page.click("#qmenu-easiest");
  await toastIs(page, "已设置 3 个条目的难度");
  assert.deepEqual(await sent(page, "queue_set_diff"), [{ qids, target: -1 }]);
  assert.equal(await page.textContent("#qsel-info"), "已选 3 首");

  await failNext(page, "playlist_remove_batch", PAYLOADS[0]);
  await page.mouse.click(r.cx, r.cy, { button: "right" });
  await page.click("#qmenu-remove-sel");
  await toastIs(page, "移除失败:" + PAYLOADS[0]);
  assert.equal(await page.isVisible("#queue-selbar"), true, "the failure stays in multi-select");
  await page.mouse.click(r.cx, r.cy, { button: "right" });
  await page.click("#qmenu-remove-sel");
  await toastIs(page, "已移除 3 首");
  await waitForCount(page, 2997);
  assert.equal(await page.isVisible("#queue-normalbar"), true, "multi-select ends");
  assert.deepEqual((await sent(page, "playlist_remove_batch")).at(-1), { qids });

  await failNext(page, "playlist_remove", PAYLOADS[1]);
  const del = await rowBox(page, 0, ".qdel");
  await page.mouse.move(del.cx, del.cy);
  await page.mouse.click(del.cx, del.cy);
  await toastIs(page, PAYLOADS[1]);
  assert.deepEqual(await nothingRan(page), { pwned: null, badImages: 0, violations: [] });
  assert.deepEqual(errors, []);
  await context.close();
});

test("修改… opens the mods dialog on the entry's difficulty; OK keeps the place while the playing entry reloads", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  await fillPlaylist(page);
  // Play the 1,501st entry: it becomes the current one and the list centres it.
  const target = await page.evaluate(() => state.queue[1500]);
  await page.evaluate((setId) => playSet(setId, null), target.setId);
  await rendererRunning(host);
  await page.waitForFunction((qid) => {
    const row = document.querySelector("#queue-list .qrow.playing");
    return row && Number(row.dataset.qid) === qid && row.querySelector(".qidx").textContent === "▶";
  }, target.qid);
  await page.waitForFunction(() => performance.now() > queueScrollHoldUntil);
  // Put the playing row near the list's top, away from the middle where a redraw would put it.
  await scrollRowTo(page, 1500, 10);
  const before = await listScroll(page);
  // The hold itself is 1500 ms; here it is stretched once the dialog has asked for it, so that a
  // loaded machine's slow reload still falls inside it.
  assert.ok(await page.evaluate(() => { holdQueueScroll(); return Math.abs(queueScrollHoldUntil - performance.now() - 1500) < 100; }));
  await page.waitForFunction(() => performance.now() > queueScrollHoldUntil);
  await page.evaluate(() => {
    window.holds = 0;
    const hold = holdQueueScroll;
    window.holdQueueScroll = () => {
      hold();
      window.holds++;
      queueScrollHoldUntil += 20000;
    };
    window.redraws = [];
    const draw = renderQueue;
    window.renderQueue = () => {
      const held = performance.now() < queueScrollHoldUntil;
      const pre = document.getElementById("queue-list").scrollTop;
      draw();
      window.redraws.push({ held, pre, top: document.getElementById("queue-list").scrollTop, active: document.activeElement.id || document.activeElement.className });
    };
  });
  // The dialog lists the difficulties of the set as the page's library has it, and the start-up's
  // library load may still be on its way on a loaded machine.
  await page.waitForFunction((setId) => findSet(setId) !== null, target.setId);
  const r = await rowBox(page, 1500);
  await page.mouse.click(r.cx, r.cy, { button: "right" });
  await page.click("#qmenu-edit");
  await page.waitForSelector("#dlg-mods:not([hidden])");
  const dlg = await page.evaluate(() => ({
    sub: document.getElementById("mods-sub").textContent,
    diff: document.getElementById("mods-diff").value,
  }));
  assert.equal(dlg.sub, target.title, "the entry's title, as text");
  assert.equal(dlg.diff, target.sha2, "the entry's difficulty");
  await screenshot(page, "queue-edit-dialog");
  const loads = host.rendererReceived().length;
  await page.click("#mods-HD");
  await page.click("#mods-ok");
  await toastIs(page, "条目已更新");
  // The host plays the entry again in place: a new load, its track event and the redraws.
  const reloaded = await page.waitForFunction((n) => window.redraws.length >= n, 2, { timeout: patience }).then(() => true);
  assert.ok(reloaded);
  assert.ok(host.rendererReceived().length > loads, "the playing entry was loaded again");
  const redraws = await page.evaluate(() => window.redraws);
  assert.equal(await page.evaluate(() => window.holds), 1, "the dialog's OK holds the list");
  assert.ok(redraws.every((d) => d.held), "redraws inside the hold: " + JSON.stringify(redraws));
  for (const d of redraws.filter((x) => x.held)) assert.ok(Math.abs(d.top - before) <= 1, JSON.stringify({ before, redraws }));
  assert.deepEqual(await nothingRan(page), { pwned: null, badImages: 0, violations: [] });
  assert.deepEqual(errors, []);
  await context.close();
});

test("an automatic advance moves ▶ to the next entry and, the hold run out, scrolls to it", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await fillPlaylist(page);
  await waitForDrawn(page);
  if (!(await page.evaluate(() => state.queue.some((q) => q.current === true)))) {
    await page.evaluate(() => playSet(state.queue[10].setId, null));
    await page.waitForFunction(() => document.querySelector("#queue-list .qrow.playing") !== null);
  }
  const current = await page.evaluate(() => state.queue.findIndex((q) => q.current === true));
  assert.ok(current >= 0);
  await page.waitForFunction(() => performance.now() > queueScrollHoldUntil);
  await scrollRowTo(page, 0, 0);
  await rendererRunning(host);
  fire(host, { event: "ended" });
  await page.waitForFunction((i) => {
    const rows = document.querySelectorAll("#queue-list .qrow");
    return rows[i + 1] && rows[i + 1].classList.contains("playing") && rows[i + 1].querySelector(".qidx").textContent === "▶"
      && rows[i].querySelector(".qidx").textContent === String(i + 1);
  }, current, { timeout: patience });
  const off = await page.evaluate(() => {
    const l = document.getElementById("queue-list").getBoundingClientRect();
    const r = document.querySelector("#queue-list .qrow.playing").getBoundingClientRect();
    return { off: Math.abs(r.top + r.height / 2 - (l.top + l.height / 2)), h: r.height };
  });
  assert.ok(off.off <= off.h / 2 + 1, "the new current row is in the middle: " + JSON.stringify(off));
  await context.close();
});

test("keyboard and the clear dialog; the play mode's random hides the handles; 清空 on an empty list", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  await fillPlaylist(page);
  await waitForDrawn(page);
  await page.focus("#tab-btn-queue");
  const reached = [];
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
  }
  assert.ok(reached.includes("queue-select") && reached.includes("queue-clear") && reached.includes("qdel"), reached.join(" "));

  // random: no handle anywhere; back to list order.
  await page.click("#btn-mode");
  await page.waitForFunction(() => document.getElementById("queue-list").classList.contains("random"));
  assert.equal(await page.locator("#queue-list .qrow .qhandle").first().isVisible(), false);
  await page.click("#btn-mode");
  await page.waitForFunction(() => !document.getElementById("queue-list").classList.contains("random"));
  assert.equal(await page.locator("#queue-list .qrow .qhandle").first().isVisible(), true);

  const n = await page.textContent("#queue-count");
  await page.focus("#queue-clear");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#dlg-clear:not([hidden])");
  assert.equal(await page.evaluate(() => document.activeElement.id), "dlg-clear-ok");
  assert.equal(await page.textContent("#dlg-clear-text"), "确定清空全部 " + n + " 首吗?此操作无法撤销。");
  await screenshot(page, "queue-clear-dialog");
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#dlg-clear"), false);
  assert.deepEqual(await sent(page, "playlist_clear"), []);
  await page.click("#queue-clear");
  await page.click("#dlg-clear-cancel");
  assert.equal(await page.isVisible("#dlg-clear"), false);
  await page.focus("#queue-clear");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  await toastIs(page, "播放列表已清空");
  await waitForCount(page, 0);
  assert.deepEqual(await page.evaluate(() => [document.getElementById("queue-summary").textContent, document.querySelector("#queue-list .queue-empty").textContent]),
    ["队列空闲", "播放列表为空 —— 切到「曲库」过滤后「添加到播放列表」,或双击直接播放"]);
  await page.evaluate(() => { document.getElementById("toast").hidden = true; });
  await page.click("#queue-clear");
  await toastIs(page, "播放列表已是空的");
  assert.equal(await page.isVisible("#dlg-clear"), false, "no dialog");
  assert.deepEqual(await sent(page, "playlist_clear"), [{}]);
  assert.deepEqual(errors, []);
  await context.close();
});
