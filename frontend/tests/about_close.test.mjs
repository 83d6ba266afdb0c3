// The about tab and the close dialog against the real control process: links reaching the
// desktop's URL handler with the page unmoved, and the window's close through the dialog.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchChromium, eventually, patience } from "./support/page_host.mjs";
import { withPage } from "./support/settings.mjs";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});


test("about: the version, and every link opened by the desktop's handler with the page unmoved", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await page.click("#tab-btn-about");
    assert.equal(await page.textContent("#about-ver"), "v1.3.6");
    assert.equal(await page.locator("#about-libs .about-item").count(), 11);
    const where = page.url();
    const links = await page.$$eval("#tab-about a[href]", (all) => all.map((a) => a.getAttribute("href")));
    assert.ok(links.length > 0 && links.every((u) => u.startsWith("http")), links.join(" "));
    for (const url of links) await page.click(`#tab-about a[href="${url}"]`);
    assert.ok(await eventually(() => host.openedUrls().length === links.length),
              "opened: " + host.openedUrls().join(" "));
    // Each link once; the opens run side by side, so they may reach the handler in any order.
    assert.deepEqual([...host.openedUrls()].sort(), [...links].sort());
    assert.equal(page.url(), where, "the page stays where it was");
    assert.equal(page.context().pages().length, 1, "no window of its own");
  });
});

// Asks for a close as the window's close button does, and waits for the dialog.
async function closeAsks(host, page) {
  await host.control("close");
  await page.waitForSelector("#dlg-close:not([hidden])", { timeout: patience });
}
const windowOf = (host) => host.control("window");

test("the close dialog: cancel keeps the window, Escape does not close it, tray without remembering asks again", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await closeAsks(host, page);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#close-modal"), true, "Escape leaves it open");
    await page.click("#close-cancel");
    assert.equal(await page.isVisible("#close-modal"), false);
    assert.equal((await windowOf(host)).visible, true, "the window stays");

    await closeAsks(host, page);
    await page.setChecked("#close-remember", false);
    await page.click("#close-tray");
    assert.ok(await eventually(async () => (await windowOf(host))?.visible === false), "hidden to the tray");
    assert.equal((await page.evaluate(() => lumoHost.invoke("get_settings", {}))).close_action ?? null, null, "nothing remembered");
    assert.equal(await page.inputValue("#close-action"), "", "the settings row still asks");

    await closeAsks(host, page);
    assert.equal(await page.isChecked("#close-remember"), false, "the box kept its state");
  });
});

test("the close dialog: tray remembered closes to the tray unasked next time", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await page.evaluate(() => {
      window.asked = 0;
      return lumoHost.listen("wall://close-ask", () => window.asked++);
    });
    await closeAsks(host, page);
    assert.equal(await page.isChecked("#close-remember"), true, "ticked at start");
    // Tab from the first answer to the second and back, then Enter answers.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "close-tray");
    await page.keyboard.press("Enter");
    assert.ok(await eventually(async () => (await windowOf(host))?.visible === false), "hidden");
    assert.equal((await page.evaluate(() => lumoHost.invoke("get_settings", {}))).close_action, "tray");
    assert.ok(await eventually(async () => (await page.inputValue("#close-action")) === "tray"),
              "the settings row shows the stored action: " + (await page.inputValue("#close-action")));
    await host.control("close");
    assert.equal(await windowOf(host), null, "closed to the tray without asking");
    assert.equal(await page.evaluate(() => window.asked).catch(() => 1), 1, "asked only once");
  });
});

test("the close dialog: 退出程序 ends the program with 0", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await closeAsks(host, page);
    host.endedByTest = true;
    await page.click("#close-exit");
    const end = await host.exited;
    assert.equal(end.code, 0, host.stderr());
  });
});
