// The library view on generated osu!stable folders: 10,000 sets scrolled from the top to the very
// end with few row elements at any time, and sets whose every text is a markup or script payload.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startPageHost, launchChromium, openPage, screenshot, binaryDir, patience } from "./support/page_host.mjs";
import { showLibrary, listState } from "./support/library.mjs";

const work = mkdtempSync(join(tmpdir(), "lumo-library-"));
let browser;

function makeLibrary(name, sets, texts) {
  const out = join(work, name);
  const args = [out, "--sets", String(sets)];
  if (texts) {
    writeFileSync(join(work, name + ".txt"), texts.join("\n") + "\n");
    args.push("--strings", join(work, name + ".txt"));
  }
  execFileSync(join(binaryDir, "bin", "make-stable-library"), args);
  return out;
}

before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

test("10,000 sets: every batch loads on the way to the end and the list never holds more than 300 rows", async (t) => {
  const host = await startPageHost({ installation: makeLibrary("big", 10000), settings: { source: "stable" } });
  t.after(() => host.stop());
  const { page, context, errors } = await openPage(browser, host);
  t.after(() => context.close());
  await page.evaluate(() => {
    window.mostRows = 0;
    new MutationObserver(() => {
      window.mostRows = Math.max(window.mostRows, document.querySelectorAll("#lib-list .lib-row").length);
    }).observe(document.getElementById("lib-list"), { childList: true });
  });
  await showLibrary(page);
  assert.equal(await page.textContent("#lib-src"), "osu!stable · 10000 个谱面集");
  assert.equal(await page.textContent("#lib-foot"), "已显示 100 / 10000");
  // Scrolling down 2,000 px a frame, as a fast wheel does, to the very end.
  const seen = await page.evaluate(async () => {
    const list = document.getElementById("lib-list");
    const foot = document.getElementById("lib-foot");
    const seen = [foot.textContent];
    for (let i = 0; i < 20000; i++) {
      if (foot.textContent === "共 10000 个谱面集" && list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
      list.scrollTop += 2000;
      await new Promise((done) => requestAnimationFrame(done));
      if (seen.at(-1) !== foot.textContent) seen.push(foot.textContent);
    }
    return seen;
  });
  assert.equal(await page.textContent("#lib-foot"), "共 10000 个谱面集");
  // Every batch was drawn on the way down, one after the other.
  const want = [];
  for (let n = 100; n < 10000; n += 100) want.push("已显示 " + n + " / 10000");
  assert.deepEqual(seen, [...want, "共 10000 个谱面集"]);
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll("#lib-list .lib-row")];
    return rows.length > 0 && rows.at(-1).dataset.setId === filteredSets().at(-1).id;
  });
  const rows = await page.evaluate(() => window.mostRows);
  assert.ok(rows > 0 && rows <= 300, "most row elements at once: " + rows);
  await screenshot(page, "library-10000-end");
  // Halfway: the rows there are made, with their covers asked for again.
  await page.evaluate(() => { const l = document.getElementById("lib-list"); l.scrollTop = l.scrollHeight / 2; });
  await page.waitForFunction(() => {
    const ids = [...document.querySelectorAll("#lib-list .lib-row")].map((r) => r.dataset.setId);
    const order = filteredSets().map((s) => s.id);
    return ids.length > 0 && order.indexOf(ids[0]) > 4000 && order.indexOf(ids[0]) < 6000;
  });
  await page.waitForFunction(() => document.querySelector("#lib-list .lib-row img.lib-cover[src^='data:image/']") !== null);
  await screenshot(page, "library-10000-half");
  // A redraw there, as a new track's event makes with no track in view, keeps the place.
  const place = await page.evaluate(() => {
    const list = document.getElementById("lib-list");
    const before = list.scrollTop;
    renderLibList();
    return { before, after: list.scrollTop };
  });
  assert.ok(Math.abs(place.after - place.before) <= 1, "scrollTop " + place.before + " → " + place.after);
  assert.deepEqual(errors, []);
});

test("payload texts in every field show as text in rows, chips, tooltips, the collection select, the dialog and toasts", async (t) => {
  const payloads = [
    `<img src=x onerror="window.__xss=1">`,
    `"><svg onload=window.__xss=2>`,
    `</span><script>window.__xss=3</script>`,
    `javascript:window.__xss=4`,
    `' onmouseover='window.__xss=5`,
  ];
  const host = await startPageHost({ installation: makeLibrary("xss", 12, payloads), settings: { source: "stable", quick_add: false } });
  t.after(() => host.stop());
  const { page, context, errors } = await openPage(browser, host);
  t.after(() => context.close());
  await page.evaluate(() => {
    window.__events = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__events.push("csp " + e.violatedDirective));
  });
  page.on("dialog", (d) => { errors.push("dialog " + d.message()); d.dismiss(); });
  await showLibrary(page);
  const texts = await page.evaluate(() => [...document.querySelectorAll("#lib-list .lib-title, #lib-list .lib-meta")].map((n) => n.textContent).join("\n"));
  for (const p of payloads) assert.ok(texts.includes(p), "shown as text: " + p);
  const options = await page.evaluate(() => [...document.querySelectorAll("#lib-collection option")].map((o) => o.textContent));
  assert.ok(payloads.every((p) => options.some((o) => o.startsWith(p + " ("))), options.join(" | "));
  await page.selectOption("#lib-collection", payloads[0]);
  await page.click("#lib-list .lib-expander");
  const chips = await page.evaluate(() => [...document.querySelectorAll("#lib-list .lib-chip")].map((c) => c.textContent));
  assert.ok(chips.some((c) => payloads.some((p) => c.includes(p))), chips.join(" | "));
  await page.click("#lib-list .lib-chip", { button: "right" });
  const sub = await page.textContent("#mods-sub");
  const option = await page.textContent("#mods-policy option:checked");
  assert.ok(payloads.includes(sub), sub);
  assert.ok(payloads.some((p) => option.includes(p)), option);
  await screenshot(page, "library-xss-dialog");
  await page.click("#mods-ok");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "已添加到播放列表");
  await page.click("#lib-list .lib-row .lib-cover");
  await page.click("#mods-cancel");
  await page.hover("#lib-list .lib-title");
  // Nothing the texts carry has run, been parsed into elements or been blocked by the policy.
  const state = await page.evaluate(() => ({
    flag: window.__xss ?? null,
    img: document.querySelectorAll("img[src='x'], svg[onload], body script:not([src])").length,
    events: window.__events,
    tip: document.getElementById("lib-src").title,
  }));
  assert.deepEqual({ flag: state.flag, img: state.img, events: state.events }, { flag: null, img: 0, events: [] });
  assert.ok(state.tip.endsWith("osu!.db"), state.tip);
  assert.deepEqual(errors, []);
});
