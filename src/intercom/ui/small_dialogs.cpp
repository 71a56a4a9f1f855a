#include "intercom/ui/small_dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "foundation/ui/qt_text.h"

using foundation::U;

TFormSelVti::TFormSelVti(QWidget* owner) : QDialog(owner) {
  setWindowTitle(U("ВТИ"));
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  layout->addWidget(ListBox1);
  Button1 = new QPushButton(U("Прочитать"), this);
  Button1->setDefault(true);
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TFormSelVti::Fill(const std::vector<uint8_t>& addresses, uint8_t preferred) {
  ListBox1->clear();
  int chosen = -1;
  for (uint8_t address : addresses) {
    auto* item = new QListWidgetItem(U("Адрес " + std::to_string(address)), ListBox1);
    item->setData(Qt::UserRole, address);
    if (address == preferred && chosen < 0) chosen = ListBox1->count() - 1;
  }
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(chosen >= 0 ? chosen : 0);
}

uint8_t TFormSelVti::SelectedAddress() const {
  const QListWidgetItem* item = ListBox1->currentItem();
  return item && item->isSelected() ? static_cast<uint8_t>(item->data(Qt::UserRole).toUInt()) : 0;
}

namespace {

const char* const kThresholdTexts[32] = {"0.0", "0.2", "0.3", "0.5*", "0.6", "0.8", "0.9", "1.1",
                                         "1.3", "1.4", "1.6", "1.7",  "1.8", "1.9", "2.0", "2.2",
                                         "2.3", "2.5", "2.7", "2.8",  "3.0", "3.1", "3.3", "3.4",
                                         "3.6", "3.8", "3.9", "4.1",  "4.2", "4.5", "4.7", "4.8"};

}  // namespace

uint8_t LziThresholdOfIndex(int index) {
  const int value = 8 * std::clamp(index, 0, 31);
  return static_cast<uint8_t>(value < 8 ? 24 : std::min(value, 255));
}

TFormPorogLzi::TFormPorogLzi(QWidget* owner) : QDialog(owner) {
  setWindowTitle(U("Выбор порога УЛЗ ЛЗИ"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(U("Порог УЛЗ [В]"), this);
  group->setToolTip(U("Чувствительность приемника РУФ-47"));
  auto* grid = new QGridLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < 32; ++i) {
    Items[i] = new QRadioButton(U(kThresholdTexts[i]), group);
    buttons->addButton(Items[i], i);
    grid->addWidget(Items[i], i % 16, i / 16);
  }
  Items[3]->setChecked(true);
  layout->addWidget(group);
  ButtonSetPorog = new QPushButton(U("Установить"), this);
  ButtonSetPorog->setDefault(true);
  layout->addWidget(ButtonSetPorog);
  connect(ButtonSetPorog, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormPorogLzi::SetThreshold(uint8_t threshold) { Items[std::min(threshold / 8, 31)]->setChecked(true); }

int TFormPorogLzi::SelectedIndex() const {
  for (int i = 0; i < 32; ++i)
    if (Items[i]->isChecked()) return i;
  return 3;
}

uint8_t TFormPorogLzi::GetThreshold() const { return LziThresholdOfIndex(SelectedIndex()); }
