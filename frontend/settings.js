// The settings view. The group "外观" (theme and accent) belongs to the page's shell.
// Every control sends its own command the moment it changes; nothing waits for a "save". The
// controls are read from the settings once, at start, and then only written.

// ----- the controls, one table per kind -----
// `key` is the settings record's key, `start` what shows while the key is missing.

const CHECKS = [
  { group: "display", id: "sb", label: "故事板(含视频)", tip: "谱面故事板与视频层", key: "storyboard", start: true, cmd: "set_storyboard" },
  { group: "display", id: "hidden", label: "HD", tip: "物件命中前淡出", key: "hidden", start: false, cmd: "set_hidden" },
  { group: "display", id: "hud", label: "HUD", tip: "计分板/血条/按键提示", key: "hud", start: false, cmd: "set_hud" },
  { group: "display", id: "pp", label: "PP", tip: "右上角实时 PP", key: "pp", start: false, cmd: "set_pp" },
  { group: "display", id: "reduce-anim", label: "减少打击动画", tip: "命中圆圈 60ms 淡出", key: "reduce_anim", start: false, cmd: "set_reduce_anim" },
  { group: "display", id: "break-lighten", label: "休息变亮", tip: "break 期间背景变亮", key: "break_lighten", start: false, cmd: "set_break_lighten" },
  { group: "display", id: "snaking-in", label: "渐入滑条", tip: "滑条出现时从头部伸出来", key: "snaking_in", start: true, cmd: "set_snaking_in" },
  { group: "display", id: "snaking-out", label: "渐出滑条", tip: "滑条走完时从尾部收回去", key: "snaking_out", start: true, cmd: "set_snaking_out" },
  { group: "display", id: "gameplay-hidden", label: "隐藏游玩画面", tip: "只留背景与故事板", key: "gameplay_hidden", start: false, cmd: "set_gameplay_hidden" },
  { group: "audio", id: "hitsound", label: "音效", tip: "打击音效开关", key: "hitsound", start: true, cmd: "set_hitsound" },
  { group: "audio", id: "bm-hits", label: "谱面音效", tip: "优先谱面自带采样;切换重载曲目", key: "beatmap_hitsounds", start: true, cmd: "set_beatmap_hitsounds" },
  { group: "audio", id: "fade", label: "淡入淡出", tip: "BGM 淡入淡出", key: "fade_audio", start: true, cmd: "set_fade_audio" },
  { group: "play", id: "loop", label: "单曲循环", tip: "单曲播完重播", key: "loop_playback", start: false, cmd: "set_loop", quiet: true },
  { group: "play", id: "dblclick-add", label: "双击后添加到播放列表", tip: "双击播放并加入播放列表", key: "dblclick_add", start: false, cmd: "set_dblclick_add", quiet: true, field: "dblAdd" },
  { group: "play", id: "quick-add", label: "单击封面快速导入", tip: "单击封面直接导入,不弹窗", key: "quick_add", start: true, cmd: "set_quick_add", field: "quickAdd" },
  { group: "skin", id: "force-colours", label: "强制皮肤 combo 颜色", tip: "皮肤颜色覆盖谱面颜色", key: "force_skin_colours", start: false, cmd: "set_force_skin_colours" },
  { group: "skin", id: "cursor", label: "光标", tip: "光标与拖尾显示", key: "cursor", start: true, cmd: "set_cursor" },
  { group: "skin", id: "cursor-trail", label: "光标轨迹", tip: "光标经过时留下的拖尾", key: "cursor_trail", start: true, cmd: "set_cursor_trail" },
  { group: "skin", id: "cursor-ripples", label: "光标波纹", tip: "按下时在光标处扩出一圈", key: "cursor_ripples", start: false, cmd: "set_cursor_ripples" },
  // These two say how the change went, and a refused change puts the box back.
  { group: "system", id: "autostart", label: "开机自动启动（静默到托盘）", tip: "开机静默启动到托盘", key: "autostart", start: false, cmd: "set_autostart",
    says: ["已设置开机自启", "已取消开机自启"] },
  { group: "system", id: "log-rec", label: "日志记录", tip: "日志写入 log/lumo.log", key: "log_enabled", start: false, cmd: "set_log_enabled",
    says: ["日志记录已开启", "日志记录已关闭"] },
  { group: "system", id: "debug-window", label: "调试窗口", tip: "不挂桌面层,用常规窗口播放(桌面挂接失败时自动退回此模式;排障用,切换会重载当前曲目)", key: "debug_window", start: false, cmd: "set_debug_window" },
];

