/*
 * Shows one meter's settings on six pages and carries them in two ways. SetSettings spreads a
 * settings record over the first three pages, and GetSettings builds a new record from the
 * widgets, so the caller fills the dialog before it opens and collects the result after OK. The
 * other pages bypass that record: their buttons check the typed numbers, call the meter window's
 * session at once and write the outcome on the page's label, so Cancel does not take such a write
 * back. The radio groups built in the constructor turn button positions into the indexes both
 * paths use.
 */
#include "electricity/ui/psch_set_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "electricity/ui/psch3ta_form.h"
#include "foundation/typed_number.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "ui_psch_set_form.h"

TFPSCHSet* FPSCHSet = nullptr;

namespace {

// The radio buttons named prefix0, prefix1 ... of the dialog as one
// group, each with its index as id; none is chosen when none is checked.
QButtonGroup* PschSetRadioGroup(QDialog* dialog, const char* prefix, int count) {
  // The dialog is the group's parent and deletes it. A QButtonGroup is exclusive by default, so
  // checking one member unchecks the others. A name not found in the form is skipped and leaves a
  // gap in the ids, while later buttons keep their own index.
  auto* group = new QButtonGroup(dialog);
  for (int i = 0; i < count; ++i) {
    auto* button = dialog->findChild<QRadioButton*>(QString("%1%2").arg(prefix).arg(i));
    if (button) group->addButton(button, i);
  }
  return group;
}

// An index with no button, say 5 in a group of four, changes nothing: button() returns null and
// the earlier choice stays.
void PschSetChoose(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

// The number typed into an edit: one whole number of [min, max]; anything
// else is refused with the range on the page's result label and nothing is
// sent.
std::optional<int> PschSetTypedNumber(const QLineEdit* edit, int min, int max, QLabel* result) {
  const std::string text = edit->text().toStdString();
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    result->setText(QString::fromStdString(foundation::FieldRangeMessage(text, min, max)));
    return std::nullopt;
  }
  // The cast loses nothing, since an accepted value lies between two int bounds.
  return static_cast<int>(*value);
}

}  // namespace

TFPSCHSet::TFPSCHSet(QWidget* owner, TFPsch3ta* window)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFPSCHSet>()),
      window_(window) {
  ui->setupUi(this);
  // The groups find their buttons by object name, so they can be built only after setupUi has
  // created the widgets.
  RadioGroupSeazon = PschSetRadioGroup(this, "RadioSeazon", 3);
  RadioGroupRegim = PschSetRadioGroup(this, "RadioRegim", 4);
  RadioGroupDay = PschSetRadioGroup(this, "RadioDay", 8);
  RadioGroupTarif = PschSetRadioGroup(this, "RadioTarif", 2);
  RadioGroupPikDay = PschSetRadioGroup(this, "RadioPikDay", 8);
  RadioGroupPikNum = PschSetRadioGroup(this, "RadioPikNum", 3);
  const QStyle::StandardPixmap icons[6] = {QStyle::SP_DriveHDIcon,       QStyle::SP_ComputerIcon,
                                           QStyle::SP_DialogApplyButton, QStyle::SP_FileDialogInfoView,
                                           QStyle::SP_FileDialogDetailedView, QStyle::SP_MessageBoxWarning};
  // Bounded by both the page count and the six icons, so a form with more pages leaves the extra
  // tabs plain instead of reading past the array.
  for (int i = 0; i < ui->PageControl1->count() && i < 6; ++i)
    ui->PageControl1->setTabIcon(i, style()->standardIcon(icons[i]));
  connect(ui->ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->ButtonHRead, &QPushButton::clicked, this, [this] { ButtonHReadClick(); });
  connect(ui->ButtonHWrite, &QPushButton::clicked, this, [this] { ButtonHWriteClick(); });
  connect(ui->ButtonWrTarif, &QPushButton::clicked, this, [this] { ButtonWrTarifClick(); });
  connect(ui->ButtonWrPik, &QPushButton::clicked, this, [this] { ButtonWrPikClick(); });
  LoadFormParams(this);
}

// Defined here, where the generated Ui class is complete, because unique_ptr needs the full type
// to delete it. The global is cleared only if it still points at this dialog, so a newer dialog's
// pointer survives.
TFPSCHSet::~TFPSCHSet() {
  if (FPSCHSet == this) FPSCHSet = nullptr;
}

// OK, Cancel and the window's close button all end in done(), so the form parameters are saved
// whichever way the dialog closes, and before the base class hides it.
void TFPSCHSet::done(int result) {
  SaveFormParams(this);
  QDialog::done(result);
}

void TFPSCHSet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // OK and cancel 8 pixels either side of the middle.
  const int middle = ui->PanelButtons->width() / 2;
  // With a panel 300 wide the middle is 150: the right edge of OK lands at 142 and the left edge
  // of Cancel at 158. The vertical positions stay as they are.
  ui->ButtonOk->move(middle - 8 - ui->ButtonOk->width(), ui->ButtonOk->y());
  ui->ButtonCancel->move(middle + 8, ui->ButtonCancel->y());
}

void TFPSCHSet::SetIndication(const PSCH3TA_INDICATION& indication) {
  for (int i = 0; i < 8; ++i) {
    if (auto* box = findChild<QCheckBox*>(QString("CheckBoxInd%1").arg(i)))
      box->setChecked(indication.show[static_cast<size_t>(i)]);
  }
  ui->UpDownIndTime->setValue(indication.time);
  // Both the value given and the value the spin box settled on are kept, because setValue clamps
  // to the box's range. A time of 90 shows as 60; if 60 is still there when GetIndication reads
  // it, 90 is handed back, so opening the dialog and pressing OK does not alter the setting.
  time_given_ = indication.time;
  time_shown_ = ui->UpDownIndTime->value();
}

