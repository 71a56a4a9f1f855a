// Arbitrary bytes as what the GPT79804 tester sends back after a command,
// through the link as the window uses it: the reply line is cut at its first
// CR or LF, a reply of 512 bytes or more is refused with its count, and a
// reply without a line end is reported; nothing is written outside the
// reply buffer and every run ends within the time-out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "answering_port.h"
#include "gasstand/gpt79804.h"
#include "link/raw_serial_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<uint8_t> answer(data, data + size);
  TRawRS232Connection connection(0, std::make_unique<fuzzport::AnsweringCom>(answer));
  if (!connection.AdapterOpen(0, 11, 0, 0, 0)) return 0;
  gasstand::Gpt79804Link link(&connection);
  link.set_timeout_ms(10);
  std::vector<std::string> listed;
  link.set_listing([&listed](const std::string& line) { listed.push_back(line); });
  const bool ok = link.Exchange("MEAS ?");
  const std::string& reply = link.reply();
  if (reply.size() >= gasstand::kGpt79804ReplyBuffer) std::abort();
  if (reply.find_first_of("\r\n") != std::string::npos) std::abort();
  if (ok && !reply.empty() && (listed.size() != 2 || listed.back() != reply)) std::abort();
  if (!ok) {
    if (link.error().empty()) std::abort();
    if (link.error().rfind("Получено слишком много байтов : ", 0) == 0 && size < gasstand::kGpt79804ReplyBuffer)
      std::abort();
  }
  return 0;
}
