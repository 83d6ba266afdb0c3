// Starts lumo-page-host the way the page tests need it: fresh HOME and XDG folders, no display
// (so nothing can reach the developer's desktop), a recording handler for http and https in its
// data folder, an optional settings.json, and one osu! installation; and Chromium on its page.

import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// The build tree inside the checkout and the fixtures beside it, unless ctest names others.
export const binaryDir = process.env.LUMO_BINARY_DIR || resolve(here, "../../../build");
export const fixturesDir = process.env.LUMO_FIXTURES_DIR || resolve(here, "../../../../shared/fixtures");
export const pageHostProgram = process.env.LUMO_PAGE_HOST || join(binaryDir, "bin", "lumo-page-host");
export const shotsDir = join(binaryDir, "page-shots");
export const patience = 60_000;

export const installations = {
  lazer: join(fixturesDir, "mezleca-osu-stuff/data/lazer"),
  stable: join(fixturesDir, "mezleca-osu-stuff/data/osu"),
};

// A browser opener that records what it was asked to open and opens nothing.
function registerRecordingBrowser(root, data) {
  const bin = join(root, "bin");
  mkdirSync(bin, { recursive: true });
  const recorder = join(bin, "record-url");
  const log = join(root, "opened-urls");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(data, "applications"), { recursive: true });
  writeFileSync(
    join(data, "applications", "lumo-record-url.desktop"),
    "[Desktop Entry]\nType=Application\nName=Record URL\nExec=" + recorder + " %u\n" +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n",
  );
  return log;
}

// options: { settings: object (settings.json), settingsText: text (settings.json as it stands),
//            installation: "lazer" | "stable" | path }
export async function startPageHost(options = {}) {
  const root = mkdtempSync(join(tmpdir(), "lumo-page-"));
  const dirs = {
    home: join(root, "home"),
    config: join(root, "config"),
    data: join(root, "data"),
    runtime: join(root, "runtime"),
    fake: join(root, "fake-renderer"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  const opened = registerRecordingBrowser(root, dirs.data);
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=lumo-record-url.desktop\nx-scheme-handler/https=lumo-record-url.desktop\n",
  );

  // The four fields a settings file must have, then the test's own.
  const settings = { fail: false, speed: 1.0, autostart: false, gameplay_hidden: false, ...(options.settings || {}) };
  const installation = options.installation && (installations[options.installation] || options.installation);
  if (installation) {
    if (!existsSync(installation)) return { skipped: "installation missing: " + installation };
    if (options.installation === "stable" || settings.source === "stable") {
      settings.stable_dir ??= installation;
      settings.source ??= "stable";
    } else {
      settings.lazer_dir ??= installation;
    }
  }
  if (options.settings || installation || options.settingsText !== undefined) {
    mkdirSync(join(dirs.config, "com.velthar.lumo"), { recursive: true });
    const text = options.settingsText !== undefined ? options.settingsText : JSON.stringify(settings, null, 2);
    writeFileSync(join(dirs.config, "com.velthar.lumo", "settings.json"), text);
  }

  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  Object.assign(env, {
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_DIRS: dirs.data + ":/usr/share",
    LUMO_FAKE_RENDERER_DIR: dirs.fake,
  });
  const child = spawn(pageHostProgram, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (b) => (stderr += b));
  const exited = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  const firstLine = await new Promise((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => fail(new Error("lumo-page-host printed no address: " + stderr)), patience);
    lines.once("line", (line) => {
      clearTimeout(timer);
      done(line);
    });
    child.once("exit", () => fail(new Error("lumo-page-host ended: " + stderr)));
  });
  const match = /^LUMO_PAGE_URL (http:\/\/127\.0\.0\.1:(\d+)\/[0-9a-f]{32}\/)index\.html$/.exec(firstLine);
  if (!match) throw new Error("unexpected first line: " + firstLine);
  const base = match[1];

  async function control(name, body) {
    const init = body === undefined ? {} : { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
    const response = await fetch(base + "test/" + name, init);
    if (!response.ok) throw new Error(`test control ${name}: HTTP ${response.status}`);
    return response.json();
  }

  return {
    url: base + "index.html",
    base,
    port: Number(match[2]),
    dirs,
    control,
    exited,
    stderr: () => stderr,
    openedUrls: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    rendererReceived: () => {
      const f = join(dirs.fake, "received");
      return existsSync(f) ? readFileSync(f, "utf8").split("\n").filter(Boolean) : [];
    },
    // One directive for the fake renderer ("line {...}", "exit 0", …).
    rendererControl: (directive) => writeFileSync(join(dirs.fake, "control"), directive + "\n"),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const end = await exited;
      rmSync(root, { recursive: true, force: true });
      return end;
    },
  };
}

// Polls `ready()` until it holds; false when the patience runs out.
export async function eventually(ready, timeout = patience) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await ready()) return true;
    await new Promise((done) => setTimeout(done, 20));
  }
  return ready();
}

export async function launchChromium() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: process.env.LUMO_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // Root in the test containers: Chromium's own sandbox needs user namespaces it may not get.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    timeout: patience,
  });
}

// A page of a fresh browser context on the host's page, with the page's errors collected.
export async function openPage(browser, host) {
  const context = await browser.newContext({ viewport: { width: 1180, height: 760 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.setDefaultTimeout(patience);
  await page.goto(host.url);
  await page.waitForFunction(() => typeof window.lumoHost === "object" && typeof window.lumoLoopback === "function");
  return { page, context, errors };
}

export async function screenshot(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: join(shotsDir, name + ".png") });
}
