// The workbench's relay commands through a retransmitter: the
// retransmitter's own relay output and the relay of an electricity meter
// it reads (one of those kept for it in merc203.ini, chosen in
// "Выбор электросчётчика"), from the retransmitter tile's menu.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/merc_fields.h"
#include "foundation/typed_number.h"
#include "electricity/ui/merc_radio_forms.h"
#include "foundation/ui/modal_runner.h"
#include "radiobench/ui/gpne_form.h"

namespace {

// A meter's network address in decimal: 1..0xFFFFFFFE.
constexpr int64_t kRelayHostLastMeter = 0xFFFFFFFE;

bool RelayHostHasMeter(const MercRadioRecord& kept) {
  for (int slot = 0; slot < 4; ++slot)
    if (IsMercAddressValid(kept.Serial(slot))) return true;
  return false;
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

std::optional<uint32_t> TGpnE::ChooseMeter(const BLOCK_ID& retrans) {
  // Only the meters kept for this retransmitter are offered; with none
  // there is nothing to switch.
  const std::optional<MercRadioRecord> kept = LoadMercuryRadioSettings(retrans);
  if (!kept || !RelayHostHasMeter(*kept)) return std::nullopt;
  TFormSelMerc dialog(this);
  dialog.Fill(*kept);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  const std::string text = dialog.ComboBox1->currentText().toStdString();
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, kRelayHostLastMeter);
  if (!value) {
    DialogRequest wrong;
    wrong.caption = "Внимание";
    wrong.text = "Неверный сетевой адрес электросчётчика: " + text + "\n" +
                 foundation::FieldRangeMessage(text, 1, kRelayHostLastMeter);
    wrong.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(wrong);
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}

radio::RF_TASK* TGpnE::AskMeterRelay(const radio::RETRANS_ADDR& retrans, uint8_t state) {
  const std::optional<uint32_t> meter = ChooseMeter(retrans.Id);
  if (!meter) return nullptr;
  radio::RETRANS_ADDR through = retrans;
  through.Zone = 0;
  return QueueMeterRelay(TTDVE{}, through, *meter, state);
}
