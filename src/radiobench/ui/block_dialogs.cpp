/*
 * Builds the three modal dialogs in code, except the TDV-K one, whose widgets come from a Qt
 * Designer form. In all three the caller fills the fields, runs the dialog and reads the getters
 * after an accepted result. The OK handler checks the typed fields and the retransmitter frame,
 * stores the frame's choice and accepts; a refused field leaves the dialog open. The getters parse
 * the same text again with the same ranges, so a range changed in the check has to be changed in
 * the getter too.
 */
#include "radiobench/ui/block_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <optional>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "radio/packet_catalogue.h"
#include "ui_tdvk_par.h"

namespace {

// The whole number typed in `edit`, one of [min, max]; nothing for any other
// text.
std::optional<int64_t> BlockDialogsNumber(const QLineEdit* edit, int64_t min, int64_t max) {
  return foundation::ReadFieldInteger(edit->text().toStdString(), min, max);
}

// Like BlockDialogsNumber, a refusal showing the field's range.
bool BlockDialogsTyped(const QLineEdit* edit, int64_t min, int64_t max) {
  if (BlockDialogsNumber(edit, min, max)) return true;
  // The message quotes the operator's own text, so it goes through "%s": a typed percent sign
  // would otherwise be read as a format directive. The temporary string behind c_str() lives until
  // the call returns.
  ShowErrorMessage("%s", foundation::FieldRangeMessage(edit->text().toStdString(), static_cast<double>(min),
                                                       static_cast<double>(max))
                             .c_str());
  return false;
}

// The period is kept in units of 2 seconds in 16 bits: up to 36 h 24 min.
constexpr int64_t kTdvkMaxPeriodHours = 35;

// Cancel is wired to reject here, but OK is handed back through `ok` unconnected, because each
// dialog must run its own checks before accepting. The row has no parent yet; the caller's
// addLayout takes ownership of it.
QHBoxLayout* BlockDialogsButtons(QDialog* dialog, QPushButton*& ok, const char* cancel_text) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton("OK", dialog);
  ok->setObjectName("ButtonOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton(foundation::U(cancel_text), dialog);
  cancel->setObjectName("ButtonCancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

}  // namespace

TAskEpromForm::TAskEpromForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TAskEpromForm");
  setWindowTitle(foundation::U("Запрос"));
  auto* layout = new QVBoxLayout(this);
  auto* group_adr = new QGroupBox(foundation::U("Начальный адрес"), this);
  auto* adr_layout = new QVBoxLayout(group_adr);
  EditAdr = new QLineEdit("0", group_adr);
  EditAdr->setObjectName("EditAdr");
  adr_layout->addWidget(EditAdr);
  auto* group_len = new QGroupBox(foundation::U("Количество байтов"), this);
  auto* len_layout = new QVBoxLayout(group_len);
  UpDownLen = new QSpinBox(group_len);
  UpDownLen->setObjectName("UpDownLen");
  // The spin box clamps instead of refusing: a length of 50 given to Setup becomes 36, so the
  // length needs no check on OK.
  UpDownLen->setRange(0, 36);
  len_layout->addWidget(UpDownLen);
  FrameRetrans1 = new TFrameRetrans(this);
  layout->addWidget(group_adr);
  layout->addWidget(group_len);
  layout->addWidget(FrameRetrans1);
  layout->addLayout(BlockDialogsButtons(this, ButtonOk, "   Отмена"));
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    // The || stops at the first refusal, so the operator gets one message at a time. SaveChoice
    // comes after both checks, which keeps a refused route from being stored.
    if (!BlockDialogsTyped(EditAdr, 0, max_address_) || !FrameRetrans1->RetransTyped()) return;
    FrameRetrans1->SaveChoice();
    accept();
  });
}

// The limit set here is read again by the OK check and by GetAddress. With max_address 255 a typed
// 256 is refused, while with 65535 it is taken.
void TAskEpromForm::Setup(const std::string& caption, int address, int length, const radio::RETRANS_ADDR& retrans,
                          int max_address) {
  max_address_ = max_address;
  setWindowTitle(foundation::U(caption));
  EditAdr->setText(QString::number(address));
  UpDownLen->setValue(length);
  FrameRetrans1->SetRetransAddr(retrans);
}

long TAskEpromForm::GetAddress() const {
  // Text outside the range reads as 0, which is also a valid address, so the result means
  // something only after the dialog was accepted.
  return static_cast<long>(BlockDialogsNumber(EditAdr, 0, max_address_).value_or(0));
}
int TAskEpromForm::GetLength() const { return UpDownLen->value(); }

