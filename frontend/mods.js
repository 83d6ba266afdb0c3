// The mods dialog and the page's model of difficulty choice.

// Switching a mod on switches these off; switching it off touches nothing else.
const MOD_EXCL = { HD: [], HR: ["EZ"], EZ: ["HR"], DT: ["HT", "NC"], HT: ["DT", "NC"], NC: ["DT", "HT"] };
const MOD_TIPS = {
  HD: "Hidden:物件命中前淡出(视觉)",
  HR: "Hard Rock:难度上调 + playfield 垂直镜像",
  EZ: "Easy:难度下调(圆圈变大等)",
  DT: "Double Time:1.5× 加速(不变调)",
  HT: "Half Time:0.75× 减速(不变调)",
  NC: "Nightcore:1.5× 加速 + BGM 升调",
};

// The bits after a click on the button of `name`; every mod toggle of the page goes through it.
function modToggled(bits, name) {
  const bit = MOD_BITS[name];
  let b = num(bits, 0);
  if ((b & bit) !== 0) return b & ~bit;
  for (const other of MOD_EXCL[name] || []) b &= ~MOD_BITS[other];
  return b | bit;
}

// The default difficulty rule as the host applies it to entries without a fixed difficulty.
function policyTarget() {
  if (state.policyMode === "easiest") return -1;
  if (state.policyMode === "custom") return state.targetStar;
  return null;
}

// The difficulty the host would pick for `target`; ties keep the earlier one.
function pickDiffLocal(diffs, target) {
  let best = null;
  for (const d of diffs) {
    if (!best) { best = d; continue; }
    const better = target == null ? starOf(d) > starOf(best)
      : target < 0 ? starOf(d) < starOf(best)
      : Math.abs(starOf(d) - target) < Math.abs(starOf(best) - target);
    if (better) best = d;
  }
  return best;
}

// The set's difficulties in the library's chosen collection; null while no collection filters.
function collFilterDiffs(set) {
  const md5s = activeCollectionMd5s();
  if (!md5s || md5s.size === 0) return null;
  return diffsOf(set).filter((d) => md5s.has(d.md5));
}

function collPickSha2(set, target) {
  const hits = collFilterDiffs(set);
  const d = hits && pickDiffLocal(hits, target);
  return textOr(d && d.sha2, null);
}

// ----- the default rule in the settings -----

function showPolicyControls() {
  const sel = $("qa-policy");
  const input = $("qa-star");
  sel.value = state.policyMode;
  const text = state.targetStar == null ? "" : String(state.targetStar);
  if (document.activeElement !== input || input.value === "") input.value = text;
  qaStarCommitted = input.value;
  setHidden(input, state.policyMode !== "custom");
}

function setPolicy(mode, star) {
  state.policyMode = mode;
  if (star != null) state.targetStar = star;
  invoke("set_target_star", { star: policyTarget() }).catch(() => {});
  showPolicyControls();
}

// A star typed by the user: a finite number above 0, else null ("" reads as 0).
const positiveStar = (text) => {
  const v = Number(String(text).trim());
  return Number.isFinite(v) && v > 0 ? v : null;
};

let qaStarCommitted = "";
function commitQaStar() {
  const input = $("qa-star");
  if (input.value === qaStarCommitted) return;
  qaStarCommitted = input.value;
  const v = positiveStar(input.value);
  if (v == null) {
    toast("请输入大于 0 的星级数值");
    return;
  }
  setPolicy("custom", v);
}

$("qa-policy").addEventListener("change", () => {
  const m = $("qa-policy").value;
  setPolicy(m, m === "custom" ? state.targetStar : null);
  if (m === "custom") $("qa-star").focus();
});
$("qa-star").addEventListener("change", commitQaStar);
$("qa-star").addEventListener("keydown", (e) => { if (e.key === "Enter") commitQaStar(); });

// ----- the dialog -----

let modsCtx = null;
// Whether the difficulty row holds the edited entry's set (else OK keeps the entry's own).
let modsDiffFilled = false;

const modsDlg = {
  overlay: $("dlg-mods"), card: $("mods-card"), title: $("mods-title"), sub: $("mods-sub"),
  buttons: $("mods-buttons"), diffRow: $("mods-diff-row"), diff: $("mods-diff"),
  policyRow: $("mods-policy-row"), policy: $("mods-policy"), star: $("mods-star-input"),
  ok: $("mods-ok"), cancel: $("mods-cancel"),
};

