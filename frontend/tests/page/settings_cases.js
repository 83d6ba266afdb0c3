// The settings view with settings that name none of its keys: the start values, what each
// control sends, the lists, the folder and tool rows, the system buttons and the groups.

const PAYLOAD = '<img src=x onerror="window.pwned=1">';
fakeHost.replies.monitors = [
  { device: "DP-1", label: "DP-1 2560×1440", primary: false },
  { device: "HDMI-1", label: PAYLOAD, primary: true },
  { device: 5, label: "bad entry" },
];
fakeHost.replies.audio_devices = [["pulse:a", "扬声器"], ["pulse:b", PAYLOAD], ["bad"], [1, 2]];
fakeHost.replies.skin_list = [
  { name: "Aris", path: "/stable/Skins/Aris", source: "stable" },
  { name: "Triangles", path: "lazer:1", source: "lazer" },
  { name: PAYLOAD, path: "/stable/Skins/" + PAYLOAD, source: "stable" },
  { name: "x", path: "/other/x", source: "other" },
  { name: "broken", source: "stable" },
];
fakeHost.replies.dir_status = { lazerEffective: "/home/u/.local/share/osu/client.realm", stableEffective: null };
fakeHost.replies.ffmpeg_bin_status = { ffmpeg: "/usr/bin/ffmpeg", ffmpegSrc: "path", ffprobe: null, ffprobeSrc: "none" };
localStorage.setItem("settings-grp-open", JSON.stringify(["音频", "系统", "no such group"]));

const $$ = (id) => document.getElementById(id);
const sent = (cmd) => fakeHost.callsOf(cmd).map((c) => c.args);
const fire = (node, type) => node.dispatchEvent(new Event(type, { bubbles: true }));
function choose(id, value) {
  $$(id).value = value;
  fire($$(id), "change");
}
const settle = () => sleep(30);

pageTest("missing keys show the start values", () => {
  const cases = [
    ["render-mode", "value", "always"], ["monitor", "value", "HDMI-1"], ["upscale", "value", "off"],
    ["upscale-quality", "value", "m"], ["upscale-quality", "hidden", true], ["fps", "value", "0"],
    ["sb", "checked", true], ["hidden", "checked", false], ["hud", "checked", false], ["pp", "checked", false],
    ["reduce-anim", "checked", false], ["break-lighten", "checked", false], ["snaking-in", "checked", true],
    ["snaking-out", "checked", true], ["gameplay-hidden", "checked", false],
    ["bg-opacity", "value", "0.7"], ["bg-opacity-val", "textContent", "70%"],
    ["hitsound", "checked", true], ["bm-hits", "checked", true], ["fade", "checked", true],
    ["vol", "value", "0.6"], ["vol-val", "textContent", "60%"], ["hits-volume", "value", "0.6"],
    ["hits-volume-val", "textContent", "60%"], ["hits-volume", "disabled", false],
    ["offset", "value", "0"], ["offset-val", "textContent", "0ms"], ["audio-device", "value", ""],
    ["loop", "checked", false], ["dblclick-add", "checked", false], ["quick-add", "checked", true],
    ["skin-select", "value", ""], ["force-colours", "checked", false], ["cursor", "checked", true],
    ["cursor-trail", "checked", true], ["cursor-ripples", "checked", false],
    ["cursor-size", "value", "1"], ["cursor-size-val", "textContent", "100%"],
    ["autostart", "checked", false], ["log-rec", "checked", false], ["debug-window", "checked", false],
    ["close-action", "value", ""],
  ];
  for (const [id, prop, want] of cases) eq($$(id)[prop], want, id + "." + prop);
  eq(document.querySelectorAll("#qa-mods .on").length, 0, "no default mods");
  eq([...document.querySelectorAll("#tab-settings > details > summary")].map((s) => s.textContent),
     ["外观", "画面", "音频", "播放", "皮肤", "系统"], "group order");
});

