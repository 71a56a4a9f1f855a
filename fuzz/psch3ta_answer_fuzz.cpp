// Arbitrary bytes as a PSCh-3TA answer and as a connection text: the
// answer check reads only the bytes received and never passes an answer
// without its CR; every decoder and text reads within the record; the
// energy is finite and not negative; the connection text gives a password
// of five characters.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "electricity/psch3ta_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PSCH3TA_EXCHANGE exchange;
  exchange.address = size > 0 ? data[0] * 4 : 0;
  electricity::Psch3taBuildRequest(exchange, "D");
  const size_t n = std::min(size, sizeof exchange.answer);
  std::memcpy(exchange.answer, data, n);
  exchange.received = static_cast<uint8_t>(n);
  const bool has_cr = std::find(data, data + n, uint8_t{0x0D}) != data + n;
  for (const bool check_address : {false, true}) {
    if (electricity::Psch3taCheckAnswer(exchange, 'D', check_address) && !has_cr) std::abort();
  }
  const double kwh = electricity::Psch3taEnergy(exchange);
  if (!std::isfinite(kwh) || kwh < 0) std::abort();
  if (electricity::Psch3taEnergyText(kwh, ',').empty()) std::abort();
  (void)electricity::Psch3taEventTimeText(exchange);
  (void)electricity::Psch3taPeakZoneText(exchange);
  (void)electricity::Psch3taHolidayText(exchange);
  (void)electricity::Psch3taMeterId(exchange);
  (void)electricity::Psch3taDstModeText(exchange);
  (void)electricity::Psch3taOutputModeText(exchange);
  (void)electricity::Psch3taIndication(exchange);
  (void)electricity::Psch3taNumber3(exchange);
  (void)electricity::Psch3taNumber4(exchange);
  // A typed connection text is taken whole or refused with a message.
  std::string refusal;
  const std::optional<electricity::Psch3taAddress> address =
      electricity::ReadPsch3taAddressText(std::string(reinterpret_cast<const char*>(data), size), &refusal);
  if (address && (address->password.size() != 5 || address->address < 0 ||
                  address->address > electricity::kPsch3taLastAddress))
    std::abort();
  if (!address && refusal.empty()) std::abort();
  return 0;
}
