/*
 * Builds two modal editors that turn a retransmitter's stored bytes into Qt controls and back: one
 * for the TRC105 radio settings, one for the set-up block with flags, password and network number.
 * In both, the caller first hands over what was read, the controls are set from it, and the
 * getters later rebuild the bytes from the controls' current state. Each dialog keeps a copy of
 * what it was given, so that parts without a control come back as they were and, for the set-up
 * block, edits can be compared with it. Nothing here talks to the radio; the results go back to
 * the caller.
 */
#include "radiobench/ui/retrans_setup_forms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "platform/codepage.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "radio/bench/trc_registers.h"
#include "radio/packet_format.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// The range is set before a caller can set a value: a spin box starts with 0..99 and would cut a
// network number of 200 down to 99.
QSpinBox* RetransSetupSpin(QWidget* owner, const QString& name, int low, int high) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(low, high);
  return spin;
}

// A section title on white; lime once its values were read back
// (RetransSetupLit).
QLabel* RetransSetupHeading(QWidget* owner, const char* name, const char* text) {
  auto* label = new QLabel(foundation::U(text), owner);
  label->setObjectName(name);
  // A label normally leaves its background to the parent widget; it has to fill its own for a
  // background colour to show.
  label->setAutoFillBackground(true);
  RetransSetupLit(label, false);
  return label;
}

// "Записать" (`ok_name`) and "Отмена"; `ok` runs instead of accept when
// given.
void RetransSetupButtons(QDialog* dialog, QVBoxLayout* top, const char* ok_name,
                         std::function<void()> ok = nullptr) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(ok_name);
  buttons->button(QDialogButtonBox::Ok)->setText(foundation::U("Записать"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText(foundation::U("Отмена"));
  // With a handler given, the OK button does not close the dialog by itself: the handler must call
  // accept(), and returning without it keeps the dialog open with the operator's input.
  if (ok) {
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, ok);
  } else {
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  }
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  top->addWidget(buttons);
}

}  // namespace

