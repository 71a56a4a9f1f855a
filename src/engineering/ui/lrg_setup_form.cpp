/*
 * Shows and writes an LRG-DIN module's channel and input settings, and calibrates its current
 * channels. Fill copies the session's registers into the settings page once, at construction;
 * after that the owner calls Refresh, which passes raw codes to one calibration frame per visible
 * channel. A frame only calculates and fills its own fields, and nothing reaches the module until
 * one of the write buttons calls WriteChannel, WriteInput or SaveFrame. The firmware version in
 * register 8 decides which channels and inputs are visible.
 */
#include "engineering/ui/lrg_setup_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engineering/lrg_io_module.h"
#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

namespace engineering_ui {

namespace {

// Registers of channels P1..P4: type, first range register, ADC, K, A.
struct LrgChannelRegs {
  // range is the first of four registers: the minimum takes two and the maximum the next two. For
  // P1 that is 20 and 21, then 22 and 23, and P2 starts at 24.
  uint16_t type, range, adc, k, a;
};
// P3 and P4 repeat the layout of P1 and P2 with 100 added to each register.
constexpr LrgChannelRegs kLrgChannels[4] = {
    {17, 20, 11, 13, 15}, {18, 24, 12, 14, 16}, {117, 120, 111, 113, 115}, {118, 124, 112, 114, 116}};

void LrgRefuse(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

}  // namespace

TFrameLrgKalib::TFrameLrgKalib(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  // Adds one read-out row and hands its widgets back through the pointers. The bar is optional and
  // spans 0..65535, the whole range of a 16-bit code.
  const auto value_row = [&](int row, const char* caption, QLabel** label, QProgressBar** bar) {
    grid->addWidget(new QLabel(foundation::U(caption), this), row, 0);
    *label = new QLabel(this);
    grid->addWidget(*label, row, 1);
    if (bar) {
      *bar = new QProgressBar(this);
      (*bar)->setRange(0, 65535);
      (*bar)->setTextVisible(false);
      grid->addWidget(*bar, row, 2);
    }
  };
  value_row(0, "Текущие значения АЦП [код]", &LabelAdc, &BarAdc);
  value_row(1, "Смещение нуля [код]", &LabelA, &BarA);
  value_row(2, "Коэффициент преобразования [код/ма]", &LabelK, nullptr);
  value_row(3, "Измеренное значение тока [ма]", &LabelI, nullptr);
  grid->addWidget(new QLabel(foundation::U("Ток [ма]"), this), 4, 0);
  EditI = new QLineEdit(QStringLiteral("10.0"), this);
  grid->addWidget(EditI, 4, 1);
  grid->addWidget(new QLabel(foundation::U("Смещение нуля [код]"), this), 5, 0);
  EditA = new QLineEdit(this);
  grid->addWidget(EditA, 5, 1);
  grid->addWidget(new QLabel(foundation::U("Коэффициент преобразования [код/ма]"), this), 6, 0);
  EditK = new QLineEdit(this);
  grid->addWidget(EditK, 6, 1);
  auto* buttons = new QHBoxLayout;
  ButtonZero = new QPushButton(foundation::U("Калибровка 0"), this);
  ButtonCalibrate = new QPushButton(foundation::U("Калибровка"), this);
  ButtonSave = new QPushButton(foundation::U("Сохранить"), this);
  buttons->addWidget(ButtonZero);
  buttons->addWidget(ButtonCalibrate);
  buttons->addWidget(ButtonSave);
  grid->addLayout(buttons, 7, 0, 1, 3);
  int row = 8;
  for (const char* line : {"1. Отключить нагрузку и нажать кнопку \"Калибровка 0\"",
                           "2. Подключить нагрузку 10..20 ма, измерить ток и ", " нажать кнопку \"Калибровка\"",
                           "3. Нажать кнопку \"Сохранить\" для записи новых коэффициентов в канал"})
    grid->addWidget(new QLabel(foundation::U(line), this), row++, 0, 1, 3);
  // ButtonSave is connected by TLrgSetupForm instead, because the frame knows neither its channel
  // number nor the session.
  connect(ButtonZero, &QPushButton::clicked, this, [this] { Zero(); });
  connect(ButtonCalibrate, &QPushButton::clicked, this, [this] { Calibrate(); });
}

// Keeps the ADC code for Zero and Calibrate. The edit fields are left alone, so a refresh does not
// overwrite what the operator is typing. The colour is set each time to undo the red of
// ShowFailed.
void TFrameLrgKalib::Show(uint16_t adc, uint16_t a, uint16_t k) {
  last_adc_ = adc;
  for (QLabel* l : {LabelAdc, LabelA, LabelK, LabelI}) l->setStyleSheet("color: black;");
  LabelAdc->setText(QString::number(adc));
  LabelA->setText(QString::number(a));
  LabelK->setText(QString::number(k));
  LabelI->setText(foundation::U(engineering::LrgCurrentText(adc, a, k)));
  BarAdc->setValue(adc);
  BarA->setValue(a);
}

// last_adc_ is kept, so Zero and Calibrate go on using the last good reading.
void TFrameLrgKalib::ShowFailed() {
  for (QLabel* l : {LabelAdc, LabelA, LabelK, LabelI}) {
    l->setStyleSheet("color: red;");
    l->setText(foundation::U("Ошибка"));
  }
  BarAdc->setValue(0);
  BarA->setValue(0);
}

// Takes the present code as the zero offset, which is right only with the load disconnected: a
// reading of 1200 puts 1200 into EditA.
void TFrameLrgKalib::Zero() { EditA->setText(QString::number(last_adc_)); }

// Works out K from the last ADC code, the offset in EditA and the measured current, so "Калибровка
// 0" has to come first. When no result comes back, EditK keeps its old text.
void TFrameLrgKalib::Calibrate() {
  const std::string current = EditI->text().trimmed().toStdString();
  EditI->setText(foundation::U(current));
  const auto k = engineering::LrgCalibrateK(last_adc_, EditA->text().toStdString(), current);
  if (k) EditK->setText(foundation::U(*k));
}

// Widgets for all four channels and both inputs are created whatever the module is, so the arrays
// never hold gaps and Fill only has to show or hide. Fill comes last because it needs the tabs and
// fields in place.
TLrgSetupForm::TLrgSetupForm(QWidget* owner, engineering::LrgSession& session)
    : QDialog(owner, Qt::Window), session_(session) {
  setObjectName("LrgSetupForm");
  setWindowTitle(foundation::U("Настройка LRG-DIN"));
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1);
  auto* settings = new QWidget(PageControl1);
  auto* settings_layout = new QGridLayout(settings);
  for (int c = 0; c < 4; ++c) {
    auto* group = new QGroupBox(foundation::U("Канал P" + std::to_string(c + 1)), settings);
    GroupChannel[static_cast<size_t>(c)] = group;
    auto* g = new QGridLayout(group);
    auto* type = new QGroupBox(foundation::U("Тип датчика"), group);
    GroupType[static_cast<size_t>(c)] = type;
    auto* type_layout = new QVBoxLayout(type);
    // Each channel has its own group, so its two choices exclude only each other; Refresh also
    // needs the group to clear them.
    auto* radios = new QButtonGroup(type);
    for (int item = 0; item < 2; ++item) {
      auto* r = new QRadioButton(foundation::U(item == 0 ? "Ток 4...20 ма" : "Ток 0...20 ма"), type);
      radios->addButton(r);
      type_layout->addWidget(r);
      Types[static_cast<size_t>(c)][static_cast<size_t>(item)] = r;
    }
    g->addWidget(type, 0, 0, 2, 1);
    g->addWidget(new QLabel(foundation::U("Мин, [бар]"), group), 0, 1);
    EditMin[static_cast<size_t>(c)] = new QLineEdit(group);
    g->addWidget(EditMin[static_cast<size_t>(c)], 0, 2);
    g->addWidget(new QLabel(foundation::U("Макс, [бар]"), group), 1, 1);
    EditMax[static_cast<size_t>(c)] = new QLineEdit(group);
    g->addWidget(EditMax[static_cast<size_t>(c)], 1, 2);
    auto* write = new QPushButton(foundation::U("Записать"), group);
    g->addWidget(write, 2, 2);
    connect(write, &QPushButton::clicked, this, [this, c] { WriteChannel(c + 1); });
    settings_layout->addWidget(group, c / 2, c % 2);
    if (c >= 2) group->hide();
  }
  for (int t = 0; t < 2; ++t) {
    const std::string n = std::to_string(t + 1);
    auto* group = new QGroupBox(foundation::U("Настройка T" + n), settings);
    GroupInput[static_cast<size_t>(t)] = group;
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel(foundation::U("Тип входа T" + n), group), 0, 0);
    auto* type = new QComboBox(group);
    // The order matters: Fill and WriteInput use the item's index as the input's type code.
    for (const char* item : {"DS1820", "DS18B20", "Счётный вход"}) type->addItem(foundation::U(item));
    InputType[static_cast<size_t>(t)] = type;
    g->addWidget(type, 0, 1);
    g->addWidget(new QLabel(foundation::U("Значение счётчика " + n), group), 1, 0);
    EditCounter[static_cast<size_t>(t)] = new QLineEdit(group);
    g->addWidget(EditCounter[static_cast<size_t>(t)], 1, 1);
    g->addWidget(new QLabel(foundation::U("Вес импульса"), group), 2, 0);
    EditWeight[static_cast<size_t>(t)] = new QLineEdit(group);
    g->addWidget(EditWeight[static_cast<size_t>(t)], 2, 1);
    auto* write = new QPushButton(foundation::U("Записать"), group);
    g->addWidget(write, 3, 1);
    connect(write, &QPushButton::clicked, this, [this, t] { WriteInput(t + 1); });
    settings_layout->addWidget(group, 2, t);
    group->hide();
  }
  PageControl1->addTab(settings, foundation::U("Настройки"));
  for (int c = 0; c < 4; ++c) {
    Frames[static_cast<size_t>(c)] = new TFrameLrgKalib(PageControl1);
    // The settings page is tab 0, so channel index c has tab c + 1 throughout this class.
    PageControl1->addTab(Frames[static_cast<size_t>(c)],
                         foundation::U(" Калибровка канал P" + std::to_string(c + 1) + " "));
    connect(Frames[static_cast<size_t>(c)]->ButtonSave, &QPushButton::clicked, this, [this, c] { SaveFrame(c + 1); });
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, [this] { close(); });
  layout->addWidget(ok, 0, Qt::AlignRight);
  // Every tab's caption in view: the bar does not hide the channels behind
  // scroll arrows, the dialog is as wide as its tabs.
  PageControl1->setUsesScrollButtons(false);
  PageControl1->setElideMode(Qt::ElideNone);
  PageControl1->setCurrentIndex(0);
  Fill();
}

