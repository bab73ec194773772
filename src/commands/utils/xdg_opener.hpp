#pragma once
// The desktop's opener for Linux: runs `xdg-open` with the URL as its one argument, without a
// shell, with standard input, output and error on /dev/null, and waits for it to exit.
#include <string>

#include "shell/services.hpp"

namespace ostrel::commands::utils {

class XdgOpener : public shell::Opener {
 public:
  // `program` is looked up in PATH when it holds no "/" (tests pass a script of their own).
  explicit XdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}

  // Throws shell::Error: "Launcher "PROGRAM" "URL" failed with exit status: N" when the opener
  // exits with another status than 0, or the system's text when it cannot be started.
  void open_url(const std::string& url) override;

 private:
  std::string program_;
};

}  // namespace ostrel::commands::utils
