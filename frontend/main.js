// The bridge to the host comes first: everything below talks to the control process through it.
window.lumoHost = (() => {
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumo;
  let nextId = 1;
  const handlers = new Map();
  const registered = new Map();

  function transport(message) {
    if (webkit) return webkit.postMessage(message);
    if (typeof window.lumoLoopback === "function") return window.lumoLoopback(message);
    return Promise.reject("no host");
  }

  function call(cmd, args) {
    const message = JSON.stringify({ id: nextId++, cmd, args: args == null ? {} : args });
    return Promise.resolve(transport(message)).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  return Object.freeze({
    invoke: (cmd, args) => call(cmd, args),
    // Resolves once the host sends `name` to this page; the result stops this handler.
    listen(name, handler) {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name).add(handler);
      if (!registered.has(name)) registered.set(name, call("host:listen", { event: name }));
      return registered.get(name).then(() => () => handlers.get(name).delete(handler));
    },
    setTheme: (mode) => call("host:set_theme", { mode: mode === "light" ? "light" : "dark" }),
    version: () => call("host:version", {}),
    openFile: ({ title, filters } = {}) => call("host:open_file", { title: title || "", filters: filters || [] }),
    // The host's side of events: the name and the payload's JSON text, as arguments.
    __event(name, payloadText) {
      const set = handlers.get(name);
      if (!set) return;
      const payload = JSON.parse(payloadText);
      for (const h of [...set]) {
        try { h(payload); } catch (e) { console.error(e); }
      }
    },
  });
})();


// ---------------------------------------------------------------------------------------------
// The page. Host text (titles, names, paths, error texts) is third-party and a script in this
// page can make the host run programs, so it only ever enters as textContent, title or value:
// nothing below parses markup, and styles go through the CSSOM.

const $ = (id) => document.getElementById(id);
const SVG_NS = "http://www.w3.org/2000/svg";
const invoke = (cmd, args) => lumoHost.invoke(cmd, args);

function errText(e) {
  if (typeof e === "string") return e;
  if (e && typeof e.message === "string") return e.message;
  return String(e);
}
const num = (v, fallback) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const textOr = (v, fallback) => (typeof v === "string" ? v : fallback);

function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}
function setHidden(el, hidden) {
  if (el.hidden !== hidden) el.hidden = hidden;
}
function setClass(el, name, on) {
  if (el.classList.contains(name) !== on) el.classList.toggle(name, on);
}

function svgPath(d, viewBox = "0 0 24 24") {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", viewBox);
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG_NS, "path");
  path.setAttribute("d", d);
  svg.appendChild(path);
  return svg;
}

// Debian ships no colour emoji font, so the control glyphs are drawn; the character stays in data-glyph.
const GLYPH_PATHS = {
  "⏮": "M5 5h2.5v14H5zM20 5v14L8.5 12z",
  "▶": "M7 4.5v15L19.5 12z",
  "⏸": "M6.5 5h4v14h-4zM13.5 5h4v14h-4z",
  "⏭": "M16.5 5H19v14h-2.5zM4 5v14l11.5-7z",
  "🔊": "M4 9h4l5-4v14l-5-4H4zM15.5 8.5a5 5 0 0 1 0 7l-1.1-1.1a3.4 3.4 0 0 0 0-4.8zM17.8 6.2a8.2 8.2 0 0 1 0 11.6l-1.1-1.1a6.6 6.6 0 0 0 0-9.4z",
};
function setGlyph(button, glyph) {
  if (button.dataset.glyph === glyph && button.firstChild) return;
  button.dataset.glyph = glyph;
  button.setAttribute("aria-label", glyph);
  button.replaceChildren(svgPath(GLYPH_PATHS[glyph]));
}

// ----- toast and badge -----

let toastTimer = 0;
function toast(msg, ms = 2600) {
  const el = $("toast");
  el.textContent = String(msg);
  el.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { el.hidden = true; }, ms);
}

const toastError = (e) => toast(errText(e));

// The renderer's errors ask something of the user (a wallpaper that stopped restarting, a skin that
// did not load): they stay until closed, and a newer one takes the place of the last.
function showAlert(msg) {
  setText($("alert-text"), String(msg));
  $("alert").hidden = false;
}
$("alert-close").addEventListener("click", () => { $("alert").hidden = true; });

function setBadge(on, text) {
  const el = $("badge");
  setText(el, text || (on ? "运行中" : "未运行"));
  setClass(el, "on", on);
  setClass(el, "off", !on);
}

