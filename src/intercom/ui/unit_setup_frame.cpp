/*
 * Presents a 64-byte settings block as three tabs of controls and turns the controls back into a
 * block. ShowBlock copies the bytes into block_ and fills the controls; TakeBlock gathers the
 * controls, has them checked and merged into block_, and hands out a copy. In between, the date
 * and serial-number commands change block_ directly, so the block must be shown before they are
 * used. The translation between bytes and control values lies in the intercom functions.
 * TFormVtiSetup puts the frame into a dialog that closes with OK only if the values are accepted.
 */
#include "intercom/ui/unit_setup_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "intercom/ui/small_dialogs.h"

using foundation::U;

namespace {

// Button ids count up from 0 in caption order, and that id is the value exchanged with the
// settings: for the working mode Slave is 0 and Master 1. Reordering captions would therefore
// change what is stored.
QButtonGroup* Radios(QWidget* owner, QVBoxLayout* into, const char* caption, std::initializer_list<const char*> items) {
  auto* box = new QGroupBox(U(caption), owner);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const char* item : items) {
    auto* radio = new QRadioButton(U(item), box);
    group->addButton(radio, id++);
    layout->addWidget(radio);
  }
  into->addWidget(box);
  return group;
}

QLineEdit* Edit(QWidget* owner, QFormLayout* form, const char* name, const char* label) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(name);
  form->addRow(U(label), edit);
  return edit;
}

QSlider* Track(QWidget* owner, QFormLayout* form, const char* name, const char* label, int max) {
  auto* slider = new QSlider(Qt::Horizontal, owner);
  slider->setObjectName(name);
  slider->setRange(0, max);
  form->addRow(U(label), slider);
  return slider;
}

QCheckBox* Check(QWidget* owner, QVBoxLayout* into, const char* name, const char* caption) {
  auto* box = new QCheckBox(U(caption), owner);
  box->setObjectName(name);
  into->addWidget(box);
  return box;
}

// An id that has no button leaves the present choice as it is.
void Check(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

// checkedId is -1 when nothing is chosen; that is reported as 0, the first option.
int Checked(const QButtonGroup* group) { return std::max(0, group->checkedId()); }

// QLabel has no clicked signal, so the press is caught by overriding the event handler. The frame
// is kept in its own pointer because the layout later moves the label under the group box, which
// then is its parent.
class ClickLabel final : public QLabel {
 public:
  explicit ClickLabel(TFrameVtiSetup* frame) : QLabel(frame), frame_(frame) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const auto mods = event->modifiers();
    // The modifiers come from the event itself, so they are the keys held at the press. The frame
    // ignores the click unless both are down.
    frame_->LabelDateClick((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier));
  }

 private:
  TFrameVtiSetup* frame_;
};

}  // namespace

