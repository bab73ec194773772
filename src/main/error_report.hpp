#pragma once
// The text an error prints as before the event loop runs: its message and, for an error that
// wraps others (std::nested_exception), a "Caused by:" list of their messages.
#include <exception>
#include <string>

namespace ostrel::app {

std::string describe_error(const std::exception& e);

}  // namespace ostrel::app
