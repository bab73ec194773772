#pragma once
// The command line of the program: `ostrel [--headless] [--port N]`.
namespace ostrel::app {

struct Options {
  bool headless = false;
  int port = 0;  // 0: the headless bridge picks a free port
};

// Throws std::invalid_argument, naming the argument, for anything else on the line.
Options parse_options(int argc, char** argv);

}  // namespace ostrel::app