TFrameVtiSetup::TFrameVtiSetup(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameVtiSetup");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  root->addWidget(PageControl);

  auto* main_page = new QWidget(PageControl);
  auto* main_layout = new QVBoxLayout(main_page);
  RadioGroupMaster = Radios(main_page, main_layout, "Режим работы", {"Slave", "Master"});
  auto* regim_box = new QGroupBox(U("Конфигурация ПУ"), main_page);
  auto* regim_layout = new QVBoxLayout(regim_box);
  ComboBoxRegim = new QComboBox(regim_box);
  ComboBoxRegim->setObjectName("ComboBoxRegim");
  // The index in this list is the value of the setting, and OfferFirmwareControls addresses the
  // last entry as item 5, so entries must keep their places.
  for (const char* item : {"Автопоиск", "Один состав", "Двойной состав", "Тройной состав", "Быстрый поиск", "От сервера"})
    ComboBoxRegim->addItem(U(item));
  regim_layout->addWidget(ComboBoxRegim);
  main_layout->addWidget(regim_box);
  RadioGroupLocation =
      Radios(main_page, main_layout, "Физическое расположение ВТИ", {"Первый вагон (ПУ1..ПУ3)", "Пятый вагон"});
  auto* fast_box = new QGroupBox(U("Настройка \"Быстрый поиск\""), main_page);
  auto* fast_form = new QFormLayout(fast_box);
  EditTrainNum = Edit(fast_box, fast_form, "EditTrainNum", "Номер поезда");
  main_layout->addWidget(fast_box);
  auto* line_form = new QFormLayout;
  EditPorog = Edit(main_page, line_form, "EditPorog", "Порог УЛЗ");
  EditSlaveAdr = Edit(main_page, line_form, "EditSlaveAdr", "Адрес Slave");
  main_layout->addLayout(line_form);
  RadioGroupType = Radios(main_page, main_layout, "Тип",
                          {"Стандарт – 5 вагонов", "Премиум - 5 вагонов", "Стандарт – 7 вагонов"});
  RadioGroupTerminator = Radios(main_page, main_layout, "Встроенный терминатор", {"Выключен", "Авто"});
  main_layout->addStretch(1);

  auto* sound_page = new QWidget(PageControl);
  auto* sound_layout = new QVBoxLayout(sound_page);
  auto* sound_form = new QFormLayout;
  // Kept so that OfferFirmwareControls can later hide the microphone row together with its label.
  sound_form_ = sound_form;
  ComboBoxAttenuation = new QComboBox(sound_page);
  ComboBoxAttenuation->setObjectName("ComboBoxAttenuation");
  for (const char* item : {"0 дБ", "-3 дБ", "-6 дБ (ухудшение качества)", "-9 дБ (ухудшение качества)",
                           "-12 дБ (плохое качество)"})
    ComboBoxAttenuation->addItem(U(item));
  sound_form->addRow(U("Громкость оповещения (с микр.)"), ComboBoxAttenuation);
  TrackBarAD8400 = Track(sound_page, sound_form, "TrackBarAD8400", "Громкость микрофона", 255);
  TrackBarAD8400->setTickInterval(16);
  TrackBarAD8400->setTickPosition(QSlider::TicksBelow);
  // Right-clicking the slider offers the exact entry of a value, since hitting one of 256
  // positions with the mouse is hard.
  TrackBarAD8400->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* set_value = new QAction(U("Задать значение..."), TrackBarAD8400);
  set_value->setObjectName("pmAD8400");
  connect(set_value, &QAction::triggered, this, [this] { pmAD8400Click(); });
  TrackBarAD8400->addAction(set_value);
  // Keeps the hint in step with dragging, keyboard steps and values set by pmAD8400Click.
  connect(TrackBarAD8400, &QSlider::valueChanged, this,
          [this](int position) { TrackBarAD8400->setToolTip(U(intercom::VtiMicHint(position))); });
  TrackBarVolume = Track(sound_page, sound_form, "TrackBarVolume", "Громкость в кабине", 3);
  TrackBarVolumeLzi = Track(sound_page, sound_form, "TrackBarVolumeLzi", "Громкость в ЛЗИ", 3);
  EditKpw = Edit(sound_page, sound_form, "EditKpw", "Продолжит. вызова (10..120), с");
  EditKpwPeriod = Edit(sound_page, sound_form, "EditKpwPeriod", "Период сигнала подтверждения (1.0..10.0), с");
  EditRecordIndex = Edit(sound_page, sound_form, "EditRecordIndex", "Разговоров на SD карте");
  sound_layout->addLayout(sound_form);
  CheckBoxInterception =
      Check(sound_page, sound_layout, "CheckBoxInterception", "Прослушивание переговоров машиниста с пассажиром");
  CheckBoxVoice = Check(sound_page, sound_layout, "CheckBoxVoice", "Голосовой интерфейс");
  CheckBoxAutoMaster = Check(sound_page, sound_layout, "CheckBoxAutoMaster", "Разрешить Автомастер");
  CheckBoxOneSide =
      Check(sound_page, sound_layout, "CheckBoxOneSide", "Оповещать только одну сторону громкоговорителей");
  CheckBoxTwoServers = Check(sound_page, sound_layout, "CheckBoxTwoServers",
                             "Голосовые сообщения от двух сервров в двухсоставном поезде");
  CheckBoxDistInterception = Check(sound_page, sound_layout, "CheckBoxDistInterception",
                                   "Прослушивание дистанционных переговоров в кабине");
  sound_layout->addStretch(1);

  auto* production = new QWidget(PageControl);
  auto* production_layout = new QVBoxLayout(production);
  auto* serial_box = new QGroupBox(U("Серийный номер"), production);
  auto* serial_layout = new QHBoxLayout(serial_box);
  EditYear = new QLineEdit(serial_box);
  EditYear->setObjectName("EditYear");
  EditNum = new QLineEdit(serial_box);
  EditNum->setObjectName("EditNum");
  serial_layout->addWidget(EditYear);
  serial_layout->addWidget(new QLabel("-", serial_box));
  serial_layout->addWidget(EditNum);
  ButtonFormat = new QPushButton("...", serial_box);
  ButtonFormat->setObjectName("ButtonFormat");
  ButtonFormat->setToolTip(U("Задать серийный номер в новом формате..."));
  serial_layout->addWidget(ButtonFormat);
  connect(ButtonFormat, &QPushButton::clicked, this, [this] { ButtonFormatClick(); });
  production_layout->addWidget(serial_box);
  auto* date_box = new QGroupBox(U("Дата производства"), production);
  auto* date_layout = new QHBoxLayout(date_box);
  // Created on the frame, then reparented to the date box when it is added to that box's layout.
  LabelDate = new ClickLabel(this);
  LabelDate->setObjectName("LabelDate");
  date_layout->addWidget(LabelDate);
  ButtonVtiDate = new QPushButton("...", date_box);
  ButtonVtiDate->setObjectName("ButtonVtiDate");
  ButtonVtiDate->setToolTip(U("Задать дату производства..."));
  date_layout->addWidget(ButtonVtiDate);
  connect(ButtonVtiDate, &QPushButton::clicked, this, [this] { ButtonVtiDateClick(); });
  production_layout->addWidget(date_box);
  production_layout->addStretch(1);

  PageControl->addTab(main_page, U(" Основные "));
  PageControl->addTab(sound_page, U(" Звук "));
  PageControl->addTab(production, U(" Производственные "));
  // The frame opens on the production tab, the third one added.
  PageControl->setCurrentIndex(2);
  // Gives block_ defined contents until ShowBlock supplies a real one.
  std::fill(std::begin(block_), std::end(block_), 0xFF);
}

