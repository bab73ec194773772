#pragma once
// The settings that point outside the process: for each, the one environment variable that
// overrides it and its compiled-in default (empty: none, or worked out where it is used). The
// variables are read once, at start-up, into OutsideSettings; the README's settings table lists the
// same variables (a test compares the two).
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct OutsideSetting {
  std::string_view name;      // what it points at
  std::string_view env;       // the environment variable that overrides it (a literal: data() ends in NUL)
  std::string_view fallback;  // the compiled-in default
};

namespace outside {
// Absent: the user's XDG data directory, worked out when the directory is resolved.
inline constexpr OutsideSetting kDataDir{"data directory", "OSTREL_DATA_DIR", ""};
inline constexpr OutsideSetting kWebServiceUrl{"keyword catalogue web service", "OSTREL_WEB_SERVICE_URL",
                                               "https://api.fernwhirl.net/ostrel"};
inline constexpr OutsideSetting kUpdateEndpoint{"update manifest", "OSTREL_UPDATE_ENDPOINT",
                                                "https://releases.fernwhirl.net/latest.json"};
// The public half of the release signing key; the secret half never enters the repository.
inline constexpr OutsideSetting kUpdatePubkey{
    "update signing key", "OSTREL_UPDATE_PUBKEY",
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgN0JFNTNDODJFMkY1OTU0NQpSV1JGbGZYaWdqemxleXpTVW9yZjhaaktZVTlxOTYrSzFyNS92d3MySzlMenEvS2dqRzNKaUc1ZQo="};
inline constexpr OutsideSetting kUpdateMaxBytes{"largest update download", "OSTREL_UPDATE_MAX_BYTES", "268435456"};
// Absent: file dialogs open as windows.
inline constexpr OutsideSetting kDialogAnswer{"file dialog answer", "OSTREL_DIALOG_ANSWER", ""};
// "scripted": the scripted desktop; anything else: X11.
inline constexpr OutsideSetting kDesktop{"desktop backend", "OSTREL_DESKTOP", "x11"};

inline constexpr std::array kAll{kDataDir,        kWebServiceUrl, kUpdateEndpoint, kUpdatePubkey,
                                 kUpdateMaxBytes, kDialogAnswer,  kDesktop};
}  // namespace outside

// The overrides as they stand when the process starts: main reads them once from the environment
// and hands them on (the shell's context carries them to the plugins and the core). A set made
// with no override gives every setting its compiled-in default.
class OutsideSettings {
 public:
  // The variables of the table that are set and not empty.
  static OutsideSettings from_environment();

  // Sets the override of `setting` (an empty value: none), as a variable would.
  OutsideSettings& set(const OutsideSetting& setting, std::string value);

  // The override of `setting`, if it has one.
  std::optional<std::string> override_of(const OutsideSetting& setting) const;
  // The override, else the compiled-in default.
  std::string value_of(const OutsideSetting& setting) const;

 private:
  std::map<std::string, std::string, std::less<>> overrides_;  // by variable
};

}  // namespace ostrel
