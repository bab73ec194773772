#pragma once
// Signed self-update. `check` reads the release manifest at the one endpoint and answers a release
// only when its version is newer than the running one; `download` fetches the release's file
// (size-capped) and verifies its signature against the configured public key before anything is
// touched; `install` replaces the installed executable atomically (a temporary file in the same
// directory, synced, renamed over the old one, the old file's mode kept). Any failure leaves the
// installed executable as it was.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/outside_settings.hpp"
#include "shell/services.hpp"

namespace ostrel::shell::plugins::updater {

inline constexpr const char* kTarget = "linux-x86_64";
inline constexpr const char* kProduct = "ostrel";
// Redirects followed on the way to a release's file.
inline constexpr int kMaxRedirects = 5;

struct Settings {
  std::string endpoint;              // the manifest's URL: https, or http to a loopback address
  std::string pubkey;                // Base64 of the two-line public-key file
  std::filesystem::path executable;  // the file an update replaces
  std::string current_version;
  std::string target = kTarget;  // the platform key of the manifest this build installs
  size_t max_manifest = 1 << 20;
  size_t max_download = size_t(256) << 20;
};

// The settings from the configuration's "updater" section (endpoints, pubkey), with the outside
// settings' update endpoint, key and largest download (OSTREL_UPDATE_ENDPOINT, OSTREL_UPDATE_PUBKEY,
// OSTREL_UPDATE_MAX_BYTES) overriding them.
Settings resolve_settings(const nlohmann::json& section, const OutsideSettings& outside_settings,
                          std::filesystem::path executable, std::string version);

struct Release {
  std::string version;  // without leading v's
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// Throws `Error` unless `url` is https, or http to a loopback address.
void check_url(const std::string& url);

// Throws `Error` ("malformed update manifest: ...").
Release parse_manifest(std::string_view text, std::string_view target = kTarget);
// Orders semantic versions ("1.2.3", "1.2.3-beta.1", build metadata ignored); throws `Error` for
// a text that is none.
int compare_versions(std::string_view a, std::string_view b);

// A release's file is bound to its version by its signature's trusted comment, written when the
// release is signed (`minisign -S -t "ostrel 0.17.27 linux-x86_64" ...`): the product, the version
// exactly as the manifest gives it (without leading v's) and the platform key, one space apart.
std::string signed_release_comment(std::string_view version, std::string_view target);
// Throws `Error` unless `trusted_comment` is exactly that comment for `version` and `target`.
void check_signed_release(std::string_view trusted_comment, std::string_view version, std::string_view target);

// The newer release, or none when the manifest's version is not newer. Throws `Error`.
std::optional<Release> check(const Settings& settings);
// The release's file (following up to kMaxRedirects https redirects), its signature verified and
// naming this release. Throws `Error`; nothing is written.
std::string download(const Settings& settings, const Release& release);
// Replaces the executable with `content`. Throws `Error`; the old file then stays in place.
void install(const std::filesystem::path& executable, std::string_view content);

}  // namespace ostrel::shell::plugins::updater