void TFrameVtiSetup::SetSerialColour(bool read) {
  // The green background marks a serial number that came from a block; the empty style sheet
  // brings back the normal look.
  const QString style = read ? "background-color: rgb(213, 255, 213);" : QString();
  EditYear->setStyleSheet(style);
  EditNum->setStyleSheet(style);
}

// The source must hold 64 readable bytes, so a shorter read has to be padded by the caller. The
// copy is made first because the later TakeBlock applies the controls to these bytes, not to an
// empty block.
void TFrameVtiSetup::ShowBlock(const uint8_t* block64) {
  std::copy(block64, block64 + 64, block_);
  const intercom::VtiSetupControls c = intercom::ShowVtiSetup(block_);
  EditSlaveAdr->setText(U(c.slave_address));
  EditYear->setText(U(c.year));
  EditNum->setText(U(c.number));
  EditPorog->setText(U(c.threshold));
  EditKpw->setText(U(c.call_duration));
  EditKpwPeriod->setText(U(c.ack_period));
  EditRecordIndex->setText(U(c.record_index));
  EditTrainNum->setText(U(c.train_number));
  Check(RadioGroupMaster, c.master);
  Check(RadioGroupLocation, c.location);
  Check(RadioGroupType, c.train_type);
  Check(RadioGroupTerminator, c.terminator);
  ComboBoxRegim->setCurrentIndex(c.regim);
  ComboBoxAttenuation->setCurrentIndex(c.attenuation);
  TrackBarVolume->setValue(c.volume);
  TrackBarVolumeLzi->setValue(c.volume_lzi);
  TrackBarAD8400->setValue(c.mic);
  // Set here as well because a slider emits valueChanged only on a real change: a fresh slider at
  // 0 that receives 0 would otherwise have no hint.
  TrackBarAD8400->setToolTip(U(intercom::VtiMicHint(c.mic)));
  CheckBoxInterception->setChecked(c.interception);
  CheckBoxVoice->setChecked(c.voice);
  CheckBoxAutoMaster->setChecked(c.auto_master);
  CheckBoxOneSide->setChecked(c.one_side);
  CheckBoxTwoServers->setChecked(c.two_servers);
  CheckBoxDistInterception->setChecked(c.dist_interception);
  SetSerialColour(true);
  ShowDate();
}

// An older controller keeps "От сервера" in the list, disabled: a
// controller that holds that configuration still shows it, and a write of
// other settings never turns it into another one unseen.
void TFrameVtiSetup::OfferFirmwareControls(uint8_t hardware_id, uint8_t minor) {
  // Item 5 is "От сервера": a minor version of 25 greys it out, 26 enables it. Disabling stops the
  // user from choosing it but does not stop ShowBlock from selecting it.
  if (auto* model = qobject_cast<QStandardItemModel*>(ComboBoxRegim->model()); model && model->rowCount() >= 6)
    if (QStandardItem* item = model->item(5)) item->setEnabled(minor >= 26);
  // Both conditions are needed, hardware 0xE1 and a minor version of at least 18. A hidden slider
  // still receives its value in ShowBlock and returns it in Controls, so the setting is carried
  // along unseen.
  sound_form_->setRowVisible(TrackBarAD8400, hardware_id == 0xE1 && minor >= 18);
}