// The order of construction matters: ShowValue reads all eight sliders and writes all eight value
// labels, so no signal that leads to it may fire before the last of them exists. The starting
// values are therefore set before the connections are made, and the six plain sliders are
// connected at the very end.
TRadioSetup_105::TRadioSetup_105(QWidget* owner) : QDialog(owner) {
  setObjectName("RadioSetup_105");
  setWindowTitle(foundation::U("Настройка приемопередатчика  TRC105"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  const auto slider = [this](const char* name, int high) {
    auto* bar = new QSlider(Qt::Horizontal, this);
    bar->setObjectName(name);
    bar->setRange(0, high);
    // A slider's default page step is 10, which would cross most of a 16-position scale in one
    // click beside the handle; here a click moves one position.
    bar->setPageStep(1);
    return bar;
  };
  const auto value = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setMinimumWidth(90);
    return label;
  };
  // The layout is created without a parent; the form takes it over in addRow. The widgets in it
  // belong to the dialog, so the member pointers need no deleting.
  const auto row = [](QWidget* a, QWidget* b, QWidget* c = nullptr) {
    auto* line = new QHBoxLayout();
    line->addWidget(a);
    line->addWidget(b);
    if (c) line->addWidget(c);
    return line;
  };
  // A track bar between the texts of its two ends.
  const auto ended = [this](QSlider* bar, const char* low, const char* high) {
    // Adding the bar to this box's layout makes the box its new parent. Its end labels take their
    // object names from the bar's, so the bar must be named first, as the slider helper does.
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    auto* from = new QLabel(foundation::U(low), box);
    from->setObjectName(bar->objectName() + "Low");
    auto* to = new QLabel(foundation::U(high), box);
    to->setObjectName(bar->objectName() + "High");
    line->addWidget(from);
    line->addWidget(bar, 1);
    line->addWidget(to);
    return box;
  };
  LabelTrans = RetransSetupHeading(this, "LabelTrans", "Радиопередатчик");
  form->addRow(LabelTrans);
  TrackBarPower = slider("TrackBarPower", 7);
  // Starts at the top position, the 13 dB end, while the other plain sliders start at 0;
  // SetSettings replaces these values.
  TrackBarPower->setValue(7);
  LabelPowerValue = value("LabelPowerValue");
  form->addRow(foundation::U("Мощность передатчика"), row(ended(TrackBarPower, "-8 дБ", "13 дБ"), LabelPowerValue));
  TrackBarTxFilt = slider("TrackBarTxFilt", 15);
  LabelTxFiltValue = value("LabelTxFiltValue");
  form->addRow(foundation::U("Ширина полосы передатчика"), row(ended(TrackBarTxFilt, "25 кГц", "400кГц"), LabelTxFiltValue));
  LabelSet3 = RetransSetupHeading(this, "LabelSet3", "Девиация и усиление");
  form->addRow(LabelSet3);
  TrackBarDev = slider("TrackBarDev", 10);
  LabelDevValue = value("LabelDevValue");
  form->addRow(foundation::U("Девиация частоты"), row(ended(TrackBarDev, "33 кГц", "200 кГц"), LabelDevValue));
  TrackBarGain = slider("TrackBarGain", 3);
  LabelGainValue = value("LabelGainValue");
  form->addRow(foundation::U("Усиление приемника"), row(ended(TrackBarGain, "-13,5 дБ", "0 дБ"), LabelGainValue));
  LabelSet2 = RetransSetupHeading(this, "LabelSet2", "Радиоприемник");
  form->addRow(LabelSet2);
  TrackBarRc = slider("TrackBarRc", 15);
  LabelRcValue = value("LabelRcValue");
  form->addRow(foundation::U("Ширина полосы RC фильтра"), row(ended(TrackBarRc, "65 кГц", "987 кГц"), LabelRcValue));
  TrackBarBw = slider("TrackBarBw", 15);
  LabelBwValue = value("LabelBwValue");
  form->addRow(foundation::U("Ширина полосы фильтра Баттерворта"), row(ended(TrackBarBw, "25 кГц", "400 кГц"), LabelBwValue));
  // Sets up a slider and a spin box that show one channel index. The pointers come in by reference
  // because the helper creates the widgets and stores them in the dialog's members. Positions run
  // from 0 to kTrc105Channels - 1, which keeps them usable as indexes into the channel table.
  const auto channel = [&](QSlider*& bar, QSpinBox*& spin, QLabel*& label, const char* bar_name,
                           const char* spin_name, const char* label_name, int standard) {
    bar = slider(bar_name, radio::kTrc105Channels - 1);
    bar->setTickInterval(24);
    bar->setTickPosition(QSlider::TicksBelow);
    spin = RetransSetupSpin(this, spin_name, 0, radio::kTrc105Channels - 1);
    label = value(label_name);
    bar->setValue(standard);
    spin->setValue(standard);
    // The slider is the master: ChannelRegister and ShowValue read it, and the spin box follows.
    // The two connections do not loop, since setValue with the value already held emits nothing:
    // typing 50 moves the slider to 50, which sets the spin box to 50 again and stops there.
    connect(bar, &QSlider::valueChanged, this, [this, spin](int v) {
      spin->setValue(v);
      ShowValue();
    });
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), bar, &QSlider::setValue);
  };
  LabelFr = RetransSetupHeading(this, "LabelFr", "Центральная частота");
  channel(TrackBarF, UpDownF, LabelFValue, "TrackBarF", "UpDownF", "LabelFValue", radio::kTrc105StandardChannel);
  // The caption is fixed text, separate from the channel constant that the click applies, so a
  // change of the standard channel has to be made in both places. The same holds for the wake-up
  // button below.
  auto* standard_f = new QPushButton("433.92", this);
  standard_f->setObjectName("SpeedButtonFr");
  form->addRow(LabelFr, row(TrackBarF, UpDownF, LabelFValue));
  form->addRow(standard_f);
  LabelWake = RetransSetupHeading(this, "Label10", "Частота пробуждения");
  channel(TrackBarWU, UpDownWU, LabelWUValue, "TrackBarWU", "UpDownWU", "LabelWUValue",
          radio::kTrc105StandardWakeChannel);
  auto* standard_wu = new QPushButton("434.22", this);
  standard_wu->setObjectName("SpeedButtonWU");
  form->addRow(LabelWake, row(TrackBarWU, UpDownWU, LabelWUValue));
  form->addRow(standard_wu);
  top->addLayout(form);
  // The profile buttons of the TRC101 dialog are here too, hidden.
  for (const auto& [name, caption, hint] :
       {std::tuple{"ButtonDefault", "Профиль \"Широкий\"",
                   "Основной профиль настроек...(Установите, если сомневаетесь в выборе...)"},
        std::tuple{"ButtonNarrow", "Профиль \"Узкий\"", "Вспомогательный профиль"}}) {
    auto* profile = new QPushButton(foundation::U(caption), this);
    profile->setObjectName(name);
    profile->setToolTip(foundation::U(hint));
    profile->hide();
  }
  RetransSetupButtons(this, top, "Button2");
  connect(standard_f, &QPushButton::clicked, this, [this] { SpeedButtonFrClick(); });
  connect(standard_wu, &QPushButton::clicked, this, [this] { SpeedButtonWUClick(); });
  for (QSlider* bar : {TrackBarPower, TrackBarTxFilt, TrackBarDev, TrackBarGain, TrackBarRc, TrackBarBw})
    connect(bar, &QSlider::valueChanged, this, [this] { ShowValue(); });
  // The starting values were set before the connections, so the value labels are still empty and
  // need this one direct call.
  ShowValue();
}

