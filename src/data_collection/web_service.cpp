#include <cstdlib>

#include "data_collection/http_client.hpp"

namespace ostrel::data_collection {

std::string web_service_base_url() {
  static constexpr const char* kDefaultWebServiceUrl = "https://api.fernwhirl.net/ostrel";
  const char* env = std::getenv("OSTREL_WEB_SERVICE_URL");
  std::string base = (env && *env) ? env : kDefaultWebServiceUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace ostrel::data_collection
