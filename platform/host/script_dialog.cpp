#include "platform/host/script_dialog.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lumo::host {
namespace {

// The page is Chinese, so are its dialogs' buttons.
constexpr const char* ok_label = "确定";
constexpr const char* cancel_label = "取消";
constexpr const char* entry_key = "lumo-prompt-entry";
constexpr const char* dialog_key = "lumo-script-dialog";

void unref_script_dialog(gpointer dialog) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(dialog)); }

void on_response(GtkDialog* box, gint response, gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    // Closing the box any other way (Escape, the frame's close) is a cancel.
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, ok); break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Left unset, the page's prompt returns null.
        if (ok) {
            auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(box), entry_key));
            webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(entry));
        }
        break;
    default: break;
    }
    webkit_script_dialog_close(dialog);
    // Drops the box's reference to `dialog`.
    gtk_widget_destroy(GTK_WIDGET(box));
}

} // namespace

bool show_script_dialog(WebKitScriptDialog* dialog, GtkWindow* parent) {
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return false;
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                            webkit_script_dialog_get_message(dialog));
    if (parent) {
        gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));
        gtk_window_set_icon(GTK_WINDOW(box), gtk_window_get_icon(parent));
    }
    if (asks) gtk_dialog_add_button(GTK_DIALOG(box), cancel_label, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), ok_label, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        GtkWidget* entry = gtk_entry_new();
        const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
        gtk_entry_set_text(GTK_ENTRY(entry), proposed ? proposed : "");
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry, FALSE, FALSE, 0);
        gtk_widget_show(entry);
        g_object_set_data(G_OBJECT(box), entry_key, entry);
    }
    // Answered from the box's response, not from a loop nested inside the signal; a box destroyed
    // unanswered (its window gone) drops the last reference, which WebKit takes as a cancel.
    g_object_set_data_full(G_OBJECT(box), dialog_key, webkit_script_dialog_ref(dialog), &unref_script_dialog);
    g_signal_connect(box, "response", G_CALLBACK(on_response), dialog);
    gtk_widget_show(box);
    return true;
}

} // namespace lumo::host
