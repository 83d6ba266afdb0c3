// The queue view: the playlist in play order, its edits, drag reorder, multi-select and the
// context menu. Playlists run to thousands of entries, so rows are drawn in batches and every
// change that can be made in place (marks, selection, numbers) is made in place; a redraw keeps
// the rows whose entries it still shows, so a removal lays out one row, not a thousand.

const QUEUE_BATCH = 200;
const QUEUE_NEAR_PX = 600;
const QUEUE_HOLD_MS = 1500;
const QUEUE_DRAG_START_PX = 4;
const QUEUE_MENU_MARGIN_PX = 8;

state.qsel = null;
let queueRendered = 0;
let queueScrollHoldUntil = 0;
let qeditCtx = null;

// The entries a row can be drawn for (each must be nameable by its qid), with their places in
// the host's play order, which is what `playlist_reorder` counts in.
let queueEntries = [];
let queuePlaces = [];
let queueRows = [];
let queueDrag = null;
let queueRenderPending = false;
let queueClickTimer = 0;

const qv = {
  list: $("queue-list"), foot: $("queue-foot"), summary: $("queue-summary"),
  normalbar: $("queue-normalbar"), selbar: $("queue-selbar"), selInfo: $("qsel-info"),
  selAll: $("qsel-all"), selDone: $("qsel-done"), select: $("queue-select"), clear: $("queue-clear"),
  menu: $("queue-menu"), dlg: $("dlg-clear"), dlgText: $("dlg-clear-text"),
  dlgOk: $("dlg-clear-ok"), dlgCancel: $("dlg-clear-cancel"), star: $("qmenu-star"),
};

const queueMarker = document.createElement("div");
queueMarker.className = "queue-more";

// Edits that must not make the list jump to the playing entry call this before their command:
// the redraws that follow (theirs, and the host's events when the playing entry reloads in
// place) then keep the user's place.
function holdQueueScroll() {
  queueScrollHoldUntil = performance.now() + QUEUE_HOLD_MS;
}

const validQid = (item) => item !== null && typeof item === "object" && typeof item.qid === "number" && Number.isFinite(item.qid);

async function refreshQueue() {
  let items;
  try {
    items = await invoke("queue", {});
  } catch (e) {
    return;
  }
  // A reply of the wrong shape says nothing about the playlist: the last list stays.
  if (!Array.isArray(items)) return;
  state.queue = items;
  if (queueDrag) queueRenderPending = true;
  else renderQueue();
  const t = state.nowTrack;
  if (t && t.setId) updateDiffSelect(t.setId, t.sha2);
}

function indexQueue() {
  queueEntries = [];
  queuePlaces = [];
  state.queue.forEach((item, place) => {
    if (!validQid(item)) return;
    queueEntries.push(item);
    queuePlaces.push(place);
  });
}

const entryText = (item, key) => textOr(item[key], "");

function queueSummary() {
  if (queueEntries.length === 0) return "队列空闲";
  let total = 0;
  for (const item of queueEntries) total += Math.max(0, num(item.lengthMs, 0));
  return queueEntries.length + " 首 · 约 " + fmtTotal(total);
}

function updateSelectionBar() {
  const n = state.qsel ? state.qsel.size : 0;
  setText(qv.selInfo, n > 0 ? "已选 " + n + " 首" : "点击选择 · 右键批量操作");
  const all = queueEntries.length > 0 && n === queueEntries.length;
  setText(qv.selAll, all ? "全不选" : "全选");
}

