#pragma once
// Per-run secrets of the bridges (the window's key, the loopback token, code and sessions).
#include <string>

namespace ostrel::shell {

// `bytes` random bytes from the system's secure source, as lower-case hex. Throws `Error`.
std::string random_secret(size_t bytes = 32);
// Compares in time independent of where they differ; empty never matches.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace ostrel::shell
