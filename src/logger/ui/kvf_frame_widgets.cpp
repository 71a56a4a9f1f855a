/*
 * Builds the small Qt frames that show and edit logger settings, along with the radio group and
 * lamp they use. The analog, dry-contact and temperature frames just lay out named fields in
 * titled grids and leave filling and reading them to their owner. The period editor converts
 * between seconds and three text fields, and the state line renders one pin record. The Modbus
 * editor goes further: ShowChannel binds a channel record and fills the controls, after which user
 * edits are written straight back to it. Filling the controls also fires their change handlers, so
 * a loading flag stops those from writing meanwhile.
 */
#include "logger/ui/kvf_frame_widgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

namespace logger_ui {

namespace {

// The object name lets the field be found through Qt's object tree. The width is an upper limit,
// so a layout may still make the field narrower, and a null hint leaves it without a tooltip.
QLineEdit* KvfFrameEdit(QWidget* parent, const char* name, const char* hint = nullptr, int width = 70) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaximumWidth(width);
  if (hint) edit->setToolTip(foundation::U(hint));
  return edit;
}

QLabel* KvfFrameLabel(QWidget* parent, const char* text) { return new QLabel(foundation::U(text), parent); }

// Constructing the grid with the box as parent installs it as the box's layout, which is what
// KvfGridRow relies on when it casts box->layout(). Qt parent ownership frees both.
QGroupBox* KvfFrameGroup(QWidget* parent, const char* caption) {
  auto* box = new QGroupBox(foundation::U(caption), parent);
  new QGridLayout(box);
  return box;
}

// Appends below whatever the grid already holds. QGridLayout reports one row even when empty, so
// the first pair in a fresh group lands in row 1 and row 0 stays free. The box must have a
// QGridLayout, as the cast is unchecked.
void KvfGridRow(QGroupBox* box, const char* label, QWidget* field) {
  auto* grid = static_cast<QGridLayout*>(box->layout());
  const int row = grid->rowCount();
  grid->addWidget(KvfFrameLabel(box, label), row, 0);
  grid->addWidget(field, row, 1);
}

}  // namespace

std::string KvfFloatText(const char* pattern, double value) {
  std::string text = foundation::FormatFloatPattern(pattern, value);
  // Each point in the text becomes a comma when the system uses one, so 1.5 turns into 1,5. With
  // any other separator the formatted text is returned unchanged.
  if (foundation::SystemDecimalSeparator() == ',')
    for (char& c : text)
      if (c == '.') c = ',';
  return text;
}


// The number of columns must be positive, because SetItems divides by it. QButtonGroup emits
// idClicked for clicks but not for setChecked, so SetItemIndex has to call OnClick itself.
KvfRadioGroup::KvfRadioGroup(QWidget* parent, const char* name, const QString& caption,
                             const std::vector<QString>& items, int columns)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), columns_(columns) {
  setObjectName(QString::fromLatin1(name));
  new QGridLayout(this);
  SetItems(items);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    // Clicking the selected button again still emits idClicked; this check keeps OnClick tied to
    // real changes of the index.
    if (id == index_) return;
    index_ = id;
    if (OnClick) OnClick();
  });
}

int KvfRadioGroup::ItemIndex() const { return index_; }

int KvfRadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }

void KvfRadioGroup::SetItemIndex(int index) {
  // An index of -1 means that nothing is selected, and an index outside the list is folded into
  // it: with three items, 3 becomes -1.
  if (index < -1 || index >= Count()) index = -1;
  if (index == index_) return;
  // Stored before OnClick runs, because handlers read the new choice back through ItemIndex.
  index_ = index;
  if (index >= 0) {
    group_->button(index)->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity is
    // lifted just while the selection is cleared.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
  // This also runs for changes made from code, so an owner that fills the group must ignore the
  // callback while loading, as TFrameKvfModbus does through Writable.
  if (OnClick) OnClick();
}

// Replaces the buttons and drops the selection without running OnClick. The loop walks the list
// that buttons() returns by value, so removing buttons from the group does not disturb it.
void KvfRadioGroup::SetItems(const std::vector<QString>& items) {
  for (QAbstractButton* button : group_->buttons()) {
    group_->removeButton(button);
    delete button;
  }
  index_ = -1;
  auto* grid = static_cast<QGridLayout*>(layout());
  // Rounds up, and the items then run down each column before moving right. Four items in 2
  // columns give (4 + 1) / 2 = 2 rows, with items 0 and 1 on the left and 2 and 3 on the right;
  // three items in 3 columns give a single row.
  const int rows = static_cast<int>((items.size() + static_cast<size_t>(columns_) - 1) / static_cast<size_t>(columns_));
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // The button id equals the item's position, which lets SetItemIndex and ItemText look a button
    // up by index and lets idClicked deliver an item index directly.
    group_->addButton(button, static_cast<int>(i));
    const int n = static_cast<int>(i);
    grid->addWidget(button, rows ? n % rows : 0, rows ? n / rows : 0);
  }
}