function renderQueue() {
  const list = qv.list;
  const multi = state.qsel != null;
  queueRenderPending = false;
  setClass(list, "random", state.libMode === "random");
  setClass(list, "multi", multi);
  indexQueue();
  if (multi) {
    const present = new Set(queueEntries.map((item) => item.qid));
    for (const qid of [...state.qsel]) if (!present.has(qid)) state.qsel.delete(qid);
    updateSelectionBar();
  }
  setText($("queue-count"), String(queueEntries.length));
  setText(qv.summary, queueSummary());

  // A hidden tab has no scroll position of its own: the last one seen stands in for it.
  const laidOut = list.clientHeight > 0;
  const kept = laidOut ? list.scrollTop : queueLastScroll;
  const keep = multi || performance.now() < queueScrollHoldUntil;
  queueScrollLater = null;
  queueMarkerWatch.unobserve(queueMarker);
  const drawn = queueRendered;
  const reusable = new Map(queueRows.map((row) => [row.dataset.qid, row]));
  queueRows = [];
  queueRendered = 0;

  if (queueEntries.length === 0) {
    forgetRowCovers(list);
    const empty = document.createElement("div");
    empty.className = "queue-empty";
    empty.textContent = "播放列表为空 —— 切到「曲库」过滤后「添加到播放列表」,或双击直接播放";
    list.replaceChildren(empty);
    setText(qv.foot, "");
    return;
  }

  // As many rows as before when the place is kept, so that it stays where the user left it.
  const current = queueEntries.findIndex((item) => item.current === true);
  const count = Math.min(queueEntries.length, Math.max(QUEUE_BATCH, Math.max(0, current) + 100, keep ? drawn : 0));
  const fresh = [];
  for (let i = 0; i < count; i++) {
    const item = queueEntries[i];
    const key = String(item.qid);
    let row = reusable.get(key);
    if (row && rowLooks.get(row) === queueRowLook(item)) {
      reusable.delete(key);
      markReusedQueueRow(row, item, i);
    } else {
      row = buildQueueRow(item, i);
      fresh.push(row);
    }
    queueRows.push(row);
  }
  for (const row of reusable.values()) {
    forgetRowCovers(row);
    row.remove();
  }
  placeQueueRows(list);
  for (const row of fresh) observeRowCover(row.querySelector(".qcover"), list);
  queueRendered = count;
  updateQueueMarker();

  const place = { keep, kept, current };
  if (laidOut) placeQueueScroll(place);
  else queueScrollLater = place;
}

// Puts the list's children in the order of `queueRows`, moving only the rows out of place (a
// removal moves none: the rows that went are gone already) and dropping everything else: the
// empty notice, the end marker.
function placeQueueRows(list) {
  let at = list.firstChild;
  for (const row of queueRows) {
    if (at === row) at = at.nextSibling;
    else list.insertBefore(row, at);
  }
  while (at) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
}

// Keeps the remembered position (drawing batches until the list reaches that far), or puts the
// current row in the middle of the list.
function placeQueueScroll({ keep, kept, current }) {
  const list = qv.list;
  if (keep) {
    while (queueRendered < queueEntries.length && list.scrollHeight - list.clientHeight < kept) appendQueueRows(QUEUE_BATCH);
    list.scrollTop = kept;
  } else if (current >= 0 && queueRows[current]) {
    const row = queueRows[current];
    list.scrollTop = row.offsetTop - (list.clientHeight - row.offsetHeight) / 2;
  }
  queueLastScroll = list.scrollTop;
}

let queueLastScroll = 0;
let queueScrollLater = null;
qv.list.addEventListener("scroll", () => { queueLastScroll = qv.list.scrollTop; }, { passive: true });
// A redraw while the tab was hidden places the list when the tab shows again.
new ResizeObserver(() => {
  if (queueScrollLater && qv.list.clientHeight > 0) {
    const place = queueScrollLater;
    queueScrollLater = null;
    placeQueueScroll(place);
  }
}).observe(qv.list);

function queueRowIndex(i) {
  return queueEntries[i].current === true ? "▶" : String(i + 1);
}