// Rewrites all eight value labels from the slider positions, whichever slider moved. It changes no
// slider, so it cannot set itself off again. The system's decimal separator is asked for on each
// call and passed to the texts that can hold a fraction.
void TRadioSetup_105::ShowValue() {
  const char sep = foundation::SystemDecimalSeparator();
  LabelPowerValue->setText(foundation::U(std::to_string(radio::Trc105PowerDb(TrackBarPower->value())) + " дБ"));
  LabelTxFiltValue->setText(foundation::U(std::to_string(radio::Trc105FilterKhz(TrackBarTxFilt->value())) + " кГц"));
  LabelDevValue->setText(foundation::U(radio::Trc105DeviationText(TrackBarDev->value(), sep)));
  LabelGainValue->setText(foundation::U(radio::Trc105GainText(TrackBarGain->value(), sep)));
  LabelRcValue->setText(foundation::U(std::to_string(radio::Trc105RcKhz(TrackBarRc->value())) + " кГц"));
  LabelBwValue->setText(foundation::U(std::to_string(radio::Trc105FilterKhz(TrackBarBw->value())) + " кГц"));
  LabelFValue->setText(foundation::U(radio::Trc105ChannelText(TrackBarF->value(), sep)));
  LabelWUValue->setText(foundation::U(radio::Trc105ChannelText(TrackBarWU->value(), sep)));
}

// One register byte holds both the transmitter filter and the power; the radio helpers split it
// into slider positions. Each setValue that changes a position also refreshes the labels through
// its connection.
void TRadioSetup_105::SetTxControl(uint8_t tx) {
  TrackBarTxFilt->setValue(radio::Trc105TxFilterPosition(tx));
  TrackBarPower->setValue(radio::Trc105PowerPosition(tx));
}

// Built from the two slider positions alone, without looking at the byte that was given.
uint8_t TRadioSetup_105::GetTxControl() const {
  return radio::Trc105TxControl(TrackBarTxFilt->value(), TrackBarPower->value());
}

