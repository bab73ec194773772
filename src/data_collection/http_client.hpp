#pragma once
// The web service's HTTP exchanges go through the shell's client.
#include <string>

#include "base/outside_settings.hpp"
#include "shell/http_client.hpp"

namespace ostrel::data_collection {

using shell::http::check_url_allowed;
using shell::http::curl_client_factory;
using shell::http::HttpClient;
using shell::http::HttpClientFactory;
using shell::http::HttpResponse;
using shell::http::is_loopback_url;
using shell::http::make_curl_client;
using shell::http::TransportError;

// The web service's base address (without trailing slashes): the outside settings' override
// (OSTREL_WEB_SERVICE_URL), else the compiled-in default.
std::string web_service_base_url(const OutsideSettings& settings);

}  // namespace ostrel::data_collection