pageTest("every control sends its command with its arguments", async () => {
  const checks = [
    ["sb", "set_storyboard"], ["hidden", "set_hidden"], ["hud", "set_hud"], ["pp", "set_pp"],
    ["reduce-anim", "set_reduce_anim"], ["break-lighten", "set_break_lighten"], ["snaking-in", "set_snaking_in"],
    ["snaking-out", "set_snaking_out"], ["gameplay-hidden", "set_gameplay_hidden"], ["hitsound", "set_hitsound"],
    ["bm-hits", "set_beatmap_hitsounds"], ["fade", "set_fade_audio"], ["loop", "set_loop"],
    ["dblclick-add", "set_dblclick_add"], ["quick-add", "set_quick_add"], ["force-colours", "set_force_skin_colours"],
    ["cursor", "set_cursor"], ["cursor-trail", "set_cursor_trail"], ["cursor-ripples", "set_cursor_ripples"],
    ["autostart", "set_autostart"], ["log-rec", "set_log_enabled"], ["debug-window", "set_debug_window"],
  ];
  for (const [id, cmd] of checks) {
    const before = $$(id).checked;
    $$(id).click();
    await settle();
    eq(sent(cmd), [{ on: !before }], id);
  }
  eq([state.dblAdd, state.quickAdd], [true, false], "page state follows the boxes");

  const selects = [
    ["render-mode", "fs_sleep", "set_render_mode", { mode: "fs_sleep" }],
    ["monitor", "DP-1", "set_monitor", { device: "DP-1" }],
    ["upscale", "anime4k-ca", "set_upscale", { mode: "anime4k-ca", quality: "m" }],
    ["upscale-quality", "ul", "set_upscale", { mode: "anime4k-ca", quality: "ul" }],
    ["fps", "240", "set_fps", { fps: 240 }],
    ["audio-device", "pulse:b", "set_audio_device", { id: "pulse:b" }],
    ["audio-device", "", "set_audio_device", { id: null }],
    ["close-action", "exit", "set_close_action", { action: "exit" }],
    ["close-action", "", "set_close_action", { action: null }],
  ];
  for (const [id, value, cmd, args] of selects) {
    fakeHost.calls = [];
    choose(id, value);
    await settle();
    eq(sent(cmd), [args], id + " = " + value);
  }

  const sliders = [
    ["bg-opacity", "0.35", "set_bg_opacity", { v: 0.35 }, "35%"],
    ["vol", "0.05", "set_volume", { v: 0.05 }, "5%"],
    ["hits-volume", "1", "set_hits_volume", { v: 1 }, "100%"],
    ["offset", "12.4", "set_audio_offset", { ms: 12.4 }, "+12ms"],
    ["offset", "-3.6", "set_audio_offset", { ms: -3.6 }, "-4ms"],
    ["offset", "0.4", "set_audio_offset", { ms: 0.4 }, "0ms"],
    ["cursor-size", "1.55", "set_cursor_size", { x: 1.55 }, "155%"],
  ];
  for (const [id, value, cmd, args, text] of sliders) {
    fakeHost.calls = [];
    $$(id).value = value;
    fire($$(id), "input");
    await settle();
    eq([txt(id + "-val"), sent(cmd)], [text, []], id + " moving to " + value);
    fire($$(id), "change");
    await settle();
    eq(sent(cmd), [args], id + " released at " + value);
  }
});

pageTest("the quality select follows the mode and the hitsound box the volume slider", async () => {
  for (const [mode, hidden] of [["fsr", true], ["anime4k-b", false], ["off", true], ["anime4k-a", false]]) {
    choose("upscale", mode);
    eq($$("upscale-quality").hidden, hidden, mode);
  }
  for (const on of [false, true]) {
    if ($$("hitsound").checked !== on) $$("hitsound").click();
    eq($$("hits-volume").disabled, !on, "hitsound " + on);
  }
  await settle();
});

pageTest("default mods follow the exclusions and send their bits", async () => {
  const click = (m) => document.querySelector('#qa-mods [data-mod="' + m + '"]').click();
  const on = () => [...document.querySelectorAll("#qa-mods .on")].map((b) => b.dataset.mod);
  const steps = [["HD", ["HD"], 8], ["DT", ["HD", "DT"], 72], ["NC", ["HD", "NC"], 520], ["HT", ["HD", "HT"], 264],
                 ["HR", ["HD", "HR", "HT"], 280], ["EZ", ["HD", "EZ", "HT"], 266], ["HD", ["EZ", "HT"], 258]];
  for (const [mod, want, bits] of steps) {
    click(mod);
    eq([on(), state.quickMods], [want, bits], "after " + mod);
  }
  await settle();
  eq(sent("set_quick_mods").map((a) => a.mods), steps.map((s) => s[2]), "sent bits");
});