// An index that has no button, -1 included, gives an empty string.
QString KvfRadioGroup::ItemText(int index) const {
  QAbstractButton* button = group_->button(index);
  return button ? button->text() : QString();
}

KvfLamp::KvfLamp(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  // The corner radius of 7 in SetColour is half of this side, which makes the square a circle, so
  // the two must change together.
  setFixedSize(14, 14);
  SetColour(Qt::lightGray);
}

void KvfLamp::SetColour(const QColor& colour) {
  // Kept beside the style sheet so that Colour can return it exactly. The sheet gets name(), which
  // is #rrggbb and carries no alpha.
  colour_ = colour;
  setStyleSheet(QStringLiteral("border: 1px solid black; border-radius: 7px; background: %1;").arg(colour.name()));
}

TFrameHMS::TFrameHMS(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  EditHour = KvfFrameEdit(this, "EditHour", "Часов", 40);
  EditMin = KvfFrameEdit(this, "EditMin", "Минут", 30);
  EditSec = KvfFrameEdit(this, "EditSec", "Секунд", 30);
  row->addWidget(EditHour);
  row->addWidget(KvfFrameLabel(this, ":"));
  row->addWidget(EditMin);
  row->addWidget(KvfFrameLabel(this, ":"));
  row->addWidget(EditSec);
  row->addStretch();
  SetSeconds(0);
}

// Hours take everything that is left and do not wrap at 24: 93784 seconds show as 26, 3 and 4.
void TFrameHMS::SetSeconds(uint32_t seconds) {
  EditHour->setText(QString::number(seconds / 3600));
  EditMin->setText(QString::number((seconds / 60) % 60));
  EditSec->setText(QString::number(seconds % 60));
}

// A part that does not read as a whole number in range counts as 0, so this cannot report bad
// input; ReadSeconds does that.
uint32_t TFrameHMS::GetSeconds() const {
  const auto part = [](const QLineEdit* edit) {
    return foundation::ReadFieldInteger(edit->text().toStdString(), 0, UINT32_MAX).value_or(0);
  };
  return static_cast<uint32_t>(part(EditHour) * 3600 + part(EditMin) * 60 + part(EditSec));
}

std::optional<uint32_t> TFrameHMS::ReadSeconds(uint32_t max, std::string* refusal) {
  // Each part is limited to as many of its units as fit in max, not to 59. With max 7200 the
  // minutes may be up to 120, so 0:90:0 is accepted as 5400 seconds.
  const struct {
    QLineEdit* edit;
    int64_t max;
    int64_t seconds;  // of one unit
  } parts[] = {{EditHour, max / 3600, 3600}, {EditMin, max / 60, 60}, {EditSec, max, 1}};
  // The total of the parts as read, in 64 bits: three parts each within the
  // field may sum past 32 bits, which must not wrap into the field.
  int64_t seconds = 0;
  for (const auto& p : parts) {
    const std::string text = p.edit->text().toStdString();
    if (const std::optional<int64_t> part = foundation::ReadFieldInteger(text, 0, p.max)) {
      seconds += *part * p.seconds;
      continue;
    }
    // The first refused part ends the read, so the message and the focus concern that edit even if
    // later ones are wrong too. The refusal pointer may be null.
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, static_cast<double>(p.max));
    p.edit->setFocus();
    return std::nullopt;
  }
  // Parts that pass one by one can still add up to too much: with max 7200, 2:120:0 gives 14400
  // and is refused here. The cast loses nothing, since the sum is no larger than a 32-bit max.
  if (seconds <= max) return static_cast<uint32_t>(seconds);
  if (refusal)
    *refusal = "Время " + std::to_string(seconds) + " с не принято: введите не больше " + std::to_string(max) + " с";
  // No single edit is at fault when the total is too large, so the focus goes to the first one.
  EditHour->setFocus();
  return std::nullopt;
}