PSCH3TA_INDICATION TFPSCHSet::GetIndication() const {
  // A flag whose check box is not in the form keeps the value a new record starts with.
  PSCH3TA_INDICATION indication;
  for (int i = 0; i < 8; ++i) {
    if (const auto* box = findChild<QCheckBox*>(QString("CheckBoxInd%1").arg(i)))
      indication.show[static_cast<size_t>(i)] = box->isChecked();
  }
  indication.time = ui->UpDownIndTime->value();
  // A display time the spin box could not show (outside 2..60) stays as
  // given unless the operator changed it.
  if (indication.time == time_shown_) indication.time = time_given_;
  return indication;
}

// Indexes that match no radio button leave that group as it was, and the spin boxes clamp numbers
// to their own ranges.
void TFPSCHSet::SetSettings(const electricity::Psch3taSettings& settings) {
  ui->UpDownCategory->setValue(settings.category);
  ui->UpDownEnergyLimit->setValue(settings.energy_limit);
  SetIndication(settings.indication);
  PschSetChoose(RadioGroupRegim, settings.output_mode);
  ui->CheckBoxShtraf->setChecked(settings.penalty_allowed);
  ui->CheckBoxSingleTarif->setChecked(settings.single_tariff_allowed);
  ui->UpDownPowerLimit->setValue(settings.power_limit);
  PschSetChoose(RadioGroupSeazon, settings.dst_mode);
}

electricity::Psch3taSettings TFPSCHSet::GetSettings() const {
  electricity::Psch3taSettings settings;
  settings.category = ui->UpDownCategory->value();
  settings.energy_limit = ui->UpDownEnergyLimit->value();
  settings.indication = GetIndication();
  // checkedId() is -1 when no button is checked; max turns that into mode 0, so the record never
  // carries a negative mode. The same holds for dst_mode below.
  settings.output_mode = std::max(0, RadioGroupRegim->checkedId());
  settings.penalty_allowed = ui->CheckBoxShtraf->isChecked();
  settings.single_tariff_allowed = ui->CheckBoxSingleTarif->isChecked();
  settings.power_limit = ui->UpDownPowerLimit->value();
  settings.dst_mode = std::max(0, RadioGroupSeazon->checkedId());
  return settings;
}

void TFPSCHSet::ButtonHReadClick() {
  if (!window_) return;
  int day = 0, month = 0;
  bool ok = false;
  {
    // The inner block limits the wait cursor to the exchange, so it is gone before the result is
    // shown.
    TWaitCursor wait;
    ok = window_->session().ReadHoliday(ui->UpDownHoliday->value(), &day, &month);
  }
  // A failed read puts 0 in both fields, so the values of a holiday read earlier do not stay
  // beside the failure message.
  ui->EditHDay->setText(QString::number(ok ? day : 0));
  ui->EditHMonth->setText(QString::number(ok ? month : 0));
  ui->LabelHResult->setText(ok ? "Прочитано..." : "Не удалось прочитать...");
}

void TFPSCHSet::ButtonHWriteClick() {
  if (!window_) return;
  // The fields are checked in turn and the first refusal ends the click with its range message on
  // the label, so the meter gets either two accepted numbers or nothing. Zero is allowed for both
  // day and month.
  const std::optional<int> day = PschSetTypedNumber(ui->EditHDay, 0, 31, ui->LabelHResult);
  if (!day) return;
  const std::optional<int> month = PschSetTypedNumber(ui->EditHMonth, 0, 12, ui->LabelHResult);
  if (!month) return;
  bool ok = false;
  {
    TWaitCursor wait;
    ok = window_->session().WriteHoliday(ui->UpDownHoliday->value(), *day, *month);
  }
  ui->LabelHResult->setText(ok ? "Записано..." : "Не удалось записать...");
}

void TFPSCHSet::ButtonWrTarifClick() {
  if (!window_) return;
  const std::optional<int> hour = PschSetTypedNumber(ui->EditTHour, 0, 23, ui->LabelTResult);
  if (!hour) return;
  const std::optional<int> minute = PschSetTypedNumber(ui->EditTMinute, 0, 59, ui->LabelTResult);
  if (!minute) return;
  // The group ids go to the session unchanged: 0 or 1 for the tariff and 0 to 7 for the day.
  const bool ok = window_->session().WriteTariffStart(RadioGroupTarif->checkedId(), ui->UpDownMonth->value(),
                                                      RadioGroupDay->checkedId(), *hour, *minute);
  ui->LabelTResult->setText(ok ? "Записано..." : "Не удалось записать...");
}

void TFPSCHSet::ButtonWrPikClick() {
  if (!window_) return;
  const std::optional<int> hour = PschSetTypedNumber(ui->EditPHour, 0, 23, ui->LabelPResult);
  if (!hour) return;
  const std::optional<int> minute = PschSetTypedNumber(ui->EditPMinute, 0, 59, ui->LabelPResult);
  if (!minute) return;
  // The length is limited to 0..255, the range of one unsigned byte.
  const std::optional<int> length = PschSetTypedNumber(ui->EditPLength, 0, 255, ui->LabelPResult);
  if (!length) return;
  // Zones are counted from 1 in the session call but the radio ids start at 0, so the third
  // button, id 2, is sent as zone 3.
  const bool ok = window_->session().WritePeakZone(RadioGroupPikNum->checkedId() + 1, ui->UpDownPikMonth->value(),
                                                   RadioGroupPikDay->checkedId(), *hour, *minute, *length,
                                                   ui->CheckBoxPik->isChecked());
  ui->LabelPResult->setText(ok ? "Записано..." : "Не удалось записать...");
}
