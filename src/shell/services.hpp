#pragma once
// Services of the desktop shell that the system's own code calls. Each has a real implementation
// in the shell's front-ends and a fake in the tests. All may be called from any thread.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/event_sink.hpp"

namespace ostrel::shell {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Queues an event for the web user interface; never delivers while the caller waits, so an
// emission under the database lock cannot block. Throws `Error` when the event cannot be queued.
using EventSink = ostrel::EventSink;

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::string> default_name;
  std::vector<DialogFilter> filters;
};

// Native file dialogs; they block the calling thread (never the main thread) until the user
// answers. No answer (cancel) is `std::nullopt`.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> open_file(const FileDialogOptions& options) = 0;
};

// Opens a URL with the desktop's default handler. Throws `Error` on failure.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual void open_url(const std::string& url) = 0;
};

// What the shell answers to the interface's name and version queries; the crash recorder stores
// `version` with every record.
struct PackageInfo {
  std::string name = "Ostrel";
  std::string version = "0.17.26";
  std::string authors;
  std::string description = "Tracks which apps and sites your working time goes";
  std::string crate_name = "app";
};

}  // namespace ostrel::shell