// The parts are created here but stay empty and unconnected, ButtonKalib included; the owner of
// the frame supplies the values and the click handling.
TFrameKvfAnalog::TFrameKvfAnalog(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(this);
  QGroupBox* alarm = KvfFrameGroup(this, "Авария");
  CheckBoxAlarm = new QCheckBox(foundation::U("Аварийный параметр"), alarm);
  CheckBoxAlarm->setObjectName(QStringLiteral("CheckBoxAlarm"));
  CheckBoxAlarm->setToolTip(foundation::U(
      "Есди переключатель установлен, то при появлении аварии выполняется немедленное сообщение на сервер GorKev"));
  // Takes row 0, which KvfGridRow leaves free, so the limits added afterwards follow below it.
  static_cast<QGridLayout*>(alarm->layout())->addWidget(CheckBoxAlarm, 0, 0, 1, 2);
  EditAnHighLimit = KvfFrameEdit(alarm, "EditAnHighLimit", "Значение канала выше этого порога считается аварийным");
  KvfGridRow(alarm, "Верхний предел", EditAnHighLimit);
  EditAnLowLimit = KvfFrameEdit(alarm, "EditAnLowLimit", "Значение канала ниже этого порога считается аварийным");
  KvfGridRow(alarm, "Нижний предел", EditAnLowLimit);
  column->addWidget(alarm);
  QGroupBox* calibration = KvfFrameGroup(this, "Калибровка");
  EditAnZero = KvfFrameEdit(calibration, "EditAnZero", "Это значение вычитается из кода АЦП");
  KvfGridRow(calibration, "Калибровка нуля", EditAnZero);
  EditAnK = KvfFrameEdit(calibration, "EditAnK", "Делитель для расчёта значения канала");
  KvfGridRow(calibration, "Делитель", EditAnK);
  ButtonKalib = new QPushButton(foundation::U("Выполнить калибровку"), calibration);
  ButtonKalib->setObjectName(QStringLiteral("ButtonKalib"));
  // Below the rows above (an empty grid counts one row already).
  auto* calibration_grid = static_cast<QGridLayout*>(calibration->layout());
  calibration_grid->addWidget(ButtonKalib, calibration_grid->rowCount(), 0, 1, 2);
  column->addWidget(calibration);
  QGroupBox* channel = KvfFrameGroup(this, "Канал GorKev");
  EditAnDelta = KvfFrameEdit(channel, "EditAnDelta",
                             "При изменении значения параметра на указанную величину выполняется запись в канал GorKev");
  KvfGridRow(channel, "Дискретность", EditAnDelta);
  column->addWidget(channel);
}

TFrameKvfSK::TFrameKvfSK(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(this);
  // The order of the items fixes the meaning of ItemIndex: 0 is normally open and 1 is normally
  // closed. Nothing is selected until the owner sets an index.
  RadioGroupType = new KvfRadioGroup(this, "RadioGroupType", foundation::U("Тип"),
                                     {foundation::U("Нормально разомкнутый"), foundation::U("Нормально замкнутый")});
  column->addWidget(RadioGroupType);
  CheckBoxAlarm = new QCheckBox(foundation::U("Аварийный параметр"), this);
  CheckBoxAlarm->setObjectName(QStringLiteral("CheckBoxAlarm"));
  column->addWidget(CheckBoxAlarm);
}

