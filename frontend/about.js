// The about view and the close dialog.

// The window never leaves the page: web links go to the user's browser through the host.
for (const link of document.querySelectorAll("#tab-about a[href]")) {
  const url = link.getAttribute("href");
  if (!url.startsWith("http")) continue;
  link.addEventListener("click", (e) => {
    e.preventDefault();
    invoke("open_url", { url }).catch(toastError);
  });
}

// ----- close dialog -----
// Shown when the window is closed while no close action is chosen. Escape does not close it:
// the user answers, or cancels with the button.

const closeDialog = {
  overlay: $("dlg-close"),
  remember: $("close-remember"),
};

// Without a tray host a window closed to the tray could not be brought back: the host then
// minimises it, and the dialog neither offers that as the default nor remembers it.
let closeTrayShown = true;
// The box keeps its state between openings; one without a tray unticks it for that time only.
let rememberKept = null;

// Shown at once as the tray was last known to be, then as the host says it is now.
function showTrayChoice(shown) {
  closeTrayShown = shown;
  setText($("close-tray"), shown ? "最小化到托盘" : "最小化窗口");
  setText($("close-text"), shown ? "壁纸播放会继续,可从托盘重新打开。" : "壁纸播放会继续,可从任务栏重新打开。");
  setClass($("close-tray"), "primary", shown);
  if (!shown) {
    if (rememberKept === null) rememberKept = closeDialog.remember.checked;
    closeDialog.remember.checked = false;
  } else if (rememberKept !== null) {
    closeDialog.remember.checked = rememberKept;
    rememberKept = null;
  }
  (shown ? $("close-tray") : $("close-cancel")).focus();
}

function openCloseDialog() {
  closeDialog.overlay.hidden = false;
  showTrayChoice(closeTrayShown);
  invoke("tray_available", {}).then((shown) => {
    if (!closeDialog.overlay.hidden && (shown !== false) !== closeTrayShown) showTrayChoice(shown !== false);
  }, () => {});
}

function answerClose(mode) {
  closeDialog.overlay.hidden = true;
  const remember = closeDialog.remember.checked && (mode !== "tray" || closeTrayShown);
  invoke("close_window", { mode, remember }).then(() => {
    // The settings row shows the stored action: the page stays when its window is hidden.
    if (remember && (mode === "tray" || mode === "exit")) $("close-action").value = mode;
  }, toastError);
}

$("close-tray").addEventListener("click", () => answerClose("tray"));
$("close-exit").addEventListener("click", () => answerClose("exit"));
$("close-cancel").addEventListener("click", () => { closeDialog.overlay.hidden = true; });
closeDialog.overlay.addEventListener("keydown", (e) => {
  if (e.key === "Escape") e.stopPropagation();
});

lumoHost.listen("wall://close-ask", openCloseDialog).catch(() => {});
