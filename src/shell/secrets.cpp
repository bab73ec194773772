/*
 * Draws random secrets from libsodium as hex text, and compares secrets in time that does not
 * depend on where they differ.
 */
#include "shell/secrets.hpp"

#include <sodium.h>

#include <vector>

#include "shell/services.hpp"

namespace ostrel::shell {

std::string random_secret(size_t bytes) {
  if (sodium_init() < 0) throw Error("no source of randomness");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // One extra byte for the terminating zero that sodium_bin2hex writes, which pop_back then drops:
  // 32 bytes give 64 hex characters.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ostrel::shell