TAskId::TAskId(QWidget* owner) : QDialog(owner) {
  setObjectName("TAskId");
  setWindowTitle(foundation::U("Введите серийный номер блока"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(foundation::U("Серийный номер"), this);
  auto* row = new QHBoxLayout(group);
  EditYear = new QLineEdit("0", group);
  EditYear->setObjectName("EditYear");
  EditNum = new QLineEdit("0", group);
  EditNum->setObjectName("EditNum");
  row->addWidget(EditYear);
  row->addWidget(new QLabel("-", group));
  row->addWidget(EditNum);
  PanelRetrans = new QWidget(this);
  PanelRetrans->setObjectName("PanelRetrans");
  auto* panel_layout = new QVBoxLayout(PanelRetrans);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  FrameRetrans1 = new TFrameRetrans(PanelRetrans);
  panel_layout->addWidget(FrameRetrans1);
  layout->addWidget(group);
  layout->addWidget(PanelRetrans);
  layout->addLayout(BlockDialogsButtons(this, ButtonOk, "Отмена"));
  // Connected after BlockDialogsButtons has filled ButtonOk, since EditYearChange dereferences it
  // on every change of the text, setText included.
  connect(EditYear, &QLineEdit::textChanged, this, [this] { EditYearChange(); });
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (!BlockDialogsTyped(EditYear, 0, 99) || !BlockDialogsTyped(EditNum, 0, 65535) ||
        !FrameRetrans1->RetransTyped())
      return;
    FrameRetrans1->SaveChoice();
    accept();
  });
}

// The packed value 655485 = 10 x 65536 + 125 shows as year 10, number 125. Setting the year text
// also runs EditYearChange, so a year above 99 opens the dialog with OK disabled.
void TAskId::SetBlockId(uint32_t packed) {
  const BLOCK_ID id = BLOCK_ID::FromValue(packed);
  EditYear->setText(QString::number(id.Year));
  EditNum->setText(QString::number(id.Number));
}

BLOCK_ID TAskId::GetBlockId() const {
  BLOCK_ID id;
  // The ranges fit the field types, so the casts lose nothing; a field that does not parse gives
  // 0.
  id.Year = static_cast<uint8_t>(BlockDialogsNumber(EditYear, 0, 99).value_or(0));
  id.Number = static_cast<uint16_t>(BlockDialogsNumber(EditNum, 0, 65535).value_or(0));
  return id;
}

// Uses the silent check, because BlockDialogsTyped would raise a message box while the operator is
// still typing. The number field is checked on OK.
void TAskId::EditYearChange() { ButtonOk->setEnabled(BlockDialogsNumber(EditYear, 0, 99).has_value()); }

