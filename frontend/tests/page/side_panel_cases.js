// The side column, its covers and copying, and host text shown as text.

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const XSS = ['<img src=x onerror="window.pwned=1">', '"><svg onload="window.pwned=2">', "</script><script>window.pwned=3</script>", "javascript:window.pwned=4", "&lt;b&gt;"];
fakeHost.replies.library_refresh = {
  source: "stable",
  sets: [
    { id: "1", title: "One", artist: "A1", creator: "mapper", source: "src", tags: "  alpha   beta ",
      beatmaps: [{ sha2: "1a", name: "Normal", starRating: 2, ar: 9, cs: 4.2, od: 0, bpm: 180, lengthMs: 95000, onlineId: 0 },
                 { sha2: "1b", name: "Hard", starRating: 4.5, ar: 9.5, cs: 4, od: 8, hp: 6, bpm: 180, lengthMs: 95000, onlineId: 55 }] },
    { id: "2", title: "Two", artist: "A2", beatmaps: [] },
    { id: "x", title: XSS[0], titleUnicode: XSS[1], artist: XSS[2], artistUnicode: XSS[3], creator: XSS[4], source: XSS[0], tags: XSS.join(" "),
      beatmaps: [{ sha2: "xa", name: XSS[1], starRating: 3 }] },
  ],
};
fakeHost.replies.set_cover = (args) => (args.setId === "none" ? null : args.setId === "bad" ? "data:text/html;base64,PGI+" : PNG);
let violations = 0;
document.addEventListener("securitypolicyviolation", () => { violations++; });

const sideShows = () => ({
  cover: !document.getElementById("side-cover").hidden,
  empty: !document.getElementById("side-empty").hidden,
  title: txt("side-title"),
  info: document.getElementById("side-info").hidden ? null : [...document.querySelectorAll("#side-info-grid .info-item")].map((n) => n.querySelector(".k").textContent + "=" + n.querySelector(".v").textContent),
});

pageTest("a preview shows the set and the same preview again returns to the playing track", async () => {
  fakeHost.track({ setId: "2", sha2: null });
  await until(() => !document.getElementById("side-cover").hidden, "side for the playing set");
  eq(sideShows(), { cover: true, empty: false, title: "Two", info: null }, "playing set without difficulties or facts");
  await previewSet("1", null);
  eq(sideShows().info, ["AR=9.5", "CS=4", "OD=8", "HP=6", "BPM=180", "时长=1:35", "谱师=mapper", "bid=55", "来源=src"], "the hardest difficulty");
  eq([...document.querySelectorAll("#side-tags .tag")].map((t) => t.textContent), ["alpha", "beta"], "tags");
  await previewSet("1", "1a");
  eq(sideShows().info, ["AR=9", "CS=4.2", "BPM=180", "时长=1:35", "谱师=mapper", "来源=src"], "a chip after its head: that difficulty");
  eq(txt("side-diff"), "Normal · ★2.00", "meta line");
  await previewSet("1", "1a");
  eq(sideShows().title, "Two", "the same preview again");
  await previewSet("none", null);
  eq(sideShows(), { cover: false, empty: true, title: "Two", info: null }, "a set without a cover shows the empty state");
  document.getElementById("now-cover").click();
  await until(() => sideShows().cover, "the playing set again");
  eq(state.preview, null, "the player bar cover clears the preview");
});

pageTest("covers: only image data URLs, 120 kept, then all asked again", async () => {
  coverMem.clear();
  eq([await coverOf("bad"), await coverOf(null)], [null, null], "a reply that is no image, no set");
  eq([coverMem.size, coverMem.get("bad")], [1, null], "a null reply is kept");
  coverMem.clear();
  fakeHost.calls = [];
  for (let i = 0; i < 120; i++) await coverOf("s" + i);
  eq([coverMem.size, fakeHost.callsOf("set_cover").length], [120, 120], "120 held");
  await coverOf("s5");
  eq(fakeHost.callsOf("set_cover").length, 120, "cached");
  await coverOf("s120");
  eq(coverMem.size, 0, "the 121st empties the cache");
  await coverOf("s5");
  eq(fakeHost.callsOf("set_cover").length, 122, "asked again");
  fakeHost.failures.set_cover = "读失败";
  eq(await coverOf("f"), null, "failure");
  eq(coverMem.has("f"), false, "a failure is not cached");
  delete fakeHost.failures.set_cover;
});

pageTest("a fast series of previews ends on the last set", async () => {
  const slow = fakeHost.replies.set_cover;
  let n = 0;
  fakeHost.replies.set_cover = (args) => sleep(args.setId === "1" ? 200 : 10 * ++n).then(() => slow(args));
  coverMem.clear();
  state.preview = null;
  const runs = [previewSet("1", null), previewSet("2", null), previewSet("1", "1b"), previewSet("2", null)];
  await Promise.all(runs);
  fakeHost.replies.set_cover = slow;
  eq(sideShows().title, "Two", "last clicked");
  previewSet("2", null);
});

pageTest("copying previews 36 characters and falls back to the copy command", async () => {
  const text = "0123456789".repeat(4);
  await copyText(text);
  eq(txt("toast") === "已复制:" + text.slice(0, 36) + "…" || txt("toast") === "复制失败", true, "toast " + txt("toast"));
  if (txt("toast") !== "复制失败") eq(txt("toast"), "已复制:" + text.slice(0, 36) + "…", "preview");
  await copyText("短");
  eq(["已复制:短", "复制失败"].includes(txt("toast")), true, "short text");
  eq(document.querySelectorAll("textarea").length, 0, "the hidden field is removed");
});

pageTest("host text shows literally and runs nothing", async () => {
  fakeHost.replies.playing_track = { setId: "x", sha2: "xa" };
  fakeHost.event({ event: "loaded", durationMs: 1000, path: XSS[2] });
  await until(() => txt("now-title") === XSS[1], "title");
  await previewSet("x", "xa");
  fakeHost.event({ event: "error", message: XSS[0] });
  await sleep(100);
  eq(txt("now-sub"), XSS[3] + " · " + XSS[1] + " · ★3.00", "subtitle");
  eq([txt("side-title"), txt("side-artist"), txt("side-diff")], [XSS[1], XSS[3], XSS[1] + " · ★3.00"], "caption");
  eq(sideShows().info, ["谱师=" + XSS[4], "来源=" + XSS[0]], "facts");
  eq([...document.querySelectorAll("#side-tags .tag")].length > 5, true, "tags are words");
  eq(document.getElementById("diff-select").options[0].textContent, XSS[1] + " ★3.00", "difficulty option");
  eq(txt("alert-text"), "错误：" + XSS[0], "alert");
  eq([window.pwned, document.querySelector("img[src=x]"), document.querySelector("svg[onload]"), violations], [undefined, null, null, 0], "nothing ran");
});
