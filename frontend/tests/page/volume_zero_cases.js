// A stored master volume of 0: the page starts unmuted, so the first click mutes (0) and the
// second brings full volume, there being no earlier level to return to.

pageTest("mute from a stored volume of 0", async () => {
  eq([txt("vol-text"), txt("btn-speed"), txt("btn-mode")], ["0%", "1×", "随机 ▸"], "settings shown");
  const vol = document.getElementById("btn-vol");
  vol.click();
  vol.click();
  await sleep(0);
  eq(fakeHost.callsOf("set_master_volume").map((c) => c.args.v), [0, 1], "sends");
  eq(txt("vol-text"), "100%", "text");
});