pageTest("failures: a toast and the control as set, quiet ones, and boxes that return", async () => {
  const cases = [
    ["pp", "set_pp", "渲染器没在运行", "渲染器没在运行", true],
    ["loop", "set_loop", "无法保存", null, true],
    ["dblclick-add", "set_dblclick_add", "无法保存", null, true],
    ["autostart", "set_autostart", PAYLOAD, "设置失败：" + PAYLOAD, false],
    ["log-rec", "set_log_enabled", "磁盘已满", "设置失败：磁盘已满", false],
  ];
  for (const [id, cmd, error, shown, keeps] of cases) {
    fakeHost.failures[cmd] = error;
    $$("toast").textContent = "";
    const before = $$(id).checked;
    $$(id).click();
    await settle();
    delete fakeHost.failures[cmd];
    eq([txt("toast"), $$(id).checked], [shown || "", keeps ? !before : before], id);
  }
  fakeHost.failures.set_audio_device = "设备忙";
  choose("audio-device", "pulse:a");
  await settle();
  eq(txt("toast"), "切换失败:设备忙", "device failure");
  delete fakeHost.failures.set_audio_device;
  choose("audio-device", "pulse:b");
  await settle();
  eq(txt("toast"), "输出设备已切换", "device success");
  $$("autostart").click();
  await settle();
  eq(txt("toast"), $$("autostart").checked ? "已设置开机自启" : "已取消开机自启", "autostart success");
  eq(window.pwned, undefined, "no payload ran");
});

pageTest("lists: monitors, output devices and skins as text, grouped by source", async () => {
  eq([...$$("monitor").options].map((o) => [o.value, o.text]), [["DP-1", "DP-1 2560×1440"], ["HDMI-1", PAYLOAD]], "monitors");
  eq([...$$("audio-device").options].map((o) => [o.value, o.text]),
     [["", "跟随系统默认"], ["pulse:a", "扬声器"], ["pulse:b", PAYLOAD]], "devices");
  const groups = [...$$("skin-select").querySelectorAll("optgroup")].map((g) => [g.label, [...g.children].map((o) => o.text)]);
  eq(groups, [["osu!stable", ["Aris", PAYLOAD]], ["osu!lazer", ["Triangles"]], ["other", ["x"]]], "skin groups");
  eq($$("skin-select").options[0].text, "默认", "first skin option");
  eq(fakeHost.startup.filter((c) => c.cmd === "set_skin").length, 0, "no stored skin, nothing dropped");
  eq(document.querySelectorAll("#tab-settings img").length, 0, "no markup from text");

  fakeHost.replies.audio_devices = [["pulse:c", "耳机"]];
  $$("tab-btn-settings").click();
  await until(() => [...$$("audio-device").options].some((o) => o.text === "耳机"), "devices asked again");
  eq([...$$("audio-device").options].map((o) => o.text), ["跟随系统默认", "耳机", "已保存的设备(当前不可用)"], "unplugged choice kept");
  eq($$("audio-device").value, "pulse:b", "still chosen");
  fakeHost.replies.audio_devices = "not a list";
  await refreshAudioDevices("");
  eq([...$$("audio-device").options].map((o) => o.text), ["跟随系统默认", "已保存的设备(当前不可用)"], "wrong shape");
});

pageTest("choosing a skin, the built-in one, and a refused one that rebuilds the list", async () => {
  choose("skin-select", "/stable/Skins/" + PAYLOAD);
  await settle();
  eq([sent("set_skin"), txt("toast")], [[{ path: "/stable/Skins/" + PAYLOAD }], "已应用皮肤:" + PAYLOAD], "a skin");
  fakeHost.calls = [];
  choose("skin-select", "");
  await settle();
  eq([sent("set_skin"), txt("toast")], [[{ path: null }], "已恢复默认"], "built-in");
  fakeHost.calls = [];
  fakeHost.failures.set_skin = "皮肤文件夹不可读";
  fakeHost.replies.skin_list = [{ name: "Only", path: "/only", source: "lazer" }];
  choose("skin-select", "/other/x");
  await until(() => $$("skin-select").options.length === 2, "rebuilt");
  delete fakeHost.failures.set_skin;
  eq(txt("toast"), "皮肤文件夹不可读", "error text");
  eq(fakeHost.commands().filter((c) => c !== "set_skin"), ["get_settings", "skin_list"], "asked the host again");
});