// Collects the controls without judging them: texts go on as typed, with only the train number
// trimmed, and TakeVtiSetup decides whether they are acceptable.
intercom::VtiSetupControls TFrameVtiSetup::Controls() const {
  intercom::VtiSetupControls c;
  c.slave_address = EditSlaveAdr->text().toStdString();
  c.year = EditYear->text().toStdString();
  c.number = EditNum->text().toStdString();
  c.threshold = EditPorog->text().toStdString();
  c.call_duration = EditKpw->text().toStdString();
  c.ack_period = EditKpwPeriod->text().toStdString();
  c.record_index = EditRecordIndex->text().toStdString();
  c.train_number = EditTrainNum->text().trimmed().toStdString();
  c.master = Checked(RadioGroupMaster);
  c.location = Checked(RadioGroupLocation);
  c.train_type = Checked(RadioGroupType);
  c.terminator = Checked(RadioGroupTerminator);
  // currentIndex is -1 when a list has no selection; it is raised to 0, as Checked does for the
  // radio groups.
  c.regim = std::max(0, ComboBoxRegim->currentIndex());
  c.attenuation = std::max(0, ComboBoxAttenuation->currentIndex());
  c.volume = TrackBarVolume->value();
  c.volume_lzi = TrackBarVolumeLzi->value();
  c.mic = TrackBarAD8400->value();
  c.interception = CheckBoxInterception->isChecked();
  c.voice = CheckBoxVoice->isChecked();
  c.auto_master = CheckBoxAutoMaster->isChecked();
  c.one_side = CheckBoxOneSide->isChecked();
  c.two_servers = CheckBoxTwoServers->isChecked();
  c.dist_interception = CheckBoxDistInterception->isChecked();
  return c;
}

// The caller's buffer, which needs room for 64 bytes, is written only on success; after a refusal
// the user sees the reason and block64 stays untouched. The controls are read afresh each time, so
// the method can be called again, as ShowSlaveSetup does after the dialog has closed.
bool TFrameVtiSetup::TakeBlock(uint8_t* block64) {
  const std::optional<std::string> refusal = intercom::TakeVtiSetup(Controls(), block_);
  if (refusal) {
    foundation::MessageBoxText(*refusal, MB_OK | MB_ICONERROR);
    return false;
  }
  std::copy(std::begin(block_), std::end(block_), block64);
  return true;
}

void TFrameVtiSetup::ShowDate() { LabelDate->setText(U(intercom::VtiStampText(intercom::VtiStampOf(block_)))); }

// Stamps the present moment at once, without a question, so an ordinary click must do nothing. The
// new stamp lives in block_ only and leaves the frame with the next TakeBlock.
void TFrameVtiSetup::LabelDateClick(bool ctrl_and_shift) {
  if (!ctrl_and_shift) return;
  intercom::PutVtiStamp(block_, intercom::PackVtiDateTime());
  ShowDate();
}

namespace {

// The typed number of a dialog field, or nullopt after the refusal's box.
std::optional<int> DialogField(const QLineEdit* edit, int min, int max) {
  // Surrounding spaces are dropped, and both limits are themselves allowed. The value is known to
  // lie between two ints by the time it is cast, so nothing is lost.
  const std::string text = edit->text().trimmed().toStdString();
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max, false);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, min, max), MB_OK | MB_ICONERROR);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

}  // namespace

