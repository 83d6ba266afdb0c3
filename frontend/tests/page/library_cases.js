// The library view: loading, the source switch, filters and sort, the drawn list, rows and their
// actions, and the star-range slider.

const d = (sha2, name, starRating, md5) => ({ sha2, name, starRating, md5: md5 || "m-" + sha2 });
const smallLibrary = {
  source: "lazer", realmPath: "/home/u/.local/share/osu/client.realm", lazerAvailable: true, stableAvailable: false,
  collections: [{ name: "fav <i>", md5s: ["m-r2", "m-q1", "m-q1"] }, { name: "empty", md5s: [] }],
  sets: [
    { id: "Q", title: "Track 10", titleUnicode: "", artist: "Zed", artistUnicode: "", creator: "Mapper", dateAddedMs: 300,
      sbVideo: true, files: [{ size: 10 }, { size: 5 }], beatmaps: [d("q1", "Normal", 2.0)] },
    { id: "R", title: "Rain", titleUnicode: "雨", artist: "Ame", artistUnicode: "アメ", creator: "b", dateAddedMs: 100,
      files: [{ size: 100 }], beatmaps: [d("r4", "Extra", 7.5), d("r1", "Easy", 1.0), d("r3", "Insane", 4.2), d("r2", "Hard", 3.5)] },
    { id: "S", title: "Track 2", artist: "zed", creator: "a", files: [], beatmaps: [] },
    { id: "T", title: "Tide", artist: "NEON glow", artistUnicode: "", creator: "C", dateAddedMs: 300, beatmaps: [d("t1", "?", 0)] },
  ],
};
fakeHost.replies.library_refresh = smallLibrary;
fakeHost.replies.playlist_add = () => true;
fakeHost.replies.set_cover = null;

const shown = () => filteredSets().map((s) => s.id);
const rows = () => [...document.querySelectorAll("#lib-list .lib-row")];
const rowOf = (id) => document.querySelector('#lib-list .lib-row[data-set-id="' + id + '"]');
const choose = (id, value) => {
  const s = document.getElementById(id);
  s.value = value;
  s.dispatchEvent(new Event("change"));
};
const typeSearch = (text) => {
  const s = document.getElementById("lib-search");
  s.value = text;
  s.dispatchEvent(new Event("input"));
};
function resetFilters() {
  typeSearch("");
  choose("lib-collection", "");
  starRange.lo = 0;
  starRange.hi = null;
  if (sbVideoOnly) document.getElementById("lib-sbvideo").click();
  choose("lib-sort", "date_added");
  if (!libSort.desc) document.getElementById("lib-sort-dir").click();
  state.expanded = null;
  renderLibList();
}

pageTest("a load shows the source line, the header's marks and the collections as text", async () => {
  document.getElementById("tab-btn-library").click();
  eq([txt("lib-src"), document.getElementById("lib-src").title], ["osu!lazer · 4 个谱面集", smallLibrary.realmPath], "source line");
  const stable = document.getElementById("src-stable");
  const lazer = document.getElementById("src-lazer");
  eq([stable.disabled, stable.title, lazer.disabled, lazer.title, lazer.classList.contains("on")],
     [true, "未检测到该源的数据目录", false, "osu!lazer 曲库(client.realm)", true], "source buttons");
  eq([...document.getElementById("lib-collection").options].map((o) => [o.value, o.text]),
     [["", "全部谱面"], ["fav <i>", "fav <i> (3)"], ["empty", "empty (0)"]], "collections");
  eq([txt("lib-foot"), rows().length], ["共 4 个谱面集", 4], "all drawn");

  choose("lib-collection", "fav <i>");
  fakeHost.replies.library_refresh = { ...smallLibrary, source: "stable", realmPath: null, stableAvailable: true };
  await loadLibrary(true);
  eq(fakeHost.callsOf("library_refresh").pop().args, { refresh: true, source: "lazer" }, "the page's source is asked for");
  eq([txt("lib-src"), document.getElementById("lib-src").title, stable.classList.contains("on"), stable.disabled, stable.title],
     ["osu!stable · 无谱面", "", true, false, "osu!stable 曲库(osu!.db)"], "the reply's source marks the header");
  eq(document.getElementById("lib-collection").value, "fav <i>", "the choice stays");

  fakeHost.replies.library_refresh = { ...smallLibrary, collections: [] };
  await loadLibrary(false);
  eq([document.getElementById("lib-collection").value, shown().length], ["", 4], "a vanished collection shows all");

  fakeHost.failures.library_refresh = "<img src=x onerror=alert(1)>";
  const before = state.lib;
  const loading = loadLibrary(false);
  eq(txt("lib-list"), "读取曲库中…（首次约数秒）", "loading text");
  await loading;
  eq([txt("lib-list"), txt("lib-foot"), document.querySelector("#lib-list img"), state.lib === before],
     ["曲库不可用：<img src=x onerror=alert(1)>", "", null, true], "a failed load keeps the library");
  delete fakeHost.failures.library_refresh;
  fakeHost.replies.library_refresh = smallLibrary;
  await loadLibrary(false);
  resetFilters();
});

