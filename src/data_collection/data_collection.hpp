#pragma once
// Opt-in upload of window titles with their category: at most once in 24 hours, and only when at
// least 100 new rows wait; then every waiting row, in bounded requests.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/local_time.hpp"
#include "data_collection/http_client.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::data_collection {

constexpr std::chrono::seconds kIdlePause{3600};  // switched off, not due, or refused
constexpr std::chrono::seconds kShortPause{600};  // due, but fewer than kMinimumBatch rows
constexpr size_t kMinimumBatch = 100;
constexpr int64_t kUploadInterval = 86400;  // seconds between accepted uploads
constexpr size_t kMaxUploadRows = 10000;    // rows in one request at most

struct CollectionPass {
  std::chrono::seconds pause{0};  // before the next pass (0: at once)
  size_t rows_sent = 0;           // rows in the accepted requests
  bool uploaded = false;          // at least one request was accepted
};

// One pass at `now`. The waiting rows go out in requests of at most kMaxUploadRows rows (a
// trigger's rows never split between two), one after another; each accepted request is booked
// at once, and a refused one ends the pass. Database errors throw; a transport failure of the
// upload is reported on standard error and answered like a refusal (offered again after the long
// pause).
CollectionPass collection_pass(const shell::AppHandle& app, HttpClientFactory& http, const std::string& base_url,
                               local_time::Instant now);

struct CollectionOptions {
  std::shared_ptr<HttpClientFactory> http = curl_client_factory();
  std::string base_url;                             // empty: the web service of the app's outside settings
  std::function<void(std::chrono::seconds)> sleep;  // default: std::this_thread::sleep_for
  std::function<local_time::Instant()> clock;       // default: the system clock
  std::function<bool()> keep_running;               // default: for ever
};

// Thread body: repeats the pass; a database error ends it as a panic (stored as a crash record).
void init(shell::AppHandle app, CollectionOptions options = {});

}  // namespace ostrel::data_collection
