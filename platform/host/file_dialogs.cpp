#include "platform/host/file_dialogs.hpp"

#include "platform/sys/utf8.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumo::host {
namespace {

// "log" -> "*.[lL][oO][gG]": the type list matches extensions in any case, as users expect from
// the dialogs of the system the page was written for.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

gboolean is_user_executable(const GtkFileFilterInfo* info, gpointer) {
    if (!info->filename) return FALSE;
    struct stat st {};
    if (::stat(info->filename, &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    return ::access(info->filename, X_OK) == 0;
}

const char* default_title(DialogKind kind) {
    switch (kind) {
    case DialogKind::save: return "Save File";
    case DialogKind::folder: return "Select Folder";
    case DialogKind::open: break;
    }
    return "Open File";
}

struct Pending {
    std::function<void(DialogAnswer)> done;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    DialogAnswer answer = std::optional<std::string>{};
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        answer = answer_of(file);
        if (file) g_object_unref(file);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->done(std::move(answer));
}

// What a worker waits on while the main loop shows its dialog.
struct Waiting {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<DialogAnswer> answer;
    bool shown = false;

    void give(DialogAnswer a) {
        std::lock_guard lock(mutex);
        if (!answer) answer = std::move(a);
        answered.notify_all();
    }
};

struct Posted {
    const FileDialogs* dialogs;
    DialogRequest request;
    std::shared_ptr<Waiting> waiting;
};

} // namespace

GtkFileFilter* make_gtk_filter(const FileFilter& filter) {
    GtkFileFilter* out = gtk_file_filter_new();
    gtk_file_filter_set_name(out, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
        if (g_ascii_strcasecmp(extension.c_str(), executable_extension) == 0) {
            gtk_file_filter_add_custom(out, GTK_FILE_FILTER_FILENAME, is_user_executable, nullptr, nullptr);
        } else {
            gtk_file_filter_add_pattern(out, any_case_pattern(extension).c_str());
        }
    }
    return out;
}

DialogAnswer answer_of(GFile* file) {
    if (!file) return std::optional<std::string>{};
    char* path = g_file_get_path(file);
    if (!path) {
        char* uri = g_file_get_uri(file);
        std::string text = utf8::make_valid(uri ? uri : "");
        g_free(uri);
        return fail("所选位置不是本地路径：" + text);
    }
    std::string text = utf8::make_valid(path);
    g_free(path);
    return std::optional<std::string>{std::move(text)};
}

FileDialogs::FileDialogs(std::function<GtkWindow*()> parent)
    : parent_(std::move(parent)), main_thread_(std::this_thread::get_id()) {}

void FileDialogs::ask_async(const DialogRequest& request, std::function<void(DialogAnswer)> done) const {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.kind == DialogKind::save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    } else if (request.kind == DialogKind::folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    }
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    const char* title = request.title.empty() ? default_title(request.kind) : request.title.c_str();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const auto& filter : request.filters) gtk_file_chooser_add_filter(chooser, make_gtk_filter(filter));
    if (request.kind == DialogKind::save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
    gtk_window_present(GTK_WINDOW(dialog));
}

DialogAnswer FileDialogs::ask(const DialogRequest& request) const {
    // Waiting here would stop the very loop that has to show the dialog.
    if (std::this_thread::get_id() == main_thread_ || g_main_context_is_owner(g_main_context_default()))
        return fail("a blocking dialog was asked for on the main loop's thread");
    auto waiting = std::make_shared<Waiting>();
    // An idle source, never g_main_context_invoke: that runs the function right here when this
    // thread can take the context while the loop is between iterations, and GTK would run off
    // its thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<Posted*>(data);
            {
                std::lock_guard lock(posted->waiting->mutex);
                posted->waiting->shown = true;
            }
            posted->dialogs->ask_async(posted->request,
                                       [waiting = posted->waiting](DialogAnswer a) { waiting->give(std::move(a)); });
            return G_SOURCE_REMOVE;
        },
        new Posted{this, request, waiting},
        [](gpointer data) {
            std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
            // A loop torn down before it showed the dialog: nothing was chosen.
            bool shown = false;
            {
                std::lock_guard lock(posted->waiting->mutex);
                shown = posted->waiting->shown;
            }
            if (!shown) posted->waiting->give(std::optional<std::string>{});
        });
    std::unique_lock lock(waiting->mutex);
    waiting->answered.wait(lock, [&] { return waiting->answer.has_value(); });
    return std::move(*waiting->answer);
}

} // namespace lumo::host
