// The settings view against the real control process: every control's command read back from the
// settings (and, for the renderer's settings, from the fake renderer's input), a slider held and let
// go, the stored values the lists lack, and the groups across a reload.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchChromium, eventually } from "./support/page_host.mjs";
import { withPage, showSettings, settingsOf, settingBecomes, rendererCommands } from "./support/settings.mjs";

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});


// The control, what a user does to it, the settings key and the value it then holds, and the
// renderer's command it sends (null: a setting the renderer does not hold).
const CONTROLS = [
  ["render-mode", "select", "fs_pause", "render_mode", "fs_pause", "set_render_mode"],
  ["upscale", "select", "anime4k-b", "upscale", "anime4k-b", "set_upscale"],
  ["upscale-quality", "select", "vl", "upscale_quality", "vl", "set_upscale"],
  ["sb", "check", false, "storyboard", false, null],
  ["hidden", "check", true, "hidden", true, "set_hidden"],
  ["hud", "check", true, "hud", true, "set_hud"],
  ["pp", "check", true, "pp", true, "set_pp"],
  ["reduce-anim", "check", true, "reduce_anim", true, ["set_hit_animations", false]],
  ["break-lighten", "check", true, "break_lighten", true, "set_break_lighten"],
  ["snaking-in", "check", false, "snaking_in", false, "set_snaking_in"],
  ["snaking-out", "check", false, "snaking_out", false, "set_snaking_out"],
  ["gameplay-hidden", "check", true, "gameplay_hidden", true, "set_gameplay_hidden"],
  ["bg-opacity", "range", "0.35", "bg_opacity", 0.35, "set_bg_opacity"],
  ["fps", "select", "120", "fps", 120, "set_fps"],
  ["bm-hits", "check", false, "beatmap_hitsounds", false, "set_beatmap_hitsounds"],
  ["fade", "check", false, "fade_audio", false, "set_fade"],
  ["vol", "range", "0.25", "volume", 0.25, "set_volume"],
  ["hits-volume", "range", "0.4", "hits_volume", 0.4, "set_hits_volume"],
  ["hitsound", "check", false, "hitsound", false, ["set_hits_volume", 0]],
  ["offset", "range", "-35.5", "audio_offset_ms", -35.5, "set_offset"],
  ["loop", "check", true, "loop_playback", true, "set_loop"],
  ["dblclick-add", "check", true, "dblclick_add", true, null],
  ["quick-add", "check", false, "quick_add", false, null],
  ["force-colours", "check", true, "force_skin_colours", true, null],
  ["cursor", "check", false, "cursor", false, "set_cursor"],
  ["cursor-trail", "check", false, "cursor_trail", false, "set_cursor_trail"],
  ["cursor-ripples", "check", true, "cursor_ripples", true, "set_cursor_ripples"],
  ["cursor-size", "range", "1.5", "cursor_size", 1.5, "set_cursor_size"],
  ["debug-window", "check", true, "debug_window", true, "set_debug_window"],
  ["close-action", "select", "tray", "close_action", "tray", null],
  ["close-action", "select", "", "close_action", null, null],
];

const sameValue = (v, want) => (typeof want === "number" && typeof v === "number" ? Math.abs(v - want) < 1e-4 : v === want);