// What a row shows of its entry besides its marks and number: a redraw keeps the row only while
// this is the same.
const rowLooks = new WeakMap();
const queueRowLook = (item) => JSON.stringify([
  entryText(item, "setId"), entryText(item, "sha2"), entryText(item, "title"), entryText(item, "artist"),
  entryText(item, "diff"), num(item.star, 0), num(item.mods, 0), num(item.lengthMs, 0),
]);

// The marks and the number of a kept row, for the entry now at `i`.
function markReusedQueueRow(row, item, i) {
  setClass(row, "playing", item.current === true);
  setClass(row, "previewed", state.preview != null && state.preview.setId === entryText(item, "setId"));
  markQueueRow(row, state.qsel != null && state.qsel.has(item.qid));
  setText(row.querySelector(".qidx"), queueRowIndex(i));
}

function buildQueueRow(item, i) {
  const setId = entryText(item, "setId");
  const row = document.createElement("div");
  row.className = "qrow";
  row.dataset.qid = String(item.qid);
  row.dataset.setId = setId;
  row.dataset.sha2 = entryText(item, "sha2");
  if (item.current === true) row.classList.add("playing");
  if (state.preview && state.preview.setId === setId) row.classList.add("previewed");
  const selected = state.qsel != null && state.qsel.has(item.qid);
  if (selected) row.classList.add("selected");

  const handle = document.createElement("span");
  handle.className = "qhandle";
  handle.textContent = "⠿";
  handle.title = "拖动排序";
  const check = document.createElement("span");
  check.className = "qcheck";
  check.textContent = selected ? "✓" : "";
  const cover = document.createElement("img");
  cover.className = "qcover";
  cover.alt = "";
  cover.dataset.setId = setId;
  const index = document.createElement("span");
  index.className = "qidx";
  index.textContent = queueRowIndex(i);

  const text = document.createElement("div");
  text.className = "qtext";
  const line = document.createElement("div");
  line.className = "qline";
  const title = document.createElement("span");
  title.className = "qtitle";
  title.textContent = entryText(item, "title") || "…";
  line.appendChild(title);
  if (num(item.star, 0) > 0) line.appendChild(starBadge(item.star));
  const mods = num(item.mods, 0);
  if (mods !== 0) {
    const tag = document.createElement("span");
    tag.className = "mods-tag";
    tag.textContent = describeMods(mods);
    line.appendChild(tag);
  }
  const sub = document.createElement("div");
  sub.className = "qsub";
  const diff = entryText(item, "diff");
  sub.textContent = (entryText(item, "artist") || "曲库加载中") + (diff ? " · " + diff : "");
  text.append(line, sub);

  const length = document.createElement("span");
  length.className = "qlen";
  if (num(item.lengthMs, 0) > 0) length.textContent = fmt(item.lengthMs);
  const remove = document.createElement("button");
  remove.type = "button";
  remove.className = "qdel";
  remove.textContent = "✕";
  remove.title = "移除";
  remove.setAttribute("aria-label", "移除");

  row.append(handle, check, cover, index, text, length, remove);
  rowLooks.set(row, queueRowLook(item));
  return row;
}

// Draws up to `count` further rows and moves the end marker behind them.
function appendQueueRows(count) {
  const list = qv.list;
  const end = Math.min(queueEntries.length, queueRendered + count);
  if (end <= queueRendered) return;
  const batch = document.createDocumentFragment();
  const start = queueRendered;
  for (let i = start; i < end; i++) {
    const row = buildQueueRow(queueEntries[i], i);
    queueRows.push(row);
    batch.appendChild(row);
  }
  queueMarkerWatch.unobserve(queueMarker);
  queueMarker.remove();
  list.appendChild(batch);
  for (let i = start; i < end; i++) observeRowCover(queueRows[i].querySelector(".qcover"), list);
  queueRendered = end;
  updateQueueMarker();
}

