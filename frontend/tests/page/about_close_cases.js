// The about tab's links and the close dialog.

const $$ = (id) => document.getElementById(id);

pageTest("every web link of the about tab goes through open_url and the page stays", async () => {
  const links = [...document.querySelectorAll("#tab-about a[href]")];
  eq(links.length > 0 && links.every((a) => a.getAttribute("href").startsWith("http")), true, "links");
  eq(document.querySelectorAll("#about-libs .about-item").length, 11, "eleven libraries");
  const where = location.href;
  for (const a of links) a.click();
  await sleep(30);
  eq(fakeHost.callsOf("open_url").map((c) => c.args.url), links.map((a) => a.getAttribute("href")), "asked to open");
  eq(location.href, where, "the page did not move");
  fakeHost.failures.open_url = "没有浏览器";
  links[0].click();
  await sleep(30);
  delete fakeHost.failures.open_url;
  eq(txt("toast"), "没有浏览器", "failure");
  eq(txt("about-ver"), "v1.3.6", "version");
});

pageTest("the close dialog: opened by the host, answered, cancelled, not closed by Escape", async () => {
  const overlay = $$("dlg-close");
  const ask = () => lumoHost.__event("wall://close-ask", "null");
  eq([overlay.hidden, $$("close-remember").checked], [true, true], "start");
  eq(fakeHost.startup.some((c) => c.cmd === "host:listen" && c.args.event === "wall://close-ask"), true, "listening");
  ask();
  eq(overlay.hidden, false, "shown");
  eq(document.activeElement.id, "close-tray", "focus on the first answer");
  $$("close-tray").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  eq(overlay.hidden, false, "Escape leaves it open");
  $$("close-cancel").click();
  eq([overlay.hidden, fakeHost.callsOf("close_window").length], [true, 0], "cancelled");

  $$("close-remember").click();
  ask();
  $$("close-tray").click();
  eq(overlay.hidden, true, "hidden by an answer");
  ask();
  eq($$("close-remember").checked, false, "the box kept its state");
  fakeHost.failures.close_window = "窗口不存在";
  $$("close-exit").click();
  await sleep(30);
  delete fakeHost.failures.close_window;
  eq(fakeHost.callsOf("close_window").map((c) => c.args), [{ mode: "tray", remember: false }, { mode: "exit", remember: false }], "answers");
  eq(txt("toast"), "窗口不存在", "failure");
});
