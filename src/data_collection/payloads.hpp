#pragma once
// The JSON documents exchanged with the web service: the downloaded keyword catalogue (strictly
// decoded: any error discards the whole catalogue), and the bodies of the keyword submission and of
// the data collection (compact UTF-8, keys sorted, one array).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::data_collection {

struct KeywordStats {
  int64_t productive_votes = 0;
  int64_t unproductive_votes = 0;
  int64_t neutral_votes = 0;
  bool check_in_title = false;
  bool check_in_url = false;
  bool check_in_executable_name = false;
  std::vector<std::string> categories;
  bool operator==(const KeywordStats&) const = default;
};

using Catalogue = std::unordered_map<std::string, KeywordStats>;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a catalogue body; throws DecodeError with the reader's message.
Catalogue decode_catalogue(std::string_view body);

// One local keyword that was not yet submitted (its id is kept beside it, never sent).
struct SubmissionRow {
  std::vector<std::string> categories;
  std::string keyword;
  std::optional<bool> is_productive;
  bool check_in_title = false;
  bool check_in_url = false;
  bool check_in_executable_name = false;
};

// One collected row: the window title and its keyword's category (the trigger id is not sent).
struct CollectionRow {
  int64_t trigger_id = 0;
  std::string title;
  std::optional<std::string> category;
};

std::string encode_submission(const std::vector<SubmissionRow>& rows);
std::string encode_collection(const std::vector<CollectionRow>& rows);

}  // namespace ostrel::data_collection
