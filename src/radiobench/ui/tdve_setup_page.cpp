/*
 * Ties the widgets of one settings page to the EPROM image held by setup_. TabSheetSetupShow reads
 * the image and ShowControls spreads its values over the widgets; ButtonSaveParClick gathers them
 * with Controls, hands them to WriteAll and then shows what setup_ reports back. Slider, rate and
 * mode edits stay in the widgets until that save, while the adjustment checkbox and the defaults
 * go into the image at once. showing_ marks the time when the widgets are being filled by code, so
 * that this is not taken for an edit. Messages go out through status_, which may be empty and is
 * tested before each call.
 */
#include "radiobench/ui/tdve_setup_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "ui_tdve_setup_page.h"

namespace {

// A whole number in `edit` within 0..max, or -1.
int TdveSetupEditNumber(const QLineEdit* edit, int max) {
  const std::optional<int64_t> v = foundation::ReadFieldInteger(edit->text().toStdString(), 0, max);
  // -1 lies below the accepted range, so a caller can tell refused text from a typed 0 by testing
  // for a negative value.
  return v ? static_cast<int>(*v) : -1;
}

}  // namespace

TTdveSetupPage::TTdveSetupPage(QWidget* parent, radio::TdveWorkbench& bench, radio::TdveRadioSetup::Line line,
                               std::function<void(const std::string&)> status)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TTdveSetupPage>()),
      setup_(bench, std::move(line)),
      status_(std::move(status)) {
  ui_->setupUi(this);
  setObjectName("TdveSetupPage");
  // The public pointers are aliases of the widgets setupUi has just made, so they can be taken
  // only after it. Qt's parent chain owns the widgets.
  LabelFnvName = ui_->LabelFnvName;
  EditSerNum1 = ui_->EditSerNum1;
  EditSerNum2 = ui_->EditSerNum2;
  ComboBox1 = ui_->ComboBox1;
  TrackBarPower = ui_->TrackBarPower;
  LabelPower = ui_->LabelPower;
  TrackBarDev = ui_->TrackBarDev;
  LabelDev = ui_->LabelDev;
  SpeedButtonDev = ui_->SpeedButtonDev;
  TrackBarF = ui_->TrackBarF;
  UpDownF = ui_->UpDownF;
  LabelF = ui_->LabelF;
  SpeedButtonFr = ui_->SpeedButtonFr;
  TrackBarBw = ui_->TrackBarBw;
  LabelBw = ui_->LabelBw;
  SpeedButtonBw = ui_->SpeedButtonBw;
  TrackBarLNA = ui_->TrackBarLNA;
  LabelLNA = ui_->LabelLNA;
  RGDataRate = ui_->RGDataRate;
  RGDataRate0 = ui_->RGDataRate0;
  RGDataRate1 = ui_->RGDataRate1;
  RGMode = ui_->RGMode;
  RGMode0 = ui_->RGMode0;
  RGMode1 = ui_->RGMode1;
  CheckBoxAFA = ui_->CheckBoxAFA;
  ButtonSavePar = ui_->ButtonSavePar;

  // A validator still lets a field stay empty or half typed, so Controls may return -1 for a
  // serial number in spite of these ranges.
  EditSerNum1->setValidator(new QIntValidator(0, 255, EditSerNum1));
  EditSerNum2->setValidator(new QIntValidator(0, 65535, EditSerNum2));
  for (int i = 0; i < radio::kTdveProfileCount; ++i) ComboBox1->addItem(foundation::U(radio::TdveProfileName(i)));
  // Adding the first item to an empty combo box selects it. The index is put back to -1 so that
  // the page does not name a profile nobody has chosen.
  ComboBox1->setCurrentIndex(-1);
  auto* rate = new QButtonGroup(this);
  rate->addButton(RGDataRate0, 0);
  rate->addButton(RGDataRate1, 1);
  auto* mode = new QButtonGroup(this);
  // SetMode finds the group by this name, so the two strings must stay equal.
  mode->setObjectName("RGModeGroup");
  mode->addButton(RGMode0, 0);
  mode->addButton(RGMode1, 1);
  // A QLabel has no clicked signal; eventFilter turns a mouse release on it into LabelFClick.
  LabelF->installEventFilter(this);
  // There is nothing to save yet. ShowControls enables the button once real values are in the
  // widgets.
  ButtonSavePar->setEnabled(false);

  for (QSlider* s : {TrackBarPower, TrackBarDev, TrackBarBw, TrackBarLNA})
    connect(s, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
  // The slider and the spin box mirror each other, and the comparison ends the echo: the second
  // handler finds both values equal. The spin box has to be set before RefreshLabels, which takes
  // the frequency from it and not from the slider.
  connect(TrackBarF, &QSlider::valueChanged, this, [this](int v) {
    if (UpDownF->value() != v) UpDownF->setValue(v);
    RefreshLabels();
  });
  connect(UpDownF, &QSpinBox::valueChanged, this, [this](int v) {
    if (TrackBarF->value() != v) TrackBarF->setValue(v);
    RefreshLabels();
  });
  connect(SpeedButtonFr, &QToolButton::clicked, this, [this] { UpDownF->setValue(radio::kTdveDividerDefault); });
  connect(SpeedButtonDev, &QToolButton::clicked, this, [this] { TrackBarDev->setValue(5); });
  connect(SpeedButtonBw, &QToolButton::clicked, this, [this] { TrackBarBw->setValue(3); });
  // The adjustment changes its own byte only; the other edits stay.
  connect(CheckBoxAFA, &QCheckBox::toggled, this, [this](bool on) {
    // Byte 49 is 90 for on and 255 for off. While ShowControls fills the page the byte is left
    // alone, so an image holding some third value is not altered just by being shown.
    if (!showing_) setup_.image().at(49) = on ? 90 : 255;
  });
  // activated comes only from the user's choice, so setCurrentIndex in code does not apply a
  // profile.
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Click(index); });
  connect(ButtonSavePar, &QPushButton::clicked, this, [this] { ButtonSaveParClick(); });
  RefreshLabels();
}

