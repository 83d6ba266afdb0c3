// The mods dialog and the page's model of difficulty choice.

// The default difficulty rule as the host applies it to entries without a fixed difficulty.
function policyTarget() {
  if (state.policyMode === "easiest") return -1;
  if (state.policyMode === "custom") return state.targetStar;
  return null;
}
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
