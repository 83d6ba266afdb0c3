// The mods dialog in its four modes, the difficulty rules and the default-rule controls.

const diff = (sha2, name, starRating, md5) => ({ sha2, name, starRating, md5: md5 || "m-" + sha2 });
fakeHost.replies.library_refresh = {
  source: "lazer", realmPath: "/osu/client.realm", lazerAvailable: true, stableAvailable: true,
  collections: [{ name: "fav", md5s: ["m-c32", "m-c51", "m-b1"] }],
  sets: [
    { id: "A", title: "Alpha", titleUnicode: "アルファ", artist: "x", creator: "c",
      beatmaps: [diff("a1", "Easy", 1.5), diff("a2", "Hard <b>", 4.25), diff("a3", "Insane", 5.5)] },
    { id: "C", title: "Coll", artist: "y", creator: "c",
      beatmaps: [diff("c1", "Normal", 2.0), diff("c32", "Hard", 3.2), diff("c51", "Extra", 5.1)] },
    { id: "B", title: "Beta", artist: "z", creator: "c", beatmaps: [diff("b1", "Only", 0)] },
  ],
};
fakeHost.replies.playlist_add = () => true;
fakeHost.replies.playlist_add_batch = (args) => args.items.length;

const dlg = () => document.getElementById("dlg-mods");
const pressed = () => [...document.querySelectorAll("#mods-buttons .mod-btn.on")].map((b) => b.dataset.mod);
const options = (id) => [...document.getElementById(id).options].map((o) => [o.value, o.text]);
const val = (id) => document.getElementById(id).value;
const choose = (id, value) => {
  const s = document.getElementById(id);
  s.value = value;
  s.dispatchEvent(new Event("change"));
};
function withCollection(name, fn) {
  state.libCollection = name;
  try { return fn(); } finally { state.libCollection = ""; }
}

pageTest("a mod switched on switches its exclusive partners off, switched off touches nothing", () => {
  openModsModal({ mode: "add", setId: "A" });
  const cases = [
    [[], "DT", ["DT"]], [["DT"], "NC", ["NC"]], [["NC"], "HT", ["HT"]], [["HD", "EZ"], "HR", ["HD", "HR"]],
    [["HR"], "EZ", ["EZ"]], [["HD", "HR", "DT"], "DT", ["HD", "HR"]], [["HD"], "HD", []],
  ];
  for (const [before, click, after] of cases) {
    showModBits(before.reduce((b, n) => b | MOD_BITS[n], 0));
    document.getElementById("mods-" + click).click();
    eq(pressed(), after, before.join("+") + " then " + click);
  }
  eq(modToggled(MOD_BITS.DT | MOD_BITS.HD, "HT"), MOD_BITS.HD | MOD_BITS.HT, "the shared toggle");
  closeModsModal();
});

pageTest("each mode's title, subtitle, rows and OK text", () => {
  const cases = [
    [{ mode: "add", setId: "A" }, ["加入播放列表", "アルファ", "加入", false, true]],
    [{ mode: "batch", count: 3 }, ["加入播放列表", "3 个谱面集将加入播放列表", "加入", false, true]],
    [{ mode: "edit", qid: 4, setId: "A", sha2: "a3", mods: 72, title: "Own title" }, ["修改条目", "Own title", "保存", true, false]],
    [{ mode: "edit", qid: 4, setId: "gone", sha2: null, mods: 0, title: "" }, ["修改条目", "", "保存", false, false]],
    [{ mode: "multi", qids: [1, 2], count: 2, mods: 0 }, ["修改 mods", "所选 2 个条目将统一应用", "应用", false, false]],
  ];
  for (const [ctx, want] of cases) {
    openModsModal(ctx);
    eq([txt("mods-title"), txt("mods-sub"), txt("mods-ok"), !document.getElementById("mods-diff-row").hidden,
        !document.getElementById("mods-policy-row").hidden], want, ctx.mode + " " + (ctx.setId || ""));
    eq(dlg().hidden, false, "shown");
  }
  openModsModal({ mode: "edit", qid: 4, setId: "A", sha2: "a3", mods: 72 });
  eq(options("mods-diff"), [["a1", "Easy ★1.50"], ["a2", "Hard <b> ★4.25"], ["a3", "Insane ★5.50"]], "by star");
  eq([val("mods-diff"), pressed()], ["a3", ["HD", "DT"]], "the entry's difficulty and mods");
  openModsModal({ mode: "edit", qid: 4, setId: "A", sha2: "elsewhere", mods: 0 });
  eq([val("mods-diff"), pressed()], ["a1", []], "the lowest without a difficulty of the set");
  closeModsModal();
});

