// Helpers of the library view's browser tests: the tab shown, the list's state as a user sees it,
// and the shown rows.

export async function showLibrary(page) {
  await page.click("#tab-btn-library");
  await page.waitForFunction(() => {
    const foot = document.getElementById("lib-foot").textContent;
    return foot !== "" || document.querySelector("#lib-list .lib-msg.error") !== null;
  });
}

// What the list shows: the foot line, the end marker's text, and the rows that exist as elements.
export function listState(page) {
  return page.evaluate(() => {
    const more = document.querySelector("#lib-list .lib-more");
    return {
      foot: document.getElementById("lib-foot").textContent,
      more: more ? more.textContent : null,
      rows: document.querySelectorAll("#lib-list .lib-row").length,
      ids: [...document.querySelectorAll("#lib-list .lib-row")].map((r) => r.dataset.setId),
    };
  });
}

// The set ids in the order the filters and sort give them (every drawn row, not only the made ones).
export function shownOrder(page) {
  return page.evaluate(() => filteredSets().map((s) => s.id));
}

export async function scrollListToEnd(page) {
  return page.evaluate(() => {
    const list = document.getElementById("lib-list");
    list.scrollTop = list.scrollHeight;
  });
}

// Records every message the page sends to the host, so a test can read a command's arguments.
export function recordCommands(page) {
  return page.evaluate(() => {
    const send = window.lumoLoopback;
    window.sentCommands = [];
    window.lumoLoopback = (text) => {
      window.sentCommands.push(JSON.parse(text));
      return send(text);
    };
  });
}
export function sentArgs(page, cmd) {
  return page.evaluate((c) => window.sentCommands.filter((m) => m.cmd === c).map((m) => m.args), cmd);
}

export const hostQueue = (page) => page.evaluate(() => lumoHost.invoke("queue", {}));
export const toastText = (page) => page.textContent("#toast");
