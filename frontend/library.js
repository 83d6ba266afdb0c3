// The library view: loading a source's sets, the filters and sort, the drawn list and its rows,
// the star-range slider and the source switch.

const LIB_BATCH = 100;
const STAR_MAX = 10;
const SR_PAD = 18;
const SR_GAP = 0.5;
const SR_MIN_WIDTH = 40;
// Rows kept as elements beyond each edge of the visible part of the list.
const LIB_OVERSCAN_PX = 600;

const libSort = { key: "date_added", desc: true };
const starRange = { lo: 0, hi: null, dirty: false };
let sbVideoOnly = false;
let libHits = [];
let libRendered = 0;
let srcPending = null;

const lib = {
  list: $("lib-list"), foot: $("lib-foot"), src: $("lib-src"), search: $("lib-search"),
  sort: $("lib-sort"), dir: $("lib-sort-dir"), sbVideo: $("lib-sbvideo"), coll: $("lib-collection"),
  track: $("sr-track"), band: $("sr-band"), lo: $("sr-lo"), hi: $("sr-hi"), srText: $("sr-text"),
};

// ----- the loaded library and what is worked out once per load -----

// Per set: its position in the library, the lower-case search text, the sort keys and its
// difficulties by star rating.
let libMeta = new WeakMap();
let collMd5s = new WeakMap();
const collator = new Intl.Collator("zh-Hans-CN", { numeric: true });
let sortedCache = null;

function metaOf(set, index) {
  const lower = (v) => textOr(v, "").toLowerCase();
  const diffs = diffsOf(set).filter((d) => d && typeof d === "object");
  let star = 0;
  for (const d of diffs) star = Math.max(star, starOf(d));
  let size = 0;
  for (const f of Array.isArray(set.files) ? set.files : []) size += num(f && f.size, 0);
  return {
    index,
    search: [set.titleUnicode, set.title, set.artistUnicode, set.artist].map((v) => textOr(v, "")).join(" ").toLowerCase(),
    keys: {
      date_added: num(set.dateAddedMs, 0),
      artist: lower(displayArtist(set)),
      title: lower(displayTitle(set)),
      creator: lower(set.creator),
      star,
      size,
    },
    byStar: diffs.map((d, i) => [d, i]).sort((a, b) => starOf(a[0]) - starOf(b[0]) || a[1] - b[1]).map(([d]) => d),
  };
}

function setLibrary(status) {
  const sets = (Array.isArray(status.sets) ? status.sets : []).filter((s) => s && typeof s === "object" && typeof s.id === "string");
  state.lib = sets;
  state.libCollections = (Array.isArray(status.collections) ? status.collections : []).filter((c) => c && typeof c === "object");
  state.setsById = new Map(sets.map((s) => [s.id, s]));
  libMeta = new WeakMap(sets.map((s, i) => [s, metaOf(s, i)]));
  collMd5s = new WeakMap();
  sortedCache = null;
}

// The collection the library is filtered by: the chosen name when the library has it.
function activeCollection() {
  const name = textOr(state.libCollection, "");
  if (name === "" || !Array.isArray(state.libCollections)) return null;
  return state.libCollections.find((c) => c.name === name) || null;
}
function activeCollectionMd5s() {
  const c = activeCollection();
  if (!c) return null;
  if (!collMd5s.has(c)) collMd5s.set(c, new Set((Array.isArray(c.md5s) ? c.md5s : []).filter((m) => typeof m === "string")));
  return collMd5s.get(c);
}

// ----- filtering and sorting -----

function collectionOrderKeys() {
  const c = activeCollection();
  const pos = new Map();
  (c && Array.isArray(c.md5s) ? c.md5s : []).forEach((m, i) => { if (!pos.has(m)) pos.set(m, i); });
  const keys = new Map();
  for (const set of state.lib) {
    let k = Number.MAX_SAFE_INTEGER;
    for (const d of diffsOf(set)) if (d && pos.has(d.md5)) k = Math.min(k, pos.get(d.md5));
    keys.set(set, k);
  }
  return keys;
}

