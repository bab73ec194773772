/*
 * Tests the embedded asset table, content-type detection and percent decoding against a small set
 * of files stored the way the build stores them. Fixture keeps paths, stored bytes and Brotli
 * flags in three parallel vectors and turns them into embedded::File entries in table(). serve()
 * maps a request path to a key and returns decoded bytes with a content type. serve_stored()
 * returns the same answer with the bytes still compressed, and get() decodes an exact key. The
 * tests compare these three views with one another.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/services.hpp"

using namespace ostrel;
using namespace ostrel::shell;

namespace {

// The encoder overwrites size with the real output length, so the resize drops the unused part of
// the buffer.
std::string compress(const std::string& in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 64;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html><html><body>entry</body></html>";
const std::string kPage = "<!DOCTYPE html>\n<html><body>page</body></html>";
// The length is passed explicitly because the literal contains a NUL byte, which would otherwise
// end the string.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
const std::string kWoff2 = "wOF2 font bytes";
const std::string kWoff = "wOFF font bytes";

// A small stand-in for the built interface, stored the way the build stores it.
struct Fixture {
  std::vector<std::string> blobs;
  std::vector<embedded::File> files;
  Fixture() {
    add("index.html", kIndex);
    for (auto p : {"categories.html", "keywords.html", "reports.html", "settings.html"}) add(p, kPage);
    add("macos/accessibility.html", "<html><body>ax</body></html>");
    add("favicon.png", kPng);
    add("robots.txt", "User-agent: *\nDisallow:\n");
    add("_app/version.json", "{\"version\":\"1\"}");
    add("_app/immutable/entry/start.bb90f323.js", "export const x = 1;\n");
    add("_app/immutable/assets/app.css", "body{margin:0}");
    add("_app/immutable/assets/font.woff2", kWoff2);
    add("_app/immutable/assets/font.woff", kWoff);
    add("docs/index.html", "<html><p>docs</p></html>");
    add("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
    add("plain.txt", "just text", false);
  }
  // With br false the bytes are kept raw, which exercises the uncompressed path used by plain.txt.
  void add(const std::string& path, const std::string& bytes, bool br = true) {
    paths.push_back(path);
    blobs.push_back(br ? compress(bytes) : bytes);
    brotli.push_back(br);
  }
  AssetTable table() {
    // Cleared and rebuilt on each call, so entries added after construction, such as bad.html, are
    // part of the next table.
    files.clear();
    for (size_t i = 0; i < blobs.size(); ++i) files.push_back({paths[i], blobs[i], brotli[i]});
    return AssetTable(files);
  }
  std::vector<std::string> paths;
  std::vector<bool> brotli;
};

}  // namespace

TEST(AssetTable, ServesRequestPathsByTheLookupOrder) {
  Fixture f;
  AssetTable t = f.table();
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // The cases imply this lookup order: the decoded path as it stands, then with ".html" appended,
  // then as a directory with "/index.html", and finally "/index.html" as the fallback. A trailing
  // slash is ignored, so "/settings/" and "/settings" both reach "/settings.html". "/Settings"
  // misses every key and falls back, and "/%FF" decodes to a replacement character that matches
  // nothing.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/settings", "/settings.html", "text/html"},
      {"/settings/", "/settings.html", "text/html"},
      {"/settings.html", "/settings.html", "text/html"},
      {"/macos/accessibility", "/macos/accessibility.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/Settings", "/index.html", "text/html"},  // keys are case-sensitive
      {"/INDEX.HTML", "/index.html", "text/html"},
      {"/favicon.png", "/favicon.png", "image/png"},
      {"/robots.txt", "/robots.txt", "text/plain"},
      {"/_app/version.json", "/_app/version.json", "application/json"},
      {"/_app/immutable/entry/start.bb90f323.js", "/_app/immutable/entry/start.bb90f323.js", "text/javascript"},
      {"/_app/immutable/assets/app.css", "/_app/immutable/assets/app.css", "text/css"},
      {"/_app/immutable/assets/font.woff2", "/_app/immutable/assets/font.woff2", "application/font-woff"},
      {"/_app/immutable/assets/font.woff", "/_app/immutable/assets/font.woff", "application/font-woff"},
      {"/logo.svg", "/logo.svg", "image/svg+xml"},
      {"/plain.txt", "/plain.txt", "text/plain"},
      {"/macos%2Faccessibility", "/macos/accessibility.html", "text/html"},  // percent-decoded
      {"/%73ettings", "/settings.html", "text/html"},
      {"/settings%", "/index.html", "text/html"},  // a lone % stays literal
      {"/%FF", "/index.html", "text/html"},        // not UTF-8: no key matches
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto served = t.serve(c.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.type);
    // The served bytes are exactly the decoded contents of the key that was chosen, including for
    // the fallback.
    EXPECT_EQ(served->bytes, *t.get(c.key));
    // The same answer as stored, for a client that decodes Brotli itself.
    auto stored = t.serve_stored(c.path);
    // plain.txt was added with br false, so there is no compressed form to hand out.
    if (std::string_view(c.key) == "/plain.txt") {
      EXPECT_FALSE(stored);  // not stored as Brotli
    } else {
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->key, c.key);
      EXPECT_EQ(stored->content_type, c.type);
      // Decoding the stored answer must give back what serve() returned, so a client doing its own
      // decoding sees the same page.
      EXPECT_EQ(brotli_decode(stored->bytes), served->bytes);
    }
  }
}

TEST(AssetTable, IdenticalPagesDecodeToIdenticalBytesAndGetIsExact) {
  Fixture f;
  AssetTable t = f.table();
  EXPECT_EQ(*t.get("/categories.html"), kPage);
  for (auto k : {"/keywords.html", "/reports.html", "/settings.html"}) EXPECT_EQ(*t.get(k), *t.get("/categories.html"));
  EXPECT_EQ(*t.get("/plain.txt"), "just text");  // stored without compression
  EXPECT_FALSE(t.get("/index.htm"));
  EXPECT_FALSE(t.get("index.html"));  // keys carry the leading slash
  // A miss returns the index page's bytes, not an empty body.
  EXPECT_EQ(t.serve("/index.html")->bytes, t.serve("/no/such")->bytes);
}

TEST(AssetTable, PagesWithInvalidUtf8GoOutWithReplacementCharacters) {
  Fixture f;
  f.add("bad.html", "<html>\xFF</html>");
  AssetTable t = f.table();
  // The invalid byte becomes the three-byte UTF-8 form of U+FFFD in the served page, while get()
  // still returns the raw stored bytes.
  EXPECT_EQ(t.serve("/bad")->bytes, "<html>\xEF\xBF\xBD</html>");
  EXPECT_FALSE(t.serve_stored("/bad"));  // its stored bytes are not what goes out
  EXPECT_EQ(*t.get("/bad.html"), "<html>\xFF</html>");
}

TEST(AssetTable, CorruptStoredBytesAreAnErrorNotGarbage) {
  std::string junk = "this is not brotli at all";
  embedded::File files[] = {{"index.html", junk, true}};
  AssetTable t(files);
  // The junk is flagged as Brotli, so decoding fails, and get() throws Error rather than returning
  // whatever a partial decode produced.
  EXPECT_THROW(t.get("/index.html"), Error);
}

TEST(AssetTable, ScriptHashesAreSha256OfTheDecodedScripts) {
  Fixture f;
  f.add("_app/immutable/chunks/b.js", "console.log(2)");
  AssetTable t = f.table();
  // Only the two .js files are hashed, not the CSS or fonts. The chunk script comes first, which
  // matches the sorted order of their keys rather than the order they were added.
  auto hashes = t.script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  // sha256("export const x = 1;\n"), computed independently.
  unsigned char d[32];
  std::string s = "export const x = 1;\n";
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  char b64[64];
  sodium_bin2base64(b64, sizeof b64, d, sizeof d, sodium_base64_VARIANT_ORIGINAL);
  EXPECT_EQ(hashes[1], "'sha256-" + std::string(b64) + "'");
  // Each entry is 53 characters: the 8 of "'sha256-", 44 base64 characters for 32 digest bytes,
  // and the closing quote.
  for (auto& h : hashes) EXPECT_EQ(h.size(), 53u);
}

TEST(ContentType, SignaturesWinOverExtensionsExceptPlainTextAndSvg) {
  // A recognised signature in the content beats the extension: HTML bytes in a .js name are served
  // as text/html. An .svg name is the exception and keeps image/svg+xml. With no extension or an
  // unknown one, and no signature, the result is text/html. Extensions are compared without case,
  // so ".JS" still gives text/javascript.
  EXPECT_EQ(content_type_for("x.js", kIndex), "text/html");
  EXPECT_EQ(content_type_for("picture.bin", kPng), "image/png");
  EXPECT_EQ(content_type_for("x.svg", "<html></html>"), "image/svg+xml");
  EXPECT_EQ(content_type_for("noext", "var a"), "text/html");
  EXPECT_EQ(content_type_for("strange.xyz", "var a"), "text/html");
  EXPECT_EQ(content_type_for("x.JS", "var a"), "text/javascript");
}

TEST(PercentDecode, DecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_utf8("a%20b"), "a b");
  EXPECT_EQ(percent_decode_utf8("%C3%A9"), "\xC3\xA9");
  // A lone lead byte of a two-byte sequence becomes one U+FFFD.
  EXPECT_EQ(percent_decode_utf8("%C3"), "\xEF\xBF\xBD");
  // Escapes that are not two hex digits stay as literal text.
  EXPECT_EQ(percent_decode_utf8("%zz%4"), "%zz%4");
  // Each byte of the encoded surrogate is replaced on its own, which gives three replacement
  // characters.
  EXPECT_EQ(percent_decode_utf8("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}