pageTest("filters and their foot lines", () => {
  const cases = [
    // search, sb/video, lo, hi, collection, ids, foot
    ["", false, 0, null, "", ["Q", "T", "R", "S"], "共 4 个谱面集"],
    ["NEON", false, 0, null, "", ["T"], "共 4 个谱面集（过滤后 1）"],
    ["  ame ", false, 0, null, "", ["R"], "共 4 个谱面集（过滤后 1）"],
    ["雨", false, 0, null, "", ["R"], "共 4 个谱面集（过滤后 1）"],
    ["TRACK", false, 0, null, "", ["Q", "S"], "共 4 个谱面集（过滤后 2）"],
    ["", true, 0, null, "", ["Q"], "共 4 个谱面集（过滤后 1）"],
    ["", false, 3.0, 5.0, "", ["R"], "共 4 个谱面集（过滤后 1）"],
    ["", false, 2.0, 2.0, "", ["Q"], "共 4 个谱面集（过滤后 1）"],
    ["", false, 0, null, "fav <i>", ["Q", "R"], "共 4 个谱面集（过滤后 2）"],
    ["", false, 0, null, "empty", [], "过滤条件下没有谱面集"],
    ["nothing", false, 0, null, "", [], "过滤条件下没有谱面集"],
  ];
  for (const [q, sb, lo, hi, coll, ids, foot] of cases) {
    resetFilters();
    if (sb) document.getElementById("lib-sbvideo").click();
    starRange.lo = lo;
    starRange.hi = hi;
    choose("lib-collection", coll);
    typeSearch(q);
    eq([shown(), rows().map((r) => r.dataset.setId), txt("lib-foot")], [ids, ids, foot], [q, sb, lo, hi, coll].join("/"));
  }
  resetFilters();
  fakeHost.replies.library_refresh = { source: "lazer", realmPath: "x", sets: [] };
  return loadLibrary(false).then(() => {
    eq([txt("lib-foot"), txt("lib-src")], ["", "osu!lazer · 0 个谱面集"], "an empty library");
    fakeHost.replies.library_refresh = smallLibrary;
    return loadLibrary(false);
  });
});

pageTest("sorting by each key and direction, equal keys in the library's order", () => {
  const cases = [
    ["date_added", true, ["Q", "T", "R", "S"]], ["date_added", false, ["S", "R", "Q", "T"]],
    ["title", false, ["R", "T", "S", "Q"]], ["title", true, ["Q", "S", "T", "R"]],
    ["artist", false, ["T", "Q", "S", "R"]], ["creator", false, ["S", "R", "T", "Q"]],
    ["star", true, ["R", "Q", "S", "T"]], ["size", false, ["S", "T", "Q", "R"]],
    ["collection_order", false, ["Q", "R", "S", "T"]], ["collection_order", true, ["Q", "R", "S", "T"]],
  ];
  for (const [key, desc, ids] of cases) {
    resetFilters();
    choose("lib-sort", key);
    if (!desc) document.getElementById("lib-sort-dir").click();
    eq([shown(), txt("lib-sort-dir")], [ids, desc ? "↓" : "↑"], key + (desc ? " desc" : " asc"));
  }
  resetFilters();
  choose("lib-sort", "collection_order");
  choose("lib-collection", "fav <i>");
  eq(shown(), ["Q", "R"], "collection order, descending: the later-added first");
  resetFilters();
  choose("lib-sort", "date_added");
});