// The end marker behind the drawn rows while more remain, and the foot's count.
function updateQueueMarker() {
  if (queueRendered < queueEntries.length) {
    const shown = "已显示 " + queueRendered + " / " + queueEntries.length;
    queueMarker.textContent = "↓ 滚动加载更多(" + shown + ")";
    qv.list.appendChild(queueMarker);
    setText(qv.foot, shown);
    queueMarkerWatch.observe(queueMarker);
  } else {
    setText(qv.foot, "");
  }
}

// The next batch comes when the end marker is within 600 px of the list's visible area; a drag
// measured its rows once, so batches wait until it ends.
const queueMarkerWatch = new IntersectionObserver((entries) => {
  if (queueDrag) return;
  if (entries.some((e) => e.isIntersecting) && queueMarker.isConnected) appendQueueRows(QUEUE_BATCH);
}, { root: qv.list, rootMargin: QUEUE_NEAR_PX + "px 0px" });

// Batches waited during a drag; watching afresh asks whether the marker is near by now.
function rewatchQueueMarker() {
  queueMarkerWatch.unobserve(queueMarker);
  if (queueMarker.isConnected) queueMarkerWatch.observe(queueMarker);
}

// ----- row marks in place -----

function markQueueRow(row, selected) {
  setClass(row, "selected", selected);
  setText(row.querySelector(".qcheck"), selected ? "✓" : "");
}

function markAllQueueRows() {
  const sel = state.qsel;
  for (const row of queueRows) markQueueRow(row, sel != null && sel.has(Number(row.dataset.qid)));
}

const entryOfRow = (row) => queueEntries[queueRows.indexOf(row)] || null;
const selectedQids = () => queueEntries.filter((item) => state.qsel && state.qsel.has(item.qid)).map((item) => item.qid);

// ----- multi-select -----

function enterMultiSelect() {
  state.qsel = new Set();
  closeQueueMenu();
  setHidden(qv.normalbar, true);
  setHidden(qv.selbar, false);
  setClass(qv.list, "multi", true);
  updateSelectionBar();
}

function leaveMultiSelect() {
  state.qsel = null;
  closeQueueMenu();
  setHidden(qv.selbar, true);
  setHidden(qv.normalbar, false);
  setClass(qv.list, "multi", false);
  markAllQueueRows();
}

qv.select.addEventListener("click", enterMultiSelect);
qv.selDone.addEventListener("click", leaveMultiSelect);
qv.selAll.addEventListener("click", () => {
  if (!state.qsel) return;
  const all = queueEntries.length > 0 && state.qsel.size === queueEntries.length;
  state.qsel = all ? new Set() : new Set(queueEntries.map((item) => item.qid));
  markAllQueueRows();
  updateSelectionBar();
});

function toggleSelected(row, item) {
  if (state.qsel.has(item.qid)) state.qsel.delete(item.qid);
  else state.qsel.add(item.qid);
  markQueueRow(row, state.qsel.has(item.qid));
  updateSelectionBar();
}

// ----- row clicks -----

qv.list.addEventListener("click", (e) => {
  const row = e.target.closest(".qrow");
  if (!row || e.target.closest(".qhandle")) return;
  const item = entryOfRow(row);
  if (!item) return;
  if (e.target.closest(".qdel")) {
    removeQueueEntry(item.qid);
    return;
  }
  if (state.qsel) {
    toggleSelected(row, item);
    return;
  }
  clearTimeout(queueClickTimer);
  const sha2 = entryText(item, "sha2") || null;
  queueClickTimer = setTimeout(() => previewSet(entryText(item, "setId"), sha2), CLICK_DELAY);
});

qv.list.addEventListener("dblclick", (e) => {
  const row = e.target.closest(".qrow");
  if (!row || e.target.closest(".qhandle, .qdel") || state.qsel) return;
  const item = entryOfRow(row);
  if (!item) return;
  clearTimeout(queueClickTimer);
  playSet(entryText(item, "setId"), entryText(item, "sha2") || null);
});

