// The player bar's bench: from navigation to the player bar painted, and 1,000 `status` events
// (each through the page's handler, and all of them through the fake renderer, the controller and
// the host). Goals: start under 300 ms, one event under 0.5 ms. Prints its figures.
//   node bench/page/player.mjs [runs]

import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { cpus, loadavg } from "node:os";
import { startPageHost, launchChromium } from "../../frontend/tests/support/page_host.mjs";
import { openPlayer, waitForStartup, rendererRunning, status } from "../../frontend/tests/support/player.mjs";
import { quantile, ms } from "./support/figures.mjs";

const runs = Number(process.argv[2] || 15);
const events = 1000;
const lazerSet = "f2751d03410540328b553f7057cc87e4";


// Runs in the page before its scripts: the first frame painted once the play button has its glyph.
function markPlayerBar() {
  const look = () => {
    const play = document.getElementById("btn-play");
    if (play && play.querySelector("svg")) {
      requestAnimationFrame(() => { window.__playerBarPainted = performance.now(); });
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

const host = await startPageHost({ installation: "lazer" });
if (host.skipped) {
  console.log("bench/page/player: skipped, " + host.skipped);
  process.exit(0);
}
const browser = await launchChromium();
try {
  console.log(`bench/page/player: ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);

  const starts = [];
  const firstPaints = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 1180, height: 760 } });
    await context.addInitScript(markPlayerBar);
    const page = await context.newPage();
    await page.goto(host.url);
    await page.waitForFunction(() => window.__playerBarPainted !== undefined);
    starts.push(await page.evaluate(() => window.__playerBarPainted));
    firstPaints.push(await page.evaluate(() => (performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime || NaN));
    await context.close();
  }
  console.log(`navigation → player bar painted (${runs} runs): median ${ms(quantile(starts, 0.5))}, max ${ms(Math.max(...starts))}` +
    ` (first contentful paint median ${ms(quantile(firstPaints, 0.5))}); goal < 300 ms`);

  const { page, context } = await openPlayer(browser, host);
  await waitForStartup(page);
  await page.evaluate((id) => lumoHost.invoke("library_play", { setId: id, sha2: null }), lazerSet);
  await rendererRunning(host);

  // Each event through the page's own handler, then a frame: what one event costs the page.
  const perEvent = await page.evaluate((n) => {
    const times = [];
    for (let i = 0; i < n; i++) {
      const ev = { event: "status", tMs: i * 997, durationMs: 1000000, playing: i % 2 === 0, speed: 1, userSpeed: i % 3 ? 1 : 1.5 };
      const t0 = performance.now();
      onEvent(ev);
      times.push(performance.now() - t0);
    }
    return times;
  }, events);
  const mean = perEvent.reduce((a, b) => a + b, 0) / perEvent.length;
  console.log(`${events} status events through onEvent: mean ${ms(mean)}, p99 ${ms(quantile(perEvent, 0.99))}, max ${ms(Math.max(...perEvent))}; goal < 0.5 ms each`);

  // The same count from the renderer's side: written at once into the fake renderer's FIFO, until
  // the page shows the last.
  const lines = [];
  for (let i = 1; i <= events; i++) lines.push("line " + JSON.stringify(status({ tMs: i * 1000, durationMs: 2000000, playing: true })));
  const t0 = performance.now();
  writeFileSync(join(host.dirs.fake, "control"), lines.join("\n") + "\n");
  await page.waitForFunction((t) => document.getElementById("time-cur").textContent === t, "16:40", { timeout: 120000 });
  const total = performance.now() - t0;
  console.log(`${events} status events renderer → controller → host → page: ${ms(total)} in all, ${ms(total / events)} each`);
  await context.close();
} finally {
  await browser.close();
  await host.stop();
}
