// The player bar's controls, through the real commands, as the fake renderer receives them.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, eventually } from "./support/page_host.mjs";
import {
  openPlayer, waitForStartup, waitForCall, calls, shows, rendererRunning, rendererGets, receivedAfter, fire, status,
} from "./support/player.mjs";

const setA = "f2751d03410540328b553f7057cc87e4";
const setB = "2000627ee42a4fa29972091f2af085e8";

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

async function withPlayer(options, body) {
  const host = await startPageHost({ installation: "lazer", ...options });
  if (host.skipped) return host.skipped;
  try {
    const { page, context, errors } = await openPlayer(browser, host);
    await waitForStartup(page);
    await body(host, page);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    const end = await host.stop();
    assert.equal(end.code, 0, "the page host ends with 0: " + host.stderr());
  }
  return null;
}

const invokeIn = (page, cmd, args) => page.evaluate(([c, a]) => lumoHost.invoke(c, a), [cmd, args]);
const mark = (host) => host.rendererReceived().length;

test("transport, seek, speed and mode reach the renderer", async (t) => {
  const skipped = await withPlayer({}, async (host, page) => {
    await invokeIn(page, "library_play", { setId: setA, sha2: null });
    await rendererRunning(host);
    await shows(page, "btn-play", "⏸", "@data-glyph");

    let from = mark(host);
    await page.click("#btn-play");
    await rendererGets(host, from, ["pause"]);
    await shows(page, "btn-play", "▶", "@data-glyph");
    from = mark(host);
    await page.click("#btn-play");
    await rendererGets(host, from, ["resume"]);
    await shows(page, "btn-play", "⏸", "@data-glyph");

    // Previous and next each make the controller command the renderer (from the start, or another track).
    for (const id of ["#btn-next", "#btn-prev"]) {
      from = mark(host);
      await page.click(id);
      assert.ok(await eventually(() => receivedAfter(host, from).some((c) => c.cmd === "load" || c.cmd === "seek")), id);
    }

    // The slider converts by the length of the last status.
    fire(host, status({ tMs: 1000, durationMs: 80000, playing: false }));
    await shows(page, "time-total", "1:20");
    from = mark(host);
    await page.locator("#seek").fill("250");
    const seekLines = await rendererGets(host, from, ["seek", "resume"]);
    assert.equal(seekLines.find((c) => c.cmd === "seek").ms, 20000);

    for (const [preset, x] of [["speed-1_25", 1.25], ["speed-0_5", 0.5], ["speed-1", 1]]) {
      await page.click("#btn-speed");
      await shows(page, "speed-pop", false, "hidden");
      from = mark(host);
      await page.click("#" + preset);
      const lines = await rendererGets(host, from, ["set_speed"]);
      assert.equal(lines.find((c) => c.cmd === "set_speed").x, x, preset);
      await shows(page, "speed-pop", true, "hidden");
    }

    for (const [label, mode] of [["随机 ▸", "random"], ["顺序 ▸", "list_order"], ["随机 ▸", "random"]]) {
      const before = (await calls(page, "playlist_set")).length;
      await page.click("#btn-mode");
      await shows(page, "btn-mode", label);
      await waitForCall(page, "playlist_set", before + 1);
      assert.deepEqual((await calls(page, "playlist_set")).at(-1).args, { mode, collection: null });
      assert.ok(await eventually(async () => (await invokeIn(page, "get_settings", {})).play_mode === mode), mode);
    }
  });
  if (skipped) t.skip(skipped);
});

test("mute sends 0 and then the volume before it; a stored 0 unmutes to 1", async (t) => {
  for (const [stored, sent] of [[0.35, [0, 0.35]], [0, [0, 1]]]) {
    const skipped = await withPlayer({ settings: { master_volume: stored } }, async (host, page) => {
      await invokeIn(page, "pause", {});
      await rendererRunning(host);
      // A new renderer is first sent every setting, the master volume among them; set_log ends them.
      await rendererGets(host, 0, ["set_log"]);
      const from = mark(host);
      await page.click("#btn-vol");
      await shows(page, "vol-text", "0%");
      await page.click("#btn-vol");
      await shows(page, "vol-text", Math.round(sent[1] * 100) + "%");
      const lines = await rendererGets(host, from, ["set_master", "set_master"]);
      assert.deepEqual(lines.filter((c) => c.cmd === "set_master").map((c) => c.v), sent, "stored " + stored);
    });
    if (skipped) return t.skip(skipped);
  }
});

test("a difficulty change plays the set off the playlist and updates the current entry on it", async (t) => {
  const skipped = await withPlayer({}, async (host, page) => {
    const set = await page.evaluate(async (id) => {
      const lib = await lumoHost.invoke("library_refresh", { refresh: false, source: "lazer" });
      return lib.sets.find((s) => s.id === id);
    }, setB);
    const [easiest, middle] = [...set.beatmaps].sort((a, b) => a.starRating - b.starRating);

    // Off the playlist: the selector plays the set again with the chosen difficulty.
    await invokeIn(page, "library_play", { setId: setB, sha2: null });
    await rendererRunning(host);
    await page.waitForFunction(() => !document.getElementById("diff-select").disabled);
    let from = mark(host);
    await page.selectOption("#diff-select", easiest.sha2);
    await waitForCall(page, "library_play");
    assert.deepEqual((await calls(page, "library_play")).at(-1).args, { setId: setB, sha2: easiest.sha2 });
    assert.deepEqual(await calls(page, "queue_set_entry"), []);
    await rendererGets(host, from, ["load"]);

    // On the playlist: the current entry keeps its mods and is fixed to the chosen difficulty.
    assert.equal(await invokeIn(page, "playlist_add", { setId: setB, sha2: null, mods: 8 }), true);
    await invokeIn(page, "skip_next", {});
    const current = await page.evaluate(async () => (await lumoHost.invoke("queue", {})).find((q) => q.current));
    assert.ok(current, "the added entry plays");
    await page.evaluate(() => refreshQueue());
    await page.waitForFunction(() => !document.getElementById("diff-select").disabled);
    from = mark(host);
    await page.selectOption("#diff-select", middle.sha2);
    await waitForCall(page, "queue_set_entry");
    assert.deepEqual((await calls(page, "queue_set_entry")).at(-1).args, { qid: current.qid, mods: 8, sha2: middle.sha2 });
    await shows(page, "toast", "已切换难度(条目已更新)");
    const entry = await page.evaluate(async (qid) => (await lumoHost.invoke("queue", {})).find((q) => q.qid === qid), current.qid);
    assert.equal(entry.sha2, middle.sha2);
    assert.equal(entry.mods, 8);
  });
  if (skipped) t.skip(skipped);
});
