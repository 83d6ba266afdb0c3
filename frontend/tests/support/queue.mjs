// Helpers of the queue view's page tests: saved playlists for settings.json, a recorder of the
// page's commands in front of the loopback transport, and the list's geometry as the user sees it.

import { patience } from "./page_host.mjs";

// `n` saved entries of made-up sets: no library is needed to list them.
export function savedPlaylist(n, { current = 0, mode = "list_order", title = (i) => "曲目 " + (i + 1), artist = (i) => "歌手 " + (i + 1) } = {}) {
  const playlist = [];
  for (let i = 0; i < n; i++) {
    playlist.push({ set_id: "set" + i, sha2: null, mods: i % 7 === 3 ? 8 : 0, title: title(i), artist: artist(i), length_ms: 60000.5 + i * 10 });
  }
  return { playlist, playlist_pos: current, play_mode: mode };
}

// A page on the host whose every command is recorded from the first one on (with the replies'
// arrival), and whose next invocation of a command can be made to fail (`failNext`) without
// reaching the host.
export async function openQueuePage(browser, host, viewport = { width: 1180, height: 760 }) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(() => {
    let real = null;
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
    window.sentCommands = [];
    window.failNext = {};
    const recorded = (text) => {
      const m = JSON.parse(text);
      const entry = { cmd: m.cmd, args: m.args, answered: false };
      window.sentCommands.push(entry);
      if (Object.hasOwn(window.failNext, m.cmd)) {
        const error = window.failNext[m.cmd];
        delete window.failNext[m.cmd];
        entry.answered = true;
        return Promise.resolve(JSON.stringify({ id: m.id, ok: false, error }));
      }
      return Promise.resolve(real(text)).finally(() => { entry.answered = true; });
    };
    Object.defineProperty(window, "lumoLoopback", {
      configurable: true,
      get: () => (real ? recorded : undefined),
      set: (f) => { real = f; },
    });
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("dialog", (d) => {
    errors.push("dialog: " + d.message());
    d.dismiss().catch(() => {});
  });
  page.setDefaultTimeout(patience);
  await page.goto(host.url);
  // The start-up lists the queue three times (at once, 600 ms later, after the library load):
  // tests begin once the last of them has been drawn.
  await page.waitForFunction(() => window.sentCommands.filter((m) => m.cmd === "queue" && m.answered).length >= 3, null, { timeout: patience });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  return { page, context, errors };
}

export const sent = (page, cmd) => page.evaluate((c) => window.sentCommands.filter((m) => m.cmd === c).map((m) => m.args), cmd);
export const failNext = (page, cmd, error) => page.evaluate(([c, e]) => { window.failNext[c] = e; }, [cmd, error]);
export const hostQueue = (page) => page.evaluate(() => lumoHost.invoke("queue", {}));

export async function waitForRows(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll("#queue-list .qrow").length === n, count, { timeout: patience });
}

export async function waitForDrawn(page) {
  await page.waitForFunction(() => document.querySelectorAll("#queue-list .qrow").length > 0, null, { timeout: patience });
}

// Waits until the count pill shows n entries.
export async function waitForCount(page, n) {
  await page.waitForFunction((c) => document.getElementById("queue-count").textContent === String(c), n, { timeout: patience });
}

// The screen rectangle of the i-th drawn row's part (".qhandle", ".qdel", …), or of the row.
export function rowBox(page, i, part = null) {
  return page.evaluate(([index, sel]) => {
    const row = document.querySelectorAll("#queue-list .qrow")[index];
    const r = (sel ? row.querySelector(sel) : row).getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, cx: r.left + r.width / 2, cy: r.top + r.height / 2 };
  }, [i, part]);
}

// Scrolls the list so that the i-th drawn row stands `offset` px below the list's top.
export function scrollRowTo(page, i, offset = 40) {
  return page.evaluate(([index, off]) => {
    const list = document.getElementById("queue-list");
    const row = document.querySelectorAll("#queue-list .qrow")[index];
    list.scrollTop = row.offsetTop - off;
    return list.scrollTop;
  }, [i, offset]);
}

export const listScroll = (page) => page.evaluate(() => document.getElementById("queue-list").scrollTop);
export const rowQids = (page) => page.evaluate(() => [...document.querySelectorAll("#queue-list .qrow")].map((r) => Number(r.dataset.qid)));

// A drag with real pointer input: press on the i-th row's handle, move by dy in steps, release.
export async function dragHandle(page, i, dy, steps = 12) {
  const h = await rowBox(page, i, ".qhandle");
  await page.mouse.move(h.cx, h.cy);
  await page.mouse.down();
  await page.mouse.move(h.cx, h.cy + dy, { steps });
  await page.mouse.up();
}
