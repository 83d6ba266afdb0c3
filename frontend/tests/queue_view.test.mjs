// The queue view in Chromium against the real control process: a saved playlist of 5,000
// entries (no library needed to list it), drawn in batches around the current entry, edited
// with real pointer input.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, screenshot, patience } from "./support/page_host.mjs";
import {
  savedPlaylist, openQueuePage, sent, failNext, hostQueue, waitForRows, waitForCount, rowBox, scrollRowTo,
  listScroll, rowQids, dragHandle, waitForDrawn,
} from "./support/queue.mjs";

let host;
let browser;

before(async () => {
  host = await startPageHost({ settings: savedPlaylist(5000, { current: 1000 }) });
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

test("5,000 entries with the current one at 1,000: 1,100 rows, the current row in the middle", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  await waitForRows(page, 1100);
  const view = await page.evaluate(() => {
    const list = document.getElementById("queue-list");
    const playing = list.querySelector(".qrow.playing");
    const l = list.getBoundingClientRect();
    const r = playing.getBoundingClientRect();
    return {
      count: document.getElementById("queue-count").textContent,
      summary: document.getElementById("queue-summary").textContent,
      foot: document.getElementById("queue-foot").textContent,
      marker: list.querySelector(".queue-more").textContent,
      index: playing.querySelector(".qidx").textContent,
      place: [...list.querySelectorAll(".qrow")].indexOf(playing),
      offCentre: Math.abs(r.top + r.height / 2 - (l.top + l.height / 2)),
      rowH: r.height,
      first: [...list.querySelector(".qrow").querySelectorAll(".qidx, .qtitle, .qsub, .qlen")].map((n) => n.textContent),
    };
  });
  assert.equal(view.count, "5000");
  assert.match(view.summary, /^5000 首 · 约 \d+ 小时 \d+ 分$/);
  assert.equal(view.foot, "已显示 1100 / 5000");
  assert.equal(view.marker, "↓ 滚动加载更多(已显示 1100 / 5000)");
  assert.deepEqual([view.index, view.place], ["▶", 1000]);
  assert.ok(view.offCentre <= view.rowH / 2 + 1, "the current row sits in the middle: " + view.offCentre);
  assert.deepEqual(view.first, ["1", "曲目 1", "歌手 1", "1:00"]);
  await screenshot(page, "queue-5000");

  // Scrolling towards the end draws the next batch once the marker is near.
  await page.evaluate(() => { const l = document.getElementById("queue-list"); l.scrollTop = l.scrollHeight; });
  await waitForRows(page, 1300);
  assert.equal(await page.textContent("#queue-foot"), "已显示 1300 / 5000");
  assert.deepEqual(errors, []);
  await context.close();
});

test("removing the 700th entry while looking at it keeps the list where it is, and every other row", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForRows(page, 1100);
  const before = await scrollRowTo(page, 699, 120);
  const qid = (await rowQids(page))[699];
  // Each drawn row is tagged with its entry, to tell a kept row from one drawn anew.
  await page.evaluate(() => {
    for (const row of document.querySelectorAll("#queue-list .qrow")) row.drawnFor = row.dataset.qid;
  });
  const del = await rowBox(page, 699, ".qdel");
  // The removal holds the list for 1500 ms (the library's queue test checks the figure); a loaded
  // machine can take longer than that to answer the removal and the refresh after it, so the hold
  // is stretched here, and the test asks only that the removal holds the list at all.
  await page.evaluate(() => {
    const hold = holdQueueScroll;
    window.holdQueueScroll = () => {
      hold();
      queueScrollHoldUntil += 20000;
    };
  });
  await page.mouse.move(del.cx - 200, del.cy);
  await page.mouse.move(del.cx, del.cy);
  await page.mouse.click(del.cx, del.cy);
  await waitForCount(page, 4999);
  assert.ok(Math.abs((await listScroll(page)) - before) <= 1, "scrollTop " + before + " → " + (await listScroll(page)));
  assert.deepEqual(await sent(page, "playlist_remove"), [{ qid }]);
  assert.ok(!(await rowQids(page)).includes(qid));
  assert.equal((await sent(page, "library_play")).length, 0, "the click on ✕ never reaches the row");
  const after = await page.evaluate(() => {
    const rows = [...document.querySelectorAll("#queue-list .qrow")];
    return {
      rows: rows.length,
      kept: rows.filter((r) => r.drawnFor === r.dataset.qid).length,
      numbers: rows.slice(698, 701).map((r) => r.querySelector(".qidx").textContent),
    };
  });
  // The 1,100 rows stay drawn: 1,099 of them the same elements, one more drawn at the end.
  assert.deepEqual(after, { rows: 1100, kept: 1099, numbers: ["699", "700", "701"] });
  await context.close();
});