// ----- formats -----

function fmt(ms) {
  const s = Math.max(0, Math.round(num(ms, 0) / 1000));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}
function fmtTotal(ms) {
  const m = Math.round(num(ms, 0) / 60000);
  if (m < 60) return m + " 分钟";
  return Math.floor(m / 60) + " 小时 " + (m % 60) + " 分";
}
const percentText = (v) => Math.round(v * 100) + "%";
const fmtNum = (v) => String(Math.round(num(v, 0) * 100) / 100);

const MOD_BITS = { HD: 8, HR: 16, EZ: 2, DT: 64, HT: 256, NC: 512 };
function describeMods(bits) {
  const b = num(bits, 0);
  return Object.keys(MOD_BITS).filter((name) => (b & MOD_BITS[name]) !== 0).join(" ");
}
const starText = (v) => (num(v, 0) > 0 ? "★" + v.toFixed(2) : "★—");

// Star colours as osu!lazer gives them.
const STAR_SPECTRUM = [
  [0.1, "#aaaaaa"], [0.1, "#4290fb"], [1.25, "#4fc0ff"], [2.0, "#4fffd5"], [2.5, "#7cff4f"],
  [3.3, "#f6f05c"], [4.2, "#ff8068"], [4.9, "#ff4e6f"], [5.8, "#c645b8"], [6.7, "#6563de"],
  [7.7, "#18158e"], [9.0, "#000000"], [10.0, "#000000"],
];
const STAR_TEXT_SPECTRUM = [
  [9.0, "#f6f05c"], [9.9, "#ff8068"], [10.6, "#ff4e6f"], [11.5, "#c645b8"], [12.4, "#6563de"],
];

const rgbOf = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const hexOf = (rgb) => "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");

function sampleGradient(spectrum, value) {
  if (value <= spectrum[0][0]) return spectrum[0][1];
  for (let i = 1; i < spectrum.length; i++) {
    const [pos, colour] = spectrum[i];
    if (pos < value) continue;
    const [prevPos, prevColour] = spectrum[i - 1];
    const t = pos === prevPos ? 0 : (value - prevPos) / (pos - prevPos);
    const a = rgbOf(prevColour);
    const b = rgbOf(colour);
    return hexOf(a.map((c, k) => Math.round(c + (b[k] - c) * t)));
  }
  return spectrum[spectrum.length - 1][1];
}

function starTextColour(x) {
  if (x < 6.5) return "rgba(0,0,0,0.75)";
  if (x < 9.0) return "rgb(255,217,102)";
  return sampleGradient(STAR_TEXT_SPECTRUM, x);
}

const STAR_ICON = "M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z";
// An element, never markup: callers append it.
function starBadge(v) {
  const el = document.createElement("span");
  if (!(num(v, 0) > 0)) {
    el.className = "star-plain";
    el.textContent = starText(v);
    return el;
  }
  const x = Math.round(v * 100) / 100;
  el.className = "star-pill";
  el.style.backgroundColor = sampleGradient(STAR_SPECTRUM, x);
  el.style.color = starTextColour(x);
  el.append(svgPath(STAR_ICON), document.createTextNode(v.toFixed(2)));
  return el;
}

// Rows with both a single- and a double-click action run the single one this late, so a
// double-click can cancel it.
const CLICK_DELAY = 260;

// ----- theme -----

const ACCENTS = [
  { id: "blue", label: "蓝", colour: "#4da3ff" },
  { id: "pink", label: "粉", colour: "#ff66aa" },
  { id: "purple", label: "紫", colour: "#a06bff" },
  { id: "green", label: "绿", colour: "#3fd68f" },
  { id: "orange", label: "橙", colour: "#ff9a4d" },
];
const THEME_KEY = "lumo-theme";

function storedTheme() {
  try {
    const t = JSON.parse(localStorage.getItem(THEME_KEY) || "{}");
    return t && typeof t === "object" ? t : {};
  } catch (e) {
    return {};
  }
}

// Each theme call waits for the one before it: a transport may deliver calls out of order, and
// the window frame must end on the last mode chosen.
let themeSent = Promise.resolve();