// Register 8 holds the major version in its high byte and the minor in its low byte. For example,
// 0x0105 is 1 and 5: T1 and two channels are shown, while T2, P3 and P4 stay hidden.
void TLrgSetupForm::Fill() {
  const auto& r = session_.regs;
  const int major = r[8] >> 8;
  const int minor = r[8] & 0xFF;
  for (int t = 0; t < 2; ++t) {
    const size_t i = static_cast<size_t>(t);
    // T2 uses the same register layout as T1, 100 higher: its type is in 119 where T1's is in 19.
    const size_t base = t == 0 ? 0 : 100;
    GroupInput[i]->setVisible(t == 0 ? minor >= 4 : major >= 2);
    // An unknown type code is shown as the first item, since the list has only 0..2.
    const uint16_t type = r[base + 19];
    InputType[i]->setCurrentIndex(type > 2 ? 0 : type);
    // Here the high word comes first: 1 in the first register and 2 in the second make 65538.
    const uint32_t counter = (static_cast<uint32_t>(r[base + 28]) << 16) | r[base + 29];
    EditCounter[i]->setText(QString::number(counter));
    EditWeight[i]->setText(
        foundation::U(foundation::FormatFloatPattern("0.00000", engineering::LrgFloat(r[base + 32], r[base + 33]))));
  }
  const int channels = major >= 2 ? 4 : 2;
  for (int c = 0; c < 4; ++c) {
    const LrgChannelRegs& regs = kLrgChannels[c];
    const size_t i = static_cast<size_t>(c);
    GroupChannel[i]->setVisible(c < channels);
    PageControl1->setTabVisible(c + 1, c < channels);
    Types[i][r[regs.type] != 0 ? 1 : 0]->setChecked(true);
    EditMin[i]->setText(foundation::U(
        foundation::FormatFloatPattern("0.00#", engineering::LrgFloat(r[regs.range], r[regs.range + 1]))));
    EditMax[i]->setText(foundation::U(
        foundation::FormatFloatPattern("0.00#", engineering::LrgFloat(r[regs.range + 2], r[regs.range + 3]))));
  }
}

