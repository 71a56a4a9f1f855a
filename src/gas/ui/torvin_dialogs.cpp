/*
 * Implements three dialogs that edit registers of an addressed device: error indication bits,
 * update periods and reading corrections. Each takes the present register values, shows them in
 * physical units or as check boxes, and keeps a copy for comparison. Nothing is sent from here:
 * QueueChanges turns the edited state into write tasks on a list supplied by the caller. The
 * period dialog takes free text and can therefore refuse it, so its accept may queue the changes
 * itself and keep the window open.
 */
#include "gas/ui/torvin_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

namespace gas_ui {

namespace {

// The number is formatted with a point, which is then replaced by the system's separator: 2.0 with
// two decimals becomes "2,00" on a system with a decimal comma.
std::string TorvinDialogNumber(double value, int decimals) {
  std::string out = foundation::FormatFixedPoint(value, decimals);
  std::replace(out.begin(), out.end(), '.', foundation::SystemDecimalSeparator());
  return out;
}

// The box belongs to the dialog and calls its accept and reject. These are virtual, so the period
// dialog's own accept runs on "ОК".
QDialogButtonBox* TorvinButtons(QDialog* dialog) {
  auto* box = new QDialogButtonBox(dialog);
  QPushButton* ok = box->addButton(foundation::U("ОК"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ButtonOk");
  ok->setDefault(true);
  box->addButton(foundation::U("Отмена"), QDialogButtonBox::RejectRole)->setObjectName("ButtonCancel");
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

// The largest period a register holds, in seconds.
constexpr double kTorvinLongestPeriod = 65535 / 20.0;

}  // namespace

// ---- error indication ----

TFormTorvinDErr::TFormTorvinDErr(QWidget* owner, int slave, uint16_t value)
    : QDialog(owner), slave_(slave), value_(value) {
  setObjectName("FormTorvinDErr");
  setWindowTitle(foundation::U("Настройка индикации ошибок (Адрес " + std::to_string(slave) + ")"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(foundation::U("Красный светодиод "), this));
  const char* captions[4] = {"Показывать ошибки датчика температуры DS18B20",
                             "Показывать ошибки датчика влажности CC2D23S",
                             "Показывать ошибки датчика давления MS5540C", "Показывать отсутствие опроса"};
  for (size_t n = 0; n < 4; ++n) {
    bits[n] = new QCheckBox(foundation::U(captions[n]), this);
    bits[n]->setObjectName(QString("CheckBoxBit%1").arg(n));
    // Check box n shows bit n: a value of 0x0005 ticks the first and the third.
    bits[n]->setChecked(value & (1u << n));
    layout->addWidget(bits[n]);
  }
  layout->addWidget(TorvinButtons(this));
}

// Replaces the low four bits by the boxes and keeps the upper twelve as they were read: 0x0035
// with just the second box ticked gives 0x0032.
uint16_t TFormTorvinDErr::NewValue() const {
  uint16_t value = static_cast<uint16_t>(value_ & ~0x000Fu);
  for (size_t n = 0; n < 4; ++n)
    if (bits[n]->isChecked()) value = static_cast<uint16_t>(value | (1u << n));
  return value;
}

void TFormTorvinDErr::QueueChanges(gas::TORVIND_TASK_LIST& tasks) const {
  gas::QueueWriteBitsTask(tasks, slave_, gas::kTorvinRegErrorIndication, NewValue(), ChangedBits());
}

// ---- periods ----

TFormTorvinDInterval::TFormTorvinDInterval(QWidget* owner, int slave, const std::array<uint16_t, 3>& periods)
    : QDialog(owner), slave_(slave), periods_(periods) {
  setObjectName("FormTorvinDInterval");
  setWindowTitle(foundation::U("Период обновления"));
  auto* layout = new QVBoxLayout(this);
  // Builds one group and returns its edit field. A null standard name leaves out both buttons, as
  // for the temperature. The click handlers copy the edit pointer because they outlive this
  // lambda's locals.
  const auto group = [&](const char* caption, const char* edit_name, uint16_t value, const char* standard,
                         const char* none) {
    auto* box = new QGroupBox(foundation::U(caption), this);
    auto* row = new QHBoxLayout(box);
    // A register unit is 0.05 s, so 40 is shown as 2.00. Two decimals represent each unit exactly,
    // and an untouched field converts back to the same register value.
    auto* edit = new QLineEdit(QString::fromStdString(TorvinDialogNumber(value * 0.05, 2)), box);
    edit->setObjectName(edit_name);
    row->addWidget(edit);
    if (standard != nullptr) {
      auto* b = new QPushButton(foundation::U("Стандарт"), box);
      b->setObjectName(standard);
      // The presets change just the text; the register value, 40 here and 0 for the other button,
      // is worked out in QueueChanges.
      connect(b, &QPushButton::clicked, this, [edit] { edit->setText(foundation::U("2,00")); });
      row->addWidget(b);
      auto* n = new QPushButton(foundation::U("Нет датчика"), box);
      n->setObjectName(none);
      connect(n, &QPushButton::clicked, this, [edit] { edit->setText(QStringLiteral("0")); });
      row->addWidget(n);
    }
    layout->addWidget(box);
    return edit;
  };
  EditT = group("Интервал обновления температуры, с", "EditT", periods[0], nullptr, nullptr);
  EditP = group("Интервал обновления давления, с", "EditP", periods[1], "ButtonBarStandart", "ButtonNoBar");
  EditH = group("Интервал обновления влажности, с", "EditH", periods[2], "ButtonHumStandart", "ButtonNoHum");
  layout->addWidget(TorvinButtons(this));
}

// Checks the three fields before queueing anything, so a refused field leaves the task list as it
// was. Returns false after telling the operator the permitted range.
bool TFormTorvinDInterval::QueueChanges(gas::TORVIND_TASK_LIST& tasks) const {
  const QLineEdit* edits[3] = {EditT, EditP, EditH};
  std::array<uint16_t, 3> values{};
  for (size_t k = 0; k < 3; ++k) {
    const std::string text = edits[k]->text().toStdString();
    // The upper limit is 3276.75 s, which gives exactly 65535 units, so the cast below cannot
    // overflow.
    const std::optional<double> seconds = foundation::ReadFieldDecimal(text, 0, kTorvinLongestPeriod);
    if (!seconds) {
      foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, kTorvinLongestPeriod, 2),
                                 MB_OK | MB_ICONERROR);
      return false;
    }
    // A little above the product first: 0.07 s is 1.4 units, 2.05 s is 41.
    values[k] = static_cast<uint16_t>(std::trunc(*seconds * 20 + 1e-9));
  }
  // Unchanged periods cause no write. The registers lie in a row in the order of the edits array:
  // temperature, pressure, humidity.
  for (size_t k = 0; k < 3; ++k)
    if (values[k] != periods_[k])
      gas::QueueWriteTask(tasks, slave_, static_cast<uint16_t>(gas::kTorvinRegTempPeriod + k), values[k]);
  return true;
}

// Without a target list the dialog just closes, and the caller has to call QueueChanges itself.
void TFormTorvinDInterval::accept() {
  if (target_ != nullptr && !QueueChanges(*target_)) return;  // stays open with the refused text
  QDialog::accept();
}

// ---- corrections ----

TFormTorvinDCorr::TFormTorvinDCorr(QWidget* owner, int slave, const std::array<int16_t, 3>& corrections)
    : QDialog(owner), slave_(slave), corrections_(corrections) {
  setObjectName("FormTorvinDCorr");
  setWindowTitle(foundation::U("Коррекция показаний датчика "));
  auto* layout = new QVBoxLayout(this);
  // Builds one correction group: the spin box holds the register value, and the read-only field
  // shows it multiplied by scale. The two widgets are handed back through the out parameters.
  const auto group = [&](const char* caption, const char* edit_name, const char* updown_name, int range, double scale,
                         int decimals, int16_t value, QLineEdit** edit_out, QSpinBox** updown_out) {
    auto* box = new QGroupBox(foundation::U(caption), this);
    auto* row = new QHBoxLayout(box);
    auto* edit = new QLineEdit(QString::fromStdString(TorvinDialogNumber(value * scale, decimals)), box);
    edit->setObjectName(edit_name);
    edit->setReadOnly(true);
    auto* updown = new QSpinBox(box);
    updown->setObjectName(updown_name);
    updown->setRange(-range, range);
    updown->setValue(value);  // held within the range
    // The arrows and the "0" button set it; nothing is typed into it.
    if (auto* text = updown->findChild<QLineEdit*>()) text->setReadOnly(true);
    // Captures by value, since it runs long after the constructor's locals are gone.
    const auto refresh = [edit, updown, scale, decimals] {
      edit->setText(QString::fromStdString(TorvinDialogNumber(updown->value() * scale, decimals)));
    };
    connect(updown, qOverload<int>(&QSpinBox::valueChanged), this, refresh);
    auto* zero = new QPushButton(QStringLiteral("0"), box);
    zero->setObjectName(QString(updown_name) + "Zero");
    connect(zero, &QPushButton::clicked, this, [updown, refresh] {
      updown->setValue(0);
      refresh();
    });
    row->addWidget(edit);
    row->addWidget(updown);
    row->addWidget(zero);
    layout->addWidget(box);
    *edit_out = edit;
    *updown_out = updown;
  };
  // 100 steps of 0.0625 allow ±6.25 °C; a register value of -8 is shown as -0.500.
  group("Коррекция показаний температуры, °C", "EditT", "UpDownT", 100, 0.0625, 3, corrections[0], &EditT, &UpDownT);
  // 1000 steps of 0.1 allow ±100 mbar.
  group("Коррекция показаний давления, мбар", "EditBar", "UpDownBar", 1000, 0.1, 1, corrections[1], &EditBar,
        &UpDownBar);
  // A full 16384 stands for 100 %, so the range of 8192 steps allows ±50 %.
  group("Коррекция показаний влажности, %", "EditHum", "UpDownHum", 8192, 100.0 / 16384, 4, corrections[2], &EditHum,
        &UpDownHum);
  layout->addWidget(TorvinButtons(this));
}

// Queues a write for each correction that differs from the value read at opening. The casts keep
// the sign as two's complement: -8 goes into the register as 0xFFF8.
void TFormTorvinDCorr::QueueChanges(gas::TORVIND_TASK_LIST& tasks) const {
  const QSpinBox* updowns[3] = {UpDownT, UpDownBar, UpDownHum};
  for (size_t k = 0; k < 3; ++k)
    if (updowns[k]->value() != corrections_[k])
      gas::QueueWriteTask(tasks, slave_, static_cast<uint16_t>(gas::kTorvinRegTempCorrection + k),
                          static_cast<uint16_t>(static_cast<int16_t>(updowns[k]->value())));
}

}  // namespace gas_ui