function applyTheme(mode, accent) {
  if (!ACCENTS.some((a) => a.id === accent)) accent = "blue";
  if (mode !== "light" && mode !== "dark") mode = "dark";
  const root = document.documentElement;
  root.setAttribute("data-mode", mode);
  root.setAttribute("data-accent", accent);
  themeSent = themeSent.then(() => lumoHost.setTheme(mode)).catch(() => {});
  try {
    localStorage.setItem(THEME_KEY, JSON.stringify({ mode, accent }));
  } catch (e) {
    // Storage may be unavailable; the theme still shows for this page's life.
  }
  $("theme-mode").value = mode;
  for (const b of $("accent-row").children) b.classList.toggle("on", b.dataset.accent === accent);
}

const currentMode = () => document.documentElement.getAttribute("data-mode") || "dark";
const currentAccent = () => document.documentElement.getAttribute("data-accent") || "blue";

function buildSwatches() {
  const row = $("accent-row");
  row.replaceChildren();
  for (const a of ACCENTS) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "swatch";
    b.id = "accent-" + a.id;
    b.dataset.accent = a.id;
    b.title = a.label;
    b.setAttribute("aria-label", a.label);
    b.style.backgroundColor = a.colour;
    b.addEventListener("click", () => applyTheme(currentMode(), a.id));
    row.appendChild(b);
  }
}
$("theme-mode").addEventListener("change", (e) => applyTheme(e.target.value, currentAccent()));

// ----- tabs -----

const tabButtons = [...document.querySelectorAll(".tabs .tab")];
for (const btn of tabButtons) {
  btn.addEventListener("click", () => {
    for (const other of tabButtons) {
      const shown = other === btn;
      other.classList.toggle("on", shown);
      other.setAttribute("aria-selected", String(shown));
      $(other.dataset.tab).hidden = !shown;
    }
  });
}

// ----- page state -----

const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5];
const MODE_ORDER = ["list_order", "random"];
const MODE_LABELS = { list_order: "顺序", random: "随机" };

const state = {
  source: "lazer",
  library: null,
  lib: null,
  libCollections: [],
  expanded: null,
  setsById: new Map(),
  queue: [],
  nowTrack: null,
  preview: null,
  nowMods: 0,
  duration: 0,
  playing: false,
  dragging: false,
  muted: false,
  lastVol: 0.6,
  libMode: "list_order",
  libCollection: "",
  dblAdd: false,
  quickAdd: true,
  quickMods: 0,
  policyMode: "hardest",
  targetStar: null,
};

const el = {
  play: $("btn-play"), prev: $("btn-prev"), next: $("btn-next"),
  title: $("now-title"), sub: $("now-sub"), mods: $("now-mods"), cover: $("now-cover"),
  diff: $("diff-select"), mode: $("btn-mode"), speed: $("btn-speed"), speedPop: $("speed-pop"),
  vol: $("btn-vol"), volPop: $("vol-pop"), volSlider: $("vol-slider"), volText: $("vol-text"),
  seek: $("seek"), cur: $("time-cur"), total: $("time-total"),
};
setGlyph(el.prev, "⏮");
setGlyph(el.play, "▶");
setGlyph(el.next, "⏭");
setGlyph(el.vol, "🔊");

// ----- library lookups -----

function findSet(setId) {
  return typeof setId === "string" ? state.setsById.get(setId) || null : null;
}
const diffsOf = (set) => (set && Array.isArray(set.beatmaps) ? set.beatmaps : []);
const starOf = (d) => num(d && d.starRating, 0);

// The names a set is shown by: the Unicode ones where it has them.
const displayTitle = (set) => textOr(set.titleUnicode, "") || textOr(set.title, "");
const displayArtist = (set) => textOr(set.artistUnicode, "") || textOr(set.artist, "");

// The difficulty a row or the side column describes: the one named, else the hardest.
function diffFor(set, sha2) {
  const diffs = diffsOf(set);
  return (sha2 != null && diffs.find((d) => d.sha2 === sha2)) || pickDiffLocal(diffs, null);
}

function describeTrack(setId, sha2) {
  const set = findSet(setId);
  if (!set) return null;
  const d = diffFor(set, sha2);
  return {
    title: displayTitle(set),
    artist: displayArtist(set),
    creator: textOr(set.creator, ""),
    diff: d ? { name: textOr(d.name, ""), star: starOf(d) } : null,
  };
}

function subOf(info) {
  if (!info) return "";
  let s = info.artist;
  if (info.diff) {
    s += " · " + info.diff.name;
    if (info.diff.star > 0) s += " · ★" + info.diff.star.toFixed(2);
  }
  return s;
}

// ----- now playing -----

