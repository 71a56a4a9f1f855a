/*
 * Fetches one text over HTTP or HTTPS into memory with a handle made and freed inside the call.
 * Append gathers the body in the result through a Sink and stops the transfer at the size limit.
 * HttpGetText then sorts the outcome into too long, failed transfer, wrong status or success, in
 * that order.
 */
#include "foundation/https/http_get.h"

#include <curl/curl.h>

#include "foundation/https/curl_defaults.h"
#include "foundation/https/curl_loader.h"

namespace {

struct Sink {
  std::string* body;
  size_t max_bytes;
  bool too_long = false;
};

size_t Append(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max_bytes) {
    sink->too_long = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

SHttpGetResult foundation::HttpGetText(const std::string& url, size_t max_bytes, long timeout_ms) {
  SHttpGetResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error =
        https::CurlAvailable() ? "libcurl не инициализирован" : "libcurl не загружена: " + https::CurlLoadError();
    result.reason = result.error;
    return result;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  Sink sink{&result.body, max_bytes};
  https::SetSecureDefaults(curl, error_buffer, url, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  // This bounds the whole request, connecting included, so a slow download fails too.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  // Must come before the cleanup, which frees the handle the status is read from.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  if (sink.too_long) {
    result.error = "ответ длиннее " + std::to_string(max_bytes) + " байт";
  } else if (code != CURLE_OK) {
    result.error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    result.reason = https::CurlReasonText(code);
  } else if (result.status != 200) {
    // Only 200 counts as success, not even 204. The body received stays in the result, so check ok
    // before using it.
    result.error = "ответ сервера " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  // The program's own texts are the operator's words already.
  if (result.reason.empty()) result.reason = result.error;
  return result;
}