for (const name of Object.keys(MOD_BITS)) {
  const b = document.createElement("button");
  b.type = "button";
  b.id = "mods-" + name;
  b.className = "mod-btn";
  b.dataset.mod = name;
  b.title = MOD_TIPS[name];
  b.textContent = name;
  b.setAttribute("aria-pressed", "false");
  b.addEventListener("click", () => showModBits(modToggled(readModBits(), name)));
  modsDlg.buttons.appendChild(b);
}

function showModBits(bits) {
  for (const b of modsDlg.buttons.children) {
    const on = (bits & MOD_BITS[b.dataset.mod]) !== 0;
    setClass(b, "on", on);
    b.setAttribute("aria-pressed", String(on));
  }
}
function readModBits() {
  let bits = 0;
  for (const b of modsDlg.buttons.children) if (b.classList.contains("on")) bits |= MOD_BITS[b.dataset.mod];
  return bits;
}

const starSuffix = (d) => (starOf(d) > 0 ? " ★" + starOf(d).toFixed(2) : "");

function showPolicyStar() {
  const custom = modsDlg.policy.value === "custom";
  setHidden(modsDlg.star, !custom);
  return custom;
}
modsDlg.policy.addEventListener("change", () => { if (showPolicyStar()) modsDlg.star.focus(); });

function fillPolicyRow(ctx) {
  const options = [];
  const explicit = [];
  if (ctx.mode === "add") {
    const set = findSet(ctx.setId);
    const initial = ctx.initialSha2 != null && diffsOf(set).find((d) => d.sha2 === ctx.initialSha2);
    if (initial) explicit.push([initial, "所选难度:"]);
    else for (const d of (set && collFilterDiffs(set)) || []) explicit.push([d, "当前难度:"]);
  }
  for (const [d, label] of explicit) options.push(new Option(label + textOr(d.name, "") + starSuffix(d), "sha2:" + textOr(d.sha2, "")));
  let chosen = state.policyMode;
  if (explicit.length === 1) chosen = options[0].value;
  else if (explicit.length > 1) chosen = "sha2:" + textOr(pickDiffLocal(explicit.map(([d]) => d), policyTarget()).sha2, "");
  else if (ctx.mode === "batch" && activeCollectionMd5s()) {
    const coll = new Option("当前难度(收藏命中)", "coll");
    coll.title = "每个谱面集锁定收藏命中的那档难度;命中多档时按默认难度挑最相近";
    options.push(coll);
    chosen = "coll";
  }
  options.push(new Option("最难", "hardest"), new Option("最容易", "easiest"), new Option("自定义星级", "custom"));
  modsDlg.policy.replaceChildren(...options);
  modsDlg.policy.value = chosen;
  modsDlg.star.value = state.targetStar == null ? "" : String(state.targetStar);
  showPolicyStar();
}

function fillDiffRow(ctx) {
  const set = ctx.mode === "edit" ? findSet(ctx.setId) : null;
  const diffs = [...diffsOf(set)].sort((a, b) => starOf(a) - starOf(b));
  modsDiffFilled = diffs.length > 0;
  setHidden(modsDlg.diffRow, !modsDiffFilled);
  if (!modsDiffFilled) {
    modsDlg.diff.replaceChildren();
    return;
  }
  modsDlg.diff.replaceChildren(...diffs.map((d) => new Option(textOr(d.name, "") + starSuffix(d), textOr(d.sha2, ""))));
  const own = ctx.sha2 != null && diffs.find((d) => d.sha2 === ctx.sha2);
  modsDlg.diff.value = textOr((own || diffs[0]).sha2, "");
}

function modsSubtitle(ctx) {
  if (ctx.mode === "multi") return "所选 " + ctx.count + " 个条目将统一应用";
  if (ctx.mode === "batch") return ctx.count + " 个谱面集将加入播放列表";
  const own = textOr(ctx.title, "");
  if (own !== "") return own;
  const set = findSet(ctx.setId);
  return set ? displayTitle(set) : "";
}