TTdvkPar::TTdvkPar(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TTdvkPar>()) {
  ui_->setupUi(this);
  frame_ = new TFrameRetrans(ui_->PanelRetrans);
  // The frame goes into the layout that the Designer form gives PanelRetrans; without a layout
  // there this would dereference null.
  ui_->PanelRetrans->layout()->addWidget(frame_);
  // The default period of 1:00:00 is 3600 s, that is 1800 units of 2 seconds.
  connect(ui_->SpeedButtonDefPer, &QToolButton::clicked, this, [this] {
    ui_->EditPeriodHour->setText("1");
    ui_->EditPeriodMin->setText("0");
    ui_->EditPeriodSec->setText("0");
  });
  connect(ui_->SpeedButtonAttDef, &QToolButton::clicked, this, [this] { ui_->UpDownAtt->setValue(1); });
  connect(ui_->SpeedButtonToDef, &QToolButton::clicked, this, [this] { ui_->UpDownTimeOut->setValue(5); });
  connect(ui_->SpeedButtonServ, &QToolButton::clicked, this, [this] { ui_->UpDownService->setValue(24); });
  connect(ui_->SpeedButtonParDef, &QToolButton::clicked, this, [this] { ui_->EditPass->setText("58302947"); });
  connect(ui_->SpeedButtonProf, &QToolButton::clicked, this, [this] {
    const auto boxes = Boxes();
    // Leaves box 4 as the single ticked one and unticks the others, hidden ones included.
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(i == 4);
  });
  connect(ui_->ButtonOk, &QPushButton::clicked, this, [this] {
    if (!PeriodTyped() || !frame_->RetransTyped()) return;
    frame_->SaveChoice();
    accept();
  });
  connect(ui_->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only forward-declares Ui::TTdvkPar, and unique_ptr needs the
// complete type to delete it.
TTdvkPar::~TTdvkPar() = default;

// The order is the bit order of the settings byte: index i stands for bit i in SetParams, and
// GetParams passes its flags in the same order. Moving an entry would silently tie a box to
// another setting.
std::array<QCheckBox*, 8> TTdvkPar::Boxes() const {
  return {ui_->CheckBoxUse34,       ui_->CheckBoxUseTemp1, ui_->CheckBoxUseTemp2,     ui_->CheckBoxUseLongPacket,
          ui_->CheckBoxUse12,       ui_->CheckBoxUseOtld,  ui_->CheckBoxUseSleepCnt,  ui_->CheckBoxUse50HZ};
}

void TTdvkPar::SetParams(std::span<const uint8_t> packet, const std::string& password) {
  const radio::TdvkSettingsView v = radio::TdvkSettingsFromPacket(packet);
  // Kept for GetParams, which hands this byte to TdvkSettingsByte along with the ticks and the
  // visibility of the boxes.
  reported_settings_ = v.settings;
  const auto boxes = Boxes();
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(v.box_visible[i]);
    // Settings 0x12, for example, tick boxes 1 and 4.
    boxes[i]->setChecked((v.settings >> i) & 1);
  }
  ui_->PanelConfig->setVisible(v.config_panel_visible);
  ui_->SpeedButtonProf->setVisible(v.profile_button_visible);
  ui_->EditPeriodHour->setText(QString::number(v.hours));
  ui_->EditPeriodMin->setText(QString::number(v.minutes));
  ui_->EditPeriodSec->setText(QString::number(v.seconds));
  ui_->UpDownAtt->setValue(v.attempts);
  ui_->UpDownTimeOut->setValue(v.answer_timeout);
  ui_->UpDownService->setValue(v.service_period);
  ui_->EditPass->setText(foundation::U(password));
  BLOCK_ID id;
  // The identifier starts at offset 2 and ends within the first 5 bytes; a shorter packet leaves
  // `id` at its default.
  if (packet.size() >= 5) id = radio::BlockIdAt(packet, 2);
  ui_->LabelNumber->setText(foundation::U("№ " + radio::BlockIdToText(id) + "   " + radio::TdvkModelText(packet) + " (v" +
                                          std::to_string(v.version) + ")"));
}

bool TTdvkPar::PeriodTyped() const {
  // The hour limit keeps the period within 16 bits: 35:59:59 is 129599 s, about 64800 units, while
  // 36:59:59 would need about 66600 and overflow 65535.
  return BlockDialogsTyped(ui_->EditPeriodHour, 0, kTdvkMaxPeriodHours) &&
         BlockDialogsTyped(ui_->EditPeriodMin, 0, 59) && BlockDialogsTyped(ui_->EditPeriodSec, 0, 59);
}

void TTdvkPar::GetParams(std::span<uint8_t> record, std::string& password) const {
  // A record that is too short leaves both outputs as they were, the password included.
  if (record.size() < 16) return;
  const auto part = [](const QLineEdit* edit, int64_t max) {
    return static_cast<int>(BlockDialogsNumber(edit, 0, max).value_or(0));
  };
  const uint16_t units = radio::TdvkPeriodUnits(part(ui_->EditPeriodHour, kTdvkMaxPeriodHours),
                                                part(ui_->EditPeriodMin, 59), part(ui_->EditPeriodSec, 59));
  record[10] = static_cast<uint8_t>(ui_->UpDownTimeOut->value());
  record[11] = static_cast<uint8_t>(ui_->UpDownAtt->value());
  // Low byte first: one hour is 1800 = 0x0708, stored as 0x08 in byte 12 and 0x07 in byte 13.
  record[12] = static_cast<uint8_t>(units & 0xFF);
  record[13] = static_cast<uint8_t>(units >> 8);
  std::array<bool, 8> checked{}, visible{};
  const auto boxes = Boxes();
  for (size_t i = 0; i < boxes.size(); ++i) {
    checked[i] = boxes[i]->isChecked();
    // isHidden looks at the box's own flag. isVisible would be false for every box once the dialog
    // has closed, which is when the parameters are usually read.
    visible[i] = !boxes[i]->isHidden();
  }
  record[14] = radio::TdvkSettingsByte(checked, visible, reported_settings_);
  record[15] = static_cast<uint8_t>(ui_->UpDownService->value());
  password = radio::PadTdvkPassword(ui_->EditPass->text().toStdString());
}

void TTdvkPar::SetRetransAddr(const radio::RETRANS_ADDR& a) { frame_->SetRetransAddr(a); }
radio::RETRANS_ADDR TTdvkPar::GetRetransAddr() const { return frame_->GetRetransAddr(); }