// The whole library in the chosen order; kept while only the filters change.
function sortedLibrary() {
  const coll = libSort.key === "collection_order" ? textOr(state.libCollection, "") : "";
  const c = sortedCache;
  if (c && c.lib === state.lib && c.key === libSort.key && c.desc === libSort.desc && c.coll === coll
      && c.collections === state.libCollections) return c.sets;
  const byColl = libSort.key === "collection_order" ? collectionOrderKeys() : null;
  const keyOf = (s) => (byColl ? byColl.get(s) : libMeta.get(s).keys[libSort.key]);
  const sign = libSort.desc ? -1 : 1;
  const sets = [...state.lib].sort((a, b) => {
    const ka = keyOf(a);
    const kb = keyOf(b);
    const c = typeof ka === "string" || typeof kb === "string" ? collator.compare(String(ka), String(kb)) : ka - kb;
    return c !== 0 ? sign * c : libMeta.get(a).index - libMeta.get(b).index;
  });
  sortedCache = { lib: state.lib, key: libSort.key, desc: libSort.desc, coll, collections: state.libCollections, sets };
  return sets;
}

const starFilterOn = () => starRange.lo > 0 || starRange.hi != null;
const inStarRange = (d) => starOf(d) >= starRange.lo && (starRange.hi == null || starOf(d) <= starRange.hi);

function filteredSets() {
  if (!Array.isArray(state.lib)) return [];
  const q = lib.search.value.trim().toLowerCase();
  const stars = starFilterOn();
  const md5s = activeCollectionMd5s();
  return sortedLibrary().filter((set) => {
    if (sbVideoOnly && set.sbVideo !== true) return false;
    if (stars && !diffsOf(set).some(inStarRange)) return false;
    if (md5s && !diffsOf(set).some((d) => d && md5s.has(d.md5))) return false;
    return q === "" || libMeta.get(set).search.includes(q);
  });
}

// ----- loading -----

function showListMessage(text, kind) {
  forgetRowCovers(lib.list);
  stopListWatch();
  const msg = document.createElement("div");
  msg.className = "lib-msg " + kind;
  msg.textContent = text;
  lib.list.replaceChildren(msg);
  setText(lib.foot, "");
}

const SOURCE_NAMES = { stable: "osu!stable", lazer: "osu!lazer" };
const SOURCE_TIPS = { stable: "osu!stable 曲库(osu!.db)", lazer: "osu!lazer 曲库(client.realm)" };

function showSourceStatus(status) {
  const source = status.source === "stable" ? "stable" : "lazer";
  const realm = textOr(status.realmPath, "");
  const n = state.lib.length;
  setText(lib.src, SOURCE_NAMES[source] + " · " + (realm !== "" ? n + " 个谱面集" : "无谱面"));
  lib.src.title = realm;
  const available = { stable: status.stableAvailable === true, lazer: status.lazerAvailable === true };
  for (const b of $("src-switch").children) {
    setClass(b, "on", b.value === source);
    b.disabled = !available[b.value];
    b.title = available[b.value] ? SOURCE_TIPS[b.value] : "未检测到该源的数据目录";
  }
}

function fillCollections() {
  const options = [new Option("全部谱面", "")];
  for (const c of state.libCollections) {
    const name = textOr(c.name, "");
    options.push(new Option(name + " (" + (Array.isArray(c.md5s) ? c.md5s.length : 0) + ")", name));
  }
  lib.coll.replaceChildren(...options);
  lib.coll.value = activeCollection() ? state.libCollection : "";
}

// Whether the last load failed: an installation that appears later is then picked up when the
// user comes back to the library view.
let libUnavailable = false;

async function loadLibrary(force) {
  showListMessage("读取曲库中…（首次约数秒）", "loading");
  let status;
  try {
    status = await invoke("library_refresh", { refresh: force === true, source: state.source });
    if (!status || typeof status !== "object") throw "曲库回复无效";
  } catch (e) {
    libUnavailable = true;
    showListMessage("曲库不可用：" + errText(e), "error");
    return;
  }
  libUnavailable = false;
  setLibrary(status);
  showSourceStatus(status);
  fillCollections();
  state.nowTrack = null;
  clearPreview();
  renderLibList();
  refreshQueue();
  // The track that plays is marked again at once, not only with the next track event.
  await refreshNowPlaying();
  followLibTrack();
}

// ----- the drawn list -----
// The drawn range grows by batches as the end marker comes into view, but only the rows near the
// visible part exist as elements: a library scrolled to its end would otherwise hold thousands of
// rows, each with a full background image as its cover. The rest of the range is spacer of the
// rows' one height (the expanded set's row is measured when it is drawn).

const vl = { rowH: 0, expandedAt: -1, expandedH: 0, rows: new Map() };
let vlTop = null;
let vlBottom = null;
let vlMarker = null;

