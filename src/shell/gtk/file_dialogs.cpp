/*
 * Native GTK file choosers for saving and opening; both entry points go through `run`, differing
 * only in the chooser's action and its accept label. The dialog is built and run inside a
 * `MainThread::call` closure, so the calling task's thread gets the chosen path back as that
 * call's result.
 */
#include "shell/gtk/internal.hpp"
#include "shell/gtk/main_thread.hpp"

namespace ostrel::shell::gtk {
namespace {

// Native file choosers, run on the main thread; the calling task waits for the user's answer.
class GtkFileDialogs : public FileDialogs {
 public:
  std::optional<std::filesystem::path> save_file(const FileDialogOptions& o) override {
    return run(o, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  }
  std::optional<std::filesystem::path> open_file(const FileDialogOptions& o) override {
    return run(o, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  }

 private:
  static std::optional<std::filesystem::path> run(const FileDialogOptions& o, GtkFileChooserAction action,
                                                  const char* accept) {
    // The calling thread waits on `MainThread::call` for the dialog's answer, so a caller already
    // on the main thread is refused with `Error` before any dialog is made.
    if (MainThread::is_current()) throw Error("file dialogs block: call them from a task, not the main thread");
    return MainThread::call([&]() -> std::optional<std::filesystem::path> {
      Object<GtkFileChooserNative> dialog(
          gtk_file_chooser_native_new(o.title.c_str(), nullptr, action, accept, "_Cancel"));
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
      // Only for saving: choosing an existing file asks before replacing it.
      if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (o.default_name) gtk_file_chooser_set_current_name(chooser, o.default_name->c_str());
      for (const auto& f : o.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // An extension "csv" becomes the pattern "*.csv".
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
      }
      std::optional<std::filesystem::path> result;
      // Cancelling or closing the dialog leaves `result` empty.
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
        Owned<char> name(gtk_file_chooser_get_filename(chooser));
        // A null filename from the chooser also leaves `result` empty.
        if (name) result = std::filesystem::path(name.get());
      }
      return result;
    });
  }
};

}  // namespace

std::shared_ptr<FileDialogs> make_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace ostrel::shell::gtk
