/*
 * Lets the operator edit a 256-byte EPROM image through four tabs of controls. The constructor
 * copies the caller's image, builds and connects the controls, and then decodes the copy into them
 * through Show. Default buttons beside single settings touch just their controls, while the radio
 * defaults go into the copy first and are decoded from there. OK checks the typed numbers, gathers
 * the controls into one setup view and encodes it into the copy. Image() is meant to be taken
 * after acceptance, because the copy can change before a cancel.
 */
#include "radiobench/ui/tdvk_gpnr_set.h"
#include "foundation/ui/widget_functions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/ui/frame_fr.h"

namespace {

// Indexed directly by the bandwidth slider, which runs from 1 to 6. Entry 0 is a filler that keeps
// index and slider position equal, so position 3 reads 200.
constexpr int kGpnRSetBandwidthKhz[7] = {0, 67, 134, 200, 270, 340, 400};
constexpr int kGpnRSetGainDb[4] = {-20, -14, -6, 0};

// A page step of 1 makes a click beside the handle move one position; Qt's default of 10 would
// cross most of these short scales at once.
QSlider* GpnRSetSlider(QWidget* owner, const char* name, int low, int high) {
  auto* slider = new QSlider(Qt::Horizontal, owner);
  slider->setObjectName(name);
  slider->setRange(low, high);
  slider->setPageStep(1);
  return slider;
}

// QSpinBox clamps setValue to this range, so a decoded value outside it appears as the nearest
// limit, and OK then encodes that limit.
QSpinBox* GpnRSetSpin(QWidget* owner, const char* name, int low, int high) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(low, high);
  return spin;
}

QLineEdit* GpnRSetEdit(QWidget* owner, const char* name) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(name);
  return edit;
}

QPushButton* GpnRSetDefaultButton(QWidget* owner, const char* name) {
  auto* button = new QPushButton(foundation::U("По умолчанию"), owner);
  button->setObjectName(name);
  return button;
}

// A group with its controls in a row.
QGroupBox* GpnRSetGroup(QWidget* owner, const char* caption, std::initializer_list<QWidget*> widgets) {
  // Adding a widget to the row reparents it to the group, so the owner given when the control was
  // made is temporary.
  auto* group = new QGroupBox(foundation::U(caption), owner);
  auto* row = new QHBoxLayout(group);
  for (QWidget* w : widgets) row->addWidget(w);
  return group;
}

// The field's number, or the refusal's box.
std::optional<uint32_t> GpnRSetField(const QLineEdit* edit, int64_t max) {
  // The callers pass a max of 65535 or less, so the narrowing cast loses nothing. An empty result
  // means the operator has already been told, and the caller just has to stop.
  const std::string text = edit->text().toStdString();
  if (const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, max)) return static_cast<uint32_t>(*value);
  foundation::MessageBoxCaption("Настройка ТДВ-К", foundation::FieldRangeMessage(text, 0, static_cast<double>(max)),
                                MB_OK | MB_ICONERROR);
  return std::nullopt;
}

}  // namespace

