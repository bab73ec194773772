#pragma once
// Verification of update signatures in the minisign format: Ed25519 over the file (legacy "Ed")
// or over its BLAKE2b-512 hash ("ED"), plus the global signature over the signature and the trusted
// comment. Keys and signatures arrive as the Base64 text of their two- or four-line files.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel::shell::minisign {

class VerifyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes standard Base64 (padding required, whitespace around it ignored); throws VerifyError.
std::string base64_decode(std::string_view text);

struct PublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

// `encoded`: Base64 of the public-key file ("untrusted comment: ..." then the key line), or the
// key line alone.
PublicKey parse_public_key(std::string_view encoded);

// Checks `signature` (Base64 of the .minisig file, or the file's text itself) for `data`.
// Returns the trusted comment; throws VerifyError with the reason otherwise.
std::string verify(const PublicKey& key, std::string_view signature, std::string_view data);

}  // namespace ostrel::shell::minisign
