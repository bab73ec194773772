#include "base/outside_settings.hpp"
#include "data_collection/http_client.hpp"

namespace ostrel::data_collection {

std::string web_service_base_url(const OutsideSettings& settings) {
  std::string base = settings.value_of(outside::kWebServiceUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace ostrel::data_collection