test("drags: a press without a move and a drop on the starting slot send nothing; 2 below 5 sends from 2, to 5", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 0, 0);
  const h = (await rowBox(page, 0)).h;

  const press = await rowBox(page, 3, ".qhandle");
  await page.mouse.move(press.cx, press.cy);
  await page.mouse.down();
  await page.mouse.move(press.cx, press.cy + 3);
  await page.mouse.up();
  await dragHandle(page, 3, h * 0.4);
  await dragHandle(page, 3, -h * 0.4);
  // The handle's clicks reach neither the preview nor the player.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 400)));
  assert.deepEqual(await sent(page, "playlist_reorder"), []);
  assert.equal(await page.evaluate(() => state.preview), null);

  const order = await rowQids(page);
  await dragHandle(page, 2, 3 * h + h * 0.3, 20);
  await page.waitForFunction(() => window.sentCommands.some((m) => m.cmd === "playlist_reorder" && m.answered));
  assert.deepEqual(await sent(page, "playlist_reorder"), [{ from: 2, to: 5 }]);
  const moved = [order[0], order[1], order[3], order[4], order[5], order[2], order[6]];
  assert.deepEqual((await rowQids(page)).slice(0, 7), moved, "the rows stand in the new order");
  assert.deepEqual((await hostQueue(page)).slice(0, 7).map((e) => e.qid), moved, "the host lists the new order");
  const numbers = await page.evaluate(() => [...document.querySelectorAll("#queue-list .qrow")].slice(0, 7).map((r) => r.querySelector(".qidx").textContent));
  assert.deepEqual(numbers, ["1", "2", "3", "4", "5", "6", "7"]);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#queue-list .qrow[style]").length === 0 || [...document.querySelectorAll("#queue-list .qrow")].every((r) => r.style.transform === "")), true, "no shift left");

  // Back up again: 5 above 2.
  await dragHandle(page, 5, -(3 * h + h * 0.3), 20);
  await page.waitForFunction(() => window.sentCommands.filter((m) => m.cmd === "playlist_reorder" && m.answered).length === 2);
  assert.deepEqual((await sent(page, "playlist_reorder"))[1], { from: 5, to: 2 });
  assert.deepEqual((await hostQueue(page)).slice(0, 7).map((e) => e.qid), order.slice(0, 7));
  await context.close();
});

test("a failing reorder shows its error and the list comes back in the host's order", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 0, 0);
  const h = (await rowBox(page, 0)).h;
  const order = await rowQids(page);
  await failNext(page, "playlist_reorder", "磁盘已满");
  await dragHandle(page, 1, 2 * h + h * 0.3, 15);
  await toastIs(page, "排序失败:磁盘已满");
  await page.waitForFunction((first) => {
    const ids = [...document.querySelectorAll("#queue-list .qrow")].slice(0, 4).map((r) => Number(r.dataset.qid));
    return JSON.stringify(ids) === JSON.stringify(first);
  }, order.slice(0, 4));
  assert.deepEqual((await hostQueue(page)).slice(0, 4).map((e) => e.qid), order.slice(0, 4));
  await context.close();
});

