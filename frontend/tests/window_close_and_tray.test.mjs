// The main window's close button and the tray, as a user meets them, against the real control
// process: what `close_action` does with a close, the tray's choices, and a left click bringing
// back a window that was closed to the tray.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startPageHost, launchChromium, openPage, patience, eventually } from "./support/page_host.mjs";

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

// The command names of the lines the fake renderer read, in order.
const commandsOf = (host) =>
  host.rendererReceived().map((line) => {
    try {
      return JSON.parse(line).cmd;
    } catch {
      return line;
    }
  });

// A host ended by the test itself; the exit code is checked unless the test ended it already.
async function withHost(options, body) {
  const host = await startPageHost(options);
  try {
    await body(host);
  } finally {
    const end = await host.stop();
    if (!host.endedByTest) assert.equal(end.code, 0, "the page host ends with 0 on SIGTERM: " + host.stderr());
  }
}

test("a close with no close_action asks the page and keeps the window", async () => {
  await withHost({}, async (host) => {
    const { page, context } = await openPage(browser, host);
    await page.evaluate(() => {
      window.asked = [];
      return lumoHost.listen("wall://close-ask", (payload) => window.asked.push(payload));
    });
    await host.control("close");
    await page.waitForFunction(() => window.asked.length === 1, null, { timeout: patience });
    assert.deepEqual(await page.evaluate(() => window.asked), [null]);
    const win = await host.control("window");
    assert.ok(win && win.visible, "the window stays: " + JSON.stringify(win));
    assert.deepEqual(commandsOf(host), [], "nothing reaches the renderer");
    await context.close();
  });
});

test("the tray's toggle resumes a wallpaper that is not playing, and its quit ends the program", async () => {
  await withHost({}, async (host) => {
    await host.control("tray", { id: "toggle" });
    assert.ok(
      await eventually(() => commandsOf(host).includes("resume")),
      "the renderer got resume: " + commandsOf(host).join(" | "),
    );
    const started = Date.now();
    await host.control("tray", { id: "quit" });
    host.endedByTest = true;
    const end = await host.exited;
    assert.equal(end.code, 0, host.stderr());
    assert.ok(Date.now() - started >= 290, "the exit waits for the renderer's quit");
    assert.equal(commandsOf(host).at(-1), "quit");
  });
});

test("close_action exit quits about 300 ms after the close, the renderer's last line being quit", async () => {
  await withHost({ settings: { close_action: "exit" } }, async (host) => {
    const { context } = await openPage(browser, host);
    // A running renderer, so that it reads the quit rather than being started by it.
    await host.control("tray", { id: "toggle" });
    assert.ok(await eventually(() => commandsOf(host).at(-1) === "resume"), commandsOf(host).join(" | "));
    const started = Date.now();
    await host.control("close");
    host.endedByTest = true;
    const end = await host.exited;
    const waited = Date.now() - started;
    assert.equal(end.code, 0, host.stderr());
    assert.ok(waited >= 290, `exited ${waited} ms after the close`);
    assert.equal(commandsOf(host).at(-1), "quit", commandsOf(host).join(" | "));
    await context.close();
  });
});

test("a window closed to the tray comes back as a fresh page on a tray click", async () => {
  await withHost({ settings: { close_action: "tray" } }, async (host) => {
    const { page, context } = await openPage(browser, host);
    await page.evaluate(() => {
      window.heard = [];
      return lumoHost.listen("wall://close-ask", () => window.heard.push("close-ask"));
    });
    await host.control("close");
    assert.equal(await host.control("window"), null, "closed to the tray, the window is gone");
    // The gone page's requests are refused: its calls never resolve with a value.
    const refused = await page.evaluate(() => lumoHost.invoke("get_status", {}).then(() => "resolved", () => "refused"));
    assert.equal(refused, "refused");

    // The menu's "open" and a left click both bring it back; a second one shows the same window.
    await host.control("tray-click");
    const back = await host.control("window");
    assert.ok(back && back.visible, JSON.stringify(back));
    assert.deepEqual([back.title, back.width, back.height], ["Lumo", 1180, 760]);
    await host.control("tray", { id: "open" });
    assert.equal((await host.control("window")).generation, back.generation, "an open window is shown, not made anew");

    await page.reload();
    await page.waitForFunction(() => typeof window.lumoHost === "object");
    assert.equal(await page.evaluate(() => lumoHost.invoke("get_status", {})), null);
    assert.deepEqual(await page.evaluate(() => window.heard), undefined, "the new page starts with nothing heard");
    await context.close();
  });
});