pageTest("folder rows: automatic, chosen, cancelled, refused and reset", async () => {
  const row = (k) => [txt("dir-" + k + "-path"), $$("dir-" + k + "-path").title, $$("dir-" + k + "-reset").hidden];
  eq(row("lazer"), ["自动:/home/u/.local/share/osu/client.realm", "/home/u/.local/share/osu/client.realm", true], "lazer found");
  eq(row("stable"), ["未检测到", "", true], "stable not found");

  fakeHost.replies.pick_data_dir = null;
  $$("dir-stable-pick").click();
  await settle();
  eq([sent("pick_data_dir"), sent("set_data_dir")], [[{ kind: "stable" }], []], "cancelled");

  const folder = "/games/" + PAYLOAD;
  fakeHost.replies.pick_data_dir = folder;
  fakeHost.failures.set_data_dir = "所选目录中没有 osu!.db:" + folder;
  $$("dir-stable-pick").click();
  await settle();
  eq([txt("toast"), row("stable")], ["设置失败：所选目录中没有 osu!.db:" + folder, ["未检测到", "", true]], "refused");
  delete fakeHost.failures.set_data_dir;

  fakeHost.calls = [];
  $$("dir-stable-pick").click();
  await until(() => fakeHost.callsOf("library_refresh").length === 1, "library reloaded");
  await settle();
  eq(sent("set_data_dir"), [{ kind: "stable", path: folder }], "sent");
  eq([txt("toast"), row("stable")], ["已设置目录,曲库重新解析中…", [folder, folder, false]], "chosen");

  fakeHost.calls = [];
  $$("dir-stable-reset").click();
  await until(() => fakeHost.callsOf("library_refresh").length === 1, "library reloaded after reset");
  await settle();
  eq(sent("set_data_dir"), [{ kind: "stable", path: null }], "reset sent");
  eq([txt("toast"), row("stable")], ["已恢复自动检测,曲库重新解析中…", ["未检测到", "", true]], "reset");

  fakeHost.replies.dir_status = "wrong";
  await updateDirUI("lazer");
  eq(row("lazer"), ["未检测到", "", true], "a status of the wrong shape");
  eq(window.pwned, undefined, "no payload ran");
});

pageTest("tool rows: found on PATH, chosen with the other's path, reset", async () => {
  const row = (t) => [txt("tool-" + t + "-path"), $$("tool-" + t + "-path").title, $$("tool-" + t + "-reset").hidden];
  eq([row("ffmpeg"), row("ffprobe")], [["PATH:/usr/bin/ffmpeg", "/usr/bin/ffmpeg", true], ["PATH 未找到", "", true]], "start");

  fakeHost.replies["host:open_file"] = "/opt/" + PAYLOAD + "/ffprobe";
  $$("tool-ffprobe-pick").click();
  await settle();
  const probe = "/opt/" + PAYLOAD + "/ffprobe";
  const dialog = fakeHost.callsOf("host:open_file")[0].args;
  eq(dialog, { title: "选择 ffprobe.exe", filters: [{ name: "可执行文件", extensions: ["exe"] }] }, "dialog");
  eq([sent("set_ffmpeg_bins"), txt("toast"), row("ffprobe")],
     [[{ ffmpeg: null, ffprobe: probe }], "已设置 ffprobe,下次播放生效", [probe, probe, false]], "ffprobe chosen");

  fakeHost.calls = [];
  fakeHost.replies["host:open_file"] = "/opt/ffmpeg";
  $$("tool-ffmpeg-pick").click();
  await settle();
  eq(sent("set_ffmpeg_bins"), [{ ffmpeg: "/opt/ffmpeg", ffprobe: probe }], "both paths");

  fakeHost.calls = [];
  $$("tool-ffmpeg-reset").click();
  await settle();
  eq([sent("set_ffmpeg_bins"), txt("toast"), row("ffmpeg")],
     [[{ ffmpeg: null, ffprobe: probe }], "ffmpeg 已恢复 PATH 自动检测", ["PATH:/usr/bin/ffmpeg", "/usr/bin/ffmpeg", true]], "reset");
  eq(fakeHost.calls.filter((c) => c.cmd === "ffmpeg_bin_status").length, 0, "status not asked again");

  fakeHost.calls = [];
  fakeHost.replies["host:open_file"] = null;
  $$("tool-ffmpeg-pick").click();
  await settle();
  eq(sent("set_ffmpeg_bins"), [], "cancelled");
  fakeHost.replies["host:open_file"] = "/x/ffmpeg";
  fakeHost.failures.set_ffmpeg_bins = "不是可执行文件";
  $$("tool-ffmpeg-pick").click();
  await settle();
  delete fakeHost.failures.set_ffmpeg_bins;
  eq([txt("toast"), row("ffmpeg")[0]], ["设置失败:不是可执行文件", "PATH:/usr/bin/ffmpeg"], "refused");
});