function stopListWatch() {
  vlMarker = null;
  vl.rows.clear();
}

const rowTop = (i) => i * vl.rowH + (vl.expandedAt >= 0 && i > vl.expandedAt ? vl.expandedH - vl.rowH : 0);

function libFocusIndex() {
  const ids = [state.nowTrack && state.nowTrack.setId, state.preview && state.preview.setId, state.expanded];
  let focus = 0;
  libHits.forEach((set, i) => { if (ids.includes(set.id)) focus = Math.max(focus, i); });
  return focus;
}

// The playing track as the drawn rows mark it.
const libTrackKey = () => (state.nowTrack ? state.nowTrack.setId + "\n" + state.nowTrack.sha2 : "");
let libDrawnTrack = "";

// A play is answered and announced by its track event, in either order: the list is drawn again
// once, for whichever comes first.
function followLibTrack() {
  if (libTrackKey() !== libDrawnTrack) renderLibList();
}

function renderLibList() {
  libDrawnTrack = libTrackKey();
  // Redrawing keeps the scroll position: the focus rule keeps the row in view among the drawn ones.
  const keep = lib.list.scrollTop;
  forgetRowCovers(lib.list);
  stopListWatch();
  lib.list.replaceChildren();
  if (!Array.isArray(state.lib)) return;
  libHits = filteredSets();
  vl.expandedAt = libHits.findIndex((s) => s.id === state.expanded);
  // Enough rows to reach the kept position as well: a redraw for a track far above it (the next
  // one of the playlist) must not pull the list back to that track.
  const reach = vl.rowH > 0 ? Math.ceil((keep + lib.list.clientHeight) / vl.rowH) : 0;
  libRendered = Math.min(libHits.length, Math.max(LIB_BATCH, libFocusIndex() + 50, reach));
  vlTop = document.createElement("div");
  vlTop.className = "lib-spacer";
  vlBottom = document.createElement("div");
  vlBottom.className = "lib-spacer";
  lib.list.append(vlTop, vlBottom);
  vlBottom.style.height = rowTop(libRendered) + "px";
  updateMarker();
  lib.list.scrollTop = keep;
  updateWindow();
}

// One collapsed row, drawn off to the side, gives every row's height.
function measureRowHeight() {
  const probe = buildLibRow(libHits[0], true);
  lib.list.appendChild(probe);
  // Zero while the tab is hidden: the rows are made when it is shown.
  vl.rowH = probe.getBoundingClientRect().height;
  probe.remove();
}

function drawMore() {
  libRendered = Math.min(libHits.length, libRendered + LIB_BATCH);
  updateMarker();
  updateWindow();
}

function updateMarker() {
  const total = libHits.length;
  if (libRendered < total) {
    if (!vlMarker) {
      vlMarker = document.createElement("div");
      vlMarker.className = "lib-more";
      lib.list.appendChild(vlMarker);
    }
    setText(vlMarker, "↓ 滚动加载更多(已显示 " + libRendered + " / " + total + ")");
    setText(lib.foot, "已显示 " + libRendered + " / " + total);
    return;
  }
  if (vlMarker) {
    vlMarker.remove();
    vlMarker = null;
  }
  const all = state.lib.length;
  if (total === 0) setText(lib.foot, all > 0 ? "过滤条件下没有谱面集" : "");
  else setText(lib.foot, "共 " + all + " 个谱面集" + (total < all ? "（过滤后 " + total + "）" : ""));
}

// Makes the rows near the visible part exist, and only those.
function updateWindow() {
  if (!vlTop) return;
  if (vl.rowH === 0 && libRendered > 0) {
    measureRowHeight();
    if (vl.rowH === 0) return;
  }
  const n = libRendered;
  const viewTop = lib.list.scrollTop - LIB_OVERSCAN_PX;
  const viewBottom = lib.list.scrollTop + lib.list.clientHeight + LIB_OVERSCAN_PX;
  let first = 0;
  let last = 0;
  if (n > 0 && vl.rowH > 0) {
    first = Math.max(0, Math.min(n - 1, Math.floor(viewTop / vl.rowH)));
    while (first > 0 && rowTop(first) > viewTop) first--;
    while (first < n - 1 && rowTop(first + 1) <= viewTop) first++;
    last = first;
    while (last < n && rowTop(last) < viewBottom) last++;
  }
  for (const [i, row] of vl.rows) {
    if (i >= first && i < last) continue;
    forgetRowCovers(row);
    row.remove();
    vl.rows.delete(i);
  }
  let before = vlTop.nextSibling;
  for (let i = first; i < last; i++) {
    const have = vl.rows.get(i);
    if (have) { before = have.nextSibling; continue; }
    const row = buildLibRow(libHits[i]);
    vl.rows.set(i, row);
    lib.list.insertBefore(row, before);
    observeRowCover(row.querySelector("img"), lib.list);
    before = row.nextSibling;
  }
  const open = vl.expandedAt >= 0 && vl.rows.get(vl.expandedAt);
  if (open) vl.expandedH = open.getBoundingClientRect().height;
  else if (vl.expandedH === 0) vl.expandedH = vl.rowH;
  vlTop.style.height = rowTop(first) + "px";
  vlBottom.style.height = Math.max(0, rowTop(n) - rowTop(last)) + "px";
  // The end marker sits right after the drawn rows: once it comes into view, the next batch.
  if (n < libHits.length && lib.list.clientHeight > 0 && rowTop(n) < lib.list.scrollTop + lib.list.clientHeight) drawMore();
}

