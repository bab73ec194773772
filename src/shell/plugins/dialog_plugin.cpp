// The "dialog" plugin: the native open and save dialogs. At set-up it puts the setting-answered
// dialogs in front of the front-end's, so the core's export and import dialogs follow the same
// setting.
#include "shell/plugins/dialog_plugin.hpp"

#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::shell::plugins {
namespace {

FileDialogOptions dialog_options(const json& o) {
  FileDialogOptions r;
  r.title = optional_text_arg(o, "title").value_or("");
  if (auto path = optional_text_arg(o, "defaultPath"))
    r.default_name = std::filesystem::path(*path).filename().string();
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const auto& f : o["filters"]) {
      DialogFilter filter{optional_text_arg(f, "name").value_or(""), {}};
      if (f.is_object() && f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& e : f["extensions"])
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
      r.filters.push_back(std::move(filter));
    }
  }
  return r;
}

bool flag(const json& o, const char* key) { return o.contains(key) && o[key].is_boolean() && o[key].get<bool>(); }

json path_or_null(const std::optional<std::filesystem::path>& p) { return p ? json(p->string()) : json(nullptr); }

}  // namespace

// What the setting says: no value (not set), a path, or a cancel.
std::optional<std::optional<std::filesystem::path>> AnsweredDialogs::setting_answer() const {
  if (!answer_) return std::nullopt;
  if (*answer_ == "cancel") return std::optional<std::filesystem::path>{};
  return std::optional<std::filesystem::path>{std::filesystem::path(*answer_)};
}

FileDialogs& AnsweredDialogs::native() const {
  if (!native_) throw Error("no file dialogs in this front-end (set " + std::string(outside::kDialogAnswer.env) + ")");
  return *native_;
}

std::optional<std::filesystem::path> AnsweredDialogs::save_file(const FileDialogOptions& options) {
  if (auto a = setting_answer()) return *a;
  return native().save_file(options);
}

std::optional<std::filesystem::path> AnsweredDialogs::open_file(const FileDialogOptions& options) {
  if (auto a = setting_answer()) return *a;
  return native().open_file(options);
}

std::unique_ptr<Plugin> make_dialog_plugin() {
  auto p = std::make_unique<CommandPlugin>("dialog");
  p->on_setup([](const AppHandle& app) {
    auto& ctx = app.context();
    if (!std::dynamic_pointer_cast<AnsweredDialogs>(ctx.dialogs))
      ctx.dialogs = std::make_shared<AnsweredDialogs>(ctx.dialogs, ctx.outside.override_of(outside::kDialogAnswer));
  });
  // Dialogs wait for the user: each runs in a task of its own.
  p->task("open", [](Invocation& c) {
    json o = options_arg(c);
    if (flag(o, "directory")) throw Error("choosing a folder is not supported here");
    auto path = c.app.dialogs().open_file(dialog_options(o));
    if (flag(o, "multiple")) return path ? json::array({path->string()}) : json(nullptr);
    return path_or_null(path);
  });
  p->task("save",
          [](Invocation& c) { return path_or_null(c.app.dialogs().save_file(dialog_options(options_arg(c)))); });
  p->unsupported({"ask", "confirm", "message"});
  return p;
}

}  // namespace ostrel::shell::plugins
