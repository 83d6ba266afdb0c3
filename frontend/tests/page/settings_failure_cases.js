// Settings that cannot be read: a toast, and the page goes on with its start values.

pageTest("a failed get_settings is a toast and the start values stay", () => {
  eq(txt("toast"), "读取设置失败：无法读取", "toast");
  eq([txt("vol-text"), txt("btn-speed"), txt("btn-mode"), document.querySelector("#src-switch .on").value],
     ["60%", "1×", "顺序 ▸", "lazer"], "start values");
  eq(fakeHost.startup.filter((c) => c.cmd === "library_refresh").length, 1, "the library still loads");
});