function setNowPlaying(title, sub) {
  setText(el.title, title);
  el.title.title = title;
  setText(el.sub, sub);
}

function applyNowMods(bits) {
  state.nowMods = num(bits, 0);
  el.mods.hidden = state.nowMods === 0;
  el.mods.textContent = state.nowMods === 0 ? "" : describeMods(state.nowMods);
}

function trackRefOf(reply) {
  if (!reply || typeof reply !== "object" || typeof reply.setId !== "string" || reply.setId === "") return null;
  return { setId: reply.setId, sha2: typeof reply.sha2 === "string" ? reply.sha2 : null, qid: reply.qid };
}

function showLibraryTitle() {
  const t = state.nowTrack;
  const info = t && describeTrack(t.setId, t.sha2);
  if (info) setNowPlaying(info.title, subOf(info));
}

function followNowTrack() {
  const t = state.nowTrack;
  setNowPlayingCover(t ? t.setId : null);
  updateDiffSelect(t ? t.setId : null, t ? t.sha2 : null);
}

async function refreshNowPlaying() {
  if (!state.nowTrack) {
    let ref = null;
    try { ref = trackRefOf(await invoke("playing_track", {})); } catch (e) { ref = null; }
    if (!ref) {
      try { ref = trackRefOf(await invoke("current_track", {})); } catch (e) { ref = null; }
    }
    if (ref) state.nowTrack = ref;
  }
  if (!state.nowTrack) return;
  showLibraryTitle();
  followNowTrack();
}

function updateDiffSelect(setId, sha2) {
  const sel = el.diff;
  const set = findSet(setId);
  if (!set) {
    const opt = new Option("难度", "");
    opt.disabled = true;
    sel.replaceChildren(opt);
    sel.value = "";
    sel.disabled = true;
    return;
  }
  const diffs = [...diffsOf(set)].sort((a, b) => starOf(a) - starOf(b));
  sel.replaceChildren(...diffs.map((d) => {
    const star = starOf(d);
    return new Option(textOr(d.name, "") + (star > 0 ? " ★" + star.toFixed(2) : ""), textOr(d.sha2, ""));
  }));
  const chosen = (sha2 != null && diffs.find((d) => d.sha2 === sha2)) || pickDiffLocal(diffs, policyTarget());
  if (chosen) sel.value = textOr(chosen.sha2, "");
  sel.disabled = diffs.length === 0;
  sel.title = "切换难度 = 锁定为该档并重播(等同右键修改)";
}

el.diff.addEventListener("change", async () => {
  const t = state.nowTrack;
  if (!t || !t.setId) return;
  const sha2 = el.diff.value === "" ? null : el.diff.value;
  state.nowTrack = { setId: t.setId, sha2 };
  // Only the playlist's current entry is changed in place: a set played from the library while
  // the playlist stands on another entry is played again with the chosen difficulty.
  const current = state.queue.find((q) => q && q.current === true);
  try {
    if (current && current.setId === t.setId) {
      await invoke("queue_set_entry", { qid: current.qid, mods: num(current.mods, 0), sha2 });
      toast("已切换难度(条目已更新)");
      refreshQueue();
    } else {
      await invoke("library_play", { setId: t.setId, sha2 });
    }
  } catch (e) {
    toast("切换难度失败：" + errText(e));
  }
});

// ----- playing a set -----

function playSet(setId, sha2) {
  const s = sha2 == null ? null : sha2;
  return invoke("library_play", { setId, sha2: s }).then(() => {
    state.nowTrack = { setId, sha2: s };
    followNowTrack();
    followLibTrack();
    refreshQueue();
  }, (e) => toast("播放失败：" + errText(e)));
}

// ----- speed -----

function nearestSpeed(v) {
  let best = 1;
  for (const p of SPEEDS) if (Math.abs(p - v) < Math.abs(best - v)) best = p;
  return best;
}
function applySpeedUi(v) {
  const preset = nearestSpeed(num(v, 1));
  for (const b of el.speedPop.children) setClass(b, "on", Number(b.dataset.speed) === preset);
  setText(el.speed, preset + "×");
}
for (const p of SPEEDS) {
  const b = document.createElement("button");
  b.type = "button";
  b.id = "speed-" + String(p).replace(".", "_");
  b.dataset.speed = String(p);
  b.textContent = p + "×";
  b.addEventListener("click", () => {
    el.speedPop.hidden = true;
    invoke("set_speed", { x: p }).catch(toastError);
  });
  el.speedPop.appendChild(b);
}
el.speed.addEventListener("click", () => { el.speedPop.hidden = !el.speedPop.hidden; });

