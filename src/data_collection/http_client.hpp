#pragma once
// The web service's HTTP exchanges go through the shell's client.
#include <string>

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

// The web service's base address: OSTREL_WEB_SERVICE_URL when set, else the compiled-in default.
std::string web_service_base_url();

}  // namespace ostrel::data_collection