TFrameKvfTemp::TFrameKvfTemp(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(this);
  QGroupBox* alarm = KvfFrameGroup(this, "Авария");
  EditTHighLimit =
      KvfFrameEdit(alarm, "EditTHighLimit", "Значение температуры выше этого порога считается аварийным");
  KvfGridRow(alarm, "Верхний предел, °С", EditTHighLimit);
  EditTLowLimit = KvfFrameEdit(alarm, "EditTLowLimit", "Значение температуры ниже этого порога считается аварийным");
  KvfGridRow(alarm, "Нижний предел, °С", EditTLowLimit);
  CheckBoxAlarm = new QCheckBox(foundation::U("Аварийный параметр"), alarm);
  CheckBoxAlarm->setObjectName(QStringLiteral("CheckBoxAlarm"));
  auto* alarm_grid = static_cast<QGridLayout*>(alarm->layout());
  // Added after the two limits, so rowCount() is the first free row below them.
  alarm_grid->addWidget(CheckBoxAlarm, alarm_grid->rowCount(), 0, 1, 2);
  column->addWidget(alarm);
  QGroupBox* regulator = KvfFrameGroup(this, "Регулятор температуры");
  // By their hints the two regulator limits form a hysteresis band: heating switches off at the
  // upper value and on at the lower one.
  EditTRegHigh = KvfFrameEdit(regulator, "EditTRegHigh", "Значение при котором подогрев выключается");
  KvfGridRow(regulator, "Верхний предел, °С", EditTRegHigh);
  EditTRegLow = KvfFrameEdit(regulator, "EditTRegLow", "Значение при котором подогрев включается");
  KvfGridRow(regulator, "Нижний предел, °С", EditTRegLow);
  column->addWidget(regulator);
  QGroupBox* sensor = KvfFrameGroup(this, "Датчик температуры");
  FrameHMS1 = new TFrameHMS(sensor, "FrameHMS1");
  KvfGridRow(sensor, "Период чтения", FrameHMS1);
  EditTDelta = KvfFrameEdit(sensor, "EditTDelta");
  KvfGridRow(sensor, "Дискретность канала, °С", EditTDelta);
  column->addWidget(sensor);
}

// Type and value show "---" until the first ShowState, which tells a line never updated from one
// whose state was missing, shown as "-".
TFrameKvfState::TFrameKvfState(QWidget* parent, const char* name, int number) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  LabelNum = new QLabel(QString::number(number), this);
  LabelNum->setObjectName(QStringLiteral("LabelNum"));
  LabelNum->setFixedWidth(40);
  LabelType = new QLabel(QStringLiteral("---"), this);
  LabelType->setObjectName(QStringLiteral("LabelType"));
  LabelType->setFixedWidth(80);
  LabelValue = new QLabel(QStringLiteral("---"), this);
  LabelValue->setObjectName(QStringLiteral("LabelValue"));
  LabelValue->setFixedWidth(80);
  ShapeAlarm = new KvfLamp(this, "ShapeAlarm");
  row->addWidget(LabelNum);
  row->addWidget(LabelType);
  row->addWidget(LabelValue);
  row->addWidget(ShapeAlarm);
  row->addStretch();
}

// A null state gives dashes and a yellow lamp. Otherwise Use selects the type text and whether the
// integer or the decimal reading is shown; index matters just for the RS line.
void TFrameKvfState::ShowState(int index, const logger::KVF_PIN_STATE* state) {
  if (!state) {
    LabelType->setText(QStringLiteral("-"));
    LabelValue->setText(QStringLiteral("-"));
    ShapeAlarm->SetColour(Qt::yellow);
    return;
  }
  const QString integer = QString::number(state->AsInteger());
  const QString real = foundation::U(KvfFloatText("0.000##", state->AsFloat()));
  const char* type = nullptr;
  // The integer reading is the default, and the cases for unused, analog and temperature pins
  // replace it.
  QString value = integer;
  switch (state->Use) {
    case logger::kKvfUnused:
      type = "Не исп.";
      value = QStringLiteral("-");
      break;
    case logger::kKvfDryContact:
      type = "Сух. конт.";
      break;
    case logger::kKvfAnalog:
      type = "Ан. вход";
      value = real;
      break;
    case logger::kKvfTemperature:
      type = "Температ.";
      value = real;
      break;
    case logger::kKvfCounter:
      type = "Счётчик";
      break;
    case logger::kKvfOutGeneral:
      type = "Выход";
      break;
    case logger::kKvfOutRegulator:
      type = "Выход рег.";
      break;
    case logger::kKvfOutU24:
      type = "Вых. U24";
      break;
    case logger::kKvfRsLine:
      // The same use code covers both directions of the line, so the position tells them apart:
      // index 5 is Rx, 7 is Tx and others get a dash.
      type = index == 5 ? "RS-xxx Rx" : index == 7 ? "RS-xxx Tx" : "-";
      break;
    case logger::kKvfDtr:
      type = "DTR";
      break;
    case logger::kKvfDe485:
      type = "DE485";
      break;
    case logger::kKvfRe485:
      type = "RE485";
      break;
    default:
      break;
  }
  // A use code not handled above leaves type null, so both labels keep their earlier text while
  // the lamp is still updated.
  if (type) {
    LabelType->setText(foundation::U(type));
    LabelValue->setText(value);
  }
  ShapeAlarm->SetColour(state->Alarm != 0 ? QColor(Qt::red) : QColor(0xC0, 0xC0, 0xC0));
  ShapeAlarm->setVisible(true);
}

