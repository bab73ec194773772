/*
 * Parses minisign public keys and checks minisign signatures with libsodium. Key and signature
 * text may be the file itself or its Base64. Both go through trim, lines and base64_decode. A key
 * gives its 8-byte id and 32-byte Ed25519 key. verify then checks the signature's algorithm and
 * key id, the signature over the data, and the global signature over that signature plus the
 * trusted comment, in that order.
 */
#include "shell/plugins/minisign.hpp"

#include <sodium.h>

#include <vector>

namespace ostrel::shell::minisign {
namespace {

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  // Empty lines, and lines holding only "\r", are dropped, so the indices used by callers count
  // only non-empty lines.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

void init_sodium() {
  if (sodium_init() < 0) throw VerifyError("cryptography library unavailable");
}

// Text that is itself a minisign file, or Base64 of one.
std::string file_text(std::string_view given) {
  std::string t = trim(given);
  // Text that starts with the untrusted-comment header is already a file. Any other text is
  // decoded as Base64.
  if (t.rfind("untrusted comment:", 0) == 0) return t;
  return base64_decode(t);
}

}  // namespace

std::string base64_decode(std::string_view text) {
  init_sodium();
  std::string t = trim(text);
  // Four Base64 characters give at most three bytes, plus three bytes spare: 8 characters give a
  // 9-byte buffer. len then holds the real size.
  std::string out(t.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // No characters are ignored, so whitespace inside the text fails. trim only removes whitespace
  // around it.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), t.data(), t.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw VerifyError("invalid base64");
  out.resize(len);
  return out;
}

PublicKey parse_public_key(std::string_view encoded) {
  std::string t = trim(encoded);
  std::string key_line;
  // Three shapes are accepted: the file text, Base64 of the file, or the Base64 key line alone.
  if (t.rfind("untrusted comment:", 0) == 0) {
    auto ls = lines(t);
    if (ls.size() < 2) throw VerifyError("public key file without a key line");
    key_line = ls[1];
  } else {
    std::string decoded;
    try {
      decoded = base64_decode(t);
    } catch (const VerifyError&) {
      throw VerifyError("the configured public key is not valid Base64");
    }
    if (decoded.rfind("untrusted comment:", 0) == 0) {
      auto ls = lines(decoded);
      if (ls.size() < 2) throw VerifyError("public key file without a key line");
      key_line = ls[1];
    } else {
      key_line = t;  // the key line itself
    }
  }
  std::string raw = base64_decode(key_line);
  // 42 bytes are the 2-byte algorithm, the 8-byte key id and the 32-byte key, which matches the
  // substr offsets below.
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) throw VerifyError("unsupported public key");
  return PublicKey{raw.substr(2, 8), raw.substr(10, 32)};
}

std::string verify(const PublicKey& key, std::string_view signature, std::string_view data) {
  init_sodium();
  std::string text;
  try {
    text = file_text(signature);
  } catch (const VerifyError&) {
    throw VerifyError("the signature is not valid Base64");
  }
  auto ls = lines(text);
  if (ls.size() < 4 || ls[0].rfind("untrusted comment:", 0) != 0 || ls[2].rfind("trusted comment: ", 0) != 0)
    throw VerifyError("malformed signature");
  std::string sig = base64_decode(ls[1]);
  std::string global = base64_decode(ls[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the Ed25519 signature.
  if (sig.size() != 74 || global.size() != 64) throw VerifyError("malformed signature");
  std::string alg = sig.substr(0, 2);
  if (alg != "Ed" && alg != "ED") throw VerifyError("unsupported signature algorithm");
  if (sig.compare(2, 8, key.key_id) != 0) throw VerifyError("the signature was made with another key");
  const auto* pk = reinterpret_cast<const unsigned char*>(key.key.data());
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig.data() + 10);

  int rc;
  // "ED" signs the 64-byte BLAKE2b hash of the data, and "Ed" signs the data itself.
  if (alg == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig_bytes, hash, sizeof hash, pk);
  } else {
    rc = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  }
  if (rc != 0) throw VerifyError("signature verification failed");

  std::string trusted = ls[2].substr(std::string("trusted comment: ").size());
  // The global signature covers the 64 signature bytes followed by the comment text, so the
  // comment cannot be swapped onto another valid signature.
  std::string signed_global = sig.substr(10, 64) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_global.data()), signed_global.size(),
                                  pk) != 0)
    throw VerifyError("the trusted comment's signature does not verify");
  return trusted;
}

}  // namespace ostrel::shell::minisign
