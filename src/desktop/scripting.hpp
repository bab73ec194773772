#pragma once
// Scripting of other applications in the manner of the platform's scripting bridge: an
// application's scripting object by bundle identifier, then properties read by name at run time
// ("windows", "firstObject", a tab property, "URL"). Every read may give nil (nullptr). Each read
// may be a synchronous request to the other application. Any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::desktop {

class ScriptObject {
 public:
  virtual ~ScriptObject() = default;
  std::shared_ptr<ScriptObject> get(std::string_view property) {
    if (property.empty()) return nullptr;
    return do_get(property);
  }
  // The object's value as UTF-8 text, when it is a string.
  std::optional<std::string> string_value() { return do_string_value(); }

 protected:
  virtual std::shared_ptr<ScriptObject> do_get(std::string_view property) = 0;
  virtual std::optional<std::string> do_string_value() = 0;
};

class Scripting {
 public:
  virtual ~Scripting() = default;
  std::shared_ptr<ScriptObject> application_with_bundle_identifier(std::string_view bundle_identifier) {
    if (bundle_identifier.empty()) return nullptr;
    return do_application(bundle_identifier);
  }

 protected:
  virtual std::shared_ptr<ScriptObject> do_application(std::string_view bundle_identifier) = 0;
};

}  // namespace ostrel::desktop
