#pragma once
// File dialogs that a setting can answer: with OSTREL_DIALOG_ANSWER set, every dialog answers at
// once with that path, or with no path for "cancel" (the headless front-end and tests); otherwise
// the front-end's native dialogs are asked.
#include <memory>
#include <optional>
#include <string>

#include "base/outside_settings.hpp"
#include "shell/services.hpp"

namespace ostrel::shell::plugins {

class AnsweredDialogs : public FileDialogs {
 public:
  // `answer`: the setting's value, if it is set.
  explicit AnsweredDialogs(std::shared_ptr<FileDialogs> native, std::optional<std::string> answer = std::nullopt)
      : native_(std::move(native)), answer_(std::move(answer)) {}
  std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> open_file(const FileDialogOptions& options) override;

 private:
  std::optional<std::optional<std::filesystem::path>> setting_answer() const;
  FileDialogs& native() const;
  std::shared_ptr<FileDialogs> native_;
  std::optional<std::string> answer_;
};

}  // namespace ostrel::shell::plugins