// Scroll events already come at most once a frame.
lib.list.addEventListener("scroll", updateWindow, { passive: true });
window.addEventListener("resize", updateWindow);

// ----- a set's row -----

function libCount(set, shown, all) {
  return (shown < all ? shown + "/" + all : String(all)) + " 难度 · " + textOr(set.creator, "");
}

// `collapsed` draws the row as if its set were not expanded.
function buildLibRow(set, collapsed) {
  const meta = libMeta.get(set);
  const all = meta.byStar;
  const shown = starFilterOn() ? all.filter(inStarRange) : all;
  const playing = state.nowTrack && state.nowTrack.setId === set.id;
  const expanded = !collapsed && state.expanded === set.id;

  const row = document.createElement("div");
  row.className = "lib-row";
  row.dataset.setId = set.id;
  setClass(row, "playing", !!playing);
  setClass(row, "expanded", expanded);
  const head = document.createElement("div");
  head.className = "lib-head";
  head.dataset.setId = set.id;

  const cover = document.createElement("img");
  cover.className = "lib-cover";
  cover.alt = "";
  cover.width = 96;
  cover.height = 54;
  cover.dataset.setId = set.id;

  const text = document.createElement("div");
  text.className = "lib-text";
  const title = document.createElement("div");
  title.className = "lib-title";
  const artist = document.createElement("span");
  artist.className = "lib-artist";
  artist.textContent = " — " + displayArtist(set);
  title.append((playing ? "▶ " : "") + displayTitle(set), artist);
  const line = document.createElement("div");
  line.className = "lib-meta";
  line.textContent = libCount(set, shown.length, all.length);
  text.append(title, line);

  const stars = document.createElement("div");
  stars.className = "lib-stars";
  if (shown.length > 0) stars.append(starBadge(starOf(shown[0])), "–", starBadge(starOf(shown[shown.length - 1])));
  if (shown.length < all.length && all.length > 0) {
    stars.title = "全集 " + starText(starOf(all[0])) + "–" + starText(starOf(all[all.length - 1])) + "(已按星级过滤)";
  }

  const expander = document.createElement("button");
  expander.type = "button";
  expander.className = "lib-expander";
  expander.textContent = expanded ? "▾" : "▸";
  head.append(cover, text, stars, expander);
  row.appendChild(head);

  if (expanded) {
    const chips = document.createElement("div");
    chips.className = "lib-chips";
    for (const d of shown) {
      const chip = document.createElement("span");
      chip.className = "lib-chip";
      chip.dataset.setId = set.id;
      chip.dataset.sha2 = textOr(d.sha2, "");
      chip.title = "右键:以此难度加入播放列表";
      setClass(chip, "playing", !!playing && state.nowTrack.sha2 != null && state.nowTrack.sha2 === d.sha2);
      const name = document.createElement("span");
      name.textContent = textOr(d.name, "");
      chip.append(starBadge(starOf(d)), name);
      chips.appendChild(chip);
    }
    row.appendChild(chips);
  }
  if (state.preview && state.preview.setId === set.id) {
    for (const n of [row, head, ...row.querySelectorAll(".lib-chip")]) n.classList.add("previewed");
  }
  return row;
}

// ----- row actions -----

// The set and difficulty a click names: a chip's difficulty, or the set alone for the head.
function rowTarget(node) {
  const chip = node.closest(".lib-chip");
  if (chip) return { setId: chip.dataset.setId, sha2: chip.dataset.sha2 || null };
  const head = node.closest(".lib-head");
  return head ? { setId: head.dataset.setId, sha2: null } : null;
}

