#pragma once
// The embedded web user interface and the rules by which the shell serves it. The table maps
// keys ("/index.html") to the stored, usually Brotli-compressed, bytes; a request decodes into a
// fresh buffer, or takes the stored bytes as they are for a client that decodes Brotli itself.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.hpp"

namespace ostrel::shell {

struct ServedAsset {
  std::string key;    // the asset that answered, as "/settings.html"
  std::string bytes;  // decoded
  std::string content_type;
};

// An answer in its stored Brotli encoding: decoded, `bytes` are what `serve` gives.
struct StoredAsset {
  std::string key;
  std::string_view bytes;  // Brotli, into the table's storage
  std::string content_type;
};

class AssetTable {
 public:
  AssetTable() = default;
  // `files` as the build embeds them: paths relative to the distribution directory.
  explicit AssetTable(std::span<const embedded::File> files);

  // Exact match of the key, decoded. Throws `Error` when the stored bytes do not decode.
  std::optional<std::string> get(std::string_view key) const;
  // The request path's answer by the lookup order (the path itself, ".html", "/index.html",
  // then the entry page). Nothing only when the table has no "/index.html".
  std::optional<ServedAsset> serve(std::string_view request_path) const;
  // The same answer, still Brotli-encoded; nothing when the entry is not stored so, or when its
  // stored bytes are not what `serve` gives (a page that needs its invalid bytes replaced).
  std::optional<StoredAsset> serve_stored(std::string_view request_path) const;
  std::vector<std::string> keys() const;
  // "'sha256-BASE64'" of every ".js" asset's decoded bytes, for a content security policy.
  std::vector<std::string> script_hashes() const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string key;
    std::string_view stored;
    bool brotli;
    std::string sniffed;     // the type the decoded bytes' signature gives (Brotli entries)
    bool as_stored = false;  // the stored bytes decode to exactly the served ones
  };
  const Entry* find(std::string_view key) const;
  // The entry that answers a request path by the lookup order; `name` gets the decoded path.
  const Entry* lookup(std::string_view request_path, std::string& name) const;
  std::string decode(const Entry& e) const;
  std::vector<Entry> entries_;  // sorted by key
};

// Pure rules, exposed for tests.
// Percent-decodes `s`; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_utf8(std::string_view s);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(std::string_view s);
// The content type of `bytes` served for the name `requested` (the decoded request path).
std::string content_type_for(std::string_view requested, std::string_view bytes);
// Decodes a Brotli stream. Throws `Error` on corrupt input.
std::string brotli_decode(std::string_view compressed);

}  // namespace ostrel::shell
