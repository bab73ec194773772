#pragma once
// The pages of the browser sign-in: the answer to a good one-time code, which hands the session's
// key to the page's origin and opens the interface, and the refusal, in words, that says how to
// get a new sign-in address.
#include <string>

namespace ostrel::shell {

// Where the interface keeps the key (localStorage: one per origin, shared by its tabs), and the
// header it sends the key in; ui/src/lib/session.ts and ui/src/app.html read the same.
inline constexpr const char* kSessionStorageItem = "ostrel:session";
inline constexpr const char* kSessionHeader = "X-Ostrel-Session";

// Stores `key` (hex) for this origin, then replaces itself with the interface.
std::string signed_in_page(const std::string& key);

enum class SignInRefusal {
  UsedLink,     // a one-time code that was used already, or was never one
  NotSignedIn,  // a page asked for without a session
};
std::string sign_in_refused_page(SignInRefusal why);

}  // namespace ostrel::shell
