// libcurl loaded on the first request, not at the program's start: the
// library and the two dozen libraries it needs (TLS, Kerberos, LDAP, ...)
// would otherwise be loaded and relocated before the main window shows,
// although only the update check and the serial-number service use them.
//
// This file defines the few libcurl functions the client calls; each loads
// the library once (thread-safe) and forwards to it. When the library cannot
// be loaded, a handle cannot be made (curl_easy_init gives null, which every
// caller already reports) and the other calls fail with CURLE_FAILED_INIT.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "foundation/https/curl_loader.h"
#include "platform/late_library.h"

namespace {

// The run-time name of libcurl's ABI 4 (unchanged since 2006).
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlApi {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  char* (*easy_escape)(CURL*, const char*, int) = nullptr;
  void (*free)(void*) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  bool loaded = false;
};

CurlApi& Functions() {
  static CurlApi api;
  return api;
}

sys::LateLibrary& Library() {
  static sys::LateLibrary library({kCurlLibrary}, [](sys::LateLibrary& l) {
    CurlApi& api = Functions();
    return l.Bind("curl_global_init", api.global_init) && l.Bind("curl_easy_init", api.easy_init) &&
           l.Bind("curl_easy_setopt", api.easy_setopt) && l.Bind("curl_easy_perform", api.easy_perform) &&
           l.Bind("curl_easy_getinfo", api.easy_getinfo) && l.Bind("curl_easy_cleanup", api.easy_cleanup) &&
           l.Bind("curl_easy_reset", api.easy_reset) && l.Bind("curl_easy_strerror", api.easy_strerror) &&
           l.Bind("curl_easy_escape", api.easy_escape) && l.Bind("curl_free", api.free) &&
           l.Bind("curl_slist_append", api.slist_append) && l.Bind("curl_slist_free_all", api.slist_free_all);
  });
  return library;
}

// Loads the library on the first call; the functions are bound once it is.
const CurlApi& Api() {
  static const CurlApi& api = []() -> const CurlApi& {
    CurlApi& functions = Functions();
    functions.loaded = Library().Load();
    return functions;
  }();
  return api;
}

}  // namespace

bool https::CurlAvailable() { return Api().loaded; }

std::string https::CurlLoadError() { return Library().Error(); }

extern "C" {

CURLcode curl_global_init(long flags) {
  const CurlApi& api = Api();
  return api.loaded ? api.global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const CurlApi& api = Api();
  return api.loaded ? api.easy_init() : nullptr;
}

// The two functions with an argument list are defined under the names the
// callers link to, with the option or item taken as the int an enumeration
// is passed as: va_start on a parameter of an enumeration type is undefined.
CURLcode OrmixCurlEasySetopt(CURL* curl, int option_number, ...) __asm__("curl_easy_setopt");
CURLcode OrmixCurlEasyGetinfo(CURL* curl, int info_number, ...) __asm__("curl_easy_getinfo");

// Every option takes one argument whose type its number's range gives, as
// libcurl itself reads it.
CURLcode OrmixCurlEasySetopt(CURL* curl, int option_number, ...) {
  const CurlApi& api = Api();
  if (!api.loaded) return CURLE_FAILED_INIT;
  const auto option = static_cast<CURLoption>(option_number);
  va_list args;
  va_start(args, option_number);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = api.easy_setopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    code = api.easy_setopt(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    code = api.easy_setopt(curl, option, va_arg(args, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    code = api.easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    code = api.easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* curl) {
  const CurlApi& api = Api();
  return api.loaded ? api.easy_perform(curl) : CURLE_FAILED_INIT;
}

// Every item is read into the one pointer given.
CURLcode OrmixCurlEasyGetinfo(CURL* curl, int info_number, ...) {
  const CurlApi& api = Api();
  if (!api.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info_number);
  void* out = va_arg(args, void*);
  va_end(args);
  return api.easy_getinfo(curl, static_cast<CURLINFO>(info_number), out);
}

void curl_easy_cleanup(CURL* curl) {
  const CurlApi& api = Api();
  if (api.loaded) api.easy_cleanup(curl);
}

void curl_easy_reset(CURL* curl) {
  const CurlApi& api = Api();
  if (api.loaded) api.easy_reset(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  const CurlApi& api = Api();
  return api.loaded ? api.easy_strerror(code) : "libcurl не загружена";
}

char* curl_easy_escape(CURL* curl, const char* text, int length) {
  const CurlApi& api = Api();
  return api.loaded ? api.easy_escape(curl, text, length) : nullptr;
}

void curl_free(void* p) {
  const CurlApi& api = Api();
  if (api.loaded) api.free(p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const CurlApi& api = Api();
  return api.loaded ? api.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  const CurlApi& api = Api();
  if (api.loaded) api.slist_free_all(list);
}

}  // extern "C"