pageTest("system buttons and the confirmation before the shell's restart", async () => {
  const answers = [];
  const realConfirm = window.confirm;
  window.confirm = (q) => { answers.push(q); return answers.length > 1; };
  try {
    $$("btn-restart-explorer").click();
    await settle();
    eq(sent("restart_explorer"), [], "dismissed");
    fakeHost.failures.restart_explorer = "没有找到桌面外壳进程";
    $$("btn-restart-explorer").click();
    await settle();
    eq([sent("restart_explorer"), txt("toast")], [[{}], "重启失败：没有找到桌面外壳进程"], "accepted, failing");
    delete fakeHost.failures.restart_explorer;
    $$("btn-restart-explorer").click();
    await settle();
    eq(txt("toast"), "资源管理器已重启", "accepted");
    eq(answers[0], "重启资源管理器？任务栏和桌面图标会短暂消失。", "question");

    // The 系统 view, opened, names the program that draws this desktop; or says there is none.
    const system = $$("grp-system");
    const reopen = async () => {
      system.open = false;
      await settle();
      system.open = true;
      await settle();
    };
    fakeHost.replies.desktop_shell = { name: "pcmanfm", reason: null };
    await reopen();
    const button = $$("btn-restart-explorer");
    eq([txt("btn-restart-explorer"), button.disabled, button.title.startsWith("结束并重新启动 pcmanfm")], ["重启 pcmanfm", false, true], "named");
    button.click();
    await settle();
    eq([answers.at(-1), txt("toast")], ["重启 pcmanfm？桌面图标会短暂消失。", "pcmanfm 已重启"], "named question");
    fakeHost.replies.desktop_shell = { name: null, reason: "未找到桌面进程" };
    await reopen();
    eq([txt("btn-restart-explorer"), button.disabled, button.title], ["重启桌面", true, "无法重启桌面:未找到桌面进程"], "none");
    delete fakeHost.replies.desktop_shell;
    button.disabled = false;
  } finally {
    window.confirm = realConfirm;
  }
  const cases = [
    ["btn-export-log", "export_log", null, "日志文件尚未生成(先打开日志记录)", "日志文件尚未生成(先打开日志记录)"],
    ["btn-export-log", "export_log", "/home/u/lumo.log", null, "日志已导出：/home/u/lumo.log"],
    ["btn-export-log", "export_log", null, null, ""],
    ["btn-unload", "unload", null, "未运行", "未运行"],
    ["btn-restart-wall", "restart_wallpaper", null, "无法启动", "重启失败：无法启动"],
    ["btn-restart-wall", "restart_wallpaper", null, null, "正在重启壁纸进程…"],
    ["btn-quit", "quit_app", null, "退出失败", ""],
  ];
  for (const [id, cmd, reply, error, shown] of cases) {
    fakeHost.replies[cmd] = reply;
    if (error) fakeHost.failures[cmd] = error;
    $$("toast").textContent = "";
    fakeHost.calls = [];
    $$(id).click();
    await settle();
    delete fakeHost.failures[cmd];
    eq([fakeHost.commands(), txt("toast")], [[cmd], shown], id + " " + (error || reply));
  }
});

pageTest("groups open from storage and every toggle rewrites it", async () => {
  const openNow = () => [...document.querySelectorAll("#tab-settings > details")].filter((d) => d.open).map((d) => d.id);
  eq(openNow(), ["grp-audio", "grp-system"], "restored");
  $$("grp-skin").open = true;
  await until(() => JSON.parse(localStorage.getItem("settings-grp-open")).includes("皮肤"), "stored");
  $$("grp-audio").open = false;
  await until(() => !JSON.parse(localStorage.getItem("settings-grp-open")).includes("音频"), "removed");
  eq(JSON.parse(localStorage.getItem("settings-grp-open")).sort(), ["no such group", "皮肤", "系统"].sort(), "stored names");
  localStorage.setItem("settings-grp-open", "{not json");
  $$("grp-display").open = true;
  await until(() => localStorage.getItem("settings-grp-open") === '["画面"]', "unreadable value replaced");
});