async function removeQueueEntry(qid) {
  holdQueueScroll();
  try {
    await invoke("playlist_remove", { qid });
  } catch (e) {
    toast(errText(e));
    return;
  }
  refreshQueue();
}

// ----- clear -----

function closeClearDialog() {
  setHidden(qv.dlg, true);
}

qv.clear.addEventListener("click", () => {
  if (queueEntries.length === 0) {
    toast("播放列表已是空的");
    return;
  }
  setText(qv.dlgText, "确定清空全部 " + queueEntries.length + " 首吗?此操作无法撤销。");
  setHidden(qv.dlg, false);
  qv.dlgOk.focus();
});
qv.dlgCancel.addEventListener("click", closeClearDialog);
qv.dlgOk.addEventListener("click", async () => {
  closeClearDialog();
  try {
    await invoke("playlist_clear", {});
  } catch (e) {
    toast(errText(e));
    return;
  }
  await refreshQueue();
  toast("播放列表已清空");
});

// ----- context menu -----

function showMenuPage(page) {
  qv.menu.dataset.page = page;
  for (const p of qv.menu.querySelectorAll(".qmenu-page")) setHidden(p, p.dataset.page !== page);
}

function closeQueueMenu() {
  if (qv.menu.hidden) return;
  setHidden(qv.menu, true);
  showMenuPage("main");
  qeditCtx = null;
}

// Placed at the pointer, then moved so that it stays 8 px inside the window on every side.
function openQueueMenu(page, x, y) {
  if (page === "main") {
    const n = state.qsel ? state.qsel.size : 0;
    if (n === 0) {
      closeQueueMenu();
      return;
    }
    setText($("qmenu-mods"), "修改 mods…(" + n + " 首)");
    setText($("qmenu-remove-sel"), "移除(" + n + " 首)");
  }
  showMenuPage(page);
  const menu = qv.menu;
  menu.style.left = "0px";
  menu.style.top = "0px";
  setHidden(menu, false);
  const w = menu.offsetWidth;
  const h = menu.offsetHeight;
  const m = QUEUE_MENU_MARGIN_PX;
  menu.style.left = Math.max(m, Math.min(x, window.innerWidth - w - m)) + "px";
  menu.style.top = Math.max(m, Math.min(y, window.innerHeight - h - m)) + "px";
}

qv.list.addEventListener("contextmenu", (e) => {
  const row = e.target.closest(".qrow");
  if (!row) return;
  const item = entryOfRow(row);
  if (!item) return;
  e.preventDefault();
  if (state.qsel) {
    if (!state.qsel.has(item.qid)) toggleSelected(row, item);
    qeditCtx = null;
    openQueueMenu("main", e.clientX, e.clientY);
    return;
  }
  openQueueMenu("edit", e.clientX, e.clientY);
  qeditCtx = item;
});

for (const type of ["click", "contextmenu"]) {
  document.addEventListener(type, (e) => {
    if (!qv.menu.hidden && !qv.menu.contains(e.target)) closeQueueMenu();
  }, true);
}
window.addEventListener("blur", closeQueueMenu);
document.addEventListener("keydown", (e) => {
  if (e.key !== "Escape") return;
  closeQueueMenu();
  closeClearDialog();
});

$("qmenu-edit").addEventListener("click", () => {
  const item = qeditCtx;
  closeQueueMenu();
  if (!item) return;
  openModsModal({
    mode: "edit", qid: item.qid, setId: entryText(item, "setId"), sha2: entryText(item, "sha2") || null,
    mods: num(item.mods, 0), title: entryText(item, "title"),
  });
});
$("qmenu-remove").addEventListener("click", () => {
  const item = qeditCtx;
  closeQueueMenu();
  if (item) removeQueueEntry(item.qid);
});