pageTest("a row under the star filter shows the difficulties in range, its count and the whole range", () => {
  resetFilters();
  starRange.lo = 3.0;
  starRange.hi = 5.0;
  state.expanded = "R";
  renderLibList();
  const row = rowOf("R");
  const badges = [...row.querySelectorAll(".lib-stars .star-pill")].map((b) => b.textContent);
  eq([row.querySelector(".lib-meta").textContent, badges, row.querySelector(".lib-stars").title],
     ["2/4 难度 · b", ["3.50", "4.20"], "全集 ★1.00–★7.50(已按星级过滤)"], "filtered row");
  eq([...row.querySelectorAll(".lib-chip")].map((c) => [c.dataset.sha2, c.textContent, c.title]),
     [["r2", "3.50Hard", "右键:以此难度加入播放列表"], ["r3", "4.20Insane", "右键:以此难度加入播放列表"]], "chips");
  eq([row.querySelector(".lib-expander").textContent, row.querySelector(".lib-title").textContent], ["▾", "雨 — アメ"], "expanded head");
  resetFilters();
  const r = rowOf("R");
  eq([r.querySelector(".lib-meta").textContent, r.querySelector(".lib-stars").title, r.querySelector(".lib-expander").textContent],
     ["4 难度 · b", "", "▸"], "unfiltered");
  eq([rowOf("S").querySelector(".lib-stars").textContent, rowOf("S").querySelector(".lib-meta").textContent, rowOf("S").querySelector(".lib-title").textContent],
     ["", "0 难度 · a", "Track 2 — zed"], "no difficulties");
  eq(rowOf("T").querySelector(".lib-stars").textContent, "★—–★—", "unrated");

  rowOf("R").querySelector(".lib-expander").click();
  rowOf("Q").querySelector(".lib-expander").click();
  eq([state.expanded, rowOf("R").querySelector(".lib-chips"), rowOf("Q").querySelectorAll(".lib-chip").length], ["Q", null, 1], "one set open");
  rowOf("Q").querySelector(".lib-expander").click();
  eq(state.expanded, null, "closed again");
});

pageTest("the slider's drag rules, range text and drawing", () => {
  resetFilters();
  const cases = [
    // lo, hi, handle, value, want lo, want hi, text
    [0, null, "lo", 9.8, 9.5, null, "9.5★ – ∞"],
    [2, 6, "lo", 9.8, 5.5, 6, "5.5★ – 6.0★"],
    [4, null, "hi", 1, 4, 4.5, "4.0★ – 4.5★"],
    [4, 8, "hi", 10, 4, null, "4.0★ – ∞"],
    [9.8, null, "hi", 3, 9.8, null, "9.8★ – ∞"],
    [0, null, "lo", 0, 0, null, "0★ – ∞"],
  ];
  for (const [lo, hi, which, v, wantLo, wantHi, text] of cases) {
    starRange.lo = lo;
    starRange.hi = hi;
    srDragged(which, v);
    srRender();
    eq([Math.round(starRange.lo * 1000) / 1000, starRange.hi == null ? null : Math.round(starRange.hi * 1000) / 1000, txt("sr-text")],
       [wantLo, wantHi, text], which + " to " + v + " from " + lo + "-" + hi);
  }
  starRange.lo = 0;
  starRange.hi = null;
  const r = document.getElementById("sr-track").getBoundingClientRect();
  const w = r.width - 36;
  eq([srValueAt(r.left), srValueAt(r.left + 18 + w / 2), srValueAt(r.right + 50)], [0, 5, 10], "pointer to value");
  starRange.lo = 5;
  srRender();
  const lo = document.getElementById("sr-lo");
  eq(Math.round(parseFloat(lo.style.left)), Math.round(18 + w / 2), "the low handle at half the inset track");
  starRange.lo = 0;
  srRender();
});

pageTest("dragging a handle redraws only the slider; the release filters and stores the low bound", async () => {
  resetFilters();
  const lo = document.getElementById("sr-lo");
  const r = document.getElementById("sr-track").getBoundingClientRect();
  const x = (v) => r.left + 18 + ((r.width - 36) * v) / 10;
  const y = r.top + 10;
  fakeHost.calls = [];
  const renders = [];
  const list = document.getElementById("lib-list");
  const watch = new MutationObserver(() => renders.push(1));
  watch.observe(list, { childList: true });
  lo.dispatchEvent(new PointerEvent("pointerdown", { pointerId: 1, clientX: x(0), clientY: y, bubbles: true }));
  // Without a real pointer the capture may be refused; the move handler then sees none.
  const captured = lo.hasPointerCapture(1);
  lo.dispatchEvent(new PointerEvent("pointermove", { pointerId: 1, clientX: x(3), clientY: y, bubbles: true }));
  if (!captured) srDragged("lo", 3);
  srRender();
  await sleep(10);
  eq([renders.length, txt("sr-text"), rows().length], [0, "3.0★ – ∞", 4], "no redraw while dragging");
  lo.dispatchEvent(new PointerEvent("pointerup", { pointerId: 1, clientX: x(3), clientY: y, bubbles: true }));
  await until(() => fakeHost.callsOf("set_star_min").length === 1, "set_star_min");
  eq([Math.round(fakeHost.callsOf("set_star_min")[0].args.min * 10) / 10, rows().map((n) => n.dataset.setId)], [3, ["R"]], "released");
  watch.disconnect();
  resetFilters();
});

