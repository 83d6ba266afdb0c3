// The player bar's and side column's tests against lumo-page-host: a page whose transport is
// watched (every command the page invokes is written down with its time), the fake renderer's
// log and control FIFO, and waits on what the page shows.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binaryDir, eventually, patience } from "./page_host.mjs";

// Runs before the page's own scripts: wraps the transport the host installs, so the test sees each
// command the page sends, and keeps what would tell that injected text ran.
function watchPage() {
  window.__calls = [];
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
  let inner;
  Object.defineProperty(window, "lumoLoopback", {
    configurable: true,
    get: () => inner && ((text) => {
      try {
        const m = JSON.parse(text);
        window.__calls.push({ cmd: m.cmd, args: m.args, t: performance.now() });
      } catch (e) {
        // Not ours to judge: the host answers malformed messages itself.
      }
      return inner(text);
    }),
    set: (f) => { inner = f; },
  });
}

// options: { viewport: {width, height}, theme: text stored as "lumo-theme" before the page loads }
export async function openPlayer(browser, host, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1180, height: 760 } });
  if (options.theme !== undefined) {
    await context.addInitScript((theme) => {
      if (!sessionStorage.getItem("seeded")) {
        localStorage.setItem("lumo-theme", theme);
        sessionStorage.setItem("seeded", "1");
      }
    }, options.theme);
  }
  await context.addInitScript(watchPage);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const dialogs = [];
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    d.dismiss().catch(() => {});
  });
  page.setDefaultTimeout(patience);
  await page.goto(host.url);
  await page.waitForFunction(() => typeof window.lumoHost === "object");
  return { page, context, errors, dialogs };
}

// The commands the page has invoked so far, optionally only those named `cmd`.
export function calls(page, cmd) {
  return page.evaluate((c) => window.__calls.filter((x) => c === undefined || x.cmd === c), cmd);
}

export async function waitForCall(page, cmd, count = 1) {
  await page.waitForFunction(([c, n]) => window.__calls.filter((x) => x.cmd === c).length >= n, [cmd, count]);
}

// The start-up is over once the library has loaded and the queue was asked for after it.
export async function waitForStartup(page) {
  await page.waitForFunction(() => {
    const i = window.__calls.findIndex((x) => x.cmd === "library_refresh");
    return i >= 0 && window.__calls.slice(i + 1).some((x) => x.cmd === "queue");
  });
}

export const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

// What element `id` shows: its text, a property ("value", "hidden") or "@attribute".
function read([id, what]) {
  const e = document.getElementById(id);
  if (!e) return undefined;
  return what.startsWith("@") ? e.getAttribute(what.slice(1)) : e[what];
}

// Waits until element `id` shows `expected` (see `read` for `what`).
export async function shows(page, id, expected, what = "textContent") {
  const ready = ([i, w, want]) => {
    const e = document.getElementById(i);
    return !!e && (w.startsWith("@") ? e.getAttribute(w.slice(1)) : e[w]) === want;
  };
  await page.waitForFunction(ready, [id, what, expected], { timeout: patience }).catch(async () => {
    const got = await page.evaluate(read, [id, what]);
    throw new Error(`#${id}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(got)}`);
  });
}

// The fake renderer runs once the host has started it; its control FIFO is there once its pid is.
export async function rendererRunning(host) {
  const ok = await eventually(() => existsSync(join(host.dirs.fake, "pid")) && host.rendererReceived().length > 0);
  if (!ok) throw new Error("the fake renderer did not start: " + host.stderr());
}

// One renderer event, as the renderer would write it.
export function fire(host, event) {
  host.rendererControl("line " + JSON.stringify(event));
}

export const status = (fields) => ({
  event: "status", tMs: 0, durationMs: 60000, playing: true, speed: 1, userSpeed: 1, looping: false, fps: 60, ...fields,
});

// The renderer's command lines received after the first `from` of them, parsed.
export function receivedAfter(host, from) {
  return host.rendererReceived().slice(from).map((l) => JSON.parse(l));
}

// Waits for the renderer to have received, after line `from`, lines whose `cmd`s hold `cmds` in that order.
export async function rendererGets(host, from, cmds) {
  const ok = await eventually(() => {
    let at = 0;
    for (const c of receivedAfter(host, from)) if (at < cmds.length && c.cmd === cmds[at]) at++;
    return at === cmds.length;
  });
  if (!ok) throw new Error(`renderer: expected ${cmds.join(", ")}; got ${receivedAfter(host, from).map((c) => c.cmd).join(", ")}`);
  return receivedAfter(host, from);
}

// An osu!stable folder of `sets` generated sets (make-stable-library), each text field taken in
// turn from `strings`; removed with the returned `remove()`.
export function makeStableLibrary(sets, strings) {
  const root = mkdtempSync(join(tmpdir(), "lumo-stable-"));
  const args = [join(root, "osu"), "--sets", String(sets)];
  if (strings) {
    writeFileSync(join(root, "strings.txt"), strings.join("\n") + "\n");
    args.push("--strings", join(root, "strings.txt"));
  }
  execFileSync(join(binaryDir, "bin", "make-stable-library"), args, { stdio: ["ignore", "ignore", "inherit"] });
  return { dir: join(root, "osu"), remove: () => rmSync(root, { recursive: true, force: true }) };
}

// The library as the host lists it to the page.
export const librarySets = (page, source = "lazer") =>
  page.evaluate((s) => lumoHost.invoke("library_refresh", { refresh: false, source: s }).then((l) => l.sets), source);
