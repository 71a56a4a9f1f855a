// What the verification of a methane alarm channel takes from outside: a
// protocol file chosen by the operator (any bytes) and the channel's polled
// readings (any floats). Loading never fails on the bytes, what it loads
// saves and reads back the same, and the record keeps its crossings and
// marker inside its samples.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gas/kio_protocol.h"
#include "gas/kio_verify.h"
#include "platform/safe_file.h"

namespace {

std::string Scratch(const char* name) {
  return "/tmp/kio_protocol_fuzz_" + std::to_string(getpid()) + "_" + name + ".ini";
}

void CheckRecord(const uint8_t* data, size_t size) {
  gas::KioTestRecord r;
  r.SetMixValue(2.11f);
  r.Start();
  for (size_t at = 0; at + 4 <= size; at += 4) {
    float v;
    std::memcpy(&v, data + at, 4);
    r.AddReading(v, 46000.0 + static_cast<double>(at) / 86400.0);
    if (r.rising() && r.IsStable(5)) {
      r.SetMarker(r.count() - 5);
      if (r.result()) r.ClearRising();
    }
  }
  if (size % 7 == 0) r.SetMarker(static_cast<int>(size % 13));
  r.Stop();
  const int n = r.count();
  if (n < 0 || n > gas::kKioTestSamples || r.marker() < 0 || r.marker() >= std::max(n, 1)) std::abort();
  for (int i : {r.supply10(), r.supply90(), r.removal10(), r.removal90()})
    if (i < 0 || (i != 0 && i >= n)) std::abort();
  (void)r.MarkerValue();
  (void)r.PixelStep();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecord(data, size);

  const std::string in = Scratch("in");
  const std::string out = Scratch("out");
  if (!sys::WriteFileAtomically(in, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  gas::KioProtocolTexts first;
  if (!gas::LoadKioProtocol(in, first)) std::abort();
  for (const std::string& t : first)
    if (t.size() > size) std::abort();
  // One round through the file's own form, then it must hold.
  gas::KioProtocolTexts second, third;
  if (!gas::SaveKioProtocol(out, first) || !gas::LoadKioProtocol(out, second)) std::abort();
  if (!gas::SaveKioProtocol(out, second) || !gas::LoadKioProtocol(out, third)) std::abort();
  if (second != third) std::abort();
  unlink(in.c_str());
  unlink(out.c_str());
  return 0;
}
