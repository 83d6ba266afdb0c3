// Row covers against the real host: asked for once a row comes near, let go again far from view
// (the row takes its loading look), asked for again when it comes back; and the library's list
// asks only for the covers of rows near view.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, calls, librarySets, makeStableLibrary } from "./support/player.mjs";

const rows = 200;
let library;
let host;
let browser;
before(async () => {
  library = makeStableLibrary(rows);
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

const coverRequests = async (page, id) => (await calls(page, "set_cover")).filter((c) => id === undefined || c.args.setId === id).length;

test("a list's row covers are released far from view and asked for again near it", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors } = await openPlayer(browser, host);
  await waitForStartup(page);
  const ids = (await librarySets(page, "stable")).map((s) => s.id);
  const before = await coverRequests(page);
  // A list of its own: 400 px high, rows of 100 px, each handing its cover over once.
  await page.evaluate((list) => {
    const scroller = document.createElement("div");
    scroller.id = "test-scroller";
    Object.assign(scroller.style, { position: "fixed", top: "0", left: "0", width: "300px", height: "400px", overflow: "auto", zIndex: "99" });
    for (const id of list) {
      const row = document.createElement("div");
      row.style.height = "100px";
      const img = document.createElement("img");
      img.dataset.setId = id;
      img.width = 80;
      img.height = 80;
      row.appendChild(img);
      scroller.appendChild(row);
    }
    document.body.appendChild(scroller);
    for (const img of scroller.querySelectorAll("img")) observeRowCover(img, scroller);
  }, ids);
  const cover = (i) => page.evaluate((n) => {
    const img = document.querySelectorAll("#test-scroller img")[n];
    return { src: (img.getAttribute("src") || "").slice(0, 22), loading: img.classList.contains("loading") };
  }, i);
  const loaded = { src: "data:image/png;base64,", loading: false };
  const waitCover = (i, want) =>
    page.waitForFunction(([n, w]) => {
      const img = document.querySelectorAll("#test-scroller img")[n];
      return (img.getAttribute("src") || "").startsWith("data:image/png;base64,") === w && img.classList.contains("loading") === !w;
    }, [i, want]);
  const scrollTo = (px) => page.evaluate((y) => { document.getElementById("test-scroller").scrollTop = y; }, px);

  await waitCover(0, true);
  await waitCover(6, true); // within 300 px below the view
  assert.deepEqual(await cover(150), { src: "", loading: true }, "far rows are not asked for");
  const near = (await coverRequests(page)) - before;
  assert.ok(near >= 7 && near <= 10, "only the rows near view: " + near);

  await scrollTo(150 * 100);
  await waitCover(150, true);
  await waitCover(0, false); // 15,000 px away: released, loading look again
  assert.equal(await coverRequests(page, ids[0]), 1);

  await scrollTo(0);
  await waitCover(0, true);
  assert.equal(await coverRequests(page, ids[0]), 2, "asked for again when it came back");
  await waitCover(150, false);

  // A list that drops its rows lets the observers go first: no more requests for them.
  const count = await page.evaluate(() => {
    const scroller = document.getElementById("test-scroller");
    forgetRowCovers(scroller);
    scroller.scrollTop = 100 * 100;
    return window.__calls.filter((c) => c.cmd === "set_cover").length;
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await coverRequests(page), count);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the library's list asks only for the covers near view, and again after scrolling back", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors } = await openPlayer(browser, host);
  await waitForStartup(page);
  await page.click("#tab-btn-library");
  await page.waitForFunction(() => document.querySelector('#lib-list img[src^="data:image/png;base64,"]'));
  const firstId = await page.evaluate(() => document.querySelector("#lib-list .lib-row").dataset.setId);
  const before = await coverRequests(page);
  assert.ok(before < rows / 4, "covers asked for at first: " + before);
  await page.evaluate(() => { const l = document.getElementById("lib-list"); l.scrollTop = l.scrollHeight; });
  // The list draws from its scroll position frame by frame: let it reach the end first.
  await page.waitForFunction(() => {
    const l = document.getElementById("lib-list");
    return l.scrollTop > 0 && l.querySelector('.lib-row img[src^="data:"]');
  });
  await page.evaluate(() => { document.getElementById("lib-list").scrollTop = 0; });
  await page.waitForFunction((id) => {
    const img = document.querySelector(`#lib-list .lib-row[data-set-id="${CSS.escape(id)}"] img`);
    return img && (img.getAttribute("src") || "").startsWith("data:image/png;base64,");
  }, firstId);
  const held = await page.evaluate(() => document.querySelectorAll('#lib-list img[src^="data:"]').length);
  assert.ok(held < rows / 2, "covers held: " + held);
  assert.deepEqual(errors, []);
  await context.close();
});