let libClickTimer = 0;

async function coverClick(setId) {
  const set = findSet(setId);
  if (!set) return;
  if (!state.quickAdd) {
    openModsModal({ mode: "add", setId });
    return;
  }
  const target = policyTarget();
  const sha2 = collPickSha2(set, target);
  try {
    const added = await invoke("playlist_add", { setId, sha2, mods: state.quickMods, target: sha2 != null ? null : target });
    toast(added === true ? "已添加到播放列表" : "已替换现有条目参数");
    refreshQueue();
  } catch (e) {
    toast("添加失败:" + errText(e));
  }
}

function toggleExpanded(setId) {
  state.expanded = state.expanded === setId ? null : setId;
  vl.expandedH = 0;
  renderLibList();
}

lib.list.addEventListener("click", (e) => {
  const cover = e.target.closest(".lib-cover");
  if (cover) {
    coverClick(cover.dataset.setId);
    return;
  }
  const expander = e.target.closest(".lib-expander");
  if (expander) {
    toggleExpanded(expander.closest(".lib-row").dataset.setId);
    return;
  }
  const t = rowTarget(e.target);
  if (!t || e.detail > 1) return;
  clearTimeout(libClickTimer);
  libClickTimer = setTimeout(() => previewSet(t.setId, t.sha2), CLICK_DELAY);
});

lib.list.addEventListener("dblclick", (e) => {
  if (e.target.closest(".lib-cover, .lib-expander")) return;
  const t = rowTarget(e.target);
  if (!t) return;
  clearTimeout(libClickTimer);
  if (state.dblAdd) {
    invoke("playlist_add", { setId: t.setId, sha2: t.sha2, mods: 0 }).then(() => {
      toast("已加入播放列表");
      refreshQueue();
    }, (err) => toast("加入失败:" + errText(err)));
  }
  playSet(t.setId, t.sha2);
});

lib.list.addEventListener("contextmenu", (e) => {
  const t = rowTarget(e.target);
  if (!t) return;
  e.preventDefault();
  openModsModal(t.sha2 != null ? { mode: "add", setId: t.setId, initialSha2: t.sha2 } : { mode: "add", setId: t.setId });
});

// ----- the toolbar -----

lib.search.addEventListener("input", renderLibList);
lib.sort.addEventListener("change", () => {
  libSort.key = lib.sort.value;
  renderLibList();
});
lib.dir.addEventListener("click", () => {
  libSort.desc = !libSort.desc;
  setText(lib.dir, libSort.desc ? "↓" : "↑");
  renderLibList();
});
lib.sbVideo.addEventListener("click", () => {
  sbVideoOnly = !sbVideoOnly;
  setClass(lib.sbVideo, "on", sbVideoOnly);
  lib.sbVideo.setAttribute("aria-pressed", String(sbVideoOnly));
  renderLibList();
});
lib.coll.addEventListener("change", () => {
  state.libCollection = lib.coll.value;
  renderLibList();
});
$("lib-refresh").addEventListener("click", () => loadLibrary(true));
$("lib-add-all").addEventListener("click", () => {
  const sets = filteredSets();
  if (sets.length === 0) {
    toast("当前过滤条件下没有谱面");
    return;
  }
  openModsModal({ mode: "batch", count: sets.length });
});

// ----- the star-range slider -----

function srText(v, open) {
  if (open) return "∞";
  return v === 0 ? "0★" : v.toFixed(1) + "★";
}

function srRender() {
  const width = lib.track.getBoundingClientRect().width;
  if (width < SR_MIN_WIDTH) {
    starRange.dirty = true;
    return;
  }
  starRange.dirty = false;
  const w = width - 2 * SR_PAD;
  const at = (f) => SR_PAD + Math.min(1, Math.max(0, f)) * w;
  const lo = at(starRange.lo / STAR_MAX);
  const hi = at(starRange.hi == null ? 1 : starRange.hi / STAR_MAX);
  lib.lo.style.left = lo + "px";
  lib.hi.style.left = hi + "px";
  lib.band.style.left = lo + "px";
  lib.band.style.width = Math.max(0, hi - lo) + "px";
  setText(lib.srText, srText(starRange.lo, false) + " – " + srText(starRange.hi, starRange.hi == null));
}

