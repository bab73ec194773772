/*
 * Checks signature verification against key pairs and signatures made by the command-line signing
 * tool in a per-process temporary directory. SetUp creates keys a and b and a small file to sign.
 * sign() signs that file with a given key and a fixed trusted comment and returns the signature
 * file in Base64, and key() parses a public key file the same way. The tests feed verify() good
 * and altered inputs and expect either the trusted comment back or a VerifyError.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/plugins/minisign.hpp"

namespace fs = std::filesystem;
using namespace ostrel::shell::minisign;

namespace {

// Reads the whole file as bytes into a string; binary mode keeps line endings as stored.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Standard Base64 with = padding, written out here so the tests can wrap signature and key files
// themselves. Example: a 4-byte input runs the loop once for bytes 0 to 2 and leaves i at 3. It
// then takes the one-byte branch and ends in "==", 8 characters in all.
std::string b64(const std::string& s) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
    out += {t[v >> 18], t[v >> 12 & 63], t[v >> 6 & 63], t[v & 63]};
  }
  if (i + 1 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16;
    out += {t[v >> 18], t[v >> 12 & 63], '=', '='};
  } else if (i + 2 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
    out += {t[v >> 18], t[v >> 12 & 63], t[v >> 6 & 63], '='};
  }
  return out;
}

// Key pairs made by the signing tool itself, in a temporary directory.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart; every test of this fixture reuses the
    // one directory, which TearDown removes.
    dir = fs::temp_directory_path() / ("ostrel-minisign-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* k : {"a", "b"}) {
      std::string cmd = "minisign -G -W -f -p " + (dir / (std::string(k) + ".pub")).string() + " -s " +
                        (dir / (std::string(k) + ".key")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << "minisign is needed for these tests";
    }
    std::ofstream(dir / "update.bin", std::ios::binary) << "new executable bytes";
  }
  void TearDown() override { fs::remove_all(dir); }

  // `extra` goes to the tool before -m, as the legacy case passes -l. Each call overwrites
  // update.sig, so a later sign() replaces what an earlier read saw.
  std::string sign(const char* key, const char* extra = "") {
    std::string cmd = "minisign -S " + std::string(extra) + " -m " + (dir / "update.bin").string() + " -s " +
                      (dir / (std::string(key) + ".key")).string() + " -t 'release 9.9.9' -x " +
                      (dir / "update.sig").string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return b64(read(dir / "update.sig"));
  }
  PublicKey key(const char* k) { return parse_public_key(b64(read(dir / (std::string(k) + ".pub")))); }

  fs::path dir;
};

}  // namespace

TEST_F(Minisign, GoodSignatureVerifiesAndReturnsTheTrustedComment) {
  std::string sig = sign("a");
  EXPECT_EQ(verify(key("a"), sig, read(dir / "update.bin")), "release 9.9.9");
  // The raw file text is accepted as well as its Base64.
  EXPECT_NO_THROW(verify(key("a"), read(dir / "update.sig"), read(dir / "update.bin")));
  // The key line alone is a usable key.
  auto pub_lines = read(dir / "a.pub");
  // Dropping everything up to the first newline leaves the key without its comment line.
  EXPECT_NO_THROW(verify(parse_public_key(pub_lines.substr(pub_lines.find('\n') + 1)), sig, read(dir / "update.bin")));
  // Legacy signatures over the file itself verify too.
  EXPECT_EQ(verify(key("a"), sign("a", "-l"), read(dir / "update.bin")), "release 9.9.9");
}

TEST_F(Minisign, BadSignaturesAreRefused) {
  std::string sig = sign("a");
  std::string data = read(dir / "update.bin");
  EXPECT_THROW(verify(key("a"), sig, data + "x"), VerifyError);  // tampered archive
  EXPECT_THROW(verify(key("b"), sig, data), VerifyError);        // another key
  EXPECT_THROW(verify(key("a"), "not base64!", data), VerifyError);
  // A signature text holding only its comment line, with no signature data after it.
  EXPECT_THROW(verify(key("a"), b64("untrusted comment: x\n"), data), VerifyError);
  // A trusted comment changed after signing fails the global signature.
  std::string text = read(dir / "update.sig");
  auto pos = text.find("release 9.9.9");
  // 13 is the length of "release 9.9.9". The replacement has the same length, so only the signed
  // comment changes, not the file's layout.
  text.replace(pos, 13, "release 9.9.8");
  EXPECT_THROW(verify(key("a"), b64(text), data), VerifyError);
  // A short string that is valid Base64 but not a key is refused too.
  EXPECT_THROW(parse_public_key("AAAA"), VerifyError);
}
