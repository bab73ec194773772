// The "updater" plugin and the steps of a signed self-update.
#include "shell/plugins/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "base/bounded_json.hpp"
#include "base/outside_settings.hpp"
#include "shell/http_client.hpp"
#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/executable.hpp"
#include "shell/plugins/minisign.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/runtime.hpp"

namespace ostrel::shell::plugins {
namespace updater {

// Plain http only to this machine (the tests' release server); everywhere else https with the
// certificate verified.
void check_url(const std::string& url) {
  // Transport errors become this module's Error, so callers only handle one error type.
  try {
    http::check_url_allowed(url);
  } catch (const http::TransportError&) {
    throw Error("refusing to fetch " + url + ": only https, or http to this machine");
  }
}

namespace {

// A URL that cannot be parsed counts as not https.
bool is_https(const std::string& url) {
  auto parts = http::parse_url(url);
  return parts && parts->scheme == "https";
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// GET `url` whole, at most `max` bytes; anything but a 200 answer is an error. Up to `redirects`
// redirects are followed, each to a URL that `check_url` allows and never from https to http.
std::string fetch(const std::string& url, size_t max, const char* what, int redirects = 0) {
  // Only the first URL is checked here; each redirect target is checked inside the loop.
  check_url(url);
  std::string at = url;
  http::HttpResponse answer;
  try {
    auto client = http::make_curl_client();
    // hop counts the redirects followed. With redirects=2 there are at most three GETs, and a
    // third redirect answer throws at hop 2.
    for (int hop = 0;; ++hop) {
      answer = client->get(at, max);
      // With redirects=0, a 3xx answer leaves the loop and fails the status check below.
      if (redirects == 0 || !is_redirect(answer.status)) break;
      if (hop == redirects)
        throw Error(std::string("cannot fetch ") + what + ": more than " + std::to_string(redirects) + " redirects");
      if (answer.redirect_url.empty())
        throw Error(std::string("cannot fetch ") + what + ": a redirect without a target");
      check_url(answer.redirect_url);
      // The downgrade rule compares the current hop with its target, so an https chain cannot
      // reach http at any hop.
      if (is_https(at) && !is_https(answer.redirect_url))
        throw Error("refusing to follow a redirect from https to " + answer.redirect_url);
      at = answer.redirect_url;
    }
  } catch (const http::BodyTooLarge&) {
    throw Error(std::string(what) + " is larger than the limit of " + std::to_string(max) + " bytes");
  } catch (const http::TransportError& e) {
    throw Error(std::string("cannot fetch ") + what + ": " + e.what());
  }
  if (answer.status != 200)
    throw Error(std::string("cannot fetch ") + what + ": the server answered HTTP " + std::to_string(answer.status));
  return std::move(answer.body);
}

struct Version {
  std::vector<uint64_t> core;           // major, minor, patch
  std::vector<std::string> prerelease;  // dot-separated identifiers
};

// Build metadata after '+' is dropped: "1.2.3-rc.1+b5" gives core {1,2,3} and prerelease
// {"rc","1"}.
Version parse_version(std::string_view text) {
  auto bad = [&]() -> Error { return Error("not a semantic version: \"" + std::string(text) + "\""); };
  std::string_view v = text.substr(0, text.find('+'));
  std::string_view pre;
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    pre = v.substr(dash + 1);
    v = v.substr(0, dash);
    if (pre.empty()) throw bad();
  }
  Version r;
  while (true) {
    auto dot = v.find('.');
    auto part = v.substr(0, dot);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Each core part must be all digits and fit in uint64_t, so "1.x.3" and "1..3" throw.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) throw bad();
    r.core.push_back(n);
    if (dot == std::string_view::npos) break;
    v = v.substr(dot + 1);
  }
  if (r.core.size() != 3) throw bad();
  while (!pre.empty()) {
    auto dot = pre.find('.');
    auto id = pre.substr(0, dot);
    if (id.empty()) throw bad();
    r.prerelease.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre = pre.substr(dot + 1);
  }
  return r;
}

bool numeric(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// A missing key gives an empty text, and a key that is not text throws.
std::string text_field(const nlohmann::json& o, const char* key) {
  if (!o.contains(key)) return "";
  if (!o[key].is_string()) throw Error(std::string("malformed update manifest: \"") + key + "\" is not a text");
  return o[key].get<std::string>();
}

// An empty text counts as missing.
std::string required_text(const nlohmann::json& o, const char* key, const std::string& where) {
  if (!o.contains(key) || !o[key].is_string() || o[key].get<std::string>().empty()) {
    throw Error(std::string("malformed update manifest: no \"") + key + "\"" + where);
  }
  return o[key].get<std::string>();
}

}  // namespace

// Returns -1, 0 or 1.
int compare_versions(std::string_view a, std::string_view b) {
  Version x = parse_version(a), y = parse_version(b);
  if (x.core != y.core) return x.core < y.core ? -1 : 1;
  // A pre-release orders before its release; identifiers compare numerically or as text.
  if (x.prerelease.empty() || y.prerelease.empty()) {
    // Without a prerelease on both sides, the one that has a prerelease is lower: 1.0.0-rc gives
    // -1 against 1.0.0.
    return x.prerelease.empty() == y.prerelease.empty() ? 0 : (x.prerelease.empty() ? 1 : -1);
  }
  for (size_t i = 0; i < std::min(x.prerelease.size(), y.prerelease.size()); ++i) {
    const auto &p = x.prerelease[i], &q = y.prerelease[i];
    if (p == q) continue;
    bool pn = numeric(p), qn = numeric(q);
    // Numeric identifiers compare by length, then as text, so no overflow can occur: "9" is before
    // "10".
    if (pn && qn) return p.size() != q.size() ? (p.size() < q.size() ? -1 : 1) : (p < q ? -1 : 1);
    // A numeric identifier orders before an alphanumeric one.
    if (pn != qn) return pn ? -1 : 1;
    return p < q ? -1 : 1;
  }
  // When all shared identifiers are equal, the longer list is higher: alpha is before alpha.1.
  return x.prerelease.size() == y.prerelease.size() ? 0 : (x.prerelease.size() < y.prerelease.size() ? -1 : 1);
}

Release parse_manifest(std::string_view text, std::string_view target) {
  nlohmann::json m;
  try {
    m = parse_bounded_json(text);
  } catch (const JsonInputError& e) {
    throw Error(std::string("malformed update manifest: ") + e.what());
  }
  if (!m.is_object()) throw Error("malformed update manifest: not a JSON object");
  Release r;
  // "version" is preferred, and "name" is read only when "version" is absent.
  const char* version_key = m.contains("version") ? "version" : "name";
  r.version = required_text(m, version_key, "");
  // Every leading 'v' is removed: "v1.2.3" becomes "1.2.3".
  r.version.erase(0, r.version.find_first_not_of('v'));
  try {
    // Parsed only to reject a bad version early; the result is discarded.
    parse_version(r.version);
  } catch (const Error& e) {
    throw Error(std::string("malformed update manifest: ") + e.what());
  }
  r.notes = text_field(m, "notes");
  r.pub_date = text_field(m, "pub_date");
  // A manifest has either a per-target "platforms" map or a flat url and signature, and platforms
  // wins when both are present.
  if (m.contains("platforms")) {
    if (!m["platforms"].is_object()) throw Error("malformed update manifest: \"platforms\" is not an object");
    std::string key(target);
    if (!m["platforms"].contains(key) || !m["platforms"][key].is_object()) {
      throw Error("the update manifest has no release for " + key);
    }
    const auto& p = m["platforms"][key];
    r.url = required_text(p, "url", " for " + key);
    r.signature = required_text(p, "signature", " for " + key);
  } else {
    r.url = required_text(m, "url", "");
    r.signature = required_text(m, "signature", "");
  }
  return r;
}

// Only the first endpoint is used. Outside overrides win over the config section.
Settings resolve_settings(const nlohmann::json& section, const OutsideSettings& outside_settings,
                          std::filesystem::path executable, std::string version) {
  Settings s;
  if (section.is_object() && section.contains("endpoints") && section["endpoints"].is_array() &&
      !section["endpoints"].empty() && section["endpoints"][0].is_string()) {
    s.endpoint = section["endpoints"][0].get<std::string>();
  }
  if (section.is_object() && section.contains("pubkey") && section["pubkey"].is_string()) {
    s.pubkey = section["pubkey"].get<std::string>();
  }
  if (auto v = outside_settings.override_of(outside::kUpdateEndpoint)) s.endpoint = *v;
  if (auto v = outside_settings.override_of(outside::kUpdatePubkey)) s.pubkey = *v;
  {
    // The size must be a positive decimal number and nothing else: "10M" and "0" both throw.
    const std::string v = outside_settings.value_of(outside::kUpdateMaxBytes);
    size_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n == 0) {
      throw Error(std::string(outside::kUpdateMaxBytes.env) + " is not a size");
    }
    s.max_download = n;
  }
  s.executable = std::move(executable);
  s.current_version = std::move(version);
  return s;
}

// The product name, the version and the target, joined by single spaces.
std::string signed_release_comment(std::string_view version, std::string_view target) {
  return std::string(kProduct) + " " + std::string(version) + " " + std::string(target);
}

// This ties the signed file to the manifest's version and target. A correctly signed file from
// another release or platform is refused.
void check_signed_release(std::string_view trusted_comment, std::string_view version, std::string_view target) {
  std::string expected = signed_release_comment(version, target);
  if (trusted_comment == expected) return;
  // Cut, so a hostile comment cannot fill the message.
  std::string shown(trusted_comment.substr(0, 120));
  throw Error("the update's signature is not for this release: its trusted comment is \"" + shown +
              "\", the manifest's release needs \"" + expected + "\"");
}

// An equal version counts as not newer and gives no release.
std::optional<Release> check(const Settings& s) {
  if (s.endpoint.empty()) throw Error("no update endpoint is configured");
  Release r = parse_manifest(fetch(s.endpoint, s.max_manifest, "the update manifest"), s.target);
  if (compare_versions(r.version, s.current_version) <= 0) return std::nullopt;
  return r;
}

std::string download(const Settings& s, const Release& r) {
  // The release may come from a stored rid and not from a fresh check, so the version is compared
  // again here.
  if (compare_versions(r.version, s.current_version) <= 0) {
    throw Error("version " + r.version + " is not newer than the running " + s.current_version);
  }
  // The key is read before the download, so a bad setting costs no transfer.
  minisign::PublicKey key;
  try {
    key = minisign::parse_public_key(s.pubkey);
  } catch (const minisign::VerifyError& e) {
    throw Error(std::string("the update public key is unusable: ") + e.what());
  }
  // The signature protects the file wherever it lies: redirects to other https hosts are followed.
  std::string content = fetch(r.url, s.max_download, "the update", kMaxRedirects);
  std::string trusted;
  try {
    trusted = minisign::verify(key, r.signature, content);
  } catch (const minisign::VerifyError& e) {
    throw Error(std::string("the update's signature does not verify: ") + e.what());
  }
  // The trusted comment is checked only after the signature that covers it has verified.
  check_signed_release(trusted, r.version, s.target);
  return content;
}

// Writes a temporary file in the same directory, copies the old file's mode, syncs it, and renames
// it over exe. A process already running keeps the old file open.
void install(const std::filesystem::path& exe, std::string_view content) {
  auto fail = [&](const std::string& what, int err) -> Error {
    return Error("cannot install the update: " + what + ": " + std::strerror(err));
  };
  struct stat st {};
  if (::stat(exe.c_str(), &st) != 0) throw fail("cannot read " + exe.string(), errno);
  if (!S_ISREG(st.st_mode)) throw Error("cannot install the update: " + exe.string() + " is not a regular file");
  // A bare file name gives an empty parent, which here means the current directory.
  auto dir = exe.parent_path().empty() ? std::filesystem::path(".") : exe.parent_path();
  // A hidden name next to exe; mkostemp replaces the XXXXXX.
  std::string tmpl = (dir / ("." + exe.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw fail("cannot write in " + dir.string(), errno);
  auto abandon = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail(what, err);
  };
  size_t done = 0;
  // write may store fewer bytes than asked, so the loop continues from done. EINTR retries.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw abandon("cannot write " + tmpl, errno);
    done += static_cast<size_t>(n);
  }
  // Keeps the permission and special bits of the file being replaced.
  if (::fchmod(fd, st.st_mode & 07777) != 0) throw abandon("cannot set the mode of " + tmpl, errno);
  // The data reaches the disk before the rename makes it the executable.
  if (::fsync(fd) != 0) throw abandon("cannot sync " + tmpl, errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw fail("cannot write " + tmpl, err);
  }
  // rename replaces exe in one step; on failure the temporary file is removed and exe is left as
  // it was.
  if (::rename(tmpl.c_str(), exe.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw fail("cannot replace " + exe.string(), err);
  }
  // The rename itself reaches the disk with the directory.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace updater

namespace {

// Releases found by `check`, and files fetched by `download`, by the resource id the interface
// gets with the release.
class UpdaterState {
 public:
  // Ids start at 1 and are never reused. Stored releases are never removed.
  int64_t keep(updater::Release r) {
    std::lock_guard lock(mutex_);
    releases_[next_] = std::move(r);
    return next_++;
  }
  // A rid argument selects a stored release. Without one, a fresh check runs and throws when
  // nothing newer exists.
  updater::Release release(const Invocation& c, const updater::Settings& s) {
    if (c.args.is_object() && c.args.contains("rid") && c.args["rid"].is_number_integer()) {
      std::lock_guard lock(mutex_);
      auto it = releases_.find(c.args["rid"].get<int64_t>());
      if (it == releases_.end()) throw Error("no update with this resource id: check for updates again");
      return it->second;
    }
    auto r = updater::check(s);
    if (!r) throw Error("no newer version is available than the running " + s.current_version);
    return *r;
  }
  void keep_download(int64_t rid, std::string content) {
    std::lock_guard lock(mutex_);
    downloads_[rid] = std::move(content);
  }
  // The content is removed, so a second install with the same rid throws.
  std::string take_download(int64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = downloads_.find(rid);
    if (it == downloads_.end()) throw Error("the update is not downloaded yet");
    std::string r = std::move(it->second);
    downloads_.erase(it);
    return r;
  }

 private:
  std::mutex mutex_;
  int64_t next_ = 1;
  std::map<int64_t, updater::Release> releases_;
  std::map<int64_t, std::string> downloads_;
};

// Without a runtime the section stays null, and only the outside settings set the endpoint and
// key.
updater::Settings settings_of(const AppHandle& app) {
  nlohmann::json section;
  if (app.context().runtime) {
    const auto& plugins = app.runtime().context().config.plugins;
    if (auto it = plugins.find("updater"); it != plugins.end()) section = it->second;
  }
  return updater::resolve_settings(section, app.outside(), installed_executable(), app.package_info().version);
}

int64_t rid_arg(const Invocation& c) { return args_of(c).integer("rid"); }

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() {
  auto state = std::make_shared<UpdaterState>();
  auto p = std::make_unique<CommandPlugin>("updater");
  // Saves the path at setup, before an update can replace the file.
  p->on_setup([](const AppHandle&) { installed_executable(); });
  p->task("check", [state](Invocation& c) -> json {
    auto s = settings_of(c.app);
    // The program's own hourly check ("background": true) is not the user's question: when it
    // cannot be made (no network, say) it answers "no update" and leaves one line in the log; a
    // check the user asked for answers the failure.
    const bool background = args_of(c).optional_bool("background").value_or(false);
    std::optional<updater::Release> r;
    try {
      r = updater::check(s);
    } catch (const Error& e) {
      if (!background) throw;
      std::cerr << "Update check failed: " << e.what() << std::endl;
      // A failed background check answers null, the same as "no update".
      return nullptr;
    }
    if (!r) return nullptr;
    // The rid stays valid for later download calls on this process.
    return json{{"rid", state->keep(*r)}, {"currentVersion", s.current_version},
                {"version", r->version},  {"date", r->pub_date},
                {"body", r->notes},       {"rawJson", nullptr}};
  });
  p->task("download_and_install", [state](Invocation& c) {
    auto s = settings_of(c.app);
    auto r = state->release(c, s);
    // The download is fully verified before install writes anything.
    updater::install(s.executable, updater::download(s, r));
    return json(nullptr);
  });
  p->task("download", [state](Invocation& c) {
    auto s = settings_of(c.app);
    int64_t rid = rid_arg(c);
    // The stored content is keyed by the same rid that selected the release.
    state->keep_download(rid, updater::download(s, state->release(c, s)));
    return json(nullptr);
  });
  p->task("install", [state](Invocation& c) {
    // Installs over the installed executable saved at setup; the stored content is removed first.
    updater::install(settings_of(c.app).executable, state->take_download(rid_arg(c)));
    return json(nullptr);
  });
  return p;
}

}  // namespace ostrel::shell::plugins
