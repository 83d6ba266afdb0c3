// Helpers of the settings, about and close-dialog tests: the settings tab with its groups open,
// the host's settings read back, the fake renderer's commands, and traps for text that runs.

import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { eventually, patience, startPageHost, openPage } from "./page_host.mjs";

// A page host started with `options` and a page of `browser` on it, at `viewport` when given;
// `body(host, page)` runs once the header shows the version (with nulls when the host is skipped).
// The page must raise no errors, and the host must end with 0 unless the test ended it.
export async function withPage(browser, options, body, viewport) {
  const host = await startPageHost(options);
  if (host.skipped) return body(null, null);
  const { page, context, errors } = await openPage(browser, host);
  try {
    if (viewport) await page.setViewportSize(viewport);
    await page.waitForFunction(() => document.getElementById("app-ver").textContent !== "");
    await body(host, page);
    assert.deepEqual(errors, [], "no page errors");
  } finally {
    await context.close();
    const end = await host.stop();
    if (!host.endedByTest) assert.equal(end.code, 0, host.stderr());
  }
}

export const PAYLOAD = '<img src=x onerror="window.__pwned=1">';

export async function showSettings(page, groups = ["画面", "音频", "播放", "皮肤", "系统"]) {
  await page.click("#tab-btn-settings");
  for (const name of groups) {
    const details = page.locator("#tab-settings > details", { has: page.locator("summary", { hasText: name }) });
    if (!(await details.evaluate((d) => d.open))) await details.locator("summary").click();
  }
}

export const settingsOf = (page) => page.evaluate(() => lumoHost.invoke("get_settings", {}));

// Waits until get_settings has `key` as `want` (numbers within f32 rounding); the last value read.
export async function settingBecomes(page, key, want) {
  let last;
  const same = (v) => (typeof want === "number" && typeof v === "number" ? Math.abs(v - want) < 1e-4 : v === want);
  await eventually(async () => {
    last = (await settingsOf(page))[key];
    return same(last === undefined ? null : last);
  });
  return last === undefined ? null : last;
}

// The `cmd` of every line the fake renderer has read.
export function rendererCommands(host) {
  return host.rendererReceived().map((line) => {
    try {
      return JSON.parse(line).cmd;
    } catch {
      return line;
    }
  });
}

export function rendererPid(host) {
  const f = join(host.dirs.fake, "pid");
  return existsSync(f) ? readFileSync(f, "utf8").trim() : "";
}

// Records what would show that text ran: the flag, an image made from the text, a script
// dialog, a policy violation.
export async function trapInjections(page) {
  const seen = [];
  page.on("dialog", (d) => {
    seen.push("dialog " + d.message());
    d.dismiss().catch(() => {});
  });
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
  });
  return async () => {
    const inPage = await page.evaluate(() => ({
      flag: window.__pwned === undefined ? null : window.__pwned,
      images: document.querySelectorAll('img[src="x"]').length,
      violations: window.__violations,
    }));
    return { ...inPage, dialogs: seen };
  };
}

export const toastText = (page) => page.textContent("#toast");
export async function toastBecomes(page, want) {
  let last = "";
  const ok = await eventually(async () => (last = await toastText(page)) === want);
  if (!ok) throw new Error(`the toast shows ${JSON.stringify(last)}, not ${JSON.stringify(want)}`);
}
// Waits for an element's text; the text it settled on.
export async function textBecomes(page, selector, want) {
  let last = "";
  await eventually(async () => (last = await page.textContent(selector)) === want);
  return last;
}