TFrameKvfModbus::TFrameKvfModbus(QWidget* parent, const char* name) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(this);
  QGroupBox* registers = KvfFrameGroup(this, "Регистр(ы)");
  auto* rgrid = static_cast<QGridLayout*>(registers->layout());
  EditAdr = KvfFrameEdit(registers, "EditAdr");
  KvfGridRow(registers, "Адрес регистра", EditAdr);
  RadioGroupFunc = new KvfRadioGroup(
      registers, "RadioGroupFunc", foundation::U("Функция"),
      {QStringLiteral("Coils"), QStringLiteral("Discrete Inputs"), QStringLiteral("Holding Registers"),
       QStringLiteral("Input Registers")},
      2);
  // Each part below the one before (the address row took the grid's row 1).
  int next = rgrid->rowCount();
  rgrid->addWidget(RadioGroupFunc, next++, 0, 1, 2);
  // The item index is a code and not the count itself: 0, 1 and 2 stand for 1, 2 and 4 registers.
  RadioGroupRegCnt = new KvfRadioGroup(registers, "RadioGroupRegCnt", foundation::U("Количество читаемых регистров"),
                                       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}, 3);
  rgrid->addWidget(RadioGroupRegCnt, next++, 0, 1, 2);
  CheckBoxLEB = new QCheckBox(foundation::U("Порядок байтов в регистре Little Endian"), registers);
  CheckBoxLEB->setObjectName(QStringLiteral("CheckBoxLEB"));
  rgrid->addWidget(CheckBoxLEB, next++, 0, 1, 2);
  CheckBoxLER = new QCheckBox(foundation::U("Порядок регистров Little Endian"), registers);
  CheckBoxLER->setObjectName(QStringLiteral("CheckBoxLER"));
  rgrid->addWidget(CheckBoxLER, next++, 0, 1, 2);
  RadioGroupRegType = new KvfRadioGroup(registers, "RadioGroupRegType", foundation::U("Тип данных в регистрах"),
                                        {QStringLiteral("int"), QStringLiteral("unsigned int"), QStringLiteral("float"),
                                         QStringLiteral("double")},
                                        2);
  rgrid->addWidget(RadioGroupRegType, next++, 0, 1, 2);
  SpeedButtonReadModbusChan = new QToolButton(registers);
  SpeedButtonReadModbusChan->setObjectName(QStringLiteral("SpeedButtonReadModbusChan"));
  SpeedButtonReadModbusChan->setText(foundation::U("Прочитать"));
  rgrid->addWidget(SpeedButtonReadModbusChan, next, 0);
  LabelModbusRegValue = new QLabel(registers);
  LabelModbusRegValue->setObjectName(QStringLiteral("LabelModbusRegValue"));
  rgrid->addWidget(LabelModbusRegValue, next, 1);
  row->addWidget(registers);

  QGroupBox* channel = KvfFrameGroup(this, "Канал");
  LabelModbusPrefix = new QLabel(channel);
  LabelModbusPrefix->setObjectName(QStringLiteral("LabelModbusPrefix"));
  EditName = KvfFrameEdit(channel, "EditName", nullptr, 120);
  // The limit also cuts text set from code, but just in the edit; the record keeps its own name
  // until the user changes the field.
  EditName->setMaxLength(8);
  auto* name_row = new QWidget(channel);
  auto* name_layout = new QHBoxLayout(name_row);
  name_layout->setContentsMargins(0, 0, 0, 0);
  name_layout->addWidget(LabelModbusPrefix);
  name_layout->addWidget(EditName);
  KvfGridRow(channel, "Имя канала на сервере", name_row);
  EditComments = KvfFrameEdit(channel, "EditComments", nullptr, 200);
  KvfGridRow(channel, "Комментарий", EditComments);
  EditUnit = KvfFrameEdit(channel, "EditUnit", nullptr, 80);
  KvfGridRow(channel, "Единицы измерения", EditUnit);
  EditFormat = KvfFrameEdit(channel, "EditFormat", nullptr, 120);
  KvfGridRow(channel, "Маска форматирования", EditFormat);
  ComboBoxChanType = new QComboBox(channel);
  ComboBoxChanType->setObjectName(QStringLiteral("ComboBoxChanType"));
  for (const char* item : {"unsigned char", "short int", "unsigned short int", "int (4 байта)", "UINT (4 байта)",
                           "float (4 байта)", "double (8 байт)"})
    ComboBoxChanType->addItem(foundation::U(item));
  KvfGridRow(channel, "Тип канала на сервере", ComboBoxChanType);
  auto* cgrid = static_cast<QGridLayout*>(channel->layout());
  LabelMul = new QLabel(foundation::U("Множитель"), channel);
  LabelMul->setObjectName(QStringLiteral("LabelMul"));
  EditMul = KvfFrameEdit(channel, "EditMul", nullptr, 100);
  // The multiplier row is placed by hand, as KvfGridRow keeps no pointer to its label and LabelMul
  // must be hidden together with EditMul.
  const int mul_row = cgrid->rowCount();
  cgrid->addWidget(LabelMul, mul_row, 0);
  cgrid->addWidget(EditMul, mul_row, 1);
  LabelModbusChanValue = new QLabel(channel);
  LabelModbusChanValue->setObjectName(QStringLiteral("LabelModbusChanValue"));
  cgrid->addWidget(LabelModbusChanValue, mul_row + 1, 0, 1, 2);
  row->addWidget(channel);

  // Handlers are attached once all the controls exist, since some of them touch several controls.
  // Adding the first combo box item above already changed its current index, which therefore
  // reached no handler.
  connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
  connect(EditAdr, &QLineEdit::textChanged, this, [this] { EditAdrChange(); });
  RadioGroupFunc->OnClick = [this] { RadioGroupFuncClick(); };
  RadioGroupRegCnt->OnClick = [this] { RadioGroupRegCntClick(); };
  // toggled also fires when code changes the box, unlike clicked; RadioGroupFuncClick depends on
  // this to clear the order bits in the record.
  connect(CheckBoxLEB, &QCheckBox::toggled, this, [this] { CheckBoxLEBClick(); });
  connect(CheckBoxLER, &QCheckBox::toggled, this, [this] { CheckBoxLERClick(); });
  RadioGroupRegType->OnClick = [this] { RadioGroupRegTypeClick(); };
  connect(EditComments, &QLineEdit::textChanged, this, [this] { EditCommentsChange(); });
  connect(EditUnit, &QLineEdit::textChanged, this, [this] { EditUnitChange(); });
  connect(EditFormat, &QLineEdit::textChanged, this, [this] { EditFormatChange(); });
  connect(ComboBoxChanType, &QComboBox::currentIndexChanged, this, [this] { ComboBoxChanTypeChange(); });
  connect(EditMul, &QLineEdit::textChanged, this, [this] { EditMulChange(); });
}