const SLIDERS = [
  { group: "display", id: "bg-opacity", label: "背景亮度", tip: "背景与故事板亮度", key: "bg_opacity", start: 0.7, min: 0, max: 1, step: 0.05, cmd: "set_bg_opacity", arg: "v", text: percentText },
  { group: "audio", id: "vol", label: "音乐音量", tip: "BGM 音量", key: "volume", start: 0.6, min: 0, max: 1, step: 0.05, cmd: "set_volume", arg: "v", text: percentText },
  { group: "audio", id: "hits-volume", label: "音效音量", tip: "打击音效音量", key: "hits_volume", start: 0.6, min: 0, max: 1, step: 0.05, cmd: "set_hits_volume", arg: "v", text: percentText },
  { group: "audio", id: "offset", label: "音效偏移", tip: "音效偏移,正=提前", key: "audio_offset_ms", start: 0, min: -200, max: 200, step: 0.01, cmd: "set_audio_offset", arg: "ms",
    text: (v) => Math.round(v) + "ms", movingText: (v) => (Math.round(v) > 0 ? "+" : "") + Math.round(v) + "ms" },
  { group: "skin", id: "cursor-size", label: "光标大小", tip: "光标与拖尾缩放", key: "cursor_size", start: 1, min: 0.1, max: 2, step: 0.05, cmd: "set_cursor_size", arg: "x", text: percentText },
];

const RENDER_MODES = [["always", "始终渲染"], ["autopause", "全屏时不渲染画面"], ["fs_pause", "全屏时暂停播放"], ["fs_sleep", "全屏时暂停并休眠"], ["off", "播放器模式"]];
const UPSCALE_MODES = [["off", "关"], ["fsr", "FSR"], ["anime4k-a", "Anime4K A(锐利)"], ["anime4k-aa", "Anime4K AA(双重锐利)"], ["anime4k-b", "Anime4K B(柔和)"],
  ["anime4k-bb", "Anime4K BB(双重柔和)"], ["anime4k-c", "Anime4K C(降噪)"], ["anime4k-ca", "Anime4K CA(降噪+锐利)"]];
const UPSCALE_QUALITIES = [["s", "S 快"], ["m", "M 均衡"], ["l", "L 高"], ["vl", "VL 特高"], ["ul", "UL 极限"]];
const FPS_FOLLOW = "跟随刷新率";
const FPS_CAPS = [["0", FPS_FOLLOW], ["30", "30"], ["60", "60"], ["120", "120"], ["240", "240"], ["360", "360"]];
const CLOSE_ACTIONS = [["", "每次询问"], ["tray", "最小化到托盘"], ["exit", "退出程序"]];

// ----- building the rows -----

function settingRow(label, tip, ...controls) {
  const row = document.createElement(controls.length === 1 ? "label" : "div");
  row.className = "set-row";
  if (tip) row.title = tip;
  const name = document.createElement("span");
  name.className = "set-label";
  name.textContent = label;
  row.append(name, ...controls);
  return row;
}

function selectOf(id, tip, options) {
  const sel = document.createElement("select");
  sel.id = id;
  sel.title = tip;
  for (const [value, text] of options) sel.appendChild(new Option(text, value));
  return sel;
}

// A labelled select whose tooltip is also the row's.
const selectRow = (label, id, tip, options) => settingRow(label, tip, selectOf(id, tip, options));

