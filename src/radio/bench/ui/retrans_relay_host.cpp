// The workbench's relay commands through a retransmitter: the
// retransmitter's own relay output and the relay of an electricity meter
// it reads, from the retransmitter tile's menu.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/merc_fields.h"
#include "foundation/typed_number.h"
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
constexpr int64_t kRelayHostLastMeter = 0xFFFFFFFE;
std::optional<uint32_t> RelayHostMeterOfText(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, kRelayHostLastMeter);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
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
    wrong.text = "Неверный сетевой адрес электросчётчика: " + answer.value + "\n" +
                 foundation::FieldRangeMessage(answer.value, 1, kRelayHostLastMeter);
    wrong.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(wrong);
    return nullptr;
  }
  return QueueMeterRelay(TTDVE{}, retrans, *meter, state);
}