// The main window asks this every second and reads the module for this window only when a channel
// tab is in front.
bool TLrgSetupForm::CalibrationShown() const { return isVisible() && PageControl1->currentIndex() != 0; }

// Updates the frames of all visible tabs, not just the one in front, so switching tabs shows fresh
// values.
void TLrgSetupForm::Refresh(bool ok) {
  const auto& r = session_.regs;
  for (int c = 0; c < 4; ++c) {
    if (!PageControl1->isTabVisible(c + 1)) continue;
    const LrgChannelRegs& regs = kLrgChannels[c];
    if (ok)
      Frames[static_cast<size_t>(c)]->Show(r[regs.adc], r[regs.a], r[regs.k]);
    else
      Frames[static_cast<size_t>(c)]->ShowFailed();
  }
  if (!ok) {
    // The P1 and P2 type groups lose their choice and stay disabled for the
    // rest of the window's life.
    for (size_t c = 0; c < 2; ++c) {
      QButtonGroup* group = Types[c][0]->group();
      // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
      // lifted while both are cleared.
      if (group) group->setExclusive(false);
      for (QRadioButton* radio : Types[c]) radio->setChecked(false);
      if (group) group->setExclusive(true);
      GroupType[c]->setEnabled(false);
    }
  }
}

// Takes the channel as 1..4, while the arrays count from 0. The session does the checking; a box
// appears only when it returns a refusal text, so a failure without one stays silent here.
void TLrgSetupForm::WriteChannel(int channel) {
  const size_t i = static_cast<size_t>(channel - 1);
  std::string refusal;
  if (!session_.WriteRange(channel, Types[i][0]->isChecked(), EditMin[i]->text().toStdString(),
                           EditMax[i]->text().toStdString(), &refusal) &&
      !refusal.empty())
    LrgRefuse(refusal);
}

