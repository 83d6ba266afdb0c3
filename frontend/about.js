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

function openCloseDialog() {
  closeDialog.overlay.hidden = false;
  $("close-tray").focus();
}

function answerClose(mode) {
  closeDialog.overlay.hidden = true;
  invoke("close_window", { mode, remember: closeDialog.remember.checked }).catch(toastError);
}

$("close-tray").addEventListener("click", () => answerClose("tray"));
$("close-exit").addEventListener("click", () => answerClose("exit"));
$("close-cancel").addEventListener("click", () => { closeDialog.overlay.hidden = true; });
closeDialog.overlay.addEventListener("keydown", (e) => {
  if (e.key === "Escape") e.stopPropagation();
});

lumoHost.listen("wall://close-ask", openCloseDialog).catch(() => {});