// The high four bits are the RC filter position and the low four the Butterworth one: 0xA3 puts
// TrackBarRc at 10 and TrackBarBw at 3. Both sliders cover 0..15, so every byte fits.
void TRadioSetup_105::SetFilters(uint8_t filters) {
  TrackBarRc->setValue(filters >> 4);
  TrackBarBw->setValue(filters & 15);
}

// The reverse of SetFilters: positions 10 and 3 give 10 * 16 + 3 = 163, which is 0xA3. The largest
// result is 15 * 16 + 15 = 255, so the cast loses nothing.
uint8_t TRadioSetup_105::GetFilters() const { return static_cast<uint8_t>(TrackBarRc->value() * 16 + TrackBarBw->value()); }

// Gain and deviation share one byte too. A slider holds a position outside its range at the
// nearest end, here 0..3 for the gain and 0..10 for the deviation.
void TRadioSetup_105::SetGainDeviation(uint8_t byte) {
  TrackBarGain->setValue(radio::Trc105GainPosition(byte));
  TrackBarDev->setValue(radio::Trc105DeviationPosition(byte));
}

uint8_t TRadioSetup_105::GetGainDeviation() const {
  return radio::Trc105GainDeviation(TrackBarGain->value(), TrackBarDev->value());
}

int TRadioSetup_105::FindChannel(int r, int p, int s) { return radio::FindTrc105Channel(r, p, s); }

// The slider position is the index into the channel table, so the table must have an entry for
// each position. Any letter other than 'R' or 'P' gives the S register.
uint8_t TRadioSetup_105::ChannelRegister(bool wake, char letter) const {
  const radio::Trc105Channel& c = radio::Trc105ChannelTable()[static_cast<size_t>((wake ? TrackBarWU : TrackBarF)->value())];
  return letter == 'R' ? c.r : letter == 'P' ? c.p : c.s;
}

// Moving the slider is enough: its connection updates the spin box and the labels.
void TRadioSetup_105::SpeedButtonFrClick() { TrackBarF->setValue(radio::kTrc105StandardChannel); }
void TRadioSetup_105::SpeedButtonWUClick() { TrackBarWU->setValue(radio::kTrc105StandardWakeChannel); }

void TRadioSetup_105::SetSettings(const radio::Trc105Settings& s) {
  // Kept whole because GetSettings starts from this copy; the stored flags, which no control
  // edits, come back through it.
  given_ = s;
  SetTxControl(s.tx);
  SetFilters(s.second);
  SetGainDeviation(s.third);
  // Registers that are no channel of the table (or fail their check) show
  // the standard channel, which is what OK then writes.
  const int carrier = s.carrier_stored ? FindChannel(s.carrier[0], s.carrier[1], s.carrier[2]) : -1;
  // A block that was not stored is not looked up at all: -1 stands both for that and for registers
  // without a channel, and the lines below treat the two alike.
  const int wake = s.wake_stored ? FindChannel(s.wake[0], s.wake[1], s.wake[2]) : -1;
  TrackBarF->setValue(carrier >= 0 ? carrier : radio::kTrc105StandardChannel);
  TrackBarWU->setValue(wake >= 0 ? wake : radio::kTrc105StandardWakeChannel);
  RetransSetupLit(LabelTrans, s.tx_stored);
  RetransSetupLit(LabelSet2, s.second_stored);
  RetransSetupLit(LabelSet3, s.third_stored);
  // A channel heading needs both conditions: stored registers that match no channel leave it
  // white, as the slider then shows the standard channel and not what the device holds.
  RetransSetupLit(LabelFr, s.carrier_stored && carrier >= 0);
  RetransSetupLit(LabelWake, s.wake_stored && wake >= 0);
}