function buildSettingsRows() {
  const rows = { display: [], audio: [], play: [], skin: [], system: [] };
  const checkRow = (c) => {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = c.id;
    box.title = c.tip;
    box.checked = c.start;
    return settingRow(c.label, c.tip, box);
  };
  const sliderRow = (s) => {
    const range = document.createElement("input");
    range.type = "range";
    range.id = s.id;
    range.title = s.tip;
    range.min = String(s.min);
    range.max = String(s.max);
    range.step = String(s.step);
    range.value = String(s.start);
    const value = document.createElement("span");
    value.className = "set-val";
    value.id = s.id + "-val";
    value.textContent = s.text(s.start);
    return settingRow(s.label, s.tip, range, value);
  };
  const checksOf = (group) => CHECKS.filter((c) => c.group === group).map(checkRow);
  const slidersOf = (group) => SLIDERS.filter((s) => s.group === group).map(sliderRow);

  const quality = selectOf("upscale-quality", "Anime4K 模型档位(仅 Anime4K 滤镜生效;越大越强也越吃显存/性能)", UPSCALE_QUALITIES);
  quality.value = "m";
  quality.hidden = true;
  rows.display.push(
    selectRow("渲染", "render-mode", "渲染与省电策略", RENDER_MODES),
    selectRow("屏幕", "monitor", "壁纸渲染的目标显示器(更改后重载当前曲目)", []),
    settingRow("超分", "视频与背景放大/增强算法(仅作用于视频/BG,游戏元素不受影响)",
               selectOf("upscale", "视频与背景放大/增强算法(仅作用于视频/BG,游戏元素不受影响)", UPSCALE_MODES), quality),
    ...checksOf("display"), ...slidersOf("display"),
    selectRow("帧率上限", "fps", "渲染帧率上限", FPS_CAPS));

  rows.audio.push(...checksOf("audio"), ...slidersOf("audio"),
    selectRow("输出设备", "audio-device", "音频输出设备,留空跟随系统默认", [["", "跟随系统默认"]]));

  const mods = document.createElement("div");
  mods.id = "qa-mods";
  mods.className = "seg qa-mods";
  for (const name of Object.keys(MOD_BITS)) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = name;
    b.dataset.mod = name;
    mods.appendChild(b);
  }
  rows.play.push(...checksOf("play"), settingRow("默认导入选项", "", mods));

  const skin = selectOf("skin-select", "切换皮肤,即时生效", [["", "默认"]]);
  const skinRow = document.createElement("div");
  skinRow.className = "set-row";
  skinRow.appendChild(skin);
  rows.skin.push(skinRow, ...checksOf("skin"), ...slidersOf("skin"));

  rows.system.push(
    pathRow("dir-lazer", "osu!lazer 目录", "指定 lazer 数据目录"),
    pathRow("dir-stable", "osu!stable 目录", "指定 stable 安装目录"),
    pathRow("tool-ffmpeg", "ffmpeg 路径", "指定 ffmpeg.exe 路径"),
    pathRow("tool-ffprobe", "ffprobe 路径", "指定 ffprobe.exe 路径"),
    ...checksOf("system"),
    selectRow("关闭窗口时", "close-action", "点 X 时的行为", CLOSE_ACTIONS));

  for (const [group, list] of Object.entries(rows)) $(group + "-rows").append(...list);
}

// A folder or tool row: "{id}-path", "{id}-pick" ("选择…") and "{id}-reset" ("重置").
function pathRow(id, label, pickTip) {
  const path = document.createElement("span");
  path.className = "set-path";
  path.id = id + "-path";
  const pick = document.createElement("button");
  pick.type = "button";
  pick.className = "small";
  pick.id = id + "-pick";
  pick.title = pickTip;
  pick.textContent = "选择…";
  const reset = document.createElement("button");
  reset.type = "button";
  reset.className = "small";
  reset.id = id + "-reset";
  reset.textContent = "重置";
  reset.hidden = true;
  const row = settingRow(label, "", path, pick, reset);
  row.id = id;
  return row;
}

