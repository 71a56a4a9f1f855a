// The workbench's relay commands through a retransmitter: the
// retransmitter's own relay output and the relay of an electricity meter
// it reads, from the retransmitter tile's menu.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/merc_fields.h"
#include "radio/bench/ui/gpne_form.h"

namespace {

// The first meter address kept for the retransmitter in merc203.ini, in
// decimal (empty when none is kept).
std::string RelayHostKeptMeterText(const MercRadioRecord& kept) {
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* a = kept.Serial(slot);
    const uint32_t value = static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 |
                           static_cast<uint32_t>(a[2]) << 8 | a[3];
    if (value != 0 && value != 0xFFFFFFFFu) return std::to_string(value);
  }
  return {};
}

// A meter's network address typed in decimal: 1..0xFFFFFFFE.
std::optional<uint32_t> RelayHostMeterOfText(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(first, last - first + 1);
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const uint64_t value = std::stoull(digits);
  if (value == 0 || value >= 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

radio::RF_TASK* TGpnE::QueueRetransRelay(const radio::RETRANS_ADDR& retrans, bool close) {
  return tasks_.QueueRetransRelay(send_path_.DefaultSendInfo(), retrans, close,
                                  [this](const BLOCK_ID& id) { return net_.ZoneOf(id); });
}

radio::RF_TASK* TGpnE::QueueMeterRelay(const TTDVE& route, const radio::RETRANS_ADDR& retrans, uint32_t meter,
                                       uint8_t state) {
  return tasks_.QueueMeterRelay(route, retrans, meter, state);
}

radio::RF_TASK* TGpnE::AskMeterRelay(const radio::RETRANS_ADDR& retrans, uint8_t state) {
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = state == 0 ? "Включить реле электросчётчика" : "ВЫКЛЮЧИТЬ реле электросчётчика";
  ask.text = "Сетевой адрес электросчётчика";
  ask.value = RelayHostKeptMeterText(LoadMercuryRadioSettings(retrans.Id));
  ask.max_length = 10;
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return nullptr;
  const auto meter = RelayHostMeterOfText(answer.value);
  if (!meter) {
    DialogRequest wrong;
    wrong.caption = "Внимание";
    wrong.text = "Неверный сетевой адрес электросчётчика: " + answer.value;
    wrong.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(wrong);
    return nullptr;
  }
  return QueueMeterRelay(TTDVE{}, retrans, *meter, state);
}