test("every control sends its command: the settings and the renderer hold the new value", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page);
    const before = await settingsOf(page);
    for (const [id, how, to, key, want, wire] of CONTROLS) {
      // A key missing from the settings shows the control's own start value.
      if (how === "check" && key in before) assert.equal(await page.isChecked("#" + id), before[key], id + " shows " + key);
      const sel = "#" + id;
      const from = host.rendererReceived().length;
      if (how === "check") await page.setChecked(sel, to);
      if (how === "select") await page.selectOption(sel, to);
      if (how === "range") await page.fill(sel, to);
      assert.deepEqual(await settingBecomes(page, key, want), want, id + " → " + key);
      if (wire) {
        // After the change, a line of that command carrying the value (a new renderer's first lines
        // carry every setting, already the new one).
        const [cmd, value] = Array.isArray(wire) ? wire : [wire, want];
        const carries = () => host.rendererReceived().slice(from).map((l) => JSON.parse(l))
          .some((line) => line.cmd === cmd && Object.entries(line).some(([k, v]) => k !== "cmd" && sameValue(v, value)));
        assert.ok(await eventually(carries), id + ": the renderer got " + cmd + " " + value + ": " + rendererCommands(host).slice(from).join(" "));
      }
    }
    await page.click('#qa-mods [data-mod="DT"]');
    await page.click('#qa-mods [data-mod="NC"]');
    await page.click('#qa-mods [data-mod="HD"]');
    assert.equal(await settingBecomes(page, "quick_mods", 520), 520, "NC switched DT off");
  });
});

test("a slider sends only when it is let go", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page, ["音频"]);
    const box = await page.locator("#vol").boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.6, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.2, y, { steps: 8 });
    await page.mouse.move(box.x + 4, y, { steps: 8 });
    assert.equal(await page.textContent("#vol-val"), "0%", "the text follows the drag");
    // Half a second of holding still: nothing may have been stored meanwhile.
    await page.waitForTimeout(500);
    assert.equal((await settingsOf(page)).volume, 0.6, "nothing sent while held");
    await page.mouse.up();
    assert.equal(await settingBecomes(page, "volume", 0), 0, "sent on release");
  });
});

test("stored values the lists lack and the offset's texts", async (t) => {
  const settings = { upscale: "anime4k", audio_device: "pulse:gone-device", skin: "/nowhere/Skins/Gone", hitsound: true };
  await withPage(browser, { settings }, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page);
    const shown = (id) => page.$eval("#" + id, (s) => s.options[s.selectedIndex]?.text ?? null);
    assert.equal(await shown("upscale"), "Anime4K A(锐利)");
    assert.equal(await page.isVisible("#upscale-quality"), true, "quality shown for Anime4K");
    await page.selectOption("#upscale", "fsr");
    assert.equal(await page.isVisible("#upscale-quality"), false, "hidden for FSR");

    await page.waitForFunction(() => document.getElementById("audio-device").options.length > 1);
    assert.equal(await shown("audio-device"), "已保存的设备(当前不可用)");
    await page.selectOption("#audio-device", "");
    assert.equal(await settingBecomes(page, "audio_device", null), null, "跟随系统默认 sends null");

    assert.equal(await settingBecomes(page, "skin", null), null, "the gone skin is dropped");
    assert.equal(await shown("skin-select"), "默认");

    for (const [value, text, exact] of [["12.4", "+12ms", 12.4], ["-3.6", "-4ms", -3.6]]) {
      await page.fill("#offset", value);
      assert.equal(await page.textContent("#offset-val"), text);
      assert.equal(await settingBecomes(page, "audio_offset_ms", exact), exact, "the exact value " + value);
    }
    await page.setChecked("#hitsound", false);
    assert.equal(await page.isDisabled("#hits-volume"), true, "音效 off");
    await page.setChecked("#hitsound", true);
    assert.equal(await page.isDisabled("#hits-volume"), false, "音效 on");
  });
});

test("open groups survive a reload", async (t) => {
  await withPage(browser, {}, async (host, page) => {
    if (!host) return t.skip("no page host");
    await showSettings(page, ["音频", "系统"]);
    // A group's toggle event comes a task after the click; the reload waits until both are kept.
    await page.waitForFunction(() => ["音频", "系统"].every((n) => (localStorage.getItem("settings-grp-open") || "").includes(n)));
    await page.reload();
    await page.waitForFunction(() => typeof window.lumoHost === "object" && document.getElementById("grp-system"));
    const open = await page.$$eval("#tab-settings > details", (all) => all.map((d) => [d.id, d.open]));
    assert.deepEqual(open, [["grp-appearance", false], ["grp-display", false], ["grp-audio", true], ["grp-play", false],
                            ["grp-skin", false], ["grp-system", true]]);
  });
});