pageTest("row actions: preview after the click delay, double-click plays, covers add", async () => {
  resetFilters();
  state.quickAdd = true;
  state.quickMods = 8;
  state.policyMode = "easiest";
  fakeHost.calls = [];
  const head = rowOf("R").querySelector(".lib-head");
  head.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
  eq(state.preview, null, "not at once");
  await until(() => state.preview && state.preview.setId === "R", "the preview");
  eq([state.preview.sha2, rowOf("R").querySelector(".lib-head").classList.contains("previewed")], [null, true], "previewed head");

  fakeHost.calls = [];
  head.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
  head.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 2 }));
  rowOf("R").querySelector(".lib-head").dispatchEvent(new MouseEvent("dblclick", { bubbles: true, detail: 2 }));
  await until(() => fakeHost.callsOf("library_play").length === 1, "the play");
  eq([fakeHost.callsOf("library_play")[0].args, fakeHost.callsOf("playlist_add").length], [{ setId: "R", sha2: null }, 0], "played, not added");
  await sleep(400);
  eq(state.preview && state.preview.setId, "R", "the double-click's clicks did not toggle the preview");
  await until(() => rowOf("R").classList.contains("playing"), "the playing mark");
  eq(rowOf("R").querySelector(".lib-title").textContent.startsWith("▶ "), true, "playing arrow");

  fakeHost.calls = [];
  state.dblAdd = true;
  state.expanded = "R";
  renderLibList();
  const chip = rowOf("R").querySelector('.lib-chip[data-sha2="r3"]');
  chip.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, detail: 2 }));
  await until(() => txt("toast") === "已加入播放列表", "the double-click's add");
  eq([fakeHost.callsOf("playlist_add")[0].args, fakeHost.callsOf("library_play")[0].args],
     [{ setId: "R", sha2: "r3", mods: 0 }, { setId: "R", sha2: "r3" }], "chip double-click");
  state.dblAdd = false;

  fakeHost.calls = [];
  const cover = rowOf("R").querySelector(".lib-cover");
  cover.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
  cover.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 2 }));
  cover.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, detail: 2 }));
  await until(() => fakeHost.callsOf("playlist_add").length === 2, "two quick adds");
  await sleep(400);
  eq([fakeHost.callsOf("playlist_add")[0].args, fakeHost.callsOf("library_play").length],
     [{ setId: "R", sha2: null, mods: 8, target: -1 }, 0], "a cover never plays");
  eq(txt("toast"), "已添加到播放列表", "quick add toast");

  choose("lib-collection", "fav <i>");
  fakeHost.calls = [];
  fakeHost.replies.playlist_add = () => false;
  rowOf("R").querySelector(".lib-cover").click();
  await until(() => txt("toast") === "已替换现有条目参数", "replaced");
  eq(fakeHost.callsOf("playlist_add")[0].args, { setId: "R", sha2: "r2", mods: 8, target: null }, "fixed to the collection's difficulty");
  fakeHost.replies.playlist_add = () => true;

  state.quickAdd = false;
  rowOf("R").querySelector(".lib-cover").click();
  eq([document.getElementById("dlg-mods").hidden, txt("mods-sub")], [false, "雨"], "without quick add: the dialog");
  closeModsModal();
  rowOf("R").querySelector('.lib-chip[data-sha2="r2"]').dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
  eq([document.getElementById("dlg-mods").hidden, document.getElementById("mods-policy").value], [false, "sha2:r2"], "chip right click");
  closeModsModal();
  fakeHost.failures.playlist_add = "full";
  state.quickAdd = true;
  rowOf("R").querySelector(".lib-cover").click();
  await until(() => txt("toast") === "添加失败:full", "failed quick add");
  delete fakeHost.failures.playlist_add;
  state.quickMods = 0;
  state.policyMode = "hardest";
  resetFilters();
  typeSearch("nothing");
  document.getElementById("lib-add-all").click();
  eq([txt("toast"), document.getElementById("dlg-mods").hidden], ["当前过滤条件下没有谱面", true], "nothing to add");
  resetFilters();
});

