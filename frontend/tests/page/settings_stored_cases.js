// The settings view with stored values the lists no longer have or the selects do not know:
// an unplugged device, an uninstalled skin, a monitor that is gone, the old "anime4k" mode.

fakeHost.replies.monitors = [{ device: "DP-1", label: "左", primary: false }, { device: "DP-2", label: "右", primary: false }];
fakeHost.replies.audio_devices = [["pulse:a", "扬声器"]];
fakeHost.replies.skin_list = [{ name: "Aris", path: "/stable/Skins/Aris", source: "stable" }];
fakeHost.replies.dir_status = { lazerEffective: "/l/client.realm", stableEffective: "/s" };
fakeHost.replies.ffmpeg_bin_status = { ffmpeg: "/app/ffmpeg", ffmpegSrc: "bundled", ffprobe: "/usr/bin/ffprobe", ffprobeSrc: "path" };

const $$ = (id) => document.getElementById(id);

pageTest("stored values that the lists or the selects do not have", async () => {
  const cases = [
    ["upscale", "value", "anime4k-a"], ["upscale-quality", "value", "m"], ["upscale-quality", "hidden", false],
    ["render-mode", "value", "always"], ["fps", "value", "0"], ["monitor", "selectedIndex", -1],
    ["offset", "value", "12.4"], ["offset-val", "textContent", "12ms"], ["hitsound", "checked", false],
    ["hits-volume", "disabled", true], ["vol-val", "textContent", "0%"], ["bg-opacity-val", "textContent", "100%"],
    ["close-action", "value", "tray"], ["audio-device", "value", "pulse:gone"], ["skin-select", "value", ""],
    ["sb", "checked", true], ["autostart", "checked", true],
  ];
  for (const [id, prop, want] of cases) eq($$(id)[prop], want, id + "." + prop);
  eq([...$$("audio-device").options].map((o) => o.text), ["跟随系统默认", "扬声器", "已保存的设备(当前不可用)"], "devices");
  eq(fakeHost.startup.filter((c) => c.cmd === "set_skin").map((c) => c.args), [{ path: null }], "the gone skin dropped once");
  eq(txt("toast") === "" || $$("toast").hidden || !txt("toast").includes("皮肤"), true, "without a word");
  eq([...document.querySelectorAll("#qa-mods .on")].map((b) => b.dataset.mod), ["HD", "DT"], "default mods");
  const rows = ["dir-lazer", "dir-stable", "tool-ffmpeg", "tool-ffprobe"].map((r) => [txt(r + "-path"), $$(r + "-reset").hidden]);
  eq(rows, [["自动:/l/client.realm", true], ["/my/stable", false], ["内置:/app/ffmpeg", true], ["/my/ffprobe", false]], "rows");

  choose("audio-device", "");
  await sleep(30);
  eq(fakeHost.callsOf("set_audio_device").map((c) => c.args), [{ id: null }], "the default device sends null");
});

pageTest("the frame-rate option names the refresh rate of each ready", () => {
  const follow = () => $$("fps").options[0].text;
  eq(follow(), "跟随刷新率", "before ready");
  for (const [hz, want] of [[144, "跟随刷新率 (144Hz)"], [59.94, "跟随刷新率 (59.94Hz)"], ["60", "跟随刷新率"], [60, "跟随刷新率 (60Hz)"]]) {
    fakeHost.event({ event: "ready", refreshHz: hz });
    eq(follow(), want, "ready " + hz);
  }
});

function choose(id, value) {
  $$(id).value = value;
  $$(id).dispatchEvent(new Event("change", { bubbles: true }));
}
