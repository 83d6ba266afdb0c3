// Start-up, host events and the player bar's controls.

fakeHost.replies.library_refresh = {
  source: "lazer",
  sets: [{
    id: "77", title: "Night", titleUnicode: "夜に駆ける", artist: "Yoasobi", artistUnicode: "YOASOBI", creator: "c",
    beatmaps: [
      { sha2: "hard", name: "Hard", starRating: 3.5 },
      { sha2: "easy", name: "Easy", starRating: 1.2 },
      { sha2: "none", name: "Unrated", starRating: 0 },
    ],
  }],
};

pageTest("start-up shows the version and the stored settings and asks for the playlist three times", () => {
  eq(txt("app-ver"), "v1.3.6", "version");
  eq([txt("btn-speed"), txt("vol-text"), document.getElementById("vol-slider").value], ["0.75×", "35%", "0.35"], "settings");
  const calls = fakeHost.startup;
  const queues = calls.filter((c) => c.cmd === "queue");
  const library = calls.findIndex((c) => c.cmd === "library_refresh");
  eq(calls.indexOf(queues[0]) < library, true, "first queue before the library");
  eq(queues.some((q) => q.at - queues[0].at >= 590), true, "a queue 600 ms later");
  eq(calls.slice(library).some((c) => c.cmd === "queue"), true, "a queue after the library");
  eq(calls.filter((c) => c.cmd === "host:listen").map((c) => c.args.event), ["wall://close-ask", "wall://event", "wall://track"], "listeners");
});

pageTest("the speed button shows the nearest preset", () => {
  const cases = [[0.8, "0.75×"], [1.125, "1×"], [0.625, "0.5×"], [0.875, "1×"], [1.375, "1.25×"], [3, "1.5×"], [0.1, "0.5×"]];
  for (const [v, want] of cases) {
    applySpeedUi(v);
    eq([txt("btn-speed"), document.querySelector("#speed-pop .on").textContent], [want, want], "speed " + v);
  }
});

const badge = () => { const b = document.getElementById("badge"); return [b.textContent, b.classList.contains("on") ? "on" : "off"]; };
const play = () => document.getElementById("btn-play").dataset.glyph;

pageTest("renderer events drive the badge, times, slider, speed and play glyph", async () => {
  const seek = document.getElementById("seek");
  const cases = [
    [{ event: "ready", refreshHz: 60 }, () => eq(badge(), ["运行中", "on"], "ready")],
    [{ event: "status", playing: true, tMs: 30000, durationMs: 120000, userSpeed: 1.25, speed: 1.875 },
      () => eq([badge(), txt("time-cur"), txt("time-total"), seek.value, txt("btn-speed"), play()],
               [["运行中", "on"], "0:30", "2:00", "250", "1.25×", "⏸"], "playing")],
    [{ event: "status", playing: false, tMs: 5000, durationMs: 0, speed: 0.5 },
      () => eq([badge(), txt("time-cur"), txt("time-total"), seek.value, txt("btn-speed"), play()],
               [["已暂停", "on"], "0:05", "0:00", "0", "0.5×", "▶"], "paused, no duration")],
    [{ event: "status", playing: true, tMs: null, durationMs: "90000" },
      () => eq([txt("time-cur"), txt("time-total"), seek.value, txt("btn-speed")], ["0:00", "0:00", "0", "0.5×"], "wrong types")],
    [{ event: "status", playing: true, tMs: 42000, durationMs: 120000 }, () => eq(play(), "⏸", "playing again")],
    [{ event: "exited" },
      () => eq([badge(), play(), txt("time-cur"), txt("time-total"), seek.value], [["未运行", "off"], "▶", "0:00", "0:00", "0"], "exited")],
    [{ event: "ended" }, () => eq(badge(), ["未运行", "off"], "ended changes nothing")],
    [{ event: "diff_list", list: [] }, () => eq(badge(), ["未运行", "off"], "unknown kind")],
    [{ event: "toString" }, () => eq(badge(), ["未运行", "off"], "inherited name")],
    [{ nothing: 1 }, () => eq(badge(), ["未运行", "off"], "no kind")],
  ];
  for (const [ev, check] of cases) {
    fakeHost.event(ev);
    check();
  }
  for (const bad of ["null", "5", '"status"', "[]"]) lumoHost.__event("wall://event", bad);
  eq(badge(), ["未运行", "off"], "payloads that are no object");
});

pageTest("a loaded file outside the library shows its names and its mods", async () => {
  fakeHost.replies.playing_track = null;
  fakeHost.replies.current_track = null;
  fakeHost.event({ event: "loaded", durationMs: 90000, path: "/songs/dir/b.osz", diff: "/songs/dir/x [Hard].osu", hasAudio: false, mods: 74 });
  await until(() => fakeHost.callsOf("current_track").length === 1, "the now-playing refresh");
  await sleep(20);
  eq([txt("now-title"), txt("now-sub"), document.getElementById("now-title").title], ["b.osz", "x [Hard].osu · 无声", "b.osz"], "names");
  eq([txt("now-mods"), document.getElementById("now-mods").hidden, play(), badge()], ["HD EZ DT", false, "⏸", ["运行中", "on"]], "mods and state");
  fakeHost.event({ event: "loaded", path: "C:\\osu\\a.osz", hasAudio: true });
  await until(() => txt("now-title") === "a.osz", "second load");
  eq([txt("now-sub"), document.getElementById("now-mods").hidden], ["有声", true], "no diff, no mods");
});

