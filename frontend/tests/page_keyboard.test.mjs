// The page by keyboard alone: Tab walks the header, the tabs and the player bar in order with a
// visible focus ring; Enter and Space press buttons; arrow keys choose a difficulty.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, installations } from "./support/page_host.mjs";
import { openPlayer, waitForStartup, waitForCall, calls, shows } from "./support/player.mjs";

const setA = "f2751d03410540328b553f7057cc87e4";

let host;
let browser;
before(async () => {
  // Both sources present, so neither button of the source switch is disabled.
  host = await startPageHost({ installation: "lazer", settings: { stable_dir: installations.stable } });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
});

// The focused element's id and whether a focus ring is drawn around it.
const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    const s = getComputedStyle(e);
    const ring = (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== "none";
    return { id: e.id || e.tagName, ring, visible: e.matches(":focus-visible") };
  });

test("Tab walks the source switch, the tabs and the player bar in order, each with a ring", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors } = await openPlayer(browser, host);
  await waitForStartup(page);
  await page.evaluate((id) => playSet(id, null), setA);
  await page.waitForFunction(() => !document.getElementById("diff-select").disabled);
  await page.waitForFunction(() => !document.getElementById("src-stable").disabled);

  const walk = [];
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const f = await focused(page);
    if (walk.length && f.id === walk[0].id) break;
    walk.push(f);
  }
  const ids = walk.map((f) => f.id);
  const expected = ["src-lazer", "src-stable", "tab-btn-queue", "tab-btn-library", "tab-btn-settings", "tab-btn-about",
    "btn-prev", "btn-play", "btn-next", "diff-select", "btn-mode", "btn-speed", "btn-vol", "seek"];
  const positions = expected.map((id) => ids.indexOf(id));
  assert.ok(positions.every((p) => p >= 0), "reached: " + ids.join(" "));
  assert.deepEqual([...positions].sort((a, b) => a - b), positions, "in order: " + ids.join(" "));
  for (const f of walk.filter((w) => expected.includes(w.id))) assert.ok(f.ring && f.visible, f.id + " shows a ring");
  assert.deepEqual(errors, []);
  await context.close();
});

test("Enter and Space press buttons; arrows choose a difficulty", async (t) => {
  if (host.skipped) return t.skip(host.skipped);
  const { page, context, errors } = await openPlayer(browser, host);
  await waitForStartup(page);

  await page.focus("#tab-btn-settings");
  await page.keyboard.press("Enter");
  await shows(page, "tab-settings", false, "hidden");
  await page.focus("#tab-btn-about");
  await page.keyboard.press("Space");
  await shows(page, "tab-about", false, "hidden");
  assert.equal(await page.isHidden("#tab-settings"), true);

  await page.focus("#btn-mode");
  await page.keyboard.press("Enter");
  await shows(page, "btn-mode", "随机 ▸");
  await page.keyboard.press("Space");
  await shows(page, "btn-mode", "顺序 ▸");
  await waitForCall(page, "playlist_set", 2);

  await page.focus("#btn-speed");
  await page.keyboard.press("Enter");
  await shows(page, "speed-pop", false, "hidden");
  await page.focus("#speed-1_5");
  await page.keyboard.press("Space");
  await waitForCall(page, "set_speed");
  assert.deepEqual((await calls(page, "set_speed")).at(-1).args, { x: 1.5 });

  await page.focus("#btn-play");
  await page.keyboard.press("Enter");
  await waitForCall(page, "toggle_play");

  // Difficulties are listed from the easiest; an arrow moves the choice and plays it.
  await page.evaluate((id) => playSet(id, null), setA);
  await page.waitForFunction(() => !document.getElementById("diff-select").disabled);
  const options = await page.evaluate(() => [...document.getElementById("diff-select").options].map((o) => o.value));
  const start = await page.inputValue("#diff-select");
  await page.focus("#diff-select");
  await page.keyboard.press("ArrowUp");
  const up = options[options.indexOf(start) - 1];
  await shows(page, "diff-select", up, "value");
  await waitForCall(page, "library_play", 2);
  assert.deepEqual((await calls(page, "library_play")).at(-1).args, { setId: setA, sha2: up });
  await page.keyboard.press("ArrowDown");
  await shows(page, "diff-select", start, "value");
  await waitForCall(page, "library_play", 3);
  assert.deepEqual((await calls(page, "library_play")).at(-1).args, { setId: setA, sha2: start });
  assert.deepEqual(errors, []);
  await context.close();
});
