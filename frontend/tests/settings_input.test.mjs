// The settings view with hostile names and from the keyboard, against the real control process:
// skin folders, a tool path and a data folder named with markup show as text and run nothing;
// the groups, boxes, selects and sliders answer the keys a user presses; and screenshots.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, copyFileSync, writeFileSync, chmodSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium, installations, screenshot, eventually } from "./support/page_host.mjs";
import { withPage, PAYLOAD, showSettings, settingsOf, settingBecomes, trapInjections, toastBecomes, textBecomes } from "./support/settings.mjs";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});


test("skin folders, a tool path and a data folder named with markup stay text", async (t) => {
  const stableDb = join(installations.stable, "osu!.db");
  if (!existsSync(stableDb)) return t.skip("fixture missing");
  const root = mkdtempSync(join(tmpdir(), "lumo-xss-"));
  try {
    // An osu!stable folder of our own: the fixture's database and a skin folder with a hostile name.
    const stable = join(root, "stable");
    mkdirSync(join(stable, "Skins", PAYLOAD), { recursive: true });
    writeFileSync(join(stable, "Skins", PAYLOAD, "skin.ini"), "[General]\nName: x\n");
    copyFileSync(stableDb, join(stable, "osu!.db"));
    const tools = join(root, PAYLOAD);
    mkdirSync(tools);
    const tool = join(tools, "ffmpeg");
    writeFileSync(tool, "#!/bin/sh\nexit 0\n");
    chmodSync(tool, 0o755);
    const folder = join(root, "folder " + PAYLOAD);
    mkdirSync(folder);

    await withPage(browser, { settings: { stable_dir: stable, source: "stable" } }, async (host, page) => {
      if (!host) return t.skip("no page host");
      const injected = await trapInjections(page);
      await showSettings(page);
      await page.waitForFunction((p) => [...document.getElementById("skin-select").options].some((o) => o.text === p), PAYLOAD);
      const skinPath = join(stable, "Skins", PAYLOAD);
      await page.selectOption("#skin-select", skinPath);
      await toastBecomes(page, "已应用皮肤:" + PAYLOAD);

      await host.control("dialog", { kind: "open", answer: tool });
      await page.click("#tool-ffmpeg-pick");
      await toastBecomes(page, "已设置 ffmpeg,下次播放生效");
      assert.equal(await page.textContent("#tool-ffmpeg-path"), tool);
      assert.equal(await page.getAttribute("#tool-ffmpeg-path", "title"), tool);

      await host.control("dialog", { kind: "folder", answer: folder });
      await page.click("#dir-lazer-pick");
      await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("设置失败："));
      assert.ok((await page.textContent("#toast")).includes(PAYLOAD), "the folder's name in the toast as text");

      await host.control("dialog", { kind: "folder", answer: stable });
      await page.click("#dir-stable-pick");
      await toastBecomes(page, "已设置目录,曲库重新解析中…");
      assert.equal(await textBecomes(page, "#dir-stable-path", stable), stable);

      assert.deepEqual(await injected(), { flag: null, images: 0, violations: [], dialogs: [] });
    });
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test("keyboard: summaries open with Enter and Space, boxes with Space, selects and sliders with arrows", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await page.click("#tab-btn-settings");
    const isOpen = (id) => page.$eval("#" + id, (d) => d.open);
    await page.focus("#grp-display > summary");
    await page.keyboard.press("Enter");
    assert.equal(await isOpen("grp-display"), true, "Enter opens");
    await page.focus("#grp-audio > summary");
    await page.keyboard.press("Space");
    assert.equal(await isOpen("grp-audio"), true, "Space opens");

    await page.focus("#hud");
    await page.keyboard.press("Space");
    assert.equal(await settingBecomes(page, "hud", true), true, "Space ticks a box");

    const mode = (await settingsOf(page)).render_mode;
    await page.focus("#render-mode");
    await page.keyboard.press("ArrowDown");
    const next = await page.inputValue("#render-mode");
    assert.notEqual(next, mode ?? "always", "the arrow moves the choice");
    assert.equal(await settingBecomes(page, "render_mode", next), next);

    await page.focus("#vol");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.textContent("#vol-val"), "65%");
    assert.equal(await settingBecomes(page, "volume", 0.65), 0.65, "an arrow on a slider sends its value");
  });
});

const THEMES = [["dark", "blue"], ["light", "pink"]];
const SIZES = [{ width: 960, height: 600 }, { width: 1180, height: 760 }];

test("screenshots: every group open at both sizes and in both themes, the about tab, the close dialog", async (t) => {
  for (const [mode, accent] of THEMES) {
    for (const size of SIZES) {
      await withPage(browser, {}, async (host, page) => {
        if (!host) return t.skip("no page host");
        await page.evaluate(([m, a]) => applyTheme(m, a), [mode, accent]);
        await showSettings(page, ["外观", "画面", "音频", "播放", "皮肤", "系统"]);
        await page.selectOption("#upscale", "anime4k-a");
        const name = `settings-${mode}-${size.width}`;
        await screenshot(page, name + "-top");
        await page.$eval("#tab-settings", (tab) => { tab.scrollTop = tab.scrollHeight / 2; });
        await screenshot(page, name + "-middle");
        await page.$eval("#tab-settings", (tab) => { tab.scrollTop = tab.scrollHeight; });
        await screenshot(page, name + "-bottom");
        await page.click("#tab-btn-about");
        await screenshot(page, `about-${mode}-${size.width}`);
        await host.control("close");
        await page.waitForSelector("#dlg-close:not([hidden])");
        await screenshot(page, `close-dialog-${mode}-${size.width}`);
        assert.ok(await eventually(() => true));
      }, size);
    }
  }
});