pageTest("the source switch asks only with a non-empty playlist; Escape does not close its dialog", async () => {
  fakeHost.replies.library_refresh = { ...smallLibrary, stableAvailable: true };
  await loadLibrary(false);
  const dlg = document.getElementById("dlg-source");
  fakeHost.calls = [];
  fakeHost.replies.queue = [{ qid: 1, setId: "R" }];
  document.getElementById("src-stable").click();
  await until(() => !dlg.hidden, "the dialog");
  eq([txt("src-dlg-target"), dlg.querySelector(".dlg-text").textContent, fakeHost.callsOf("source_set").length],
     ["osu!stable", "切换到 osu!stable 后,播放列表只列出该数据源的条目;当前数据源的条目会保留,切换回来时重新出现。曲库列表也会随之刷新。确定切换吗?", 0], "asks");
  document.getElementById("src-dlg-ok").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  eq(dlg.hidden, false, "Escape ignored");
  document.getElementById("src-dlg-cancel").click();
  eq([dlg.hidden, fakeHost.callsOf("source_set").length], [true, 0], "cancelled");
  document.getElementById("src-stable").click();
  await until(() => !dlg.hidden, "the dialog again");
  document.getElementById("src-dlg-ok").click();
  await until(() => txt("toast") === "已切换到 osu!stable", "switched");
  await until(() => fakeHost.callsOf("library_refresh").length === 1, "the reload");
  eq([fakeHost.callsOf("source_set")[0].args, fakeHost.callsOf("library_refresh")[0].args, state.source],
     [{ source: "stable" }, { refresh: false, source: "stable" }, "stable"], "source_set then the load");

  fakeHost.calls = [];
  fakeHost.replies.queue = [];
  document.getElementById("src-lazer").click();
  await until(() => fakeHost.callsOf("source_set").length === 1, "at once");
  eq([dlg.hidden, state.source], [true, "lazer"], "no dialog for an empty playlist");
  fakeHost.failures.source_set = "busy";
  document.getElementById("src-stable").click();
  await until(() => txt("toast") === "切换失败：busy", "failure");
  eq(state.source, "lazer", "the old source stays");
  delete fakeHost.failures.source_set;
  fakeHost.replies.library_refresh = smallLibrary;
  await loadLibrary(false);
});

pageTest("a thousand sets: the playing set at 400 draws 450 rows, the end draws 100 more, few elements exist", async () => {
  const sets = [];
  for (let i = 0; i < 1000; i++) sets.push({ id: "k" + i, title: "Set " + i, artist: "a", creator: "c", dateAddedMs: 0, beatmaps: [d("k" + i, "x", 1 + (i % 7))] });
  fakeHost.replies.library_refresh = { source: "lazer", realmPath: "r", lazerAvailable: true, stableAvailable: true, sets };
  await loadLibrary(false);
  resetFilters();
  fakeHost.replies.library_play = null;
  await playSet("k400", null);
  const list = document.getElementById("lib-list");
  // Chromium's virtual clock does not always run frames, and scroll events come with frames: the
  // cases send the list's scroll event themselves.
  const scrollTo = (y) => {
    list.scrollTop = y;
    list.dispatchEvent(new Event("scroll"));
  };
  eq([libRendered, txt("lib-foot"), document.querySelector(".lib-more").textContent],
     [450, "已显示 450 / 1000", "↓ 滚动加载更多(已显示 450 / 1000)"], "first drawing");
  eq(rows().length < 60, true, "only rows near view exist: " + rows().length);
  scrollTo(list.scrollHeight);
  await until(() => libRendered === 550, "the next batch");
  await sleep(50);
  eq([txt("lib-foot"), rows().length < 60, rows().some((r) => r.dataset.setId === "k449")], ["已显示 550 / 1000", true, true], "after the end");
  // As a user does: scrolling on to the end until every batch is drawn.
  await until(() => {
    scrollTo(list.scrollHeight);
    return libRendered === 1000;
  }, "every batch");
  scrollTo(list.scrollHeight);
  await until(() => rows().pop().dataset.setId === "k999", "the last row");
  eq([txt("lib-foot"), document.querySelector(".lib-more"), rows().length < 60], ["共 1000 个谱面集", null, true], "all drawn");
  scrollTo(0);
  await until(() => rows()[0].dataset.setId === "k0", "back at the top");
  fakeHost.replies.library_refresh = smallLibrary;
  await loadLibrary(false);
});
