#pragma once
// The page's alert, confirm and prompt as the program's own dialogs rather than WebKit's unbranded
// "JavaScript - <address>" windows: a message box modal above the page's window, with its title
// and icon, the page's message and the buttons 确定 / 取消 (a text field too for prompt). WebKit
// is answered when the user closes it; the loop turns meanwhile.

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace lumo::host {

// Shows `dialog` above `parent` (none: free-standing) and takes a reference until it is answered;
// false, having shown nothing, for the before-unload confirmation, which the page never asks for.
bool show_script_dialog(WebKitScriptDialog* dialog, GtkWindow* parent);

} // namespace lumo::host
