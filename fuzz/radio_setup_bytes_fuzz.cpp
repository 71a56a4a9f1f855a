// Arbitrary bytes as the EPROM settings read from radio blocks: the TDV-E's
// radio settings 32..49 (the controls they show stay in their ranges and
// the writes built from them cover exactly the page's addresses) and a
// retransmitter's TRC105 settings (kept and read parts of any length; what
// is written back reads again as stored and unchanged).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "radio/bench/retrans_trc105.h"
#include "radio/bench/tdve_radio_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  radio::TdveRadioImage image;
  for (size_t i = 0; i < image.bytes.size() && i < size; ++i) image.bytes[i] = data[i];
  radio::FixTdveRadioPairs(image);
  const radio::TdveRadioControls c = radio::TdveControlsFromImage(image);
  if (c.divider < radio::kTdveDividerMin || c.divider > radio::kTdveDividerMax) std::abort();
  if (c.bandwidth < 1 || c.bandwidth > 6 || c.gain < 0 || c.gain > 3 || c.power < 0 || c.power > 7) std::abort();
  if (c.deviation < 0 || c.deviation > 15) std::abort();
  for (const auto& [address, value] : radio::TdveRadioWrites(c, image)) {
    (void)value;
    if (address < radio::kTdveSetupFirst || address > radio::kTdveSetupLast) std::abort();
  }

  // The kept part as long as the input's first byte says (at most 6).
  const size_t kept_n = size ? std::min<size_t>(data[0] % 7, size - 1) : 0;
  std::unique_ptr<uint8_t[]> kept(new uint8_t[kept_n ? kept_n : 1]);
  for (size_t i = 0; i < kept_n; ++i) kept[i] = data[1 + i];
  const size_t rest = size > kept_n + 1 ? size - kept_n - 1 : 0;
  const size_t read_n = std::min<size_t>(rest, 8);
  std::unique_ptr<uint8_t[]> read(new uint8_t[read_n ? read_n : 1]);
  for (size_t i = 0; i < read_n; ++i) read[i] = data[1 + kept_n + i];
  const radio::Trc105Settings s =
      radio::DecodeTrc105(std::span<const uint8_t>(kept.get(), kept_n), std::span<const uint8_t>(read.get(), read_n));
  const auto written = radio::EncodeTrc105(s);
  const radio::Trc105Settings again = radio::DecodeTrc105(std::span<const uint8_t>(written.data(), 6),
                                                          std::span<const uint8_t>(written.data() + 6, 8));
  if (!again.tx_stored || !again.second_stored || !again.third_stored || !again.carrier_stored || !again.wake_stored)
    std::abort();
  if (again.tx != s.tx || again.second != s.second || again.third != s.third || again.carrier != s.carrier ||
      again.wake != s.wake)
    std::abort();
  return 0;
}