buildSettingsRows();

// ----- applying the settings read at start -----

// `v` when the option table holds it, else `fallback`.
const known = (table, v, fallback) => (table.some(([k]) => k === v) ? v : fallback);

function upscaleModeOf(v) {
  return v === "anime4k" ? "anime4k-a" : known(UPSCALE_MODES, v, "off");
}
function showUpscaleQuality() {
  $("upscale-quality").hidden = !$("upscale").value.startsWith("anime4k");
}
function followHitsound() {
  $("hits-volume").disabled = !$("hitsound").checked;
}
$("hitsound").addEventListener("change", followHitsound);

function applySettingsView(s) {
  for (const c of CHECKS) {
    const v = s[c.key];
    $(c.id).checked = typeof v === "boolean" ? v : c.start;
  }
  for (const sl of SLIDERS) {
    const v = num(s[sl.key], sl.start);
    const range = $(sl.id);
    range.value = String(v);
    setText($(sl.id + "-val"), sl.text(v));
  }
  followHitsound();
  $("render-mode").value = known(RENDER_MODES, s.render_mode, "always");
  $("upscale").value = upscaleModeOf(s.upscale);
  $("upscale-quality").value = known(UPSCALE_QUALITIES, s.upscale_quality, "m");
  showUpscaleQuality();
  $("fps").value = known(FPS_CAPS, String(num(s.fps, 0)), "0");
  $("close-action").value = known(CLOSE_ACTIONS, s.close_action, "");
  showQuickMods(num(s.quick_mods, 0));
  ffmpegBins.ffmpeg = textOr(s.ffmpeg, "") || null;
  ffmpegBins.ffprobe = textOr(s.ffprobe, "") || null;
  dirManual.lazer = textOr(s.lazer_dir, "") || null;
  dirManual.stable = textOr(s.stable_dir, "") || null;

  refreshAudioDevices(textOr(s.audio_device, "") || null);
  refreshMonitors(textOr(s.monitor, "") || null);
  refreshToolStatus();
  updateDirUI("lazer", "stable");
  refreshSkinSelect(textOr(s.skin, ""));
}

// The renderer's `ready` names the display's refresh rate.
function showRefreshRate(hz) {
  const follow = $("fps").options[0];
  const rate = num(hz, 0);
  setText(follow, rate > 0 ? FPS_FOLLOW + " (" + rate + "Hz)" : FPS_FOLLOW);
}

// ----- sending changes -----

for (const c of CHECKS) {
  const box = $(c.id);
  box.addEventListener("change", () => {
    const on = box.checked;
    if (c.field) state[c.field] = on;
    const sent = invoke(c.cmd, { on });
    if (c.quiet) return sent.catch(() => {});
    if (!c.says) return sent.catch(toastError);
    return sent.then(() => toast(on ? c.says[0] : c.says[1]), (e) => {
      box.checked = !on;
      toast("设置失败：" + errText(e));
    });
  });
}

for (const sl of SLIDERS) {
  const range = $(sl.id);
  range.addEventListener("input", () => setText($(sl.id + "-val"), (sl.movingText || sl.text)(Number(range.value))));
  // A range input's change fires on release (or on each key press), never while dragging.
  range.addEventListener("change", () => invoke(sl.cmd, { [sl.arg]: Number(range.value) }).catch(toastError));
}

$("render-mode").addEventListener("change", (e) => invoke("set_render_mode", { mode: e.target.value }).catch(toastError));
$("monitor").addEventListener("change", (e) => invoke("set_monitor", { device: e.target.value || null }).catch(toastError));
for (const id of ["upscale", "upscale-quality"]) {
  $(id).addEventListener("change", () => {
    showUpscaleQuality();
    invoke("set_upscale", { mode: $("upscale").value, quality: $("upscale-quality").value }).catch(toastError);
  });
}
$("fps").addEventListener("change", (e) => invoke("set_fps", { fps: Number(e.target.value) }).catch(toastError));
$("close-action").addEventListener("change", (e) => invoke("set_close_action", { action: e.target.value || null }).catch(toastError));

