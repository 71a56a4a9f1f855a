// Answers of the ЛБН-Е pass-through, of the ФНВ-ПК, ФНВ-МЕ and ZIB-5XX
// controllers and of the ЗДТ2-Е state arrive from the network: the
// pass-through reply checks, the
// searches' sorting of an answer with its texts, the typed hex blocks, and the state page's texts of any state
// bytes must take any bytes and read nothing beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "foundation/text_hex.h"
#include "network/drbf_test_thread.h"
#include "network/fnvme_search.h"
#include "network/fnvme_settings.h"
#include "network/fnvpk_search.h"
#include "network/lbne_texts.h"
#include "network/lbne_thread.h"
#include "network/zdt2_test.h"
#include "network/zib500_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t sequence = size ? data[0] : 0;
  (void)network::IsSerialOpenReply(bytes.data(), bytes.size(), sequence);
  if (network::IsSerialDataReply(bytes.data(), bytes.size(), size > 1 ? data[1] : 0, 0) &&
      11 + static_cast<size_t>(bytes[10]) > bytes.size())
    std::abort();
  network::FnvPkSearch search;
  search.TakeAnswer(bytes);
  search.TakeAnswer(bytes);  // a repeat never makes a second row
  if (search.Units().size() > 1) std::abort();
  for (const network::FnvPkUnit& u : search.Units()) {
    (void)u.TimeText(0);
    (void)u.TimeText(1);
    (void)u.Description();
    (void)network::FnvPkListLine(u);
  }
  network::FnvMeSearch me;
  me.TakeAnswer(bytes);
  me.TakeAnswer(bytes);
  if (me.Units().size() > 1) std::abort();
  for (const network::FnvMeUnit& u : me.Units()) {
    (void)u.Text();
    const network::FnvMeChanges c = network::CollectFnvMeChanges(u, network::FnvMeEditFromAnswer(u));
    for (const network::FnvMeWriteStep& step : network::PlanFnvMeWrites(c))
      if (step.field < 12 || step.field - 11u + step.length > network::kFnvMeAnswerSize) std::abort();
  }
  network::Zib500Search zib;
  zib.TakeAnswer(bytes);
  zib.TakeAnswer(bytes);
  if (zib.Units().size() > 1) std::abort();
  for (const network::Zib500Unit& u : zib.Units()) {
    (void)u.Type();
    (void)u.Name();
    (void)u.Comment();
    (void)u.Serial();
    (void)u.LinkText();
    (void)network::Zib500Password(u, {});
  }
  network::ZdtState zdt{};
  for (size_t i = 0; i < zdt.size() && i < size; ++i) zdt[i] = data[i];
  (void)network::ZdtSerialText(zdt);
  (void)network::ZdtVersionText(zdt);
  (void)network::ZdtLineVoltageText(network::ZdtLineAccumulate(size ? data[0] : 0, network::ZdtAnswerByte(zdt, 22)));
  (void)network::ZdtSupplyVoltageText(network::ZdtAnswerByte(zdt, 23));
  const std::string text(bytes.begin(), bytes.end());
  // A typed HEX block: taken whole with at most 254 bytes, or refused,
  // never cut.
  const auto whole = CommaHexTextToBytes(text, text.size() + 1);
  if (!whole) std::abort();
  for (const auto& block : {network::LbneParseHexBlock(text), network::ParseDrbfHexBlock(text)}) {
    if (block.has_value() != (whole->size() <= 254)) std::abort();
    if (block && *block != *whole) std::abort();
  }
  (void)network::LbneParseHexRegister(text);
  (void)network::LbneParseCounterValue(text);
  // State bytes as the state page reads them.
  std::vector<uint8_t> state(62);
  for (size_t i = 0; i < state.size() && i < size; ++i) state[i] = data[i];
  for (int i = 0; i < 8; ++i) {
    (void)network::LoopResistanceText(state[20 + static_cast<size_t>(i)]);
    const network::LoopRanges r = network::LbneLoopRanges(255, state[i], state[8 + i], state[16 + i], state[24 + i] % 9, 4);
    if (!r.unchanged && (r.normal_width < 0 || r.normal_left + r.normal_width > 256)) std::abort();
    (void)network::LbneLoopLabel(true, state[24 + i] % 9, state[55] >> i & 1, state[56] >> i & 1);
  }
  (void)network::LbneTemperatureText(static_cast<uint16_t>(state[16] | state[17] << 8));
  (void)network::LbneSupplyText(state[36]);
  for (int r = 0; r < 4; ++r) (void)network::LbneRelayHint(std::span<const uint8_t>(state).first(24), r);
  return 0;
}
