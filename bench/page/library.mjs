// The library view on 10,000 generated osu!stable sets: the first paint after showing the tab,
// one keystroke's filter and redraw in the search field, and the frames of a long scroll.
// Goals: first paint < 500 ms, keystroke < 50 ms, 95 % of scroll frames < 16 ms.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir, loadavg } from "node:os";
import { join } from "node:path";
import { startPageHost, launchChromium, openPage, binaryDir } from "../../frontend/tests/support/page_host.mjs";
import { quantile } from "./support/figures.mjs";

const SETS = 10000;
const work = mkdtempSync(join(tmpdir(), "lumo-bench-library-"));
const folder = join(work, "stable");
execFileSync(join(binaryDir, "bin", "make-stable-library"), [folder, "--sets", String(SETS)]);

const pct = (xs, p) => quantile(xs, p / 100);
const ms = (v) => v.toFixed(1) + " ms";

const host = await startPageHost({ installation: folder, settings: { source: "stable" } });
const browser = await launchChromium();
try {
  const firstPaints = [];
  for (let run = 0; run < 3; run++) {
    const { page, context } = await openPage(browser, host);
    await page.waitForFunction((n) => document.getElementById("lib-src").textContent === "osu!stable · " + n + " 个谱面集", SETS);
    firstPaints.push(await page.evaluate(() => new Promise((done) => {
      const t0 = performance.now();
      document.getElementById("tab-btn-library").click();
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
    })));
    if (run < 2) {
      await context.close();
      continue;
    }

    const keys = await page.evaluate(async () => {
      const field = document.getElementById("lib-search");
      const times = [];
      for (const text of ["l", "lu", "lum", "lumo", "lumo ", "lumo t", "lumo ti", "lumo tit", "lumo titl", "lumo title",
                          "lumo titl", "lumo tit", "x", "", "9", "", "t", "ti", "", "lumo"]) {
        const t0 = performance.now();
        field.value = text;
        field.dispatchEvent(new Event("input"));
        document.getElementById("lib-list").getBoundingClientRect();
        times.push(performance.now() - t0);
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      }
      field.value = "";
      field.dispatchEvent(new Event("input"));
      return times;
    });

    const scroll = await page.evaluate(async () => {
      const list = document.getElementById("lib-list");
      const intervals = [];
      const work = [];
      let last = await new Promise((done) => requestAnimationFrame(done));
      for (let i = 0; i < 900; i++) {
        const t0 = performance.now();
        list.scrollTop += 500;
        updateWindow();
        list.getBoundingClientRect();
        work.push(performance.now() - t0);
        const now = await new Promise((done) => requestAnimationFrame(done));
        intervals.push(now - last);
        last = now;
      }
      return { intervals, work, rows: document.querySelectorAll("#lib-list .lib-row").length, foot: document.getElementById("lib-foot").textContent };
    });
    const under = (xs, limit) => (100 * xs.filter((x) => x < limit).length) / xs.length;
    console.log(`library view, ${SETS} sets (load average ${loadavg().map((v) => v.toFixed(1)).join(" ")})`);
    console.log(`  first paint after showing the tab: ${firstPaints.map(ms).join(", ")} (goal < 500 ms)`);
    console.log(`  keystroke filter + redraw + layout: median ${ms(pct(keys, 50))}, p95 ${ms(pct(keys, 95))}, max ${ms(Math.max(...keys))} (goal < 50 ms)`);
    console.log(`  scroll, 900 frames of 500 px: work per frame p50 ${ms(pct(scroll.work, 50))}, p95 ${ms(pct(scroll.work, 95))}; ` +
      `${under(scroll.work, 16).toFixed(1)} % of frames' work < 16 ms (goal 95 %)`);
    console.log(`  frame intervals p50 ${ms(pct(scroll.intervals, 50))}, p95 ${ms(pct(scroll.intervals, 95))}; ` +
      `${under(scroll.intervals, 17).toFixed(1)} % within one 60 Hz frame; row elements at the end ${scroll.rows}; foot "${scroll.foot}"`);
    await context.close();
  }
} finally {
  await browser.close();
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