$("qmenu-mods").addEventListener("click", () => {
  const qids = selectedQids();
  closeQueueMenu();
  if (qids.length === 0) return;
  const chosen = queueEntries.filter((item) => state.qsel.has(item.qid));
  const first = num(chosen[0].mods, 0);
  const common = chosen.every((item) => num(item.mods, 0) === first) ? first : 0;
  openModsModal({ mode: "multi", qids, count: qids.length, mods: common });
});
$("qmenu-diff").addEventListener("click", () => {
  qv.star.value = "";
  showMenuPage("diff");
  qv.star.focus();
});
$("qmenu-back").addEventListener("click", () => showMenuPage("main"));
$("qmenu-remove-sel").addEventListener("click", async () => {
  const qids = selectedQids();
  closeQueueMenu();
  if (qids.length === 0) return;
  holdQueueScroll();
  try {
    await invoke("playlist_remove_batch", { qids });
  } catch (e) {
    toast("移除失败:" + errText(e));
    return;
  }
  toast("已移除 " + qids.length + " 首");
  leaveMultiSelect();
  refreshQueue();
});

// A one-off choice for the selection; the default rule in the settings stays as it is.
async function setSelectionDiff(target) {
  const qids = selectedQids();
  closeQueueMenu();
  if (qids.length === 0) return;
  holdQueueScroll();
  try {
    await invoke("queue_set_diff", { qids, target });
  } catch (e) {
    toast("设置难度失败:" + errText(e));
    return;
  }
  toast("已设置 " + qids.length + " 个条目的难度");
  refreshQueue();
}

function applyStarInput() {
  const star = positiveStar(qv.star.value);
  if (star == null) {
    toast("请输入大于 0 的星级数值");
    return;
  }
  setSelectionDiff(star);
}
$("qmenu-hardest").addEventListener("click", () => setSelectionDiff(null));
$("qmenu-easiest").addEventListener("click", () => setSelectionDiff(-1));
$("qmenu-star-apply").addEventListener("click", applyStarInput);
qv.star.addEventListener("keydown", (e) => {
  if (e.key === "Enter") applyStarInput();
});

// ----- drag reorder -----
// Every geometry read happens once, at the press: the rows' tops in the list's content
// coordinates and the dragged row's height. Moves and scrolls during the drag only compute and
// shift rows with transforms, so a drag over a thousand rows lays nothing out.

function startQueueDrag(e, row) {
  if (state.libMode !== "list_order" || state.qsel || e.button !== 0 || queueDrag) return;
  const from = queueRows.indexOf(row);
  if (from < 0) return;
  e.preventDefault();
  const handle = e.target.closest(".qhandle");
  const list = qv.list;
  const listTop = list.getBoundingClientRect().top;
  const scroll = list.scrollTop;
  const tops = queueRows.map((r) => r.getBoundingClientRect().top - listTop + scroll);
  const d = {
    handle, pointerId: e.pointerId, row, from, slot: from, tops,
    h: row.getBoundingClientRect().height,
    listTop, scroll, pressY: e.clientY, lastY: e.clientY,
    startPos: e.clientY - listTop + scroll,
    order: queueRows.map((_, i) => i),
    shifts: new Map(),
    started: false,
    entries: queueEntries, places: queuePlaces,
  };
  queueDrag = d;
  try {
    handle.setPointerCapture(e.pointerId);
  } catch (err) {
    // A pointer that is already gone: its up or cancel ends the drag all the same.
  }
  d.onMove = (ev) => {
    if (ev.pointerId !== d.pointerId) return;
    d.lastY = ev.clientY;
    queueDragMove(d);
  };
  d.onScroll = () => {
    d.scroll = list.scrollTop;
    queueDragMove(d);
  };
  d.onEnd = (ev) => {
    if (ev.pointerId === d.pointerId) endQueueDrag(d);
  };
  handle.addEventListener("pointermove", d.onMove);
  handle.addEventListener("pointerup", d.onEnd);
  handle.addEventListener("pointercancel", d.onEnd);
  handle.addEventListener("lostpointercapture", d.onEnd);
  list.addEventListener("scroll", d.onScroll);
}

