// The page's formats and its theme, in Chromium against the real host: time and mod texts, star
// badges, the stored theme read and written back, the accents' colours, the window's frame.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, eventually } from "./support/page_host.mjs";
import { openPlayer, waitForStartup } from "./support/player.mjs";

let host;
let browser;
before(async () => {
  host = await startPageHost({ settings: {} });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  if (host?.stop) {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
});

test("times, mods and star badges", async () => {
  const { page, context } = await openPlayer(browser, host);
  const got = await page.evaluate(() => {
    const badge = (v) => {
      const el = starBadge(v);
      document.body.appendChild(el);
      const style = getComputedStyle(el);
      const out = { text: el.textContent, pill: el.classList.contains("star-pill"), bg: el.style.backgroundColor, colour: style.color };
      el.remove();
      return out;
    };
    return {
      fmt: [59500, -5, 0, 61000, 3599499].map(fmt),
      fmtTotal: [3600000, 150000, 89999, 5430000].map(fmtTotal),
      mods: [74, 0, 8 + 16, 512 + 64 + 256].map(describeMods),
      badges: [0, 0.05, 1.25, 9.5].map(badge),
      between: sampleGradient([[9.0, "#f6f05c"], [9.9, "#ff8068"]], 9.5),
    };
  });
  assert.deepEqual(got.fmt, ["1:00", "0:00", "0:00", "1:01", "59:59"]);
  assert.deepEqual(got.fmtTotal, ["1 小时 0 分", "3 分钟", "1 分钟", "1 小时 31 分"]);
  assert.deepEqual(got.mods, ["HD EZ DT", "", "HD HR", "DT HT NC"]);
  const [zero, tiny, blue, black] = got.badges;
  assert.deepEqual([zero.text, zero.pill], ["★—", false]);
  assert.deepEqual([tiny.pill, tiny.bg, tiny.text], [true, "rgb(170, 170, 170)", "0.05"]);
  assert.equal(blue.bg, "rgb(79, 192, 255)");
  assert.equal(black.bg, "rgb(0, 0, 0)");
  // The text on a black pill lies between the two first colours of the text spectrum.
  const [r, g, b] = black.colour.match(/\d+/g).map(Number);
  assert.ok(r >= 0xf6 && r <= 0xff && g > 0x80 && g < 0xf0 && b > 0x5c && b < 0x68, black.colour);
  assert.equal(black.colour, "rgb(" + [1, 3, 5].map((i) => parseInt(got.between.slice(i, i + 2), 16)).join(", ") + ")");
  await context.close();
});

test("the stored theme: read, applied before the style sheet, written back whole", async () => {
  const cases = [
    // stored text, mode, accent
    ['{"mode":"light"}', "light", "blue"],
    ["not json {", "dark", "blue"],
    ['{"mode":"dark","accent":"green"}', "dark", "green"],
    ['{"mode":"sepia","accent":"teal"}', "dark", "blue"],
  ];
  for (const [stored, mode, accent] of cases) {
    const { page, context, errors } = await openPlayer(browser, host, { theme: stored });
    await page.waitForFunction(() => document.getElementById("accent-row").children.length === 5);
    const seen = await page.evaluate(() => ({
      mode: document.documentElement.getAttribute("data-mode"),
      accent: document.documentElement.getAttribute("data-accent"),
      stored: localStorage.getItem("lumo-theme"),
      select: document.getElementById("theme-mode").value,
      on: [...document.querySelectorAll("#accent-row .on")].map((b) => b.id),
    }));
    assert.deepEqual(seen, { mode, accent, stored: JSON.stringify({ mode, accent }), select: mode, on: ["accent-" + accent] }, stored);
    assert.ok(await eventually(async () => (await host.control("window")).theme === mode), "window frame " + mode);
    assert.deepEqual(errors, [], stored);
    await context.close();
  }
});

test("the root carries data-mode before the first style sheet is in the document", async () => {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    localStorage.setItem("lumo-theme", '{"mode":"light","accent":"orange"}');
    window.__atFirstSheet = "no sheet";
    new MutationObserver((records, observer) => {
      for (const r of records) for (const n of r.addedNodes) {
        if (n.nodeName === "LINK") {
          window.__atFirstSheet = document.documentElement.getAttribute("data-mode");
          observer.disconnect();
          return;
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  await page.goto(host.url);
  // The parser adds the link after running the head script; either way the order is visible in the source.
  const order = await page.evaluate(() => [...document.head.children].map((n) => n.nodeName));
  assert.ok(order.indexOf("SCRIPT") < order.indexOf("LINK"), order.join(" "));
  assert.equal(await page.evaluate(() => window.__atFirstSheet), "light");
  await context.close();
});

test("choosing an accent and a mode restyles the page and is stored", async () => {
  const { page, context } = await openPlayer(browser, host, { theme: "{}" });
  await page.waitForFunction(() => document.getElementById("accent-row").children.length === 5);
  await page.click("#tab-btn-settings");
  // The settings groups start closed.
  await page.click("#grp-appearance > summary");
  await page.click("#accent-pink");
  const pink = await page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    return {
      hover: root.getPropertyValue("--accent-hover").trim(),
      contrast: root.getPropertyValue("--accent-contrast").trim(),
      accent: root.getPropertyValue("--accent").trim(),
      tabText: getComputedStyle(document.querySelector(".tab.on")).color,
      tabBack: getComputedStyle(document.querySelector(".tab.on")).backgroundColor,
    };
  });
  assert.deepEqual(pink, {
    hover: "#ff7db5", contrast: "#1a040d", accent: "#ff66aa", tabText: "rgb(26, 4, 13)", tabBack: "rgb(255, 102, 170)",
  });
  await page.selectOption("#theme-mode", "light");
  assert.equal(await page.evaluate(() => localStorage.getItem("lumo-theme")), '{"mode":"light","accent":"pink"}');
  assert.ok(await eventually(async () => (await host.control("window")).theme === "light"));
  const card = () => page.evaluate(() => [getComputedStyle(document.querySelector(".card")).backgroundColor, getComputedStyle(document.body).color]);
  assert.deepEqual(await card(), ["rgb(255, 255, 255)", "rgb(29, 35, 48)"], "light palette");
  await page.selectOption("#theme-mode", "dark");
  assert.deepEqual(await card(), ["rgb(20, 24, 33)", "rgb(230, 233, 240)"], "dark palette");
  await context.close();
});
