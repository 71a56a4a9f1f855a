// The stand window's writes into a meter from the ramp grids' context menu
// and its "Записывать коррекцию в счётчики" boxes.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <span>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/meter_writes.h"
#include "gasstand/shown_number.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_dialogs.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"

namespace gasstand_ui {

using foundation::U;

namespace {

std::string WriteSerialText(uint32_t serial) { return radio::BlockIdToText(BLOCK_ID::FromValue(serial)); }

void ShowWriteRefusal(const std::string& text) { foundation::MessageBoxText(text, MB_OK | MB_ICONWARNING); }

}  // namespace

// Connects the ramp places to the radio queue and gives both ramp grids the same menu. The
// handlers do not learn which grid was clicked; they find the place through SelectedRampPlace,
// from the page in front and its current row.
void TIrbasStend::InstallMeterWrites() {
  // The queue is asked for at each use instead of being stored, so a queue that appears or changes
  // later is picked up. With no provider the result is null.
  commands_ = std::make_unique<gasstand::TaskQueueCommands>(
      [this]() -> radio::RadioTaskQueue* { return options_.tasks ? options_.tasks() : nullptr; });
  // Only the raw pointer is passed on. commands_ keeps ownership, so it must not be replaced while
  // places_ may still use the old object.
  places_->SetCommands(commands_.get());
  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
      const char* name;
      const char* text;
      void (TIrbasStend::*handler)();
    } items[] = {
        {"pmCorrToCnt", "Записать коррекцию в счётчик", &TIrbasStend::pmCorrToCntClick},
        {"pmZeroCorrToCnt", "Обнулить коррекцию в счётчике", &TIrbasStend::pmZeroCorrToCntClick},
        {"pmNewVolume", "Записать показания в счётчик", &TIrbasStend::pmNewVolumeClick},
        {"pmWritePk", "Записать коэффициент коррекции по давлению", &TIrbasStend::pmWritePkClick},
    };
    for (const auto& item : items) {
      auto* action = new QAction(U(item.text), grid);
      action->setObjectName(item.name);
      grid->addAction(action);
      const auto handler = item.handler;
      connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
  }
  // clicked fires for the operator's clicks but not for setChecked, so the handler can set both
  // boxes without calling itself again.
  for (QCheckBox* check : {CheckBoxCorrToCnt1, CheckBoxCorrToCnt2})
    connect(check, &QCheckBox::clicked, this, [this](bool on) { CheckBoxCorrToCntClick(on); });
}

// The result counts through both ramps, eight places each. Callers split it with / 8 + 1 and % 8,
// so 11 means ramp 2, row 3. Whenever the first ramp's page is not in front, the second ramp's
// grid is used.
std::optional<int> TIrbasStend::SelectedRampPlace() const {
  const bool ramp1 = PageControl1->currentWidget() == TabSheetRampa1;
  return gasstand::SelectedPlace(*places_, ramp1, (ramp1 ? StringGrid1 : StringGrid2)->currentRow());
}

void TIrbasStend::pmCorrToCntClick() {
  const std::optional<int> index = SelectedRampPlace();
  if (!index) return;
  // Copied so that the dialog's caption, the prefilled corrections and the final write all refer
  // to the same meter and packet, even if the place changes while the dialog is open.
  const gasstand::RAMP_PLACE place = places_->Place(*index / 8 + 1, *index % 8);
  TFGazCor dialog(this);
  dialog.setWindowTitle(U("Коррекция счётчика " + WriteSerialText(place.Serial)));
  // When the place yields no texts, the fields keep what the dialog itself put there.
  if (const auto texts = gasstand::CorrectionDialogTexts(place)) {
    dialog.EditMin->setText(U((*texts)[0]));
    dialog.EditMid->setText(U((*texts)[1]));
    dialog.EditMax->setText(U((*texts)[2]));
  }
  if (foundation::ExecModal(dialog) != kModalOk) return;
  // The order min, mid, max must match both the prefilled texts above and the three values handed
  // to the write below.
  const gasstand::TypedCorrections typed = gasstand::ReadTypedCorrections(
      {dialog.EditMin->text().toStdString(), dialog.EditMid->text().toStdString(),
       dialog.EditMax->text().toStdString()});
  // A correction the meter cannot carry is refused with its range: nothing
  // is written.
  if (!typed.refusal.empty()) return ShowWriteRefusal(typed.refusal);
  // In the meter's own unit, the one its fields were filled in.
  const int scale = gasstand::CorrectionScale(std::span<const uint8_t>(place.LastPacket, gasstand::kPacketHeadSize));
  places_->WriteCorrectionsToMeter(place.Serial, place.Info, typed.values[0], typed.values[1], typed.values[2], scale);
}

