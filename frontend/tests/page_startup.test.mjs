// The page's start-up against the real control process: version, settings shown by the player
// bar, the three queue requests, and a renderer state kept from before the page was opened.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium } from "./support/page_host.mjs";
import { openPlayer, calls, waitForStartup, waitForCall, shows, text, rendererRunning, fire, status } from "./support/player.mjs";

const lazerSet = "f2751d03410540328b553f7057cc87e4";

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

async function withHost(options, body) {
  const host = await startPageHost(options);
  if (host.skipped) return host.skipped;
  try {
    await body(host);
  } finally {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
  return null;
}

test("the stored settings show in the player bar", async (t) => {
  const cases = [
    // settings, speed button, volume text, volume slider
    [{ speed: 0.8, master_volume: 0.35 }, "0.75×", "35%", "0.35"],
    [{ speed: 1.125 }, "1×", "60%", "0.6"],
  ];
  for (const [settings, speed, volText, slider] of cases) {
    const skipped = await withHost({ installation: "lazer", settings }, async (host) => {
      const { page, context, errors } = await openPlayer(browser, host);
      await waitForStartup(page);
      await shows(page, "btn-speed", speed);
      assert.equal(await text(page, "vol-text"), volText, JSON.stringify(settings));
      assert.equal(await page.inputValue("#vol-slider"), slider);
      assert.equal(await page.getAttribute("#speed-pop .on", "data-speed"), speed.replace("×", ""));
      assert.deepEqual(errors, []);
      await context.close();
    });
    if (skipped) return t.skip(skipped);
  }
});

test("the header and the about tab carry the host's version; queue is asked for three times", async (t) => {
  const skipped = await withHost({ installation: "lazer" }, async (host) => {
    const { page, context } = await openPlayer(browser, host);
    await waitForStartup(page);
    await shows(page, "app-ver", "v1.3.6");
    assert.equal(await text(page, "about-ver"), "v1.3.6");
    // The library view asks for the queue itself once it has drawn the library, so three requests
    // may all come before the one 600 ms later: wait for that one.
    await page.waitForFunction(() => {
      const q = window.__calls.filter((c) => c.cmd === "queue");
      const refresh = window.__calls.findIndex((c) => c.cmd === "library_refresh");
      const done = window.__calls.findIndex((c, i) => refresh >= 0 && i > refresh && c.cmd === "playing_track");
      return q.some((c) => c.t - q[0].t >= 590) && done >= 0 &&
        window.__calls.slice(done).some((c) => c.cmd === "queue");
    });
    const all = await calls(page);
    const queue = all.filter((c) => c.cmd === "queue");
    const refresh = all.findIndex((c) => c.cmd === "library_refresh");
    assert.deepEqual(all[refresh].args, { refresh: false, source: "lazer" });
    // At once (before the library is asked for), 600 ms later, and after the library came.
    assert.ok(all.indexOf(queue[0]) < refresh, "the first queue request precedes the library's");
    assert.ok(queue.some((q) => q.t - queue[0].t >= 590), "a queue request 600 ms after the first");
    const libraryDone = all.findIndex((c, i) => i > refresh && c.cmd === "playing_track");
    assert.ok(libraryDone > refresh, "the now-playing refresh follows the library load");
    assert.ok(all.slice(libraryDone).some((c) => c.cmd === "queue"), "queue after the library load");
    // get_settings comes before either listener is registered, as the page waits for neither.
    const order = all.map((c) => c.cmd === "host:listen" ? "listen:" + c.args.event : c.cmd);
    assert.ok(order.indexOf("get_settings") < order.indexOf("listen:wall://event"));
    assert.ok(order.indexOf("listen:wall://event") < order.indexOf("listen:wall://track"));
    await context.close();
  });
  if (skipped) t.skip(skipped);
});

test("a status kept before the page opened is shown through the poll", async (t) => {
  const skipped = await withHost({ installation: "lazer" }, async (host) => {
    const first = await openPlayer(browser, host);
    await waitForStartup(first.page);
    await first.page.evaluate((id) => lumoHost.invoke("library_play", { setId: id, sha2: null }), lazerSet);
    await rendererRunning(host);
    await shows(first.page, "badge", "运行中");
    fire(host, status({ tMs: 42000, durationMs: 61000, playing: false, userSpeed: 1.25, speed: 1.25 }));
    await shows(first.page, "time-cur", "0:42");
    await first.context.close();

    const { page, context, errors } = await openPlayer(browser, host);
    await waitForCall(page, "get_status");
    await shows(page, "time-cur", "0:42");
    assert.deepEqual(
      await Promise.all(["time-total", "badge", "btn-speed"].map((id) => text(page, id))),
      ["1:01", "已暂停", "1.25×"],
    );
    assert.equal(await page.inputValue("#seek"), String(Math.round((42000 / 61000) * 1000)));
    assert.equal(await page.getAttribute("#btn-play", "data-glyph"), "▶");
    assert.deepEqual(errors, []);
    await context.close();
  });
  if (skipped) t.skip(skipped);
});
