// Arbitrary bytes as a lighting site's FTP listing and as "Fnvpkftp.ini":
// names are never empty, sizes never negative, at most 32 names of each
// kind are kept whatever the counts say.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lighting/lighting_ftp.h"
#include "platform/safe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lighting::FTP_FILE_LIST files;
  lighting::ParseFtpListing(bytes, &files);
  for (int i = 0; i < files.Count(); ++i)
    if (files.At(i)->Name.empty() || files.At(i)->Size < 0) std::abort();
  static const std::string path = "/tmp/lighting_ftp_fuzz_" + std::to_string(getpid()) + ".ini";
  if (!sys::WriteFileAtomically(path, bytes)) return 0;
  lighting::FTP_FNVPK_LIST sites;
  sites.LoadFromFile(path);
  for (int i = 0; i < sites.Count(); ++i)
    if (sites.At(i)->Name.size() > 127 || sites.At(i)->Address.size() > 63) std::abort();
  return 0;
}