// ----- volume -----

let volTimer = 0;
const volArea = $("vol-wrap");
function openVolume() {
  clearTimeout(volTimer);
  el.volPop.hidden = false;
}
function closeVolumeSoon() {
  clearTimeout(volTimer);
  volTimer = setTimeout(() => { el.volPop.hidden = true; }, 400);
}
for (const target of [el.vol, el.volPop]) {
  target.addEventListener("pointerenter", openVolume);
  target.addEventListener("pointerleave", closeVolumeSoon);
}
function showVolume(v) {
  el.volSlider.value = String(v);
  setText(el.volText, percentText(v));
}
el.volSlider.addEventListener("input", () => {
  const v = Number(el.volSlider.value);
  setText(el.volText, percentText(v));
  state.muted = v === 0;
  if (v > 0) state.lastVol = v;
});
el.volSlider.addEventListener("change", () => {
  invoke("set_master_volume", { v: Number(el.volSlider.value) }).catch(() => {});
});
el.vol.addEventListener("click", () => {
  const v = state.muted ? (state.lastVol === 0 ? 1 : state.lastVol) : 0;
  state.muted = !state.muted;
  showVolume(v);
  invoke("set_master_volume", { v }).catch(() => {});
});

document.addEventListener("click", (e) => {
  if (!volArea.contains(e.target)) {
    clearTimeout(volTimer);
    el.volPop.hidden = true;
  }
  if (!$("speed-wrap").contains(e.target)) el.speedPop.hidden = true;
});

// ----- seek, mode, transport -----

el.seek.addEventListener("input", () => { state.dragging = true; });
el.seek.addEventListener("change", async () => {
  const ms = (Number(el.seek.value) / 1000) * state.duration;
  state.dragging = false;
  try {
    await invoke("seek", { ms });
    await invoke("resume", {});
  } catch (e) {
    toast(errText(e));
  }
});

function setModeLabel(mode) {
  setText(el.mode, (MODE_LABELS[mode] || mode) + " ▸");
}
el.mode.addEventListener("click", () => {
  const i = MODE_ORDER.indexOf(state.libMode);
  const mode = i < 0 ? "list_order" : MODE_ORDER[(i + 1) % MODE_ORDER.length];
  state.libMode = mode;
  setModeLabel(mode);
  invoke("playlist_set", { mode, collection: state.libCollection || null })
    .then(() => refreshQueue(), toastError);
});

for (const [button, cmd] of [[el.play, "toggle_play"], [el.prev, "skip_prev"], [el.next, "skip_next"]]) {
  button.addEventListener("click", () => invoke(cmd, {}).catch(toastError));
}

// ----- host events -----

const baseName = (p) => String(p).split(/[\\/]/).pop();

const EVENT_HANDLERS = {
  ready(ev) {
    setBadge(true, "运行中");
    showRefreshRate(ev.refreshHz);
  },
  loaded(ev) {
    state.duration = num(ev.durationMs, 0);
    state.playing = true;
    setBadge(true, "运行中");
    applyNowMods(num(ev.mods, 0));
    setGlyph(el.play, "⏸");
    refreshQueue();
    invoke("playing_track", {}).then(async (reply) => {
      const ref = trackRefOf(reply);
      state.nowTrack = ref ? { setId: ref.setId, sha2: ref.sha2 } : null;
      const info = ref && describeTrack(ref.setId, ref.sha2);
      if (info) {
        setNowPlaying(info.title, subOf(info));
      } else {
        const diff = typeof ev.diff === "string" && ev.diff !== "" ? baseName(ev.diff) + " · " : "";
        setNowPlaying(typeof ev.path === "string" ? baseName(ev.path) : "", diff + (ev.hasAudio === true ? "有声" : "无声"));
        await refreshNowPlaying();
      }
      followNowTrack();
    }, () => {});
  },
  status(ev) {
    const d = num(ev.durationMs, 0);
    const t = num(ev.tMs, 0);
    state.duration = d;
    state.playing = ev.playing === true;
    setBadge(true, state.playing ? "运行中" : "已暂停");
    if (typeof ev.userSpeed === "number") applySpeedUi(ev.userSpeed);
    else if (typeof ev.speed === "number") applySpeedUi(ev.speed);
    if (!state.dragging) {
      const pos = String(d > 0 ? Math.min(1000, Math.max(0, Math.round((t / d) * 1000))) : 0);
      if (el.seek.value !== pos) el.seek.value = pos;
    }
    setText(el.cur, fmt(t));
    setText(el.total, fmt(d));
    setGlyph(el.play, state.playing ? "⏸" : "▶");
  },
  ended() {},
  unloaded() {
    setBadge(false, "空闲");
    setNowPlaying("未播放", "");
    applyNowMods(0);
    clearPreview();
    el.cover.hidden = true;
    el.cover.removeAttribute("src");
    setText(el.cur, "0:00");
    setText(el.total, "0:00");
    el.seek.value = "0";
    $("side-info").hidden = true;
    updateDiffSelect(null, null);
  },
  detached() { toast("桌面层已重启，正在恢复壁纸…"); },
  error(ev) { showAlert("错误：" + (ev.message == null ? "" : String(ev.message))); },
  // Without a renderer nothing plays: the bar stops, the title stays for the track a new one plays.
  exited() {
    state.playing = false;
    setBadge(false, "未运行");
    setGlyph(el.play, "▶");
    setText(el.cur, "0:00");
    setText(el.total, "0:00");
    if (!state.dragging) el.seek.value = "0";
  },
};