// Binds the editor to a record, which is kept as a plain pointer and must stay alive until another
// call replaces it. A null channel unbinds: the controls keep their contents, but edits no longer
// go anywhere.
void TFrameKvfModbus::ShowChannel(logger::KVF_CHANNEL* channel) {
  // While the controls are filled, channel_ still points at the previous record. Without this flag
  // the handlers would write the new values into it.
  loading_ = true;
  if (channel) {
    // An empty name marks a record not yet set up, so merely showing it changes the record by
    // filling in the defaults.
    if (channel->GetName().empty()) channel->SetDefaults();
    EditName->setText(foundation::U(channel->GetName()));
    EditComments->setText(foundation::U(channel->GetComments()));
    EditUnit->setText(foundation::U(channel->GetUnit()));
    EditFormat->setText(foundation::U(channel->GetFormat()));
    EditAdr->setText(QString::number(channel->Adr));
    // RegSetup holds the function in bits 0-1, the count code in bits 2-3, the data type in bits
    // 4-5, LEB in bit 6 and LER in bit 7. For example, 0xA6 is Holding Registers, 2 registers,
    // float, with LER checked.
    RadioGroupFunc->SetItemIndex(channel->RegSetup & 3);
    RadioGroupRegCnt->SetItemIndex((channel->RegSetup >> 2) & 3);
    CheckBoxLEB->setChecked((channel->RegSetup & 0x40) != 0);
    CheckBoxLER->setChecked((channel->RegSetup & 0x80) != 0);
    RadioGroupRegType->SetItemIndex((channel->RegSetup >> 4) & 3);
    ComboBoxChanType->setCurrentIndex(channel->ChanSetup & 7);
    EditMul->setText(foundation::U(KvfFloatText("0.0#####", channel->Mul)));
    EditMul->setToolTip(QString());
    // setCurrentIndex emits nothing when the index stays the same, so the multiplier's visibility
    // is refreshed explicitly. Loading is still on, so nothing is written.
    ComboBoxChanTypeChange();
  }
  channel_ = channel;
  loading_ = false;
}