// ----- monitors and output devices -----

async function refreshMonitors(stored) {
  let list = [];
  try {
    const reply = await invoke("monitors", {});
    if (Array.isArray(reply)) list = reply.filter((m) => m && typeof m.device === "string" && typeof m.label === "string");
  } catch (e) {
    list = [];
  }
  const sel = $("monitor");
  sel.replaceChildren(...list.map((m) => new Option(m.label, m.device)));
  const primary = list.find((m) => m.primary === true);
  const chosen = list.some((m) => m.device === stored) ? stored : primary ? primary.device : null;
  if (chosen == null) sel.selectedIndex = -1;
  else sel.value = chosen;
}

const UNAVAILABLE_DEVICE = "已保存的设备(当前不可用)";

async function refreshAudioDevices(selected) {
  const sel = $("audio-device");
  const cur = selected || sel.value;
  let devices = [];
  try {
    const reply = await invoke("audio_devices", {});
    if (Array.isArray(reply)) {
      devices = reply.filter((d) => Array.isArray(d) && d.length === 2 && typeof d[0] === "string" && typeof d[1] === "string");
    }
  } catch (e) {
    devices = [];
  }
  const options = [new Option("跟随系统默认", ""), ...devices.map(([id, name]) => new Option(name, id))];
  // A stored device that is unplugged stays chosen until the user picks another.
  if (cur && !devices.some(([id]) => id === cur)) options.push(new Option(UNAVAILABLE_DEVICE, cur));
  sel.replaceChildren(...options);
  sel.value = cur || "";
}

$("audio-device").addEventListener("change", (e) => {
  invoke("set_audio_device", { id: e.target.value || null })
    .then(() => toast("输出设备已切换"), (err) => toast("切换失败:" + errText(err)));
});
// Devices come and go: the list is asked again each time the tab is shown.
// The folder rows say where the libraries are found now, not where they were at the start, and
// the restart button what it would restart.
function refreshSystemView() {
  if (!$("grp-system").open) return;
  updateDirUI("lazer", "stable");
  refreshDesktopShell();
}
$("tab-btn-settings").addEventListener("click", () => {
  refreshAudioDevices();
  refreshSystemView();
});
$("grp-system").addEventListener("toggle", refreshSystemView);

// ----- skins -----

const SKIN_SOURCES = { lazer: "osu!lazer", stable: "osu!stable" };

async function refreshSkinSelect(current) {
  let cur = current;
  // Without a skin named, the stored one is read (after a refused change).
  if (typeof cur !== "string") {
    try {
      const s = await invoke("get_settings", {});
      cur = s && typeof s.skin === "string" ? s.skin : "";
    } catch (e) {
      cur = "";
    }
  }
  let skins = [];
  try {
    const reply = await invoke("skin_list", {});
    if (Array.isArray(reply)) {
      skins = reply.filter((k) => k && typeof k.name === "string" && typeof k.path === "string" && typeof k.source === "string");
    }
  } catch (e) {
    skins = [];
  }
  const groups = new Map();
  for (const k of skins) {
    if (!groups.has(k.source)) {
      const g = document.createElement("optgroup");
      g.label = Object.hasOwn(SKIN_SOURCES, k.source) ? SKIN_SOURCES[k.source] : k.source;
      groups.set(k.source, g);
    }
    groups.get(k.source).appendChild(new Option(k.name, k.path));
  }
  const sel = $("skin-select");
  sel.replaceChildren(new Option("默认", ""), ...groups.values());
  if (cur !== "" && !skins.some((k) => k.path === cur)) {
    // A stored skin that is no longer installed is dropped without a word.
    sel.value = "";
    invoke("set_skin", { path: null }).catch(() => {});
    return;
  }
  sel.value = cur;
}

