#pragma once
// The native file dialogs: save a file (type filters, a proposed name), pick a folder, open one
// file, shown with GTK 3's file chooser on the main loop. A worker asks and blocks until the user
// answers; the main thread asks and is called back, so the loop keeps turning meanwhile.

#include "platform/host/backend.hpp"
#include "platform/sys/error.hpp"

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GFile GFile;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileFilter GtkFileFilter;

namespace lumo::host {

enum class DialogKind { save, folder, open };

struct DialogRequest {
    DialogKind kind = DialogKind::open;
    // Empty: GTK's own title for the kind.
    std::string title;
    // The type list (FileFilter: a label and the extensions it stands for, without dots).
    std::vector<FileFilter> filters;
    // Save only: the file name the dialog starts with.
    std::string proposed_name;
};

// The chosen path as text (what does not decode as UTF-8 becomes U+FFFD), none when the user
// cancelled, or an error when the choice is no local path.
using DialogAnswer = Result<std::optional<std::string>>;

// The extension that Windows programs carry. Programs here have none, so a filter naming it
// matches the regular files the user may execute instead of hiding every program.
inline constexpr const char* executable_extension = "exe";

// The GTK filter for one entry (a new floating reference, as gtk_file_filter_new gives it).
GtkFileFilter* make_gtk_filter(const FileFilter& filter);

// The answer for what the chooser returned: none for no file.
DialogAnswer answer_of(GFile* file);

class FileDialogs {
public:
    // `parent` runs on the main thread and names the window the dialog stays above (none: free).
    explicit FileDialogs(std::function<GtkWindow*()> parent = {});

    // Made on the main loop's thread.
    // From any thread but the main loop's: shows the dialog there and waits for the answer.
    DialogAnswer ask(const DialogRequest& request) const;
    // On the main loop's thread: shows the dialog and calls `done` there once it is answered.
    void ask_async(const DialogRequest& request, std::function<void(DialogAnswer)> done) const;

private:
    std::function<GtkWindow*()> parent_;
    std::thread::id main_thread_;
};

} // namespace lumo::host