void TFrameVtiSetup::ButtonVtiDateClick() {
  // A stamp not set offers today; it is stored only when the operator
  // confirms a date.
  uint32_t stamp = intercom::VtiStampOf(block_);
  if (stamp == 0xFFFFFFFFu) stamp = intercom::PackVtiDateTime();
  TFormVtiDate dialog(this);
  // The date sits in the upper bits of the stamp: day in bits 17 to 21, month in 22 to 25, years
  // since 2015 in 26 to 31. For 5 March 2020 these parts are 5 << 17, 3 << 22 and 5 << 26,
  // together 348782592, and the shifts here return 5, 3 and 2015 + 5.
  dialog.EditDate->setText(QString::number((stamp >> 17) & 0x1F));
  dialog.EditMonth->setText(QString::number((stamp >> 22) & 0x0F));
  dialog.EditYear->setText(QString::number(2015 + (stamp >> 26)));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // The fields are checked one after the other once the dialog has closed. The first bad one gets
  // its box and ends the command with the old stamp kept.
  const std::optional<int> day = DialogField(dialog.EditDate, 1, 31);
  if (!day) return;
  const std::optional<int> month = DialogField(dialog.EditMonth, 1, 12);
  if (!month) return;
  // Six bits hold the year, so 63 is the largest offset and 2078 the last year that fits.
  const std::optional<int> year = DialogField(dialog.EditYear, 2015, 2015 + 63);
  if (!year) return;
  const std::optional<uint32_t> chosen = intercom::VtiStampOfDate(*day, *month, *year);
  // No stamp for this combination of day, month and year: block_ and the label stay as they were.
  if (!chosen) return;
  intercom::PutVtiStamp(block_, *chosen);
  ShowDate();
}

void TFrameVtiSetup::ButtonFormatClick() {
  // Bytes 9 and 10 form a 16-bit number, low byte first. Its top four bits are the month and the
  // lower twelve the serial number; byte 8 is the year.
  const unsigned number = static_cast<unsigned>(block_[9] | block_[10] << 8);
  intercom_ui::TFormVtiSerNum dialog(this);
  dialog.EditYear->setText(QString::number(block_[8]));
  dialog.EditMonth->setText(QString::number(block_[10] >> 4));
  dialog.EditNum->setText(QString::number(number & 0x0FFF));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::optional<int> year = DialogField(dialog.EditYear, 0, 99);
  if (!year) return;
  const std::optional<int> month = DialogField(dialog.EditMonth, 1, 12);
  if (!month) return;
  // 4095 is the most that twelve bits can hold; a larger number would run into the month bits.
  const std::optional<int> serial = DialogField(dialog.EditNum, 1, 4095);
  if (!serial) return;
  // For year 19, month 1, number 123 this gives 4096 + 123 = 4219, or 0x107B, stored as 0x7B in
  // byte 9 and 0x10 in byte 10.
  const unsigned packed = static_cast<unsigned>(*month) << 12 | static_cast<unsigned>(*serial);
  block_[8] = static_cast<uint8_t>(*year);
  block_[9] = static_cast<uint8_t>(packed & 0xFF);
  block_[10] = static_cast<uint8_t>(packed >> 8);
  // Check byte that makes bytes 8 to 11 add up to 0 modulo 256. In the example 19 + 123 + 16 =
  // 158, so it becomes 98.
  block_[11] = static_cast<uint8_t>(-(block_[8] + block_[9] + block_[10]));
  // The main fields must follow, because Controls reads year and number from them and TakeBlock
  // would otherwise pass on the old serial. The number field shows the packed value, 4219 in the
  // example, not month and number apart.
  EditYear->setText(QString::number(*year));
  EditNum->setText(QString::number(packed));
}

void TFrameVtiSetup::pmAD8400Click() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Громкость микрофона";
  request.text = "Введите уровень громкости (1..255) ...";
  request.value = std::to_string(TrackBarAD8400->value());
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(answer.value, 0, 255, false);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 0, 255), MB_OK | MB_ICONERROR);
    return;
  }
  // The value goes only to the slider, whose signal refreshes the hint; block_ learns of it when
  // TakeBlock reads the controls.
  TrackBarAD8400->setValue(static_cast<int>(*value));
}

TFormVtiSetup::TFormVtiSetup(QWidget* owner) : QDialog(owner) {
  setObjectName("FormVtiSetup");
  setWindowTitle(U("Настройка ВТИ"));
  auto* root = new QVBoxLayout(this);
  Frame = new TFrameVtiSetup(this);
  root->addWidget(Frame, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  ButtonSave = new QPushButton(U("Записать"), this);
  ButtonSave->setObjectName("ButtonSave");
  ButtonSave->setDefault(true);
  ButtonCancel = new QPushButton(U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  bottom->addWidget(ButtonSave);
  bottom->addWidget(ButtonCancel);
  root->addLayout(bottom);
  // accept is virtual, so this connection reaches the override below and a click on the button
  // runs the check first.
  connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The accepted block is kept in taken_, and only then does the base class close the dialog. A
// caller that sees Accepted can therefore rely on the values having passed once.
void TFormVtiSetup::accept() {
  // A refused edit keeps the dialog open.
  if (!Frame->TakeBlock(taken_)) return;
  QDialog::accept();
}