// Changes the label in front of the name and nothing else; the prefix is not stored in the
// channel.
void TFrameKvfModbus::SetPrefix(const std::string& text) { LabelModbusPrefix->setText(foundation::U(text + "_")); }

// Runs on each change of the text, so the callback also receives partly typed names and an empty
// one.
void TFrameKvfModbus::EditNameChange() {
  if (!Writable()) return;
  const std::string name = EditName->text().trimmed().toStdString();
  channel_->SetName(name);
  // With a non-empty name the address shown is stored as well, so it reaches the record even if
  // its own field was not touched.
  if (!name.empty()) StoreAdr();
  if (OnNameChange) OnNameChange(name);
}

void TFrameKvfModbus::EditAdrChange() {
  if (Writable()) StoreAdr();
}

// Dereferences channel_ without a check, so callers must test Writable first.
void TFrameKvfModbus::StoreAdr() {
  // A register address is 16 bits: other text is marked (its hint naming
  // the range) and leaves the stored address as it was (70000 was once
  // stored as 4464).
  const std::string text = EditAdr->text().toStdString();
  const std::optional<int64_t> address = foundation::ReadFieldInteger(text, 0, 65535);
  EditAdr->setStyleSheet(address ? QString() : QStringLiteral("background-color: rgb(255, 198, 198);"));
  EditAdr->setToolTip(address ? QString() : foundation::U(foundation::FieldRangeMessage(text, 0, 65535)));
  if (address) channel_->Adr = static_cast<uint16_t>(*address);
}

// Stores the function, then resets the register options for the bit-wide functions. Each reset
// that changes a control runs that control's own handler, which updates its part of RegSetup:
// choosing Coils at 0xA6 goes through 0xA4, 0xA0 and 0x80 to 0.
void TFrameKvfModbus::RadioGroupFuncClick() {
  if (!Writable()) return;
  const int item = RadioGroupFunc->ItemIndex();
  channel_->RegSetup = static_cast<uint8_t>((channel_->RegSetup & ~3) | (item & 3));
  // Items 0 and 1, Coils and Discrete Inputs, have bit 1 clear. They address single bits, so
  // register count, data type and byte order do not apply.
  if ((item & 2) == 0) {
    RadioGroupRegCnt->SetItemIndex(0);
    RadioGroupRegType->SetItemIndex(0);
    CheckBoxLEB->setChecked(false);
    CheckBoxLER->setChecked(false);
  }
}

