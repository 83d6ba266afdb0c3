// A stand-in for the host's loopback transport: it records every call, answers from a table the
// cases fill (a value, a function of the arguments, or a rejection), and lets cases push events.
// The query string may preset local storage ("theme", raw text), the settings reply, and one
// command that fails from the start ("fail").
(() => {
  const params = new URLSearchParams(location.search);
  if (params.has("theme")) localStorage.setItem("lumo-theme", params.get("theme"));
  else localStorage.removeItem("lumo-theme");

  const fake = {
    calls: [],
    replies: {
      "host:version": "1.3.6",
      "host:listen": null,
      get_settings: params.has("settings") ? JSON.parse(params.get("settings")) : { speed: 0.8, master_volume: 0.35 },
      queue: [],
      library_refresh: { source: "lazer", sets: [] },
      get_status: null,
    },
    failures: {},
    callsOf(cmd) { return this.calls.filter((c) => c.cmd === cmd); },
    commands() { return this.calls.map((c) => c.cmd).filter((c) => !c.startsWith("host:") && c !== "get_status"); },
    event(ev) { lumoHost.__event("wall://event", JSON.stringify(ev)); },
    track(ref) { lumoHost.__event("wall://track", JSON.stringify(ref)); },
  };
  if (params.has("fail")) fake.failures[params.get("fail")] = "无法读取";
  window.fakeHost = fake;
  window.lumoLoopback = (text) => {
    const m = JSON.parse(text);
    fake.calls.push({ cmd: m.cmd, args: m.args, at: performance.now() });
    if (Object.hasOwn(fake.failures, m.cmd)) {
      return Promise.resolve(JSON.stringify({ id: m.id, ok: false, error: fake.failures[m.cmd] }));
    }
    const r = fake.replies[m.cmd];
    const value = typeof r === "function" ? r(m.args) : r === undefined ? null : r;
    return Promise.resolve(value).then((v) => JSON.stringify({ id: m.id, ok: true, value: v }));
  };

  const tests = [];
  window.pageTest = (name, fn) => tests.push({ name, fn });
  window.sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  window.until = async (cond, what) => {
    for (let i = 0; i < 500; i++) {
      if (cond()) return;
      await sleep(10);
    }
    throw new Error("timed out waiting for " + what);
  };
  window.eq = (got, want, what) => {
    const g = JSON.stringify(got);
    const w = JSON.stringify(want);
    if (g !== w) throw new Error((what || "value") + ": got " + g + ", want " + w);
  };
  window.txt = (id) => document.getElementById(id).textContent;

  // Runs once the page's start-up has settled: the library loaded and the queue asked again.
  window.addEventListener("load", async () => {
    const out = [];
    try {
      // The start-up asks for the queue at once, 600 ms later and after the library (its load asks too).
      const settled = () => {
        const queues = fake.callsOf("queue");
        return queues.length >= 3 && fake.callsOf("library_refresh").length >= 1 && queues.some((q) => q.at - queues[0].at >= 590);
      };
      await until(settled, "start-up");
      await sleep(50);
    } catch (e) {
      out.push("FAIL start-up: " + e.message);
    }
    fake.startup = fake.calls;
    for (const t of tests) {
      fake.calls = [];
      try {
        await t.fn();
        out.push("ok " + t.name);
      } catch (e) {
        out.push("FAIL " + t.name + ": " + (e && e.message ? e.message : String(e)));
      }
    }
    out.push("done " + tests.length);
    const pre = document.createElement("pre");
    pre.id = "page-test-results";
    pre.textContent = "\n" + out.join("\n") + "\n";
    document.body.appendChild(pre);
  });
})();