function onEvent(ev) {
  if (!ev || typeof ev !== "object" || typeof ev.event !== "string") return;
  if (!Object.hasOwn(EVENT_HANDLERS, ev.event)) return;
  try {
    EVENT_HANDLERS[ev.event](ev);
  } catch (e) {
    console.error(e);
  }
}

function onTrack(payload) {
  const ref = trackRefOf(payload);
  if (!ref) return;
  state.nowTrack = ref;
  showLibraryTitle();
  followNowTrack();
  followLibTrack();
  refreshQueue();
}

// ----- side column and covers -----

// Only base64 PNG, JPEG or WebP data URLs become image sources.
const IMAGE_URL = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/]*={0,2}$/;
const imageUrl = (reply) => (typeof reply === "string" && IMAGE_URL.test(reply) ? reply : null);

// A cover is a whole background image, often a megabyte: the cache is bounded, and emptied whole
// rather than tracked entry by entry.
const COVER_LIMIT = 120;
const coverMem = new Map();
let sideRenderSeq = 0;
let nowCoverSeq = 0;

async function coverOf(setId) {
  if (!setId) return null;
  if (coverMem.has(setId)) return coverMem.get(setId);
  let url;
  try {
    url = imageUrl(await invoke("set_cover", { setId }));
  } catch (e) {
    return null;
  }
  coverMem.set(setId, url);
  if (coverMem.size > COVER_LIMIT) coverMem.clear();
  return url;
}

const sameSha = (a, b) => (a == null ? null : a) === (b == null ? null : b);

function sideTarget() {
  const t = state.preview || state.nowTrack;
  return t ? { setId: t.setId, sha2: t.sha2 == null ? null : t.sha2 } : { setId: null, sha2: null };
}

const side = {
  card: $("side-cover-card"), cover: $("side-cover"), empty: $("side-empty"), caption: $("side-caption"),
  title: $("side-title"), artist: $("side-artist"), diff: $("side-diff"),
  info: $("side-info"), grid: $("side-info-grid"), tags: $("side-tags"),
};

async function renderSide(setId, sha2) {
  const seq = ++sideRenderSeq;
  const url = await coverOf(setId);
  if (seq !== sideRenderSeq) return;
  if (!url) {
    side.cover.hidden = true;
    side.cover.removeAttribute("src");
    side.empty.hidden = false;
    side.caption.hidden = true;
    side.info.hidden = true;
    side.card.classList.add("empty");
    return;
  }
  side.cover.src = url;
  side.cover.hidden = false;
  side.empty.hidden = true;
  side.card.classList.remove("empty");
  const info = describeTrack(setId, sha2);
  side.title.textContent = info ? info.title : "";
  side.artist.textContent = info ? info.artist : "";
  const d = info && info.diff;
  side.diff.textContent = d ? d.name + (d.star > 0 ? " · ★" + d.star.toFixed(2) : "") : "";
  side.caption.hidden = false;
  renderBeatmapInfo(setId, sha2);
}
side.card.classList.add("empty");

