/*
 * Builds a dialog that collects a device number, a counter channel, a pulse weight and a meter
 * reading, and turns the last two into a pulse count. Each change of weight or reading runs
 * Recount, which sets Pulses, its label and the write button together. The dialog sends nothing
 * itself: accepting only closes it, and the values are left in its public members. The fields are
 * loaded from ini_ in the constructor and stored in the destructor, so the ini object must outlive
 * the dialog.
 */
#include "radiobench/ui/tdvk_counter_write.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/qt_text.h"
#include "radio/bench/tdvk_pulses.h"

namespace radio_bench_ui {

namespace {
constexpr const char* kFWrCntSection = radio::kCounterWriteSection;
}  // namespace

TFWrCnt::TFWrCnt(QWidget* owner, TFastIniFile* ini, bool number_panel) : QDialog(owner), ini_(ini) {
  setObjectName("FWrCnt");
  setWindowTitle(foundation::U("Запись в счетчик"));
  auto* top = new QVBoxLayout(this);
  PanelNumber = new QWidget(this);
  PanelNumber->setObjectName("PanelNumber");
  auto* number = new QHBoxLayout(PanelNumber);
  number->setContentsMargins(0, 0, 0, 0);
  number->addWidget(new QLabel(foundation::U("Номер ТДВ-К:"), PanelNumber));
  EditYear = new QLineEdit(PanelNumber);
  EditYear->setObjectName("EditYear");
  EditYear->setValidator(new QIntValidator(0, 255, EditYear));
  number->addWidget(EditYear);
  number->addWidget(new QLabel("-", PanelNumber));
  EditNum = new QLineEdit(PanelNumber);
  EditNum->setObjectName("EditNum");
  EditNum->setValidator(new QIntValidator(0, 65535, EditNum));
  number->addWidget(EditNum);
  top->addWidget(PanelNumber);
  // A hidden panel keeps its edits, which are still loaded and stored below, so opening the dialog
  // without the panel does not lose the saved number.
  PanelNumber->setVisible(number_panel);

  auto* form = new QFormLayout();
  ComboBoxCntNum = new QComboBox(this);
  ComboBoxCntNum->setObjectName("ComboBoxCntNum");
  // Item indexes 0..3 stand for channels 1..4, and it is the index that the destructor stores
  // under "Chan".
  for (int i = 1; i <= 4; ++i) ComboBoxCntNum->addItem(foundation::U("Канал " + std::to_string(i)));
  form->addRow(foundation::U("Cчетный канал:"), ComboBoxCntNum);
  EditVes = new QLineEdit(this);
  EditVes->setObjectName("EditVes");
  auto* weight = new QHBoxLayout();
  weight->addWidget(EditVes);
  weight->addWidget(new QLabel(foundation::U("единиц/импульс"), this));
  form->addRow(foundation::U("Вес импульса:"), weight);
  EditUnits = new QLineEdit(this);
  EditUnits->setObjectName("EditUnits");
  auto* reading = new QHBoxLayout();
  reading->addWidget(EditUnits);
  reading->addWidget(new QLabel(foundation::U("единиц"), this));
  form->addRow(foundation::U("Показания счетчика:"), reading);
  LabelPulses = new QLabel("-", this);
  LabelPulses->setObjectName("LabelPulses");
  form->addRow(foundation::U("Импульсов:"), LabelPulses);
  top->addLayout(form);

  auto* buttons = new QHBoxLayout();
  ButtonWrite = new QPushButton(foundation::U("Записать"), this);
  ButtonWrite->setObjectName("ButtonWrite");
  ButtonWrite->setDefault(true);
  auto* cancel = new QPushButton(foundation::U("Отмена"), this);
  cancel->setObjectName("ButtonCancel");
  buttons->addStretch();
  buttons->addWidget(ButtonWrite);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(ButtonWrite, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditVes, &QLineEdit::textChanged, this, [this] { Recount(); });
  connect(EditUnits, &QLineEdit::textChanged, this, [this] { Recount(); });

  // Without an ini object the fields start from a default-constructed set, and the destructor
  // stores nothing.
  const radio::CounterWriteFields stored = ini_ ? radio::LoadCounterWriteFields(*ini_) : radio::CounterWriteFields{};
  EditYear->setText(foundation::U(stored.year));
  EditNum->setText(foundation::U(stored.number));
  ComboBoxCntNum->setCurrentIndex(stored.channel);
  EditVes->setText(foundation::U(stored.weight));
  EditUnits->setText(foundation::U(stored.reading));
  // setText emits textChanged only when the text differs, so empty stored texts would not have run
  // Recount. This call sets the label and the button in that case too.
  Recount();
}

// Runs after a cancel as well as after a write, so the typed texts come back next time either way.
// The edits can still be read here because QWidget deletes its children only after this body ends.
TFWrCnt::~TFWrCnt() {
  if (!ini_) return;
  ini_->WriteString(kFWrCntSection, "Year", EditYear->text().toStdString());
  ini_->WriteString(kFWrCntSection, "Num", EditNum->text().toStdString());
  ini_->WriteInteger(kFWrCntSection, "Chan", ComboBoxCntNum->currentIndex());
  ini_->WriteString(kFWrCntSection, "Ves", EditVes->text().toStdString());
  ini_->WriteString(kFWrCntSection, "Units", EditUnits->text().toStdString());
}

// Without a count, Pulses becomes 0, the label "-" and the button is disabled. A 0 in Pulses alone
// therefore does not tell a missing count from a real one; the button's state does.
void TFWrCnt::Recount() {
  const auto pulses = radio::TdvkPulses(EditVes->text().toStdString(), EditUnits->text().toStdString());
  Pulses = pulses.value_or(0);
  ButtonWrite->setEnabled(pulses.has_value());
  LabelPulses->setText(pulses ? QString::number(*pulses) : QString("-"));
}

}  // namespace radio_bench_ui
