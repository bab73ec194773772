#include "desktop/x11/x11_identity.hpp"

#include "desktop/desktop.hpp"

namespace ostrel::desktop::x11 {
namespace {

std::optional<std::string> non_empty(const std::optional<std::string>& s) {
  if (s && !s->empty()) return s;
  return std::nullopt;
}

}  // namespace

int64_t application_key(const WindowIdentity& identity, uint64_t window) {
  if (identity.pid && *identity.pid > 0) return *identity.pid;
  return kSyntheticApplicationBase + static_cast<int64_t>(window & 0xffffffffu);
}

RunningApplication application_of(const WindowIdentity& identity, uint64_t window, int64_t own_pid) {
  RunningApplication app;
  app.process_identifier = application_key(identity, window);
  app.localized_name = non_empty(identity.res_class);
  if (!app.localized_name) app.localized_name = non_empty(identity.res_name);
  if (identity.pid && *identity.pid == own_pid) {
    app.bundle_identifier = std::string(kOwnBundleIdentifier);
    return app;
  }
  app.bundle_identifier = non_empty(identity.gtk_application_id);
  if (!app.bundle_identifier) app.bundle_identifier = non_empty(identity.res_name);
  if (!app.bundle_identifier) app.bundle_identifier = non_empty(identity.res_class);
  return app;
}

void parse_wm_class(std::string_view bytes, WindowIdentity& identity) {
  identity.res_name.reset();
  identity.res_class.reset();
  auto first_nul = bytes.find('\0');
  if (first_nul == std::string_view::npos) {
    if (!bytes.empty()) identity.res_name = sanitize_utf8(bytes);
    return;
  }
  identity.res_name = sanitize_utf8(bytes.substr(0, first_nul));
  auto rest = bytes.substr(first_nul + 1);
  auto second_nul = rest.find('\0');
  identity.res_class = sanitize_utf8(rest.substr(0, second_nul));
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t len = 0;
    uint32_t min = 0;
    if (c < 0x80) len = 1;
    else if (c >= 0xc2 && c <= 0xdf) len = 2, min = 0x80;
    else if (c >= 0xe0 && c <= 0xef) len = 3, min = 0x800;
    else if (c >= 0xf0 && c <= 0xf4) len = 4, min = 0x10000;
    bool ok = len > 0 && i + len <= n;
    uint32_t cp = len == 1 ? c : (len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are invalid too.
    if (ok && len > 1 && (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (ok) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += 1;
    }
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::optional<std::string> choose_title(std::optional<std::string> net_wm_name, std::optional<std::string> wm_name) {
  if (net_wm_name && !net_wm_name->empty()) return net_wm_name;
  return wm_name ? wm_name : net_wm_name;
}

}  // namespace ostrel::desktop::x11
