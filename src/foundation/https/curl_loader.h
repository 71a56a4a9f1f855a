#pragma once
// libcurl is loaded on the client's first request (curl_loader.cpp), so the
// program starts without it. These say whether it could be loaded, and why
// not; asking loads it.

#include <string>

namespace https {

bool CurlAvailable();
std::string CurlLoadError();

}  // namespace https