pageTest("a library track shows the library's names and fills the difficulty selector", async () => {
  fakeHost.replies.playing_track = { setId: "77", sha2: "easy", qid: 3 };
  fakeHost.replies.set_cover = null;
  fakeHost.event({ event: "loaded", durationMs: 1000, path: "x.osz", mods: 0 });
  await until(() => txt("now-title") === "夜に駆ける", "library title");
  eq(txt("now-sub"), "YOASOBI · Easy · ★1.20", "subtitle");
  const sel = document.getElementById("diff-select");
  await until(() => sel.options.length === 3, "selector");
  eq([...sel.options].map((o) => [o.value, o.textContent]), [["none", "Unrated"], ["easy", "Easy ★1.20"], ["hard", "Hard ★3.50"]], "options");
  eq([sel.value, sel.disabled, sel.title], ["easy", false, "切换难度 = 锁定为该档并重播(等同右键修改)"], "selected");
  fakeHost.track({ setId: "77", sha2: null, qid: 3 });
  eq([sel.value, txt("now-sub")], ["hard", "YOASOBI · Hard · ★3.50"], "track without difficulty: the default rule (hardest)");
  fakeHost.track({ setId: 77 });
  fakeHost.track(null);
  eq(sel.value, "hard", "payloads without a set id are ignored");
});

pageTest("choosing a difficulty plays it off the playlist or updates the current entry", async () => {
  const sel = document.getElementById("diff-select");
  fakeHost.replies.queue = [];
  await refreshQueue();
  sel.value = "easy";
  sel.dispatchEvent(new Event("change"));
  await until(() => fakeHost.callsOf("library_play").length === 1, "library_play");
  eq(fakeHost.callsOf("library_play")[0].args, { setId: "77", sha2: "easy" }, "off the playlist");
  eq(fakeHost.callsOf("queue_set_entry").length, 0, "no entry changed");
  fakeHost.replies.queue = [{ qid: 4, setId: "1", sha2: "", mods: 0, current: false }, { qid: 9, setId: "77", sha2: "easy", mods: 64, current: true }];
  await refreshQueue();
  eq(txt("queue-count"), "2", "count");
  sel.value = "hard";
  sel.dispatchEvent(new Event("change"));
  await until(() => fakeHost.callsOf("queue_set_entry").length === 1, "queue_set_entry");
  eq(fakeHost.callsOf("queue_set_entry")[0].args, { qid: 9, mods: 64, sha2: "hard" }, "the current entry");
  await until(() => txt("toast") === "已切换难度(条目已更新)", "toast");
  fakeHost.failures.queue_set_entry = "无此条目";
  sel.value = "easy";
  sel.dispatchEvent(new Event("change"));
  await until(() => txt("toast") === "切换难度失败：无此条目", "failure toast");
  delete fakeHost.failures.queue_set_entry;
  fakeHost.replies.queue = [];
  await refreshQueue();
});

pageTest("unloaded resets the player bar", async () => {
  fakeHost.event({ event: "status", playing: true, tMs: 1000, durationMs: 2000 });
  fakeHost.event({ event: "unloaded" });
  const sel = document.getElementById("diff-select");
  eq([badge(), txt("now-title"), txt("now-sub"), document.getElementById("now-mods").hidden, document.getElementById("now-cover").hidden,
      txt("time-cur"), txt("time-total"), document.getElementById("seek").value, document.getElementById("side-info").hidden,
      [...sel.options].map((o) => o.textContent), sel.disabled],
     [["空闲", "off"], "未播放", "", true, true, "0:00", "0:00", "0", true, ["难度"], true], "after unloaded");
});

pageTest("a detached event is a toast, an error stays until it is closed", async () => {
  fakeHost.event({ event: "detached" });
  eq(txt("toast"), "桌面层已重启，正在恢复壁纸…", "detached");
  fakeHost.event({ event: "error", message: "解码失败" });
  eq([txt("alert-text"), document.getElementById("alert").hidden], ["错误：解码失败", false], "error");
  fakeHost.event({ event: "error", message: "皮肤缺失" });
  eq(txt("alert-text"), "错误：皮肤缺失", "a newer error takes its place");
  document.getElementById("alert-close").click();
  eq(document.getElementById("alert").hidden, true, "closed");
});