function shiftQueueRow(d, i, px) {
  if ((d.shifts.get(i) || 0) === px) return;
  d.shifts.set(i, px);
  queueRows[i].style.transform = px === 0 ? "" : "translateY(" + px + "px)";
}

function queueDragMove(d) {
  if (!d.started) {
    if (Math.abs(d.lastY - d.pressY) < QUEUE_DRAG_START_PX) return;
    d.started = true;
    d.row.classList.add("dragging");
    qv.list.classList.add("dragging");
  }
  const dy = d.lastY - d.listTop + d.scroll - d.startPos;
  shiftQueueRow(d, d.from, dy);
  const middle = d.tops[d.from] + d.h / 2 + dy;
  const last = d.tops.length - 1;
  while (d.slot < last && middle > d.tops[d.slot + 1] + d.h / 2) {
    const other = d.order[d.slot + 1];
    d.order[d.slot] = other;
    shiftQueueRow(d, other, d.tops[d.slot] - d.tops[other]);
    d.slot++;
    d.order[d.slot] = d.from;
  }
  while (d.slot > 0 && middle < d.tops[d.slot - 1] + d.h / 2) {
    const other = d.order[d.slot - 1];
    d.order[d.slot] = other;
    shiftQueueRow(d, other, d.tops[d.slot] - d.tops[other]);
    d.slot--;
    d.order[d.slot] = d.from;
  }
}

function endQueueDrag(d) {
  if (queueDrag !== d) return;
  queueDrag = null;
  const list = qv.list;
  d.handle.removeEventListener("pointermove", d.onMove);
  d.handle.removeEventListener("pointerup", d.onEnd);
  d.handle.removeEventListener("pointercancel", d.onEnd);
  d.handle.removeEventListener("lostpointercapture", d.onEnd);
  list.removeEventListener("scroll", d.onScroll);
  if (d.handle.hasPointerCapture(d.pointerId)) {
    try {
      d.handle.releasePointerCapture(d.pointerId);
    } catch (err) {
      // Released already.
    }
  }
  d.row.classList.remove("dragging");
  list.classList.remove("dragging");
  if (!d.started) {
    if (queueRenderPending) renderQueue();
    else rewatchQueueMarker();
    return;
  }
  for (const i of d.shifts.keys()) queueRows[i].style.transform = "";
  // Only the dragged row changed its place among the others.
  const next = d.order[d.slot + 1];
  list.insertBefore(d.row, next === undefined ? (queueMarker.isConnected ? queueMarker : null) : queueRows[next]);
  queueRows = d.order.map((i) => queueRows[i]);
  if (d.slot === d.from) {
    if (queueRenderPending) renderQueue();
    else rewatchQueueMarker();
    return;
  }
  const from = d.places[d.from];
  const to = d.places[d.slot];
  // A refresh that came in during the drag may have changed the list: the move then applies
  // only when the entry still stands where the drag found it.
  const there = state.queue[from];
  if (!validQid(there) || there.qid !== d.entries[d.from].qid || to >= state.queue.length) {
    renderQueue();
    return;
  }
  const [entry] = state.queue.splice(from, 1);
  state.queue.splice(to, 0, entry);
  if (queueRenderPending) {
    holdQueueScroll();
    renderQueue();
  } else {
    indexQueue();
    queueRows.forEach((row, i) => setText(row.querySelector(".qidx"), queueRowIndex(i)));
    rewatchQueueMarker();
  }
  invoke("playlist_reorder", { from, to }).catch((e) => {
    toast("排序失败:" + errText(e));
    refreshQueue();
  });
}

qv.list.addEventListener("pointerdown", (e) => {
  if (!e.target.closest(".qhandle")) return;
  const row = e.target.closest(".qrow");
  if (row) startQueueDrag(e, row);
});

showMenuPage("main");
