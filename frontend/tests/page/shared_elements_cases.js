// Formats, star badges, the toast and the theme.

pageTest("playing and total times, numbers and mod names", () => {
  const cases = [
    [fmt, 59500, "1:00"], [fmt, -5, "0:00"], [fmt, 0, "0:00"], [fmt, 3599499, "59:59"], [fmt, 3600000, "60:00"],
    [fmtTotal, 3600000, "1 小时 0 分"], [fmtTotal, 150000, "3 分钟"], [fmtTotal, 3570000, "1 小时 0 分"], [fmtTotal, 7500000, "2 小时 5 分"],
    [fmtNum, 9, "9"], [fmtNum, 8.5, "8.5"], [fmtNum, 4.2, "4.2"], [fmtNum, 1.005, "1"], [fmtNum, 3.14159, "3.14"],
    [describeMods, 74, "HD EZ DT"], [describeMods, 0, ""], [describeMods, 16 | 512 | 8, "HD HR NC"], [describeMods, 256 | 1, "HT"],
    [starText, 0, "★—"], [starText, -1, "★—"], [starText, 5.4321, "★5.43"],
  ];
  for (const [f, input, want] of cases) eq(f(input), want, f.name + "(" + input + ")");
});

pageTest("star badges follow the star spectrum", () => {
  const plain = starBadge(0);
  eq([plain.className, plain.textContent, plain.querySelector("svg") === null], ["star-plain", "★—", true], "badge of 0");
  const cases = [
    // rating, background, text colour
    [0.05, "rgb(170, 170, 170)", "rgba(0, 0, 0, 0.75)"],
    [1.25, "rgb(79, 192, 255)", "rgba(0, 0, 0, 0.75)"],
    [7.0, sampleGradientCss(7.0), "rgb(255, 217, 102)"],
    [9.5, "rgb(0, 0, 0)", sampleTextCss(9.5)],
  ];
  for (const [v, bg, fg] of cases) {
    const b = starBadge(v);
    eq([b.className, b.style.backgroundColor, b.style.color, b.textContent, !!b.querySelector("svg")],
       ["star-pill", bg, fg, v.toFixed(2), true], "badge of " + v);
  }
  eq(sampleGradient(STAR_SPECTRUM, 1.25), "#4fc0ff", "stop itself");
  eq(sampleGradient(STAR_SPECTRUM, 0.1), "#aaaaaa", "the doubled first stop");
  eq(sampleGradient(STAR_SPECTRUM, 12), "#000000", "past the end");
  eq(sampleGradient(STAR_TEXT_SPECTRUM, 9.45), "#fbb862", "half way between #f6f05c and #ff8068");
});
function sampleGradientCss(v) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(sampleGradient(STAR_SPECTRUM, v).slice(i, i + 2), 16));
  return "rgb(" + r + ", " + g + ", " + b + ")";
}
function sampleTextCss(v) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(sampleGradient(STAR_TEXT_SPECTRUM, v).slice(i, i + 2), 16));
  return "rgb(" + r + ", " + g + ", " + b + ")";
}

pageTest("a later toast replaces the text and restarts the time", async () => {
  const t = document.getElementById("toast");
  toast("一");
  await sleep(1000);
  toast("二");
  eq([t.hidden, t.textContent], [false, "二"], "second toast");
  await sleep(2000);
  eq(t.hidden, false, "3 s after the first, 2 s after the second");
  await sleep(800);
  eq(t.hidden, true, "2.8 s after the second");
});

pageTest("the stored theme is applied at start and written back whole", () => {
  const params = new URLSearchParams(location.search);
  const root = document.documentElement;
  const stored = params.get("theme");
  const want = stored === '{"mode":"light"}' ? ["light", "blue"] : ["dark", "blue"];
  eq([root.getAttribute("data-mode"), root.getAttribute("data-accent")], want, "root attributes");
  eq(JSON.parse(localStorage.getItem("lumo-theme")), { mode: want[0], accent: want[1] }, "stored theme");
  eq(document.getElementById("theme-mode").value, want[0], "mode select");
  eq([...document.querySelectorAll("#accent-row .on")].map((b) => b.dataset.accent), ["blue"], "marked swatch");
});

pageTest("accents and modes change the palette", async () => {
  const startMode = document.documentElement.dataset.mode;
  const swatches = [...document.querySelectorAll("#accent-row button")];
  eq(swatches.map((b) => b.title), ["蓝", "粉", "紫", "绿", "橙"], "swatch labels");
  document.getElementById("accent-pink").click();
  const style = getComputedStyle(document.documentElement);
  eq([style.getPropertyValue("--accent-hover").trim(), style.getPropertyValue("--accent-contrast").trim()],
     ["#ff7db5", "#1a040d"], "pink");
  eq(getComputedStyle(document.getElementById("btn-play")).color, "rgb(26, 4, 13)", "text on the play button");
  const select = document.getElementById("theme-mode");
  select.value = "light";
  select.dispatchEvent(new Event("change"));
  eq(JSON.parse(localStorage.getItem("lumo-theme")), { mode: "light", accent: "pink" }, "stored after both");
  eq(getComputedStyle(document.body).color, "rgb(29, 35, 48)", "light text");
  // Theme calls go one after another, each once the one before it is answered.
  await new Promise((r) => setTimeout(r, 0));
  eq(fakeHost.callsOf("host:set_theme").map((c) => c.args.mode), [startMode, "light"], "window theme");
  applyTheme("sepia", "teal");
  eq([document.documentElement.dataset.mode, document.documentElement.dataset.accent], ["dark", "blue"], "unknown values");
});

pageTest("tabs show one page at a time", () => {
  const pages = ["tab-queue", "tab-library", "tab-settings", "tab-about"];
  for (const shown of pages) {
    document.querySelector('[data-tab="' + shown + '"]').click();
    eq(pages.map((p) => !document.getElementById(p).hidden), pages.map((p) => p === shown), "after " + shown);
  }
  document.querySelector('[data-tab="tab-queue"]').click();
});