function markPreview() {
  for (const n of document.querySelectorAll(".previewed")) n.classList.remove("previewed");
  if (!state.preview) return;
  for (const n of document.querySelectorAll('[data-set-id="' + CSS.escape(state.preview.setId) + '"]')) {
    if (n.tagName !== "IMG") n.classList.add("previewed");
  }
}

function clearPreview() {
  state.preview = null;
  markPreview();
}

function previewSet(setId, sha2) {
  const p = state.preview;
  const same = p && p.setId === setId && sameSha(p.sha2, sha2);
  state.preview = same ? null : { setId, sha2: sha2 == null ? null : sha2 };
  markPreview();
  const t = sideTarget();
  return renderSide(t.setId, t.sha2);
}

async function setNowPlayingCover(setId) {
  const seq = ++nowCoverSeq;
  const url = await coverOf(setId);
  if (seq === nowCoverSeq) {
    if (url) el.cover.src = url;
    else el.cover.removeAttribute("src");
    el.cover.hidden = !url;
  }
  const t = sideTarget();
  return renderSide(t.setId, t.sha2);
}

el.cover.addEventListener("click", () => {
  if (!state.preview) return;
  clearPreview();
  const t = sideTarget();
  renderSide(t.setId, t.sha2);
});

function infoItem(label, value, wide) {
  const item = document.createElement("div");
  item.className = wide ? "info-item wide" : "info-item";
  const k = document.createElement("span");
  k.className = "k";
  k.textContent = label;
  const v = document.createElement("span");
  v.className = "v";
  v.textContent = value;
  v.title = value;
  item.append(k, v);
  item.addEventListener("click", () => copyUnlessSelecting(value));
  return item;
}

function renderBeatmapInfo(setId, sha2) {
  side.grid.replaceChildren();
  side.tags.replaceChildren();
  side.tags.hidden = true;
  const set = findSet(setId);
  if (!set) {
    side.info.hidden = true;
    return;
  }
  const items = [];
  const d = diffFor(set, sha2);
  if (d) {
    for (const [label, key] of [["AR", "ar"], ["CS", "cs"], ["OD", "od"], ["HP", "hp"], ["BPM", "bpm"]]) {
      if (num(d[key], 0) > 0) items.push(infoItem(label, fmtNum(d[key])));
    }
    if (num(d.lengthMs, 0) > 0) items.push(infoItem("时长", fmt(d.lengthMs)));
  }
  if (textOr(set.creator, "") !== "") items.push(infoItem("谱师", set.creator));
  if (d && num(d.onlineId, 0) > 0) items.push(infoItem("bid", String(d.onlineId)));
  if (textOr(set.source, "") !== "") items.push(infoItem("来源", set.source, true));
  side.grid.append(...items);
  const words = textOr(set.tags, "").split(/\s+/).filter((w) => w !== "");
  for (const w of words) {
    const chip = document.createElement("span");
    chip.className = "tag";
    chip.textContent = w;
    chip.addEventListener("click", () => copyUnlessSelecting(w));
    side.tags.appendChild(chip);
  }
  side.tags.hidden = words.length === 0;
  side.info.hidden = items.length === 0 && words.length === 0;
}

// ----- copying -----

function copyPreview(text) {
  const chars = Array.from(text);
  return chars.length > 36 ? chars.slice(0, 36).join("") + "…" : text;
}

async function copyText(text) {
  const shown = "已复制:" + copyPreview(text);
  try {
    await navigator.clipboard.writeText(text);
    toast(shown);
    return;
  } catch (e) {
    // The web view may not have the focus; the copy command still works then.
  }
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  Object.assign(field.style, { position: "fixed", top: "0", left: "0", opacity: "0", pointerEvents: "none" });
  document.body.appendChild(field);
  try {
    field.select();
    toast(document.execCommand("copy") ? shown : "复制失败");
  } catch (e) {
    toast("复制失败");
  } finally {
    field.remove();
  }
}

function copyUnlessSelecting(text) {
  const sel = window.getSelection();
  if (sel && sel.toString() !== "") return;
  copyText(text);
}
for (const n of [side.title, side.artist, side.diff]) {
  n.addEventListener("click", () => copyUnlessSelecting(n.textContent));
}

// ----- row covers -----
// Asked for when a row comes within 300 px of view, once per drawn row; released again when it is
// more than three list heights away, so scrolling through thousands of rows keeps few images.

