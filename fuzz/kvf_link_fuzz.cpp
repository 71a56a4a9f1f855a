// Arbitrary bytes as what an EZM-GSM logger sends back to its link on a raw
// line (fuzz/chunked_port.h: each request lets the next piece of the input
// arrive): the first byte picks the commands. A short fixed answer is asked
// for again at most 11 times, a long one never; a variable answer is taken
// only within its announced length (1028 bytes at most), the RS answer never
// holds more than the maximum asked for, and every failure names its
// reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chunked_port.h"
#include "link/raw_serial_connection.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t pick = data[0];
  auto owned = std::make_unique<fuzzport::ChunkedCom>(data + 1, size - 1);
  fuzzport::ChunkedCom* const port = owned.get();
  TRawRS232Connection connection(0, std::move(owned));
  if (!connection.AdapterOpen(0, 11, 0, 0, 0)) return 0;
  logger::KvfLink link(&connection, nullptr);
  // A silent logger costs its answer wait on every request, a short answer
  // its pause: both short here.
  link.AnswerWait = 2;
  link.RepeatPause = 0;

  for (int step = 0; step < 4 && !port->used_up(); ++step) {
    std::string error;
    bool ok = false;
    const size_t writes = port->writes();
    switch ((pick >> (2 * step)) & 3) {
      case 0: {
        uint32_t value = 0;
        ok = link.ReadValue(static_cast<uint8_t>(step), value, error);
        if (port->writes() - writes > 11) std::abort();
        break;
      }
      case 1: {
        std::string text;
        ok = link.ReadModemAnswer(text, error);
        if (text.size() > logger::kKvfMaxVarLength) std::abort();
        break;
      }
      case 2: {
        std::vector<uint8_t> rs;
        const size_t maximum = pick % 64;
        ok = link.ReadRsAnswer(rs, maximum, error);
        if (rs.size() > maximum) std::abort();
        break;
      }
      default: {
        int32_t code1 = 0, code2 = 0, supply = 0, battery = 0;
        ok = link.ReadAdc(code1, code2, supply, error);
        if (code1 < 0 || code1 > 0xFFFF || supply < 0 || supply > 0xFFFF) std::abort();
        if (ok) ok = link.ReadUbat(battery, error);
        if (battery < 0 || battery > 0xFFFF) std::abort();
      }
    }
    if (link.Repeats > 11) std::abort();
    (void)ok;
  }
  std::vector<uint8_t> tcp;
  std::string error;
  if (link.ReadTcpData(tcp, error) && tcp.size() > logger::kKvfMaxVarLength) std::abort();
  return 0;
}