test("multi-select: a right click on an unselected row selects it and opens the menu for the whole selection", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 0, 0);
  await page.click("#queue-select");
  assert.equal(await page.isVisible("#queue-selbar"), true);
  assert.equal(await page.textContent("#qsel-info"), "点击选择 · 右键批量操作");
  assert.equal(await page.locator("#queue-list .qrow .qhandle").first().isVisible(), false, "no handles in multi-select");
  const rowsBefore = await page.evaluate(() => document.querySelector("#queue-list .qrow").isConnected && (window.firstRow = document.querySelector("#queue-list .qrow"), true));
  assert.ok(rowsBefore);

  const r1 = await rowBox(page, 1);
  await page.mouse.click(r1.cx, r1.cy);
  assert.equal(await page.textContent("#qsel-info"), "已选 1 首");
  const r3 = await rowBox(page, 3);
  await page.mouse.click(r3.cx, r3.cy, { button: "right" });
  await page.waitForSelector("#queue-menu:not([hidden])");
  const menu = await page.evaluate(() => ({
    page: document.getElementById("queue-menu").dataset.page,
    items: [...document.querySelectorAll('#queue-menu .qmenu-page[data-page="main"] .qmenu-item')].map((b) => b.textContent),
    selected: [...document.querySelectorAll("#queue-list .qrow.selected")].map((r) => r.querySelector(".qcheck").textContent),
    sameRows: window.firstRow.isConnected,
  }));
  assert.deepEqual(menu, { page: "main", items: ["修改 mods…(2 首)", "设置难度…", "移除(2 首)"], selected: ["✓", "✓"], sameRows: true });
  assert.equal(await page.textContent("#qsel-info"), "已选 2 首");

  // The difficulty page: a star of 0 or "abc" is refused and the menu stays.
  await page.click("#qmenu-diff");
  for (const bad of ["0", "abc", " ", "-2"]) {
    await page.fill("#qmenu-star", bad);
    await page.press("#qmenu-star", "Enter");
    await toastIs(page, "请输入大于 0 的星级数值");
    assert.equal(await page.isVisible("#queue-menu"), true, bad);
    await page.evaluate(() => { document.getElementById("toast").hidden = true; });
  }
  assert.deepEqual(await sent(page, "queue_set_diff"), []);
  await screenshot(page, "queue-multi-diff-dark");
  await page.evaluate(() => applyTheme("light", "pink"));
  await screenshot(page, "queue-multi-diff-light");
  await page.evaluate(() => applyTheme("dark", "blue"));

  // A valid star asks the host; without a library it refuses, and the selection stays.
  await page.fill("#qmenu-star", " 4.5 ");
  await page.click("#qmenu-star-apply");
  await toastIs(page, "设置难度失败:曲库未就绪,稍后再试");
  const qids = await page.evaluate(() => [...document.querySelectorAll("#queue-list .qrow")].filter((_, i) => i === 1 || i === 3).map((r) => Number(r.dataset.qid)));
  assert.deepEqual(await sent(page, "queue_set_diff"), [{ qids, target: 4.5 }]);
  assert.equal(await page.isVisible("#queue-menu"), false);
  assert.equal(await page.textContent("#qsel-info"), "已选 2 首");

  // Escape closes the menu and brings it back to its main page.
  await page.mouse.click(r3.cx, r3.cy, { button: "right" });
  await page.click("#qmenu-diff");
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#queue-menu"), false);
  assert.equal(await page.evaluate(() => document.getElementById("queue-menu").dataset.page), "main");
  await page.mouse.click(r3.cx, r3.cy, { button: "right" });
  await page.click("#qmenu-diff");
  await page.click("#qmenu-hardest");
  await toastIs(page, "设置难度失败:曲库未就绪,稍后再试");
  assert.deepEqual((await sent(page, "queue_set_diff"))[1], { qids, target: null });

  // "完成" takes the marks off in place.
  await page.click("#qsel-done");
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll("#queue-list .qrow.selected").length, window.firstRow.isConnected]), [0, true]);
  assert.equal(await page.isVisible("#queue-normalbar"), true);
  await context.close();
});

test("the menu opened at each window corner stays 8 px inside; an outside click and the window's blur close it", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  const size = page.viewportSize();
  for (const [x, y] of [[0, 0], [size.width - 1, 0], [0, size.height - 1], [size.width - 1, size.height - 1]]) {
    const box = await page.evaluate(([cx, cy]) => {
      const row = document.querySelector("#queue-list .qrow");
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: cx, clientY: cy, button: 2 }));
      const r = document.getElementById("queue-menu").getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, page: document.getElementById("queue-menu").dataset.page };
    }, [x, y]);
    assert.equal(box.page, "edit");
    assert.ok(box.left >= 8 && box.top >= 8 && box.right <= size.width - 8 && box.bottom <= size.height - 8, JSON.stringify([x, y, box]));
  }
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#queue-menu .qmenu-page[data-page="edit"] .qmenu-item')].map((b) => b.textContent)), ["修改…", "移除"]);
  await page.mouse.click(5, 5);
  assert.equal(await page.isVisible("#queue-menu"), false, "an outside click");
  await page.evaluate(() => {
    document.querySelector("#queue-list .qrow").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 300, clientY: 300 }));
    window.dispatchEvent(new Event("blur"));
  });
  assert.equal(await page.isVisible("#queue-menu"), false, "the window's blur");
  await context.close();
});

test("a row's menu removes that entry; clicks preview after the delay and a double click plays", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 10, 0);
  const before = await listScroll(page);
  const qids = await rowQids(page);
  const count = Number(await page.textContent("#queue-count"));
  const r = await rowBox(page, 12);
  await page.mouse.click(r.cx, r.cy, { button: "right" });
  await page.click("#qmenu-remove");
  await waitForCount(page, count - 1);
  assert.deepEqual(await sent(page, "playlist_remove"), [{ qid: qids[12] }]);
  assert.ok(Math.abs((await listScroll(page)) - before) <= 1);

  const r2 = await rowBox(page, 11);
  await page.mouse.click(r2.cx, r2.cy);
  await page.waitForFunction(() => state.preview !== null);
  assert.deepEqual(await page.evaluate(() => state.preview), { setId: "set11", sha2: null });
  assert.equal(await page.evaluate(() => document.querySelectorAll("#queue-list .qrow.previewed").length), 1);
  // The made-up sets cannot play: the double click's library_play fails with the host's text.
  await page.mouse.dblclick(r2.cx, r2.cy);
  await page.waitForFunction(() => window.sentCommands.some((m) => m.cmd === "library_play" && m.answered));
  assert.deepEqual(await sent(page, "library_play"), [{ setId: "set11", sha2: null }]);
  await context.close();
});