// One near and one far observer per scroller: an observer on the viewport sees a row clipped by
// its list's scroller only once it is inside it, so the 300 px ahead would never be asked for.
const rowScroller = new WeakMap();
function scrollerObserver(observers, img, rootMargin, onEntry) {
  const root = rowScroller.get(img) || null;
  if (!observers.has(root)) {
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) onEntry(entry, observer);
    }, { root, rootMargin });
    observers.set(root, observer);
  }
  return observers.get(root);
}

const nearObservers = new Map();
const nearObserverFor = (img) => scrollerObserver(nearObservers, img, "300px", (entry, observer) => {
  const img = entry.target;
  if (!img.isConnected) { observer.unobserve(img); return; }
  if (!entry.isIntersecting) return;
  observer.unobserve(img);
  invoke("set_cover", { setId: img.dataset.setId }).then((reply) => {
    const url = imageUrl(reply);
    if (url && img.isConnected) {
      img.src = url;
      farObserverFor(img).observe(img);
    }
  }, () => {}).finally(() => img.classList.remove("loading"));
});

const farObservers = new Map();
const farObserverFor = (img) => scrollerObserver(farObservers, img, "300% 0px", (entry, observer) => {
  if (entry.isIntersecting) return;
  const img = entry.target;
  observer.unobserve(img);
  img.removeAttribute("src");
  if (!img.isConnected) return;
  img.classList.add("loading");
  nearObserverFor(img).observe(img);
});

// Lists hand each row cover over once, when the row is drawn; `scroller` is the element the
// list scrolls in.
function observeRowCover(img, scroller) {
  img.classList.add("loading");
  if (scroller) rowScroller.set(img, scroller);
  nearObserverFor(img).observe(img);
}
// Lists call this before dropping their rows, so the observers let go of them.
function forgetRowCovers(container) {
  for (const img of container.querySelectorAll("img[data-set-id]")) {
    nearObserverFor(img).unobserve(img);
    farObserverFor(img).unobserve(img);
  }
}

// ----- settings that the player bar shows -----

function applySettings(s) {
  if (!s || typeof s !== "object") return;
  state.source = s.source === "stable" ? "stable" : "lazer";
  for (const b of $("src-switch").children) b.classList.toggle("on", b.value === state.source);
  state.libMode = s.play_mode === "random" ? "random" : "list_order";
  setModeLabel(state.libMode);
  state.libCollection = textOr(s.collection, "");
  state.dblAdd = s.dblclick_add === true;
  state.quickAdd = s.quick_add !== false;
  state.quickMods = num(s.quick_mods, 0);
  applySpeedUi(num(s.speed, 1));
  const vol = Math.min(1, Math.max(0, num(s.master_volume, 0.6)));
  state.lastVol = vol;
  showVolume(vol);
  const target = num(s.target_star, null);
  state.policyMode = target == null ? "hardest" : target < 0 ? "easiest" : "custom";
  state.targetStar = target != null && target > 0 ? target : null;
  showPolicyControls();
  applyStarMin(s.star_min);
  applySettingsView(s);
}

// ----- start-up -----

async function start() {
  buildSwatches();
  const stored = storedTheme();
  applyTheme(stored.mode || "dark", stored.accent || "blue");
  applySpeedUi(1);
  setModeLabel(state.libMode);
  updateDiffSelect(null, null);

  lumoHost.version().then((v) => {
    $("app-ver").textContent = "v" + v;
    $("about-ver").textContent = "v" + v;
  }).catch(() => {});

  invoke("get_settings", {}).then(applySettings, (e) => {
    toast("读取设置失败：" + errText(e));
    // The skins are listed all the same, with none stored.
    refreshSkinSelect("");
  });
  // Said once, long enough to read the path: a settings.json that could not be read was kept
  // aside and the defaults are in use.
  invoke("start_notice", {}).then((text) => {
    if (typeof text === "string" && text !== "") toast(text, 12000);
  }, () => {});

  try {
    await lumoHost.listen("wall://event", onEvent);
    await lumoHost.listen("wall://track", onTrack);
  } catch (e) {
    // Without listeners the poll still shows the renderer's state.
  }

  refreshQueue();
  setTimeout(refreshQueue, 600);

  loadLibrary().catch(() => {}).then(() => refreshNowPlaying()).then(() => refreshQueue());

  setInterval(() => {
    invoke("get_status", {}).then((ev) => { if (ev != null) onEvent(ev); }, () => {});
  }, 1500);
}

// Every view's script has run by now; the start-up may call into any of them.
document.addEventListener("DOMContentLoaded", start);
