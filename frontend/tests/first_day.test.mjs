// A new user's first day on a Linux desktop, against the real host: osu! installed while the
// program runs is found when the user comes back to the library and the 系统 view; a desktop
// without a tray host never loses the window; settings that could not be read are said once.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { symlinkSync, existsSync } from "node:fs";
import { join } from "node:path";
import { startPageHost, launchChromium, openPage, installations, patience, screenshot } from "./support/page_host.mjs";

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

async function withHost(options, body) {
  const host = await startPageHost(options);
  try {
    await body(host);
  } finally {
    if (host.stop) await host.stop();
  }
}

const toastIs = (page, text) => page.waitForFunction((t) => {
  const el = document.getElementById("toast");
  return !el.hidden && el.textContent === t;
}, text, { timeout: patience });

test("osu!lazer installed after the start: the library view and the 系统 view find it", async () => {
  await withHost({ settings: { source: "lazer" } }, async (host) => {
    const { page, context, errors } = await openPage(browser, host);
    await page.waitForFunction(() => document.querySelector("#lib-list .lib-msg.error") !== null, null, { timeout: patience });
    assert.equal(await page.textContent("#lib-list .lib-msg"), "曲库不可用：未找到 osu!lazer 数据目录(client.realm)");
    await page.click("#tab-btn-settings");
    await page.evaluate(() => { document.getElementById("grp-system").open = true; });
    await page.waitForFunction(() => document.getElementById("dir-lazer-path").textContent === "未检测到", null, { timeout: patience });

    // The user installs osu!lazer: its data folder appears where it keeps it.
    symlinkSync(installations.lazer, join(host.dirs.data, "osu"));
    await page.click("#tab-btn-library");
    await page.waitForFunction(() => document.querySelectorAll("#lib-list .lib-row").length > 0,
      null, { timeout: patience });
    assert.match(await page.textContent("#lib-src"), /^osu!lazer · \d+ 个谱面集$/);

    // The 系统 view, opened again, says where the library comes from.
    await page.click("#tab-btn-settings");
    await page.evaluate(() => {
      const g = document.getElementById("grp-system");
      g.open = false;
      g.open = true;
    });
    await page.waitForFunction(() => document.getElementById("dir-lazer-path").textContent.startsWith("自动:"), null, { timeout: patience });
    assert.ok((await page.textContent("#dir-lazer-path")).endsWith("client.realm"));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test("no tray host: the close dialog offers no tray, remembers none, and the window goes to the taskbar", async () => {
  await withHost({}, async (host) => {
    const { page, context, errors } = await openPage(browser, host);
    await host.control("tray-host", false);
    await host.control("close");
    await page.waitForFunction(() => !document.getElementById("dlg-close").hidden, null, { timeout: patience });
    await page.waitForFunction(() => document.getElementById("close-tray").textContent === "最小化窗口", null, { timeout: patience });
    assert.equal(await page.textContent("#close-text"), "壁纸播放会继续,可从任务栏重新打开。");
    assert.equal(await page.isChecked("#close-remember"), false, "nothing remembered by default");
    assert.equal(await page.evaluate(() => document.activeElement.id), "close-cancel", "the tray is not the default");
    await screenshot(page, "close-dialog-without-tray");
    await page.check("#close-remember");
    await page.click("#close-tray");
    await page.waitForFunction(() => true);
    let win = null;
    for (let i = 0; i < 200 && !(win && win.minimised); i++) {
      win = await host.control("window");
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.ok(win && win.minimised && win.visible, "minimised, not hidden: " + JSON.stringify(win));
    const settings = await page.evaluate(() => lumoHost.invoke("get_settings", {}));
    assert.equal(settings.close_action, null, "the tray is not remembered without a tray host");

    // A tray host appears: the dialog offers the tray again.
    await host.control("tray-host", true);
    await host.control("close");
    await page.waitForFunction(() => document.getElementById("close-tray").textContent === "最小化到托盘", null, { timeout: patience });
    assert.equal(await page.isChecked("#close-remember"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "close-tray");
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test("an unreadable settings.json: the page says once where the kept copy is", async () => {
  await withHost({ settingsText: "{\"fail\": tru" }, async (host) => {
    const kept = join(host.dirs.config, "com.velthar.lumo", "settings.json.bad");
    const { page, context, errors } = await openPage(browser, host);
    await toastIs(page, "设置文件无法读取，已改用默认设置；原文件已另存为 " + kept);
    assert.ok(existsSync(kept), "kept aside at start");
    await page.reload();
    await page.waitForFunction(() => window.sentCommands === undefined && typeof lumoHost === "object");
    await page.waitForFunction(() => document.getElementById("app-ver").textContent !== "", null, { timeout: patience });
    await new Promise((r) => setTimeout(r, 500));
    assert.notEqual(await page.textContent("#toast"), "设置文件无法读取，已改用默认设置；原文件已另存为 " + kept, "only once");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