void TIrbasStend::pmZeroCorrToCntClick() {
  const std::optional<int> index = SelectedRampPlace();
  if (!index) return;
  // A reference is enough here, since no dialog runs between looking up the place and writing. No
  // scale is given either: a zero correction is zero in any unit.
  const gasstand::RAMP_PLACE& place = places_->Place(*index / 8 + 1, *index % 8);
  places_->WriteCorrectionsToMeter(place.Serial, place.Info, 0, 0, 0);
}

void TIrbasStend::pmNewVolumeClick() {
  const std::optional<int> index = SelectedRampPlace();
  if (!index) return;
  const gasstand::RAMP_PLACE place = places_->Place(*index / 8 + 1, *index % 8);
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Показания счетчика " + WriteSerialText(place.Serial);
  ask.text = "Введите значение в м.куб. ...";
  ask.value = "0.0";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  // A returned text is the reason for refusal; an empty optional means there is nothing to tell
  // the operator.
  if (const auto refusal = places_->WriteMeterReading(place.Serial, place.Info, answer.value)) ShowWriteRefusal(*refusal);
}

void TIrbasStend::pmWritePkClick() {
  const std::optional<int> index = SelectedRampPlace();
  if (!index) return;
  const gasstand::RAMP_PLACE place = places_->Place(*index / 8 + 1, *index % 8);
  TFormIrbasP dialog(this);
  if (foundation::ExecModal(dialog) != kModalOk) return;
  // Goes to the commands directly rather than through places_, so the result has to be checked
  // here.
  if (!gasstand::WritePressureCorrection(commands_.get(), place.Serial, place.Info, dialog.P)) {
    // Beyond the meter's byte: refused, never cut to fit.
    const double low = -128 / 15.36, high = 127.99 / 15.36;
    // The limits are those of a signed byte divided by 15.36 steps per unit, which gives about
    // -8.33 to 8.33. The value is shown with two decimals to match them.
    ShowWriteRefusal(foundation::FieldRangeMessage(gasstand::ShownNumber(dialog.P, 2), low, high, 2));
  }
}

// Both boxes show one setting. A click on either updates the stored setting, brings the other box
// in line and, while a sequence is running, also changes the run's own copy, which would otherwise
// keep the old choice.
void TIrbasStend::CheckBoxCorrToCntClick(bool on) {
  store_.settings.EnableCorrToCnt = on ? 1 : 0;
  for (QCheckBox* check : {CheckBoxCorrToCnt1, CheckBoxCorrToCnt2}) check->setChecked(on);
  // The running sequence honours the change at once.
  if (run_->state != 0) run_->run.EnableCorrToCnt = on ? 1 : 0;
}

// Reloads both boxes from the stored setting before showing or hiding them, so a box that was
// hidden cannot reappear with a stale mark. setChecked emits no clicked, so nothing is written
// back.
void TIrbasStend::ShowCorrToCntChecks(bool show) {
  for (QCheckBox* check : {CheckBoxCorrToCnt1, CheckBoxCorrToCnt2}) {
    check->setChecked(store_.settings.EnableCorrToCnt);
    check->setVisible(show);
  }
}

}  // namespace gasstand_ui