radio::Trc105Settings TRadioSetup_105::GetSettings() const {
  radio::Trc105Settings s = given_;
  s.tx = GetTxControl();
  s.second = GetFilters();
  s.third = GetGainDeviation();
  // The first pass fills the carrier's registers and the second the wake-up ones, each in the
  // order R, P, S that SetSettings passes to FindChannel.
  for (bool wake : {false, true}) {
    std::array<uint8_t, 3>& rps = wake ? s.wake : s.carrier;
    rps = {ChannelRegister(wake, 'R'), ChannelRegister(wake, 'P'), ChannelRegister(wake, 'S')};
  }
  return s;
}

TRetransParams::TRetransParams(QWidget* owner) : QDialog(owner) {
  setObjectName("RetransParams");
  setWindowTitle(foundation::U("Настройка ретранслятора "));
  auto* top = new QVBoxLayout(this);
  const auto box = [this, top](const char* name, const char* caption) {
    auto* check = new QCheckBox(foundation::U(caption), this);
    check->setObjectName(name);
    top->addWidget(check);
    return check;
  };
  CheckBoxDebug = box("CheckBoxDebug", "  Отладочный режим");
  CheckBoxTerminal = box("CheckBoxTerminal", "  Терминальное управление");
  CheckBoxStoreRetr = box("CheckBoxStoreRetr", "  Сохранять основной ретранслятор в энергонезависимой памяти");
  CheckBoxTampers = box("CheckBoxTampers", "  Сообщения о вскрытии");
  const auto group = [this, top](const char* caption, QWidget* content) {
    auto* g = new QGroupBox(foundation::U(caption), this);
    auto* l = new QHBoxLayout(g);
    l->addWidget(content);
    top->addWidget(g);
  };
  // The dashes stand until SetParams fills in the main retransmitter and the zone. Both are
  // labels, as GetParams does not return them.
  LabelMainRetr = new QLabel("----", this);
  LabelMainRetr->setObjectName("LabelMainRetr");
  group("Основной ретранслятор", LabelMainRetr);
  LabelZona = new QLabel("----", this);
  LabelZona->setObjectName("LabelZona");
  group("Зона", LabelZona);
  EditPass = new QLineEdit(this);
  EditPass->setObjectName("EditPass");
  group("Пароль", EditPass);
  // The range is that of one byte, which lets GetParams cast the value without loss.
  UpDownMasterNum = RetransSetupSpin(this, "UpDownMasterNum", 0, 255);
  group("Номер сети", UpDownMasterNum);
  // OK goes through ButtonOkClick, so a password of the wrong length can keep the dialog open.
  RetransSetupButtons(this, top, "ButtonOk", [this] { ButtonOkClick(); });
}

// The sum is kept modulo 256: eight bytes of 0x31 add up to 392, which leaves 136, or 0x88.
// PasswordText and GetParams both compare or store its complement, here 0x77, so a change to the
// sum would make passwords already stored fail their check.
uint8_t TRetransParams::PasswordSum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

std::pair<std::string, bool> TRetransParams::PasswordText() const {
  // Bytes 1..8 hold the password in code page 1251 and byte 9 the complement of their sum. A block
  // filled with 0xFF fails the check: its sum is 2040, or 0xF8 in one byte, whose complement 0x07
  // is not 0xFF, so the default is shown.
  const std::span<const uint8_t> password = std::span<const uint8_t>(StoredParams).subspan(1, 8);
  if (StoredParams[9] == static_cast<uint8_t>(~PasswordSum(password)))
    return {cp::Cp1251ToUtf8(std::string(password.begin(), password.end())), true};
  return {kRetransDefaultPassword, false};
}