// Defined here because the header only forward-declares Ui::TTdveSetupPage, and unique_ptr needs
// the complete type to delete it.
TTdveSetupPage::~TTdveSetupPage() = default;

bool TTdveSetupPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelF && event->type() == QEvent::MouseButtonRelease) {
    LabelFClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TTdveSetupPage::RefreshLabels() {
  LabelPower->setText(foundation::U(radio::TdvePowerText(TrackBarPower->value())));
  LabelDev->setText(foundation::U(radio::TdveDeviationText(TrackBarDev->value())));
  LabelF->setText(foundation::U(radio::TdveFrequencyText(UpDownF->value())));
  LabelBw->setText(foundation::U(radio::TdveBandwidthText(TrackBarBw->value())));
  LabelLNA->setText(foundation::U(radio::TdveGainText(TrackBarLNA->value())));
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
// change. A mode other than 0 or 1 leaves both buttons off, and ButtonSaveParClick turns that
// state into -1.
void TTdveSetupPage::SetMode(int mode) {
  auto* group = findChild<QButtonGroup*>("RGModeGroup");
  group->setExclusive(false);
  RGMode0->setChecked(mode == 0);
  RGMode1->setChecked(mode == 1);
  group->setExclusive(true);
}

void TTdveSetupPage::ShowControls(const radio::TdveRadioControls& c) {
  showing_ = true;
  EditSerNum1->setText(QString::number(c.serial1));
  EditSerNum2->setText(QString::number(c.serial2));
  TrackBarPower->setValue(c.power);
  TrackBarDev->setValue(c.deviation);
  // Setting the spin box also moves TrackBarF through the valueChanged handler, so the slider
  // needs no line of its own.
  UpDownF->setValue(c.divider);
  TrackBarBw->setValue(c.bandwidth);
  TrackBarLNA->setValue(c.gain);
  (c.rate38400 ? RGDataRate1 : RGDataRate0)->setChecked(true);
  CheckBoxAFA->setChecked(c.afa);
  showing_ = false;
  RefreshLabels();
  ButtonSavePar->setEnabled(true);
}

void TTdveSetupPage::ShowRadioSettings() { ShowControls(radio::TdveControlsFromImage(setup_.image())); }

void TTdveSetupPage::LoadDefaultRadioSettings() {
  radio::LoadTdveRadioDefaults(setup_.image());
  if (status_) status_("Настройки по умолчанию...");
}

void TTdveSetupPage::TabSheetSetupShow(const std::string& block_name) {
  LabelFnvName->setText(foundation::U(block_name));
  // Only ShowControls turns the button on again, so after a read that shows nothing, saving stays
  // disabled and the old widget values cannot be written.
  ButtonSavePar->setEnabled(false);
  const auto result = setup_.ReadAll();
  // The case is recognised by the literal status text, so this string must match the one ReadAll
  // returns character for character. The defaults then fill the image before it is shown, and the
  // read's own message is sent last, after the one from LoadDefaultRadioSettings.
  if (result.shown && result.status == "ВНИМАНИЕ! Нет настроек в EPROM...") {
    LoadDefaultRadioSettings();
    SetMode(result.mode);
    ShowRadioSettings();
    if (status_) status_(result.status);
    return;
  }
  SetMode(result.mode);
  if (status_) status_(result.status);
  if (result.shown) ShowRadioSettings();
}

// Serial numbers come back as -1 when their text is no number in range. Both callers here deal
// with it: ButtonSaveParClick refuses to write, ComboBox1Click falls back to the image.
radio::TdveRadioControls TTdveSetupPage::Controls() const {
  radio::TdveRadioControls c;
  c.serial1 = TdveSetupEditNumber(EditSerNum1, 255);
  c.serial2 = TdveSetupEditNumber(EditSerNum2, 65535);
  c.power = TrackBarPower->value();
  c.deviation = TrackBarDev->value();
  c.divider = UpDownF->value();
  c.bandwidth = TrackBarBw->value();
  c.gain = TrackBarLNA->value();
  c.rate38400 = RGDataRate1->isChecked();
  c.afa = CheckBoxAFA->isChecked();
  return c;
}

void TTdveSetupPage::ButtonSaveParClick() {
  const radio::TdveRadioControls c = Controls();
  // A serial number that is no number is not written as 0.
  if (c.serial1 < 0 || c.serial2 < 0) {
    if (status_) status_("Неверный серийный номер...");
    return;
  }
  // -1 stands for neither mode button being checked, as SetMode leaves them for an unknown mode.
  const int mode = RGMode1->isChecked() ? 1 : RGMode0->isChecked() ? 0 : -1;
  const std::string text = setup_.WriteAll(c, mode);
  if (status_) status_(text);
  if (setup_.write_refused()) {
    // Nothing is written over settings that could not be read.
    foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONWARNING);
    return;
  }
  // shown() may be empty and is tested before it is dereferenced; in that case the widgets keep
  // what the user entered.
  if (setup_.shown()) {
    ShowControls(*setup_.shown());
    SetMode(setup_.shown_mode());
  }
}

void TTdveSetupPage::LabelFClick() {
  // The box opens with the present divider as MHz to three decimals. Any result but 1 leaves the
  // divider as it was.
  std::string value = foundation::FormatFixedPoint(radio::TdveDividerMhz(UpDownF->value()), 3);
  if (InputStringWithPrompt("Частота", "Введите частоту в МГц", value, 400, 0, true, false) != 1) return;
  // The frequencies of the divider's range, typed with a comma or a point.
  const double low = radio::TdveDividerMhz(radio::kTdveDividerMin);
  const double high = radio::TdveDividerMhz(radio::kTdveDividerMax);
  const std::optional<double> mhz = foundation::ReadFieldDecimal(value, low, high);
  if (!mhz) {
    if (status_) status_(foundation::FieldRangeMessage(value, low, high, 3));
    return;
  }
  // A divider of 0 is taken as no usable result. Otherwise the spin box carries the slider and the
  // label along, and the label shows the frequency of the divider, which can differ a little from
  // the typed one. Nothing is sent to the radio here.
  const uint16_t divider = radio::TdveDividerOfMhz(*mhz);
  if (divider != 0) UpDownF->setValue(divider);
}

void TTdveSetupPage::ComboBox1Click(int index) {
  radio::TdveRadioControls c = Controls();
  // Unreadable serial fields are replaced by the image's bytes, so -1 never reaches the profile.
  // The second number is stored low byte first: 0x34 at 33 and 0x12 at 34 give 0x1234, or 4660.
  if (c.serial1 < 0) c.serial1 = setup_.image().at(32);
  if (c.serial2 < 0) c.serial2 = setup_.image().at(33) | setup_.image().at(34) << 8;
  radio::ApplyTdveProfile(index, setup_.image(), c);
  ShowControls(c);
}

// Goes straight to setup_ without touching the widgets, so UpDownF keeps its own value. The status
// text is passed on for success and failure alike.
bool TTdveSetupPage::SetFrequencyDivider(uint16_t divider) {
  std::string status;
  const bool ok = setup_.SetFrequencyDivider(divider, status);
  if (status_) status_(status);
  return ok;
}