function openModsModal(ctx) {
  modsCtx = ctx;
  const mode = ctx.mode;
  setText(modsDlg.title, mode === "edit" ? "修改条目" : mode === "multi" ? "修改 mods" : "加入播放列表");
  setText(modsDlg.sub, modsSubtitle(ctx));
  showModBits(num(ctx.mods, 0));
  const rule = mode === "add" || mode === "batch";
  setHidden(modsDlg.policyRow, !rule);
  if (rule) fillPolicyRow(ctx);
  fillDiffRow(ctx);
  setText(modsDlg.ok, mode === "edit" ? "保存" : mode === "multi" ? "应用" : "加入");
  modsDlg.overlay.hidden = false;
  modsDlg.card.focus();
}

function closeModsModal() {
  modsCtx = null;
  modsDlg.overlay.hidden = true;
}

// The rule row's choice for one set (or for none); it never changes the default rule.
function readPolicySelection(setId) {
  const set = setId == null ? null : findSet(setId);
  const value = modsDlg.policy.value;
  if (value === "coll") return { sha2: null, target: policyTarget() };
  if (value.startsWith("sha2:")) return { sha2: value.slice(5), target: null };
  let t;
  if (value === "custom") {
    t = positiveStar(modsDlg.star.value);
    if (t == null) return { sha2: null, target: state.targetStar };
  } else {
    t = value === "easiest" ? -1 : null;
  }
  const sha2 = set ? collPickSha2(set, t) : null;
  return sha2 != null ? { sha2, target: null } : { sha2: null, target: t };
}

async function runModsCommand(ctx, bits) {
  switch (ctx.mode) {
    case "multi": {
      const qids = Array.isArray(ctx.qids) ? ctx.qids : [];
      await invoke("queue_set_mods", { qids, mods: bits });
      toast("已将所选 " + qids.length + " 个条目的 mods 统一为" + (bits === 0 ? "无" : " " + describeMods(bits)));
      return;
    }
    case "batch": {
      const { target } = readPolicySelection(null);
      const items = filteredSets().map((set) => {
        const sha2 = collPickSha2(set, target);
        return { setId: set.id, sha2, mods: bits, target: sha2 != null ? null : target };
      });
      const n = num(await invoke("playlist_add_batch", { items }), 0);
      toast(n > 0 ? "已添加 " + n + " 个谱面集到播放列表" : "没有新条目(可能已在列表中)");
      return;
    }
    case "edit": {
      const sha2 = modsDiffFilled ? modsDlg.diff.value || null : ctx.sha2 == null ? null : ctx.sha2;
      await invoke("queue_set_entry", { qid: ctx.qid, mods: bits, sha2 });
      toast("条目已更新");
      return;
    }
    default: {
      const { sha2, target } = readPolicySelection(ctx.setId);
      const added = await invoke("playlist_add", { setId: ctx.setId, sha2, mods: bits, target });
      toast(added === true ? "已添加到播放列表" : "已替换现有条目参数");
    }
  }
}

async function confirmMods() {
  const ctx = modsCtx;
  if (!ctx) {
    closeModsModal();
    return;
  }
  const bits = readModBits();
  // The command reads the dialog's rows, so it starts before the dialog closes.
  const done = runModsCommand(ctx, bits);
  closeModsModal();
  // The host reloads an affected playing entry in place; the refresh after it must not jump there.
  if (ctx.mode === "edit" || ctx.mode === "multi") holdQueueScroll();
  try {
    await done;
  } catch (e) {
    toast((ctx.mode === "edit" ? "保存失败" : "加入失败") + ":" + errText(e));
    return;
  }
  refreshQueue();
}

modsDlg.ok.addEventListener("click", confirmMods);
modsDlg.cancel.addEventListener("click", closeModsModal);
document.addEventListener("keydown", (e) => {
  if (modsDlg.overlay.hidden) return;
  if (e.key === "Escape") {
    e.preventDefault();
    closeModsModal();
    return;
  }
  if (e.key !== "Tab") return;
  // Focus stays in the dialog while it is open.
  const stops = [...modsDlg.card.querySelectorAll("button, select, input")].filter((n) => n.offsetParent !== null);
  if (stops.length === 0) return;
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (!modsDlg.card.contains(document.activeElement)) {
    e.preventDefault();
    first.focus();
  } else if (e.shiftKey && (document.activeElement === first || document.activeElement === modsDlg.card)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && document.activeElement === last) {
    e.preventDefault();
    first.focus();
  }
});
