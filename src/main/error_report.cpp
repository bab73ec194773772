#include "main/error_report.hpp"

#include <vector>

namespace ostrel::app {
namespace {

void collect_causes(const std::exception& e, std::vector<std::string>& out) {
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    out.push_back(inner.what());
    collect_causes(inner, out);
  } catch (...) {
    out.push_back("unknown error");
  }
}

}  // namespace

std::string describe_error(const std::exception& e) {
  std::string text = e.what();
  std::vector<std::string> causes;
  collect_causes(e, causes);
  if (causes.empty()) return text;
  text += "\n\nCaused by:";
  if (causes.size() == 1) return text + "\n    " + causes.front();
  for (size_t i = 0; i < causes.size(); ++i) text += "\n    " + std::to_string(i) + ": " + causes[i];
  return text;
}

}  // namespace ostrel::app