void TLrgSetupForm::WriteInput(int input) {
  const size_t i = static_cast<size_t>(input - 1);
  std::string refusal;
  if (!session_.WriteTemperatureInput(input, InputType[i]->currentIndex(), EditCounter[i]->text().toStdString(),
                                      EditWeight[i]->text().toStdString(), &refusal) &&
      !refusal.empty())
    LrgRefuse(refusal);
}

// Both numbers are checked before the first write, so a bad K cannot leave a new A alone in the
// module. If either field is empty nothing is written and no message appears; if both are wrong,
// the message is about A.
void TLrgSetupForm::SaveFrame(int channel) {
  const TFrameLrgKalib* frame = Frames[static_cast<size_t>(channel - 1)];
  const std::string a_text = frame->EditA->text().trimmed().toStdString();
  const std::string k_text = frame->EditK->text().trimmed().toStdString();
  if (a_text.empty() || k_text.empty()) return;
  const auto a = foundation::ReadFieldInteger(a_text, 0, 65535);
  const auto k = foundation::ReadFieldInteger(k_text, 0, 65535);
  if (!a || !k) {
    LrgRefuse(foundation::FieldRangeMessage(!a ? a_text : k_text, 0, 65535));
    return;
  }
  const LrgChannelRegs& regs = kLrgChannels[channel - 1];
  session_.WriteRegister(regs.a, static_cast<uint16_t>(*a));
  session_.WriteRegister(regs.k, static_cast<uint16_t>(*k));
}

}  // namespace engineering_ui