void TRetransParams::SetParams(std::span<const uint8_t> bytes) {
  // The fill comes before the copy so that a short read leaves 0xFF behind it and not bytes of an
  // earlier call. Bytes beyond the array's size are ignored.
  StoredParams.fill(0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), StoredParams.size()), StoredParams.begin());
  CheckBoxDebug->setChecked(StoredParams[0] & 1);
  CheckBoxTerminal->setChecked(StoredParams[0] & 2);
  CheckBoxStoreRetr->setChecked(StoredParams[0] & 4);
  CheckBoxTampers->setChecked(StoredParams[0] & 8);
  EditPass->setText(foundation::U(PasswordText().first));
  UpDownMasterNum->setValue(StoredParams[10]);
  BLOCK_ID main;
  // The number is stored low byte first: 0x34 in byte 11 and 0x12 in byte 12 give 0x1234.
  main.Number = static_cast<uint16_t>(StoredParams[11] | StoredParams[12] << 8);
  main.Year = StoredParams[13];
  LabelMainRetr->setText(foundation::U(radio::BlockIdToText(main)));
  LabelZona->setText(QString::number(StoredParams[16]));
}

// Fills the whole of `out` even when nothing was changed, and reports a change by comparing with
// StoredParams. SetParams must have run first, since both the comparison and the bytes carried
// over come from there.
bool TRetransParams::GetParams(std::span<uint8_t, radio::kRetransParamsWritten> out) const {
  bool changed = false;
  // The upper four flag bits have no check box and are carried over: a stored 0x35 with all four
  // boxes cleared becomes 0x30.
  uint8_t flags = StoredParams[0] & 0xF0;
  if (CheckBoxDebug->isChecked()) flags |= 1;
  if (CheckBoxTerminal->isChecked()) flags |= 2;
  if (CheckBoxStoreRetr->isChecked()) flags |= 4;
  if (CheckBoxTampers->isChecked()) flags |= 8;
  out[0] = flags;
  changed |= flags != StoredParams[0];
  // The password counts as untouched when the field still holds the text PasswordText gives, so
  // the same function must serve for showing and for comparing.
  const QString typed = EditPass->text().left(8);
  if (typed == foundation::U(PasswordText().first)) {
    // The stored bytes as they were, also when their check failed and the
    // default was shown.
    std::copy_n(StoredParams.begin() + 1, 9, out.begin() + 1);
  } else {
    const std::string bytes = cp::Utf8ToCp1251(typed.toStdString());
    // The check byte is worked out over all eight bytes, so the places a shorter text leaves free
    // are zeroed first. ButtonOkClick lets no new password of another length through, but GetBytes
    // and Changed can be called without it.
    std::fill(out.begin() + 1, out.begin() + 9, 0);
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 8), out.begin() + 1);
    out[9] = static_cast<uint8_t>(~PasswordSum(out.subspan(1, 8)));
    changed = true;
  }
  out[10] = static_cast<uint8_t>(UpDownMasterNum->value());
  changed |= out[10] != StoredParams[10];
  return changed;
}

void TRetransParams::ButtonOkClick() {
  // The retransmitter keeps exactly 8 characters: a password of another
  // length would be written with a fill nobody typed.
  const QString typed = EditPass->text();
  // The length is counted in code page 1251 bytes, the form that is stored; in UTF-8 a Cyrillic
  // letter would count as two. Text that was not edited passes whatever its length, because
  // GetParams then returns the stored bytes.
  if (typed != foundation::U(PasswordText().first) && cp::Utf8ToCp1251(typed.toStdString()).size() != 8) {
    foundation::MessageBoxCaption("Настройка ретранслятора", "Пароль должен состоять из 8 символов",
                                  MB_OK | MB_ICONERROR);
    return;
  }
  accept();
}

void TRetransParams::SetBytes(std::span<const uint8_t> bytes) { SetParams(bytes); }

// Works the bytes out afresh from the controls on each call and drops the change result; Changed
// does the opposite. Neither alters the dialog, so they can be called in either order once
// SetParams has run.
std::vector<uint8_t> TRetransParams::GetBytes() const {
  std::array<uint8_t, radio::kRetransParamsWritten> out{};
  GetParams(out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

bool TRetransParams::Changed() const {
  std::array<uint8_t, radio::kRetransParamsWritten> out{};
  return GetParams(out);
}