test("a drag in progress, screenshotted", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 0, 0);
  const h = await rowBox(page, 2, ".qhandle");
  await page.mouse.move(h.cx, h.cy);
  await page.mouse.down();
  await page.mouse.move(h.cx, h.cy + 70, { steps: 10 });
  await page.waitForFunction(() => document.querySelector("#queue-list .qrow.dragging") !== null);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 250)));
  await screenshot(page, "queue-drag");
  // Back above the starting slot's middle: the drop lands where it began.
  await page.mouse.move(h.cx, h.cy - 5, { steps: 5 });
  await page.mouse.up();
  assert.deepEqual(await sent(page, "playlist_reorder"), []);
  await context.close();
});

test("bad replies: a queue of the wrong shape leaves the list; entries without a numeric qid are not drawn", async () => {
  const { page, context } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  const rows = await page.evaluate(() => document.querySelectorAll("#queue-list .qrow").length);
  const outcome = await page.evaluate(async () => {
    const answer = (value) => Object.defineProperty(window, "lumoLoopback", {
      configurable: true, value: (t) => Promise.resolve(JSON.stringify({ id: JSON.parse(t).id, ok: true, value })),
    });
    const results = [];
    for (const reply of [{ not: "a list" }, "text", null, 5]) {
      answer(reply);
      await refreshQueue();
      results.push(document.querySelectorAll("#queue-list .qrow").length);
    }
    answer([{ qid: "7", setId: "a", sha2: "", title: "文本 qid" }, { setId: "b", title: "没有 qid" }, null, 3,
      { qid: 9, setId: "c", sha2: "", title: "", artist: "", diff: "", star: 0, mods: 0, lengthMs: 0, current: false }]);
    await refreshQueue();
    const drawn = [...document.querySelectorAll("#queue-list .qrow")].map((r) => [r.dataset.qid, r.querySelector(".qtitle").textContent, r.querySelector(".qsub").textContent]);
    return { results, drawn, count: document.getElementById("queue-count").textContent };
  });
  assert.deepEqual(outcome.results, [rows, rows, rows, rows]);
  assert.deepEqual(outcome.drawn, [["9", "…", "曲库加载中"]]);
  assert.equal(outcome.count, "1");
  await context.close();
});

test("a drag's moves read no layout: they run with the geometry getters replaced by throwing stubs", async () => {
  const { page, context, errors } = await openQueuePage(browser, host);
  await waitForDrawn(page);
  await scrollRowTo(page, 0, 0);
  const h = await rowBox(page, 2, ".qhandle");
  const rowH = (await rowBox(page, 2)).h;
  await page.mouse.move(h.cx, h.cy);
  await page.mouse.down();
  await page.mouse.move(h.cx, h.cy + 6);
  await page.waitForFunction(() => document.querySelector("#queue-list .qrow.dragging") !== null);
  await page.evaluate(() => {
    window.layoutReads = [];
    window.restoreGeometry = [];
    const stub = (proto, name) => {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      window.restoreGeometry.push(() => Object.defineProperty(proto, name, d));
      const fail = () => {
        window.layoutReads.push(name);
        throw new Error("layout read during a drag move: " + name);
      };
      if (typeof d.value === "function") Object.defineProperty(proto, name, { configurable: true, writable: true, value: fail });
      else Object.defineProperty(proto, name, { configurable: true, get: fail, set: d.set });
    };
    for (const n of ["getBoundingClientRect", "getClientRects", "clientTop", "clientHeight", "clientWidth", "scrollHeight", "scrollTop", "scrollWidth"]) stub(Element.prototype, n);
    for (const n of ["offsetTop", "offsetLeft", "offsetHeight", "offsetWidth", "offsetParent", "innerText"]) stub(HTMLElement.prototype, n);
    window.shiftsSeen = new Set();
  });
  // Down past three rows and back up to where it began, in small real moves.
  for (const dy of [20, 60, 100, 140, 3 * rowH + 10, 100, 50, 10, -5]) {
    await page.mouse.move(h.cx, h.cy + dy, { steps: 3 });
    await page.evaluate(() => window.shiftsSeen.add(document.querySelector("#queue-list .qrow.dragging").style.transform));
  }
  const result = await page.evaluate(() => {
    for (const undo of window.restoreGeometry) undo();
    return { reads: window.layoutReads, shifts: window.shiftsSeen.size };
  });
  await page.mouse.up();
  assert.deepEqual(result.reads, []);
  assert.deepEqual(errors, []);
  assert.ok(result.shifts >= 8, "the dragged row followed every move: " + result.shifts);
  assert.deepEqual(await sent(page, "playlist_reorder"), [], "dropped where it began");
  await context.close();
});
