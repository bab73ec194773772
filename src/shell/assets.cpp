/*
 * Serves the embedded web files from a table that keys each file with a leading slash and keeps
 * entries sorted for binary search. At construction it decodes each Brotli entry once, recording
 * its sniffed type and whether its stored bytes can be sent unchanged. A request path is
 * percent-decoded, made valid UTF-8, then tried against a fixed list of candidate keys. The chosen
 * entry is decoded and page text sanitized. Its content type comes from the bytes' signature,
 * falling back to the name's extension.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

#include "shell/services.hpp"

namespace ostrel::shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t min;
  uint32_t cp;
  // The lead byte fixes the sequence length, the smallest code point that length may encode, and
  // its payload bits; a continuation byte or any other lead byte gives no length.
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of input is invalid, so each of its bytes is later replaced on
  // its own.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, values past the Unicode range and surrogates: C0 80 decodes to 0,
  // below the 0x80 minimum, and ED A0 80 decodes to 0xD800, so both give 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// HTML by the markup it starts with (after white space), as browsers sniff it.
bool looks_like_html(std::string_view bytes) {
  size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\f'))
    ++i;
  // Only 16 bytes are compared, so a tag's delimiter must fall within them; the 14-character
  // doctype tag leaves room for two more bytes.
  std::string head = lower(bytes.substr(i, 16));
  if (head.rfind("<!--", 0) == 0) return true;
  static constexpr std::array<std::string_view, 16> tags = {
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p"};
  for (auto tag : tags) {
    // A tag counts only when a space, '>' or line break follows it, so "<p>" matches "<p" but
    // "<pre>" does not, and "<abbr" is not taken for "<a".
    if (head.rfind(tag, 0) == 0 && head.size() > tag.size()) {
      char next = head[tag.size()];
      if (next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r') return true;
    }
  }
  return false;
}

// The type that a known file signature gives, or empty.
std::string sniff(std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // The WebP marker sits at offset 8, so at least 12 bytes are required before it is compared.
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts(std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
  if (starts("wOFF") || starts("wOF2")) return "application/font-woff";
  if (starts("%PDF-")) return "application/pdf";
  if (starts(std::string_view("\0asm", 4))) return "application/wasm";
  if (looks_like_html(b)) return "text/html";
  return "";
}

std::string by_extension(std::string_view name) {
  auto slash = name.rfind('/');
  // Only the last segment's extension counts: "v1.2/page" has no dot in "page" and is typed as
  // HTML, and "logo.PNG" is lowercased to "png".
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string ext = lower(base.substr(dot + 1));
  static const std::array<std::pair<std::string_view, std::string_view>, 22> types = {{
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"txt", "text/plain"},        {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},       {"ico", "image/x-icon"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"wasm", "application/wasm"}, {"webmanifest", "application/manifest+json"},
      {"xml", "application/xml"},
  }};
  for (auto& [e, t] : types) {
    if (ext == e) return std::string(t);
  }
  // An unknown extension, like a missing one, falls back to HTML.
  return "text/html";
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Invalid bytes are replaced one at a time: a trailing truncated E2 82 gives two U+FFFD, since
  // the lone continuation byte fails too.
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string percent_decode_utf8(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two more characters after '%'; "%zz" or a '%' too near the end is copied
    // literally.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += s[i];
  }
  // Sanitizing after decoding checks escaped bytes too: "%C3%A9" stays one two-byte character,
  // while "%FF" becomes U+FFFD.
  return sanitize_utf8(bytes);
}

namespace {

std::string type_of(std::string_view requested, const std::string& sniffed) {
  // A sniffed type wins over the name except for SVG names, whose markup could sniff as HTML
  // through a leading comment. For "app.js" matching no signature, the extension gives
  // text/javascript.
  if (!sniffed.empty() && sniffed != "text/plain" && !ends_with(lower(requested), ".svg")) return sniffed;
  return by_extension(requested);
}

}  // namespace

std::string content_type_for(std::string_view requested, std::string_view bytes) {
  return type_of(requested, sniff(bytes));
}

std::string brotli_decode(std::string_view compressed) {
  // The decoder state is owned by a unique_ptr, so it is destroyed on every return and throw.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw Error("brotli: out of memory");
  std::string out;
  size_t avail_in = compressed.size();
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  // Output drains through a fixed 64 KiB buffer, appended after each call, so any decoded size is
  // handled by looping on NEEDS_MORE_OUTPUT.
  std::array<uint8_t, 64 * 1024> buf;
  for (;;) {
    size_t avail_out = buf.size();
    uint8_t* next_out = buf.data();
    auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was consumed before the stream ended, so the asset is cut short.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw Error("brotli: truncated asset");
    throw Error(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

AssetTable::AssetTable(std::span<const embedded::File> files) {
  entries_.reserve(files.size());
  // A file "index.html" becomes the key "/index.html"; the sniffed type and the as-stored flag
  // start empty and false.
  for (const auto& f : files) entries_.push_back({"/" + std::string(f.path), f.bytes, f.brotli, "", false});
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  // What serving an entry as stored needs from its decoded bytes, found once here rather than by
  // decoding on every request.
  for (auto& e : entries_) {
    // Uncompressed entries keep as_stored false, so serve_stored never answers for them.
    if (!e.brotli) continue;
    try {
      std::string bytes = decode(e);
      e.sniffed = sniff(bytes);
      // A non-page entry can always go out as stored; a page only when sanitizing changes nothing,
      // or the client would get bytes other than serve's.
      e.as_stored = !ends_with(e.key, ".html") || sanitize_utf8(bytes) == bytes;
    } catch (const Error&) {
      e.as_stored = false;  // serve() reports it
    }
  }
}

const AssetTable::Entry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

std::string AssetTable::decode(const Entry& e) const {
  return e.brotli ? brotli_decode(e.stored) : std::string(e.stored);
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  return decode(*e);
}

const AssetTable::Entry* AssetTable::lookup(std::string_view request_path, std::string& name) const {
  std::string_view path = request_path;
  // One trailing slash is dropped, so "/docs/" and "/docs" try the same keys.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  name = percent_decode_utf8(path);
  // The root path becomes the entry page; otherwise the first character is removed, dropping the
  // leading slash of "/docs".
  if (name.empty()) name = "index.html";
  else name.erase(0, 1);

  // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html", then "/index.html";
  // the last makes any unknown path answer with the entry page.
  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& c : candidates) {
    if (const Entry* e = find("/" + c)) return e;
  }
  return nullptr;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  std::string name;
  const Entry* e = lookup(request_path, name);
  if (!e) return std::nullopt;
  // Throws Error here for a Brotli entry whose bytes did not decode in the constructor.
  ServedAsset served{e->key, decode(*e), ""};
  // Pages go out as text: a stray invalid byte becomes U+FFFD rather than reaching the parser.
  if (ends_with(served.key, ".html")) served.bytes = sanitize_utf8(served.bytes);
  // Typed by the decoded request name, not the answering key: "/docs" answered by "/docs.html" is
  // typed by sniffing, else as HTML for the dotless name.
  served.content_type = content_type_for(name, served.bytes);
  return served;
}

std::optional<StoredAsset> AssetTable::serve_stored(std::string_view request_path) const {
  std::string name;
  const Entry* e = lookup(request_path, name);
  if (!e || !e->brotli || !e->as_stored) return std::nullopt;
  // The signature recorded at construction matches what serve sniffs, because as_stored guarantees
  // identical decoded bytes.
  return StoredAsset{e->key, e->stored, type_of(name, e->sniffed)};
}

std::vector<std::string> AssetTable::keys() const {
  std::vector<std::string> r;
  for (const auto& e : entries_) r.push_back(e.key);
  return r;
}

std::vector<std::string> AssetTable::script_hashes() const {
  std::vector<std::string> r;
  for (const auto& e : entries_) {
    if (!ends_with(e.key, ".js")) continue;
    // Each call decodes every script again, and throws Error if one does not decode.
    std::string bytes = decode(e);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // libsodium's length includes the terminating nul, so the buffer is read as a C string;
    // standard padded Base64 is produced.
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    r.push_back("'sha256-" + std::string(b64) + "'");
  }
  return r;
}

}  // namespace ostrel::shell