pageTest("a status event touches only the badge, speed, slider, times and play button", async () => {
  fakeHost.event({ event: "status", playing: false, tMs: 0, durationMs: 1000, speed: 1 });
  const touched = new Set();
  const observer = new MutationObserver((records) => {
    for (const r of records) {
      const n = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
      touched.add(n.closest("#speed-pop") ? "speed-pop" : n.closest("[id]").id);
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  fakeHost.event({ event: "status", playing: true, tMs: 61000, durationMs: 122000, userSpeed: 1.5 });
  fakeHost.event({ event: "status", playing: true, tMs: 61000, durationMs: 122000, userSpeed: 1.5 });
  await sleep(0);
  observer.disconnect();
  const allowed = new Set(["badge", "btn-speed", "speed-pop", "seek", "time-cur", "time-total", "btn-play"]);
  eq([...touched].filter((id) => !allowed.has(id)), [], "elements outside the list");
  eq(touched.has("btn-play") && touched.has("time-cur"), true, "the listed ones did change");
  eq(document.getElementById("seek").value, "500", "slider");
});

pageTest("the poll shows a status kept before the page listened", async () => {
  fakeHost.replies.get_status = { event: "status", playing: false, tMs: 42000, durationMs: 100000 };
  await until(() => txt("time-cur") === "0:42", "the polled status");
  eq(badge(), ["已暂停", "on"], "badge");
  fakeHost.replies.get_status = null;
});

pageTest("the transport buttons, seek, speed presets and play mode reach the host", async () => {
  fakeHost.event({ event: "status", playing: true, tMs: 0, durationMs: 200000 });
  for (const id of ["btn-play", "btn-prev", "btn-next"]) document.getElementById(id).click();
  await sleep(0);
  eq(fakeHost.commands(), ["toggle_play", "skip_prev", "skip_next"], "transport");
  fakeHost.calls = [];
  const seek = document.getElementById("seek");
  seek.value = "250";
  seek.dispatchEvent(new Event("input"));
  fakeHost.event({ event: "status", playing: true, tMs: 100000, durationMs: 200000 });
  eq(seek.value, "250", "an event does not move the slider while it is dragged");
  seek.dispatchEvent(new Event("change"));
  await until(() => fakeHost.callsOf("resume").length === 1, "resume");
  eq(fakeHost.commands(), ["seek", "resume"], "seek then resume");
  eq(fakeHost.callsOf("seek")[0].args, { ms: 50000 }, "seek position");
  fakeHost.calls = [];
  fakeHost.failures.seek = "未加载";
  seek.dispatchEvent(new Event("change"));
  await until(() => txt("toast") === "未加载", "seek failure");
  eq(fakeHost.commands(), ["seek"], "no resume after a failed seek");
  delete fakeHost.failures.seek;

  fakeHost.calls = [];
  document.getElementById("btn-speed").click();
  eq(document.getElementById("speed-pop").hidden, false, "pop-up open");
  document.getElementById("speed-1_25").click();
  eq(document.getElementById("speed-pop").hidden, true, "pop-up closed");
  await sleep(0);
  eq(fakeHost.callsOf("set_speed").map((c) => c.args), [{ x: 1.25 }], "preset");
  document.getElementById("btn-speed").click();
  document.body.click();
  eq(document.getElementById("speed-pop").hidden, true, "a click outside closes it");

  fakeHost.calls = [];
  const mode = document.getElementById("btn-mode");
  const labels = [];
  for (let i = 0; i < 3; i++) {
    mode.click();
    labels.push(mode.textContent);
  }
  await sleep(0);
  eq(labels, ["随机 ▸", "顺序 ▸", "随机 ▸"], "labels");
  eq(fakeHost.callsOf("playlist_set").map((c) => c.args), [
    { mode: "random", collection: null }, { mode: "list_order", collection: null }, { mode: "random", collection: null }], "playlist_set");
  mode.click();
});

pageTest("mute remembers the last volume", async () => {
  const sends = () => fakeHost.callsOf("set_master_volume").map((c) => c.args.v);
  const vol = document.getElementById("btn-vol");
  vol.click();
  vol.click();
  await sleep(0);
  eq(sends(), [0, 0.35], "mute at 0.35, then unmute");
  eq(txt("vol-text"), "35%", "text");
  fakeHost.calls = [];
  const slider = document.getElementById("vol-slider");
  slider.value = "0";
  slider.dispatchEvent(new Event("input"));
  slider.dispatchEvent(new Event("change"));
  vol.click();
  await sleep(0);
  eq(sends(), [0, 0.35], "a slider moved to 0 mutes; the button brings the last volume back");
});

pageTest("the volume pop-up closes 400 ms after the pointer leaves", async () => {
  const pop = document.getElementById("vol-pop");
  const vol = document.getElementById("btn-vol");
  vol.dispatchEvent(new PointerEvent("pointerenter"));
  eq(pop.hidden, false, "open");
  vol.dispatchEvent(new PointerEvent("pointerleave"));
  await sleep(200);
  pop.dispatchEvent(new PointerEvent("pointerenter"));
  await sleep(400);
  eq(pop.hidden, false, "entering the pop-up cancels the timer");
  pop.dispatchEvent(new PointerEvent("pointerleave"));
  await sleep(450);
  eq(pop.hidden, true, "closed");
});
