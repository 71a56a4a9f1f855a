// Arbitrary bytes as the fume vault server's greeting: a greeting taken has
// the server "gas", a salt, and came from fewer than 2048 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gasverify/archive_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto greeting = gasverify::ParseUploadGreeting(text);
  if (greeting && (greeting->server != "gas" || greeting->salt.empty() || size >= gasverify::kUploadGreetingLimit)) {
    std::abort();
  }
  if (greeting) (void)gasverify::UploadAuthDigest(greeting->salt, "k");
  return 0;
}
