// The settings view's rows that reach outside the page, against the real control process: the tool
// and folder rows with scripted dialogs, autostart's entry, the log's export and the system buttons.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, chmodSync, existsSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium, eventually, installations, patience } from "./support/page_host.mjs";
import { withPage, showSettings, settingsOf, settingBecomes, rendererCommands, rendererPid, toastBecomes, textBecomes, toastText } from "./support/settings.mjs";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});


// A set of the osu!lazer fixture.
const lazerSet = "f2751d03410540328b553f7057cc87e4";

// An executable the tool rows can be given.
function fakeTool(dir, name) {
  const path = join(dir, name);
  writeFileSync(path, "#!/bin/sh\nexit 0\n");
  chmodSync(path, 0o755);
  return path;
}

test("tools: ffmpeg chosen beside a manual ffprobe sends both; its reset keeps ffprobe", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "lumo-tools-"));
  const ffprobe = fakeTool(dir, "ffprobe");
  const ffmpeg = fakeTool(dir, "ffmpeg");
  try {
    await withPage(browser, { settings: { ffprobe } }, async (host, page) => {
      if (!host) return t.skip("no page host");
      await showSettings(page, ["系统"]);
      assert.equal(await page.textContent("#tool-ffprobe-path"), ffprobe);
      await host.control("dialog", { kind: "open", answer: ffmpeg });
      await page.click("#tool-ffmpeg-pick");
      await toastBecomes(page, "已设置 ffmpeg,下次播放生效");
      const asked = (await host.control("dialogs")).at(-1);
      assert.deepEqual([asked.title, asked.filters], ["选择 ffmpeg.exe", [{ name: "可执行文件", extensions: ["exe"] }]]);
      let s = await settingsOf(page);
      assert.deepEqual([s.ffmpeg, s.ffprobe], [ffmpeg, ffprobe]);
      assert.equal(await page.isVisible("#tool-ffmpeg-reset"), true);
      await page.click("#tool-ffmpeg-reset");
      await toastBecomes(page, "ffmpeg 已恢复 PATH 自动检测");
      s = await settingsOf(page);
      assert.deepEqual([s.ffmpeg ?? null, s.ffprobe], [null, ffprobe]);
      assert.equal(await page.isVisible("#tool-ffmpeg-reset"), false);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("folders: the osu!stable fixture through the dialog, a folder without osu!.db, a cancelled dialog", async (t) => {
  if (!existsSync(installations.stable)) return t.skip("fixture missing");
  const empty = mkdtempSync(join(tmpdir(), "lumo-nodb-"));
  try {
    await withPage(browser, {}, async (host, page) => {
      if (!host) return t.skip("no page host");
      await showSettings(page, ["系统"]);
      const before = await settingsOf(page);

      await host.control("dialog", { kind: "folder", answer: null });
      await page.click("#dir-stable-pick");
      await eventually(async () => (await host.control("dialogs")).length === 1);
      assert.equal((await settingsOf(page)).stable_dir ?? null, before.stable_dir ?? null, "cancelled: nothing set");

      await host.control("dialog", { kind: "folder", answer: empty });
      await page.click("#dir-stable-pick");
      await toastBecomes(page, "设置失败：所选目录中没有 osu!.db:" + empty);

      await host.control("dialog", { kind: "folder", answer: installations.stable });
      await page.click("#dir-stable-pick");
      await toastBecomes(page, "已设置目录,曲库重新解析中…");
      assert.equal(await textBecomes(page, "#dir-stable-path", installations.stable), installations.stable);
      assert.equal(await page.isVisible("#dir-stable-reset"), true);
      assert.equal(await settingBecomes(page, "stable_dir", installations.stable), installations.stable);
    });
  } finally {
    rmSync(empty, { recursive: true, force: true });
  }
});

test("autostart writes and removes its entry, and a refused entry puts the box back", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page, ["系统"]);
    const entry = join(host.dirs.config, "autostart", "lumo.desktop");
    await page.setChecked("#autostart", true);
    await toastBecomes(page, "已设置开机自启");
    assert.ok(existsSync(entry), "entry written");
    assert.match(readFileSync(entry, "utf8"), /--hidden/);
    await page.setChecked("#autostart", false);
    await toastBecomes(page, "已取消开机自启");
    assert.ok(!existsSync(entry), "entry removed");

    // A plain file where the folder belongs: nothing can be written there, even as root.
    rmSync(join(host.dirs.config, "autostart"), { recursive: true, force: true });
    writeFileSync(join(host.dirs.config, "autostart"), "");
    await page.click("#autostart");
    await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("设置失败："));
    assert.equal(await page.isChecked("#autostart"), false, "the box returns");
  });
});

test("the log: exporting before logging fails, after it the save path gets the log", async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "lumo-log-"));
  try {
    await withPage(browser, { installation: "lazer" }, async (host, page) => {
      if (!host) return t.skip("no page host");
      await showSettings(page, ["系统"]);
      await page.click("#btn-export-log");
      await toastBecomes(page, "日志文件尚未生成(先打开日志记录)");
      await page.setChecked("#log-rec", true);
      await toastBecomes(page, "日志记录已开启");
      // Playing a set writes to the log; until its first line the export has nothing to copy.
      assert.equal(await page.evaluate((id) => lumoHost.invoke("library_play", { setId: id }).then(() => "ok", String), lazerSet), "ok");
      const target = join(dir, "exported.log");
      const exported = await eventually(async () => {
        await host.control("dialog", { kind: "save", answer: target });
        await page.click("#btn-export-log");
        return eventually(async () => (await toastText(page)).startsWith("日志已导出："), 3000);
      });
      assert.ok(exported, "exported: " + (await toastText(page)));
      assert.equal(await toastText(page), "日志已导出：" + target);
      assert.ok(readFileSync(target, "utf8").length > 0, "the log's text arrived");
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("system buttons: restore the desktop, restart the wallpaper and the shell, quit", async (t) => {
  await withPage(browser, { installation: "lazer" }, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page, ["画面", "系统"]);
    // A track playing, so that a restart has something to bring back.
    assert.equal(await page.evaluate((id) => lumoHost.invoke("library_play", { setId: id }).then(() => "ok", String), lazerSet), "ok");
    await eventually(() => rendererCommands(host).includes("load"));
    const first = rendererPid(host);

    await page.click("#btn-unload");
    await eventually(() => rendererCommands(host).includes("unload"));
    await page.waitForFunction(() => document.getElementById("badge").textContent === "空闲", null, { timeout: patience });

    await page.click("#btn-restart-wall");
    assert.ok(await eventually(() => rendererPid(host) !== "" && rendererPid(host) !== first), "a new renderer");

    // This host has no display: no program draws a desktop to restart, and the button says why.
    await page.waitForFunction(() => document.getElementById("btn-restart-explorer").disabled, null, { timeout: patience });
    assert.equal(await page.textContent("#btn-restart-explorer"), "重启桌面");
    const why = await page.getAttribute("#btn-restart-explorer", "title");
    assert.ok(why.startsWith("无法重启桌面:") && why.length > "无法重启桌面:".length, why);

    host.endedByTest = true;
    await page.click("#btn-quit");
    const end = await host.exited;
    assert.equal(end.code, 0, host.stderr());
  });
});