$("skin-select").addEventListener("change", (e) => {
  const sel = e.target;
  const path = sel.value;
  const name = sel.selectedIndex >= 0 ? sel.options[sel.selectedIndex].text : "";
  invoke("set_skin", { path: path || null }).then(() => toast(path ? "已应用皮肤:" + name : "已恢复默认"), (err) => {
    toastError(err);
    refreshSkinSelect();
  });
});


// ----- default mods of quick adds -----

function showQuickMods(bits) {
  for (const b of $("qa-mods").children) setClass(b, "on", (bits & MOD_BITS[b.dataset.mod]) !== 0);
}
for (const b of $("qa-mods").children) {
  b.addEventListener("click", () => {
    const bits = modToggled(state.quickMods, b.dataset.mod);
    showQuickMods(bits);
    state.quickMods = bits;
    invoke("set_quick_mods", { mods: bits }).catch(toastError);
  });
}

// ----- data folders -----

const dirManual = { lazer: null, stable: null };

// The rows of the folder kinds named, from one `dir_status`.
async function updateDirUI(...kinds) {
  let status = null;
  try {
    status = await invoke("dir_status", {});
  } catch (e) {
    status = null;
  }
  for (const kind of kinds) {
    const effective = status && typeof status === "object" ? textOr(status[kind + "Effective"], "") : "";
    const manual = dirManual[kind];
    const path = $("dir-" + kind + "-path");
    setText(path, manual || (effective ? "自动:" + effective : "未检测到"));
    path.title = manual || effective;
    $("dir-" + kind + "-reset").hidden = !manual;
  }
}

async function pickAndSetDir(kind) {
  try {
    const path = await invoke("pick_data_dir", { kind });
    if (typeof path !== "string" || path === "") return;
    await invoke("set_data_dir", { kind, path });
    dirManual[kind] = path;
    updateDirUI(kind);
    toast("已设置目录,曲库重新解析中…");
    loadLibrary(false).catch(() => {});
  } catch (e) {
    toast("设置失败：" + errText(e));
  }
}

async function resetDir(kind) {
  try {
    await invoke("set_data_dir", { kind, path: null });
  } catch (e) {
    return toast(errText(e));
  }
  dirManual[kind] = null;
  updateDirUI(kind);
  toast("已恢复自动检测,曲库重新解析中…");
  loadLibrary(false).catch(() => {});
}

for (const kind of ["lazer", "stable"]) {
  $("dir-" + kind + "-pick").addEventListener("click", () => pickAndSetDir(kind));
  $("dir-" + kind + "-reset").addEventListener("click", () => resetDir(kind));
}

// ----- ffmpeg and ffprobe -----

const ffmpegBins = { ffmpeg: null, ffprobe: null };
let pathBins = {};
const TOOLS = ["ffmpeg", "ffprobe"];

function showToolRow(tool) {
  const manual = ffmpegBins[tool];
  const found = textOr(pathBins[tool], "");
  const text = manual ? manual : found === "" ? "PATH 未找到" : (pathBins[tool + "Src"] === "bundled" ? "内置:" : "PATH:") + found;
  const path = $("tool-" + tool + "-path");
  setText(path, text);
  path.title = manual || found;
  $("tool-" + tool + "-reset").hidden = !manual;
}

async function refreshToolStatus() {
  try {
    const reply = await invoke("ffmpeg_bin_status", {});
    pathBins = reply && typeof reply === "object" && !Array.isArray(reply) ? reply : {};
  } catch (e) {
    pathBins = {};
  }
  for (const tool of TOOLS) showToolRow(tool);
}

async function sendToolPaths(tool, path) {
  const next = { ...ffmpegBins, [tool]: path };
  await invoke("set_ffmpeg_bins", next);
  Object.assign(ffmpegBins, next);
  for (const t of TOOLS) showToolRow(t);
}

