// The queue view's costs with 1,100 drawn rows (a saved playlist of 5,000 entries, the current
// one at 1,000): one drag move handler (goal < 1 ms) and the redraw after a removal (goal
// < 100 ms), in Chromium against lumo-page-host. Prints the figures.

import { startPageHost, launchChromium, patience } from "../../frontend/tests/support/page_host.mjs";
import { savedPlaylist, openQueuePage, rowBox, scrollRowTo } from "../../frontend/tests/support/queue.mjs";
import { quantile, ms } from "./support/figures.mjs";

const stats = (xs) => ({ n: xs.length, median: quantile(xs, 0.5), p95: quantile(xs, 0.95), max: Math.max(...xs) });

const host = await startPageHost({ settings: savedPlaylist(5000, { current: 1000 }) });
const browser = await launchChromium();
try {
  const { page } = await openQueuePage(browser, host);
  await page.waitForFunction(() => document.querySelectorAll("#queue-list .qrow").length === 1100, null, { timeout: patience });

  // A drag begun with the real pointer on the 500th row's handle; then pointer moves through
  // its listener, over ±8 rows, each timed alone.
  await scrollRowTo(page, 500, 200);
  const h = await rowBox(page, 500, ".qhandle");
  await page.mouse.move(h.cx, h.cy);
  await page.mouse.down();
  await page.mouse.move(h.cx, h.cy + 6);
  await page.waitForFunction(() => queueDrag && queueDrag.started);
  const moves = await page.evaluate((y0) => {
    const d = queueDrag;
    const times = [];
    for (let i = 0; i < 2000; i++) {
      const y = y0 + Math.sin(i / 40) * 8 * d.h;
      const ev = new PointerEvent("pointermove", { pointerId: d.pointerId, clientY: y, bubbles: true });
      const t0 = performance.now();
      d.handle.dispatchEvent(ev);
      times.push(performance.now() - t0);
    }
    return times;
  }, h.cy);
  await page.mouse.move(h.cx, h.cy - 5);
  await page.mouse.up();
  const m = stats(moves);
  console.log(`queue drag move handler, 1100 rows: median ${ms(m.median)}, p95 ${ms(m.p95)}, max ${ms(m.max)} over ${m.n} moves (goal < 1 ms)`);

  // Redraws after a removal: the host's reply is awaited first, then the redraw is timed with the
  // layout it forces (the scroll hold keeps the place).
  const redraws = [];
  const trips = [];
  for (let i = 0; i < 10; i++) {
    const r = await page.evaluate(async () => {
      const entry = state.queue[700];
      holdQueueScroll();
      await lumoHost.invoke("playlist_remove", { qid: entry.qid });
      const t0 = performance.now();
      const items = await lumoHost.invoke("queue", {});
      const t1 = performance.now();
      state.queue = items;
      renderQueue();
      void document.getElementById("queue-list").scrollHeight;
      return { trip: t1 - t0, redraw: performance.now() - t1, rows: document.querySelectorAll("#queue-list .qrow").length };
    });
    redraws.push(r.redraw);
    trips.push(r.trip);
  }
  const d = stats(redraws);
  const t = stats(trips);
  console.log(`queue redraw after a removal, ~1100 rows of ~4995: median ${ms(d.median)}, max ${ms(d.max)} over ${d.n} (goal < 100 ms)`);
  console.log(`queue listing round trip (host, 5,000 entries): median ${ms(t.median)}, max ${ms(t.max)}`);
} finally {
  await browser.close();
  await host.stop();
}
