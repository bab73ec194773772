#pragma once
// The command line of the program: `ostrel [--headless] [--port N]` starts it (or, with an
// instance running on the data directory, brings that one forward); `ostrel --headless
// --sign-in-link` asks the running headless instance for a fresh sign-in address.
namespace ostrel::app {

struct Options {
  bool headless = false;
  int port = 0;  // 0: the headless bridge picks a free port
  bool sign_in_link = false;
};

// Throws std::invalid_argument, naming the argument, for anything else on the line.
Options parse_options(int argc, char** argv);

}  // namespace ostrel::app