TGpnRSet::TGpnRSet(QWidget* owner, const uint8_t* image) : QDialog(owner) {
  setObjectName("GpnRSet");
  setWindowTitle(foundation::U("Настройка ТДВ-К"));
  // Its own taskbar button.
  foundation::ShowOnTaskbar(this);
  // The source must hold at least image_.size() bytes. With a null image the copy stays
  // zero-filled and the controls show what zeros decode to.
  if (image) std::memcpy(image_.data(), image, image_.size());
  auto* top = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  top->addWidget(PageControl1);

  // "Основные настройки".
  auto* main_page = new QWidget(PageControl1);
  auto* main_layout = new QVBoxLayout(main_page);
  EditSerial1 = GpnRSetEdit(main_page, "EditSerial1");
  EditSerial2 = GpnRSetEdit(main_page, "EditSerial2");
  auto* serial_default = GpnRSetDefaultButton(main_page, "ButtonSerialDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Серийный номер", {EditSerial1, EditSerial2, serial_default}));
  EditPassword = GpnRSetEdit(main_page, "EditPassword");
  EditPassword->setMaxLength(8);
  auto* password_default = GpnRSetDefaultButton(main_page, "ButtonPasswordDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Пароль (8 символов)", {EditPassword, password_default}));
  EditHours = GpnRSetEdit(main_page, "EditHours");
  EditMinutes = GpnRSetEdit(main_page, "EditMinutes");
  EditSeconds = GpnRSetEdit(main_page, "EditSeconds");
  auto* period_default = GpnRSetDefaultButton(main_page, "ButtonPeriodDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Период сообщений",
                                      {new QLabel(foundation::U("ч"), main_page), EditHours,
                                       new QLabel(foundation::U("мин"), main_page), EditMinutes,
                                       new QLabel(foundation::U("сек"), main_page), EditSeconds, period_default}));
  UpDownSends = GpnRSetSpin(main_page, "UpDownSends", 1, 20);
  auto* sends_default = GpnRSetDefaultButton(main_page, "ButtonSendsDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Количество посылок", {UpDownSends, sends_default}));
  UpDownTimeout = GpnRSetSpin(main_page, "UpDownTimeout", 1, 20);
  auto* timeout_default = GpnRSetDefaultButton(main_page, "ButtonTimeoutDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Таймаут ответа (сек)", {UpDownTimeout, timeout_default}));
  UpDownService = GpnRSetSpin(main_page, "UpDownService", 0, 24);
  auto* service_default = GpnRSetDefaultButton(main_page, "ButtonServiceDefault");
  main_layout->addWidget(GpnRSetGroup(main_page, "Период сервисного пакета", {UpDownService, service_default}));
  // The order is a contract: caption i belongs to inputs[i] of the setup view, which Show and
  // ButtonOkClick walk by the same index.
  const char* const input_captions[4] = {"Счетчики 3 и 4 подключены", "Датчик температуры 1 подключен",
                                         "Датчик температуры 2 подключен", "Использовать длинные пакеты"};
  for (size_t i = 0; i < CheckBoxInputs.size(); ++i) {
    CheckBoxInputs[i] = new QCheckBox(foundation::U(input_captions[i]), main_page);
    CheckBoxInputs[i]->setObjectName(QString("CheckBoxInput%1").arg(i + 1));
    main_layout->addWidget(CheckBoxInputs[i]);
  }
  PageControl1->addTab(main_page, foundation::U("Основные настройки"));

  // "Радиоинтерфейс".
  auto* radio_page = new QWidget(PageControl1);
  auto* radio_layout = new QVBoxLayout(radio_page);
  // The carrier divider with its up-down, track bar, frequency and the
  // standard frequency's button.
  FrameFreq = new TFrameFr(radio_page);
  FrameFreq->setObjectName("FrameFreq");
  UpDownF = FrameFreq->UpDownF;
  radio_layout->addWidget(FrameFreq);
  TrackBarDev = GpnRSetSlider(radio_page, "TrackBarDev", 0, 15);
  LabelDev = new QLabel(radio_page);
  LabelDev->setObjectName("LabelDev");
  auto* dev_default = GpnRSetDefaultButton(radio_page, "ButtonDevDefault");
  radio_layout->addWidget(GpnRSetGroup(radio_page, "Девиация частоты", {TrackBarDev, LabelDev, dev_default}));
  TrackBarPower = GpnRSetSlider(radio_page, "TrackBarPower", 0, 7);
  LabelPower = new QLabel(radio_page);
  LabelPower->setObjectName("LabelPower");
  radio_layout->addWidget(GpnRSetGroup(radio_page, "Мощность передатчика", {TrackBarPower, LabelPower}));
  TrackBarBw = GpnRSetSlider(radio_page, "TrackBarBw", 1, 6);
  LabelBw = new QLabel(radio_page);
  LabelBw->setObjectName("LabelBw");
  radio_layout->addWidget(GpnRSetGroup(radio_page, "Ширина полосы приемника", {TrackBarBw, LabelBw}));
  TrackBarLNA = GpnRSetSlider(radio_page, "TrackBarLNA", 0, 3);
  LabelLNA = new QLabel(radio_page);
  LabelLNA->setObjectName("LabelLNA");
  radio_layout->addWidget(GpnRSetGroup(radio_page, "Усиление приемника", {TrackBarLNA, LabelLNA}));
  ComboBoxRate = new QComboBox(radio_page);
  ComboBoxRate->setObjectName("ComboBoxRate");
  // The order matters: index 1 stands for rate_38400 both when shown and when read back.
  ComboBoxRate->addItems({"9600", "38400"});
  radio_layout->addWidget(GpnRSetGroup(radio_page, "Скорость передачи данных", {ComboBoxRate}));
  auto* radio_default = new QPushButton(foundation::U("Настройки по умолчанию"), radio_page);
  radio_default->setObjectName("ButtonDefaultRadio");
  radio_layout->addWidget(radio_default);
  PageControl1->addTab(radio_page, foundation::U("Радиоинтерфейс"));

  // "Клапан".
  auto* valve_page = new QWidget(PageControl1);
  auto* valve_layout = new QVBoxLayout(valve_page);
  CheckBoxValve = new QCheckBox(foundation::U("Активный сигнал управления клапаном"), valve_page);
  CheckBoxValve->setObjectName("CheckBoxValve");
  valve_layout->addWidget(CheckBoxValve);
  valve_layout->addStretch();
  PageControl1->addTab(valve_page, foundation::U("Клапан"));

  // "Счетчики в EPROM".
  auto* counters_page = new QWidget(PageControl1);
  auto* counters_layout = new QGridLayout(counters_page);
  const char* const counter_captions[8] = {"Счетчик 1", "Счетчик 2", "Счетчик 3", "Счетчик 4",
                                           "Счетчик 1 (копия)", "Счетчик 2 (копия)", "Счетчик 3 (копия)",
                                           "Счетчик 4  (копия)"};
  for (size_t i = 0; i < EditCounters.size(); ++i) {
    EditCounters[i] = GpnRSetEdit(counters_page, "");
    EditCounters[i]->setObjectName(QString("EditCounter%1").arg(i + 1));
    // Counters are for viewing: ButtonOkClick does not copy them into the view it encodes.
    EditCounters[i]->setReadOnly(true);
    LabelCounters[i] = new QLabel(foundation::U("Нет"), counters_page);
    LabelCounters[i]->setObjectName(QString("LabelCounter%1").arg(i + 1));
    // Rows come from i % 4 and columns from i / 4, so each copy sits beside its counter: i = 5
    // lands in row 1, column 1, next to counter 2 in row 1, column 0.
    counters_layout->addWidget(GpnRSetGroup(counters_page, counter_captions[i], {EditCounters[i], LabelCounters[i]}),
                               static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  PageControl1->addTab(counters_page, foundation::U("Счетчики в EPROM"));

  auto* buttons = new QHBoxLayout();
  ButtonOk = new QPushButton("OK", this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  buttons->addStretch();
  top->addLayout(buttons);

  connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(radio_default, &QPushButton::clicked, this, [this] { ButtonDefaultRadioClick(); });
  connect(serial_default, &QPushButton::clicked, this, [this] {
    EditSerial1->setText("7");
    EditSerial2->setText("0");
  });
  connect(password_default, &QPushButton::clicked, this,
          [this] { EditPassword->setText(radio::kTdvkDefaultPassword); });
  connect(period_default, &QPushButton::clicked, this, [this] {
    EditHours->setText("1");
    EditMinutes->setText("0");
    EditSeconds->setText("0");
  });
  connect(sends_default, &QPushButton::clicked, this, [this] { UpDownSends->setValue(1); });
  connect(timeout_default, &QPushButton::clicked, this, [this] { UpDownTimeout->setValue(5); });
  connect(service_default, &QPushButton::clicked, this, [this] { UpDownService->setValue(24); });
  connect(dev_default, &QPushButton::clicked, this, [this] { TrackBarDev->setValue(5); });
  // One slider's move refreshes all four labels. The link also fires while Show sets the sliders;
  // ShowLabels just reads them, so no loop arises.
  for (QSlider* slider : {TrackBarDev, TrackBarPower, TrackBarBw, TrackBarLNA})
    connect(slider, &QSlider::valueChanged, this, [this] { ShowLabels(); });

  // This has to come last: Show writes to controls on every page, and their pointers have no value
  // until they are built.
  Show(radio::DecodeTdvkSetup(image_));
}

// Overwrites the controls from the view, dropping whatever was typed and not yet encoded. Setting
// a value here does not alter image_.
void TGpnRSet::Show(const radio::TdvkSetupView& v) {
  EditSerial1->setText(QString::number(v.serial_first));
  EditSerial2->setText(QString::number(v.serial_second));
  TrackBarPower->setValue(v.power);
  TrackBarDev->setValue(v.deviation);
  FrameFreq->SetDivider(static_cast<uint16_t>(v.divider));
  TrackBarBw->setValue(v.bandwidth);
  TrackBarLNA->setValue(v.gain);
  ComboBoxRate->setCurrentIndex(v.rate_38400 ? 1 : 0);
  EditPassword->setText(foundation::U(v.password));
  CheckBoxValve->setChecked(v.valve_active);
  // The period is kept in two-second units. For 1845 units this gives 3690 seconds, shown as 1
  // hour, 1 minute and 30 seconds.
  const uint32_t seconds = 2u * v.period_units;
  EditHours->setText(QString::number(seconds / 3600));
  EditMinutes->setText(QString::number(seconds % 3600 / 60));
  EditSeconds->setText(QString::number(seconds % 60));
  UpDownSends->setValue(v.sends);
  UpDownTimeout->setValue(v.timeout);
  for (size_t i = 0; i < EditCounters.size(); ++i) {
    // A missing counter is told apart from a counter of zero: the first leaves the field empty
    // with "Нет", the second shows 0 with "OK".
    EditCounters[i]->setText(v.counters[i] ? QString::number(*v.counters[i]) : QString());
    LabelCounters[i]->setText(foundation::U(v.counters[i] ? "OK" : "Нет"));
  }
  for (size_t i = 0; i < CheckBoxInputs.size(); ++i) CheckBoxInputs[i]->setChecked(v.inputs[i]);
  UpDownService->setValue(v.service_period);
  // Needed even with the slider connections: Qt sends no valueChanged when the value set equals
  // the current one, so a slider left at its starting position would leave its label empty.
  ShowLabels();
}

void TGpnRSet::ShowLabels() {
  LabelPower->setText(foundation::U(std::to_string(TrackBarPower->value() * 3 - 21) + " дБ"));
  // Steps of 15 kHz from 15: the default position 5 gives 90 and position 15 gives 240.
  LabelDev->setText(foundation::U(std::to_string(TrackBarDev->value() * 15 + 15) + " кГц"));
  // The clamps here and below repeat the slider ranges, so widening a slider alone cannot read
  // past the tables; new positions need new table entries and new limits.
  LabelBw->setText(foundation::U(std::to_string(kGpnRSetBandwidthKhz[std::clamp(TrackBarBw->value(), 1, 6)]) + " кГц"));
  LabelLNA->setText(foundation::U(std::to_string(kGpnRSetGainDb[std::clamp(TrackBarLNA->value(), 0, 3)]) + " дБ"));
}

void TGpnRSet::ButtonDefaultRadioClick() {
  // The default block replaces one run of bytes from offset 6, and bytes outside it stay as they
  // are. Show then decodes the whole image, so entries on the other tabs that were not yet encoded
  // return to the copy's values too.
  std::copy(radio::kTdvkDefaultRadio.begin(), radio::kTdvkDefaultRadio.end(), image_.begin() + 6);
  Show(radio::DecodeTdvkSetup(image_));
}

// The typed numbers are checked before the view is filled, so a refusal at any of them returns
// with image_ unchanged. Each check returns at once, so one click reports just the first bad
// field.
void TGpnRSet::ButtonOkClick() {
  const std::optional<uint32_t> first = GpnRSetField(EditSerial1, 255);
  if (!first) return;
  const std::optional<uint32_t> second = GpnRSetField(EditSerial2, 65535);
  if (!second) return;
  // Minutes and seconds are not held to 59: 0 hours and 90 minutes passes these checks, and the
  // three numbers are joined into one period further down.
  const std::optional<uint32_t> hours = GpnRSetField(EditHours, 65535);
  if (!hours) return;
  const std::optional<uint32_t> minutes = GpnRSetField(EditMinutes, 65535);
  if (!minutes) return;
  const std::optional<uint32_t> seconds = GpnRSetField(EditSeconds, 65535);
  if (!seconds) return;
  radio::TdvkSetupView v;
  v.serial_first = static_cast<uint8_t>(*first);
  v.serial_second = static_cast<uint16_t>(*second);
  v.deviation = TrackBarDev->value();
  v.power = TrackBarPower->value();
  v.divider = FrameFreq->GetDivider();
  v.bandwidth = TrackBarBw->value();
  v.gain = TrackBarLNA->value();
  v.password = EditPassword->text().toStdString();
  v.rate_38400 = ComboBoxRate->currentIndex() == 1;
  v.valve_active = CheckBoxValve->isChecked();
  v.period_units = radio::TdvkCappedPeriodUnits(*hours, *minutes, *seconds);
  v.sends = UpDownSends->value();
  v.timeout = UpDownTimeout->value();
  for (size_t i = 0; i < CheckBoxInputs.size(); ++i) v.inputs[i] = CheckBoxInputs[i]->isChecked();
  v.service_period = UpDownService->value();
  // Encoding has to precede accept(), since a caller waiting on the dialog can read Image() as
  // soon as it closes.
  radio::EncodeTdvkSetup(v, image_);
  accept();
}