// The bounds after dragging handle `which` to star value v (0..10).
function srDragged(which, v) {
  if (which === "lo") {
    starRange.lo = Math.min(v, (starRange.hi == null ? STAR_MAX : starRange.hi) - SR_GAP);
  } else {
    const nv = Math.max(starRange.lo + SR_GAP, v);
    starRange.hi = nv >= STAR_MAX ? null : nv;
  }
}

function srValueAt(clientX) {
  const r = lib.track.getBoundingClientRect();
  const f = Math.min(1, Math.max(0, (clientX - r.left - SR_PAD) / Math.max(1, r.width - 2 * SR_PAD)));
  return Math.min(STAR_MAX, Math.max(0, f * STAR_MAX));
}

for (const [handle, which] of [[lib.lo, "lo"], [lib.hi, "hi"]]) {
  handle.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    handle.setPointerCapture(e.pointerId);
    handle.classList.add("dragging");
  });
  handle.addEventListener("pointermove", (e) => {
    if (!handle.hasPointerCapture(e.pointerId)) return;
    srDragged(which, srValueAt(e.clientX));
    srRender();
  });
  const release = (e) => {
    if (!handle.classList.contains("dragging")) return;
    handle.classList.remove("dragging");
    if (handle.hasPointerCapture(e.pointerId)) handle.releasePointerCapture(e.pointerId);
    srRender();
    renderLibList();
    invoke("set_star_min", { min: starRange.lo }).catch(() => {});
  };
  handle.addEventListener("pointerup", release);
  handle.addEventListener("pointercancel", release);
}

// The lower bound is the one stored value; the upper one always starts open.
function applyStarMin(v) {
  const lo = num(v, 0);
  starRange.lo = lo > 0 ? Math.min(lo, STAR_MAX - SR_GAP) : 0;
  srRender();
  if (Array.isArray(state.lib)) renderLibList();
}

// The folders are looked for again (without reading a library) when the user comes to the
// library view or to the source switch: osu! installed or a drive mounted after the start shows
// up then, its source button enabled, and a library that was unavailable is loaded.
async function recheckSources() {
  // Nothing missing, nothing to look for: the folders are not searched on every pass of the pointer.
  if (!libUnavailable && ![...$("src-switch").children].some((b) => b.disabled)) return;
  let status = null;
  try {
    status = await invoke("dir_status", {});
  } catch (e) {
    return;
  }
  if (!status || typeof status !== "object") return;
  const found = { lazer: textOr(status.lazerEffective, "") !== "", stable: textOr(status.stableEffective, "") !== "" };
  for (const b of $("src-switch").children) {
    if (!found[b.value] || !b.disabled) continue;
    b.disabled = false;
    b.title = SOURCE_TIPS[b.value];
  }
  if (libUnavailable && found[state.source]) await loadLibrary(false);
}

$("tab-btn-library").addEventListener("click", () => {
  if (starRange.dirty) srRender();
  updateWindow();
  recheckSources();
});
$("src-switch").addEventListener("pointerenter", () => { recheckSources(); });
window.addEventListener("resize", () => requestAnimationFrame(srRender));
window.addEventListener("load", () => requestAnimationFrame(srRender));
requestAnimationFrame(srRender);

// ----- the source switch -----

async function switchSource(source) {
  if (source === state.source) return;
  try {
    await invoke("source_set", { source });
  } catch (e) {
    toast("切换失败：" + errText(e));
    return;
  }
  state.source = source;
  state.nowTrack = null;
  toast("已切换到 " + SOURCE_NAMES[source]);
  await loadLibrary(false);
}

function closeSourceDialog() {
  srcPending = null;
  $("dlg-source").hidden = true;
}

for (const b of $("src-switch").children) {
  b.addEventListener("click", async () => {
    const source = b.value === "stable" ? "stable" : "lazer";
    if (b.disabled || source === state.source) return;
    let items = state.queue;
    try {
      items = await invoke("queue", {});
    } catch (e) {
      // The last playlist the page saw decides then.
    }
    if (!Array.isArray(items) || items.length === 0) {
      switchSource(source);
      return;
    }
    srcPending = source;
    setText($("src-dlg-target"), SOURCE_NAMES[source]);
    $("dlg-source").hidden = false;
    $("src-dlg-ok").focus();
  });
}
$("src-dlg-ok").addEventListener("click", () => {
  const source = srcPending;
  closeSourceDialog();
  if (source) switchSource(source);
});
$("src-dlg-cancel").addEventListener("click", closeSourceDialog);