pageTest("the rule row: explicit difficulties, the collection hit and the default rule preselected", () => {
  state.policyMode = "easiest";
  openModsModal({ mode: "add", setId: "A", initialSha2: "a2" });
  eq(options("mods-policy"), [["sha2:a2", "所选难度:Hard <b> ★4.25"], ["hardest", "最难"], ["easiest", "最容易"], ["custom", "自定义星级"]], "right-clicked chip");
  eq(val("mods-policy"), "sha2:a2", "chip preselected");
  openModsModal({ mode: "add", setId: "B", initialSha2: "b1" });
  eq(options("mods-policy")[0], ["sha2:b1", "所选难度:Only"], "no star suffix at 0");
  openModsModal({ mode: "add", setId: "A", initialSha2: "not-there" });
  eq([options("mods-policy").length, val("mods-policy")], [3, "easiest"], "unknown chip: the default rule");
  withCollection("fav", () => {
    openModsModal({ mode: "add", setId: "C" });
    eq(options("mods-policy").slice(0, 2), [["sha2:c32", "当前难度:Hard ★3.20"], ["sha2:c51", "当前难度:Extra ★5.10"]], "collection hits");
    eq(val("mods-policy"), "sha2:c32", "the default rule picks among them (easiest)");
    openModsModal({ mode: "batch", count: 2 });
    const coll = document.getElementById("mods-policy").options[0];
    eq([coll.value, coll.text, coll.title, val("mods-policy")],
       ["coll", "当前难度(收藏命中)", "每个谱面集锁定收藏命中的那档难度;命中多档时按默认难度挑最相近", "coll"], "batch under a collection");
  });
  state.policyMode = "custom";
  state.targetStar = 4.5;
  openModsModal({ mode: "batch", count: 3 });
  eq([val("mods-policy"), val("mods-star-input"), document.getElementById("mods-star-input").hidden], ["custom", "4.5", false], "custom shows the star");
  choose("mods-policy", "hardest");
  eq(document.getElementById("mods-star-input").hidden, true, "hidden for other rules");
  choose("mods-policy", "custom");
  eq([document.getElementById("mods-star-input").hidden, document.activeElement.id], [false, "mods-star-input"], "focused");
  state.policyMode = "hardest";
  state.targetStar = null;
  closeModsModal();
});

pageTest("pickDiffLocal and readPolicySelection follow the host's rule", () => {
  const d = (s) => ({ sha2: "s" + s, starRating: s });
  const list = [d(4.0), d(5.0), d(5.0)];
  const picks = [[null, 1], [-1, 0], [4.5, 0], [5.2, 1], [100, 1], [0.1, 0]];
  for (const [target, index] of picks) eq(pickDiffLocal(list, target), list[index], "target " + target);
  eq(pickDiffLocal([], null), null, "empty");

  openModsModal({ mode: "add", setId: "C" });
  const cases = [
    // rule, star text, set, collection, want
    ["easiest", "", "C", "", { sha2: null, target: -1 }],
    ["hardest", "", "C", "", { sha2: null, target: null }],
    ["hardest", "", "C", "fav", { sha2: "c51", target: null }],
    ["easiest", "", "C", "fav", { sha2: "c32", target: null }],
    ["custom", " 3.0 ", "C", "fav", { sha2: "c32", target: null }],
    ["custom", "4.4", "C", "", { sha2: null, target: 4.4 }],
    ["custom", "abc", "C", "", { sha2: null, target: null }],
    ["custom", "-2", null, "", { sha2: null, target: null }],
    ["hardest", "", null, "fav", { sha2: null, target: null }],
  ];
  for (const [rule, star, setId, coll, want] of cases) {
    withCollection(coll, () => {
      document.getElementById("mods-policy").value = rule;
      document.getElementById("mods-star-input").value = star;
      eq(readPolicySelection(setId), want, [rule, star, setId, coll].join("/"));
    });
  }
  state.targetStar = 2.5;
  document.getElementById("mods-policy").value = "custom";
  document.getElementById("mods-star-input").value = "";
  eq(readPolicySelection("C"), { sha2: null, target: 2.5 }, "a bad star falls back to the default custom star");
  state.targetStar = null;
  eq(state.policyMode, "hardest", "the default rule is untouched");
  closeModsModal();
});

pageTest("OK by mode sends its command and toast, then refreshes the queue", async () => {
  const cases = [
    [{ mode: "add", setId: "A", initialSha2: "a2" }, ["HD"], "playlist_add", { setId: "A", sha2: "a2", mods: 8, target: null }, "已添加到播放列表"],
    [{ mode: "edit", qid: 9, setId: "A", sha2: "a3", mods: 0 }, ["DT"], "queue_set_entry", { qid: 9, mods: 64, sha2: "a3" }, "条目已更新"],
    [{ mode: "edit", qid: 9, setId: "gone", sha2: "zz", mods: 0 }, [], "queue_set_entry", { qid: 9, mods: 0, sha2: "zz" }, "条目已更新"],
    [{ mode: "multi", qids: [1, 2, 3], count: 3, mods: 0 }, ["HR", "DT"], "queue_set_mods", { qids: [1, 2, 3], mods: 80 }, "已将所选 3 个条目的 mods 统一为 HR DT"],
    [{ mode: "multi", qids: [5], count: 1, mods: 8 }, ["HD"], "queue_set_mods", { qids: [5], mods: 0 }, "已将所选 1 个条目的 mods 统一为无"],
  ];
  for (const [ctx, clicks, cmd, args, message] of cases) {
    fakeHost.calls = [];
    openModsModal(ctx);
    for (const m of clicks) document.getElementById("mods-" + m).click();
    document.getElementById("mods-ok").click();
    eq(dlg().hidden, true, "closed at once");
    await until(() => fakeHost.callsOf("queue").length === 1, cmd + " then the queue");
    eq(fakeHost.callsOf(cmd).map((c) => c.args), [args], cmd);
    eq(txt("toast"), message, cmd + " toast");
  }
  fakeHost.replies.playlist_add = () => false;
  openModsModal({ mode: "add", setId: "A" });
  document.getElementById("mods-ok").click();
  await until(() => txt("toast") === "已替换现有条目参数", "the replaced entry");
  fakeHost.replies.playlist_add = () => true;
});