async function pickTool(tool) {
  try {
    const path = await lumoHost.openFile({ title: "选择 " + tool + ".exe", filters: [{ name: "可执行文件", extensions: ["exe"] }] });
    if (typeof path !== "string" || path === "") return;
    await sendToolPaths(tool, path);
    toast("已设置 " + tool + ",下次播放生效");
  } catch (e) {
    toast("设置失败:" + errText(e));
  }
}

async function resetTool(tool) {
  try {
    await sendToolPaths(tool, null);
    toast(tool + " 已恢复 PATH 自动检测");
  } catch (e) {
    toast("设置失败:" + errText(e));
  }
}

for (const tool of TOOLS) {
  showToolRow(tool);
  $("tool-" + tool + "-pick").addEventListener("click", () => pickTool(tool));
  $("tool-" + tool + "-reset").addEventListener("click", () => resetTool(tool));
}

// ----- system buttons -----

$("btn-export-log").addEventListener("click", () => {
  invoke("export_log", {}).then((path) => {
    if (typeof path === "string" && path !== "") toast("日志已导出：" + path);
  }, toastError);
});
$("btn-unload").addEventListener("click", () => invoke("unload", {}).catch(toastError));
$("btn-restart-wall").addEventListener("click", () => {
  toast("正在重启壁纸进程…");
  invoke("restart_wallpaper", {}).catch((e) => toast("重启失败：" + errText(e)));
});
// The button names the program that draws this desktop (a file manager's desktop, a desktop
// shell), found when the 系统 view opens; where there is none it is off, its reason the tooltip.
let desktopShellName = null;
async function refreshDesktopShell() {
  let found = null;
  try {
    found = await invoke("desktop_shell", {});
  } catch (e) {
    return;
  }
  if (!found || typeof found !== "object") return;
  const button = $("btn-restart-explorer");
  const name = typeof found.name === "string" && found.name !== "" ? found.name : null;
  desktopShellName = name;
  if (name) {
    setText(button, "重启 " + name);
    button.title = "结束并重新启动 " + name + "(绘制桌面的程序)。桌面图标会短暂消失;桌面层次乱了、壁纸挂不上去时用";
    button.disabled = false;
  } else {
    setText(button, "重启桌面");
    button.title = "无法重启桌面:" + textOr(found.reason, "未找到桌面进程");
    button.disabled = true;
  }
}

$("btn-restart-explorer").addEventListener("click", () => {
  const question = desktopShellName ? "重启 " + desktopShellName + "？桌面图标会短暂消失。" : "重启资源管理器？任务栏和桌面图标会短暂消失。";
  if (!window.confirm(question)) return;
  toast(desktopShellName ? "正在重启 " + desktopShellName + "…" : "正在重启资源管理器…");
  invoke("restart_explorer", {}).then(() => toast(desktopShellName ? desktopShellName + " 已重启" : "资源管理器已重启"),
    (e) => toast("重启失败：" + errText(e)));
});
$("btn-quit").addEventListener("click", () => invoke("quit_app", {}).catch(() => {}));

// ----- remembered groups -----

const GROUPS_KEY = "settings-grp-open";

function openGroupNames() {
  try {
    const v = JSON.parse(localStorage.getItem(GROUPS_KEY) || "[]");
    return Array.isArray(v) ? v.filter((n) => typeof n === "string") : [];
  } catch (e) {
    return [];
  }
}

const settingGroups = [...document.querySelectorAll("#tab-settings > details.grp")];
const groupName = (g) => g.querySelector("summary").textContent;

function restoreOpenGroups() {
  const open = openGroupNames();
  for (const g of settingGroups) g.open = open.includes(groupName(g));
}

for (const g of settingGroups) {
  g.addEventListener("toggle", () => {
    const name = groupName(g);
    const open = openGroupNames().filter((n) => n !== name);
    if (g.open) open.push(name);
    try {
      localStorage.setItem(GROUPS_KEY, JSON.stringify(open));
    } catch (e) {
      // Storage may be unavailable: the groups then start closed next time.
    }
  });
}

restoreOpenGroups();