// Replaces bits 2-3 with the item index, so choosing "4" stores 2 there and leaves the other
// settings alone.
void TFrameKvfModbus::RadioGroupRegCntClick() {
  if (!Writable()) return;
  channel_->RegSetup =
      static_cast<uint8_t>((channel_->RegSetup & ~0x0C) | ((RadioGroupRegCnt->ItemIndex() & 3) << 2));
}

void TFrameKvfModbus::CheckBoxLEBClick() {
  if (!Writable()) return;
  channel_->RegSetup = static_cast<uint8_t>((channel_->RegSetup & ~0x40) | (CheckBoxLEB->isChecked() ? 0x40 : 0));
}

void TFrameKvfModbus::CheckBoxLERClick() {
  if (!Writable()) return;
  channel_->RegSetup = static_cast<uint8_t>((channel_->RegSetup & ~0x80) | (CheckBoxLER->isChecked() ? 0x80 : 0));
}

// Stores the type, then adjusts the register count to suit it through RadioGroupRegCntClick.
// Choosing double at 0x02 gives 0x32, and the count code 2 then makes it 0x3A.
void TFrameKvfModbus::RadioGroupRegTypeClick() {
  if (!Writable()) return;
  const int item = RadioGroupRegType->ItemIndex();
  channel_->RegSetup = static_cast<uint8_t>((channel_->RegSetup & ~0x30) | ((item & 3) << 4));
  // Integers may use 1 or 2 registers, so just a count of 4 is brought back to 1.
  if (item <= 1 && RadioGroupRegCnt->ItemIndex() > 1) RadioGroupRegCnt->SetItemIndex(0);
  // Modbus registers are 16 bits wide, so a 32-bit float takes 2 of them and a 64-bit double takes
  // 4.
  if (item == 2) RadioGroupRegCnt->SetItemIndex(1);
  if (item == 3) RadioGroupRegCnt->SetItemIndex(2);
}

// The record gets the trimmed text while the edit keeps the spaces as typed, so typing is not
// disturbed; the unit and format handlers work the same way.
void TFrameKvfModbus::EditCommentsChange() {
  if (Writable()) channel_->SetComments(EditComments->text().trimmed().toStdString());
}
void TFrameKvfModbus::EditUnitChange() {
  if (Writable()) channel_->SetUnit(EditUnit->text().trimmed().toStdString());
}
void TFrameKvfModbus::EditFormatChange() {
  if (Writable()) channel_->SetFormat(EditFormat->text().trimmed().toStdString());
}

void TFrameKvfModbus::ComboBoxChanTypeChange() {
  // Index 6 is the double item, the last in the list, so reordering the items would break this
  // test as well as the stored codes. Visibility is set before the Writable check because
  // ShowChannel needs it while loading.
  const bool is_double = ComboBoxChanType->currentIndex() == 6;
  EditMul->setVisible(is_double);
  LabelMul->setVisible(is_double);
  if (!Writable()) return;
  // The type takes the low three bits; the mask 0xF8 preserves the upper five.
  channel_->ChanSetup =
      static_cast<uint8_t>((channel_->ChanSetup & 0xF8) | (ComboBoxChanType->currentIndex() & 7));
}

// A multiplier is taken only when the text is one number of the float
// fields' range (',' or '.'); otherwise the channel keeps its multiplier
// and the edit's hint shows the range.
void TFrameKvfModbus::EditMulChange() {
  // Refused text gets just the hint here, without the coloured background that StoreAdr uses.
  if (!Writable()) return;
  constexpr double kMulLimit = 1e9;
  const std::string text = EditMul->text().toStdString();
  const std::optional<double> mul = foundation::ReadFieldDecimal(text, -kMulLimit, kMulLimit);
  if (!mul) {
    EditMul->setToolTip(QString::fromStdString(foundation::FieldRangeMessage(text, -kMulLimit, kMulLimit, 1)));
    return;
  }
  EditMul->setToolTip(QString());
  channel_->Mul = *mul;
}

}  // namespace logger_ui