pageTest("a batch adds exactly the sets the filters let through, fixed to their collection hits", async () => {
  document.getElementById("tab-btn-library").click();
  state.libCollection = "fav";
  renderLibList();
  fakeHost.calls = [];
  document.getElementById("lib-add-all").click();
  eq([txt("mods-sub"), val("mods-policy")], ["2 个谱面集将加入播放列表", "coll"], "two sets in the collection");
  choose("mods-policy", "hardest");
  document.getElementById("mods-ok").click();
  await until(() => fakeHost.callsOf("playlist_add_batch").length === 1, "the batch");
  eq(fakeHost.callsOf("playlist_add_batch")[0].args.items, [
    { setId: "C", sha2: "c51", mods: 0, target: null },
    { setId: "B", sha2: "b1", mods: 0, target: null },
  ], "items in the shown order");
  await until(() => txt("toast") === "已添加 2 个谱面集到播放列表", "toast");

  state.libCollection = "";
  document.getElementById("lib-collection").value = "";
  renderLibList();
  fakeHost.calls = [];
  fakeHost.replies.playlist_add_batch = () => 0;
  document.getElementById("lib-add-all").click();
  choose("mods-policy", "custom");
  document.getElementById("mods-star-input").value = "many";
  document.getElementById("mods-ok").click();
  await until(() => fakeHost.callsOf("playlist_add_batch").length === 1, "the second batch");
  eq(fakeHost.callsOf("playlist_add_batch")[0].args.items.map((i) => [i.sha2, i.target]), [[null, null], [null, null], [null, null]], "no star, no default");
  await until(() => txt("toast") === "没有新条目(可能已在列表中)", "nothing new");
  fakeHost.replies.playlist_add_batch = (args) => args.items.length;
});

pageTest("a failed command shows its toast; cancel and Escape close without a command", async () => {
  fakeHost.failures.queue_set_entry = "no such entry";
  openModsModal({ mode: "edit", qid: 1, setId: "A", sha2: null, mods: 0 });
  document.getElementById("mods-ok").click();
  await until(() => txt("toast") === "保存失败:no such entry", "the edit's failure");
  delete fakeHost.failures.queue_set_entry;
  fakeHost.failures.playlist_add = "boom";
  openModsModal({ mode: "add", setId: "A" });
  document.getElementById("mods-ok").click();
  await until(() => txt("toast") === "加入失败:boom", "the add's failure");
  delete fakeHost.failures.playlist_add;

  fakeHost.calls = [];
  openModsModal({ mode: "add", setId: "A" });
  document.getElementById("mods-cancel").click();
  eq(dlg().hidden, true, "cancel");
  openModsModal({ mode: "multi", qids: [1], count: 1 });
  document.getElementById("mods-HD").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  eq(dlg().hidden, true, "escape");
  await sleep(50);
  eq(fakeHost.commands(), [], "no command");
});

pageTest("the default rule's controls store the rule and refuse a bad star", async () => {
  const sel = document.getElementById("qa-policy");
  const star = document.getElementById("qa-star");
  eq([sel.value, star.hidden], ["hardest", true], "start");
  fakeHost.calls = [];
  choose("qa-policy", "custom");
  eq([star.hidden, fakeHost.callsOf("set_target_star").map((c) => c.args.star)], [false, [null]], "custom before any star sends null");
  star.value = "x";
  star.dispatchEvent(new Event("change"));
  eq([txt("toast"), fakeHost.callsOf("set_target_star").length], ["请输入大于 0 的星级数值", 1], "bad star refused");
  star.value = " 5.5 ";
  star.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
  star.dispatchEvent(new Event("change"));
  eq([state.policyMode, state.targetStar, fakeHost.callsOf("set_target_star").map((c) => c.args.star)], ["custom", 5.5, [null, 5.5]], "committed once");
  choose("qa-policy", "easiest");
  eq([star.hidden, state.targetStar, policyTarget(), fakeHost.callsOf("set_target_star").pop().args.star], [true, 5.5, -1, -1], "easiest keeps the custom star");
  choose("qa-policy", "custom");
  eq([star.value, fakeHost.callsOf("set_target_star").pop().args.star], ["5.5", 5.5], "custom again");
  choose("qa-policy", "hardest");
  eq(fakeHost.callsOf("set_target_star").pop().args.star, null, "hardest");
});
