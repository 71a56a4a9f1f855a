/*
 * Lays out a few small dialogs and paints the envelope of a sound file. The dialogs keep no state
 * beyond their widgets: the confirming button ends them through accept(), and typed text is left
 * in the public fields without being checked here. The list and threshold dialogs also translate
 * between a value and a selected line or radio button, in both directions. The wave frame holds
 * only an envelope and a position, and works out its picture from them and the current widget size
 * at each repaint.
 */
#include "intercom/ui/small_dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "foundation/ui/qt_text.h"
#include "intercom/wave_envelope.h"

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
  // The first click of the pair has already made the line current, so SelectedAddress gives the
  // line that was double-clicked.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Can be called again, since the old lines go first. With an empty vector no row becomes current
// and SelectedAddress then gives 0.
void TFormSelVti::Fill(const std::vector<uint8_t>& addresses, uint8_t preferred) {
  ListBox1->clear();
  int chosen = -1;
  for (uint8_t address : addresses) {
    auto* item = new QListWidgetItem(U("Адрес " + std::to_string(address)), ListBox1);
    item->setData(Qt::UserRole, address);
    // Creating the item with the list as parent has already appended it, so its row is count() -
    // 1. The first match wins: for addresses 3, 7, 7 and preferred 7 row 1 is chosen.
    if (address == preferred && chosen < 0) chosen = ListBox1->count() - 1;
  }
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(chosen >= 0 ? chosen : 0);
}

uint8_t TFormSelVti::SelectedAddress() const {
  const QListWidgetItem* item = ListBox1->currentItem();
  // A list can have a current item that is not selected, so both are tested before the address
  // stored in UserRole is read back.
  return item && item->isSelected() ? static_cast<uint8_t>(item->data(Qt::UserRole).toUInt()) : 0;
}

namespace {

// The position is the item index, so the order ties each text to the byte LziThresholdOfIndex
// gives for it. The text with the asterisk is index 3, the one checked at the start.
const char* const kThresholdTexts[32] = {"0.0", "0.2", "0.3", "0.5*", "0.6", "0.8", "0.9", "1.1",
                                         "1.3", "1.4", "1.6", "1.7",  "1.8", "1.9", "2.0", "2.2",
                                         "2.3", "2.5", "2.7", "2.8",  "3.0", "3.1", "3.3", "3.4",
                                         "3.6", "3.8", "3.9", "4.1",  "4.2", "4.5", "4.7", "4.8"};

}  // namespace

// Out-of-range indexes are pulled into 0..31 first. Index 5 gives 40 and index 31 gives 248, while
// index 0 gives 24 instead of 0, the same byte as index 3.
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
  // The group makes the 32 buttons exclusive across both grid columns and gives each its index as
  // id.
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < 32; ++i) {
    Items[i] = new QRadioButton(U(kThresholdTexts[i]), group);
    buttons->addButton(Items[i], i);
    // Fills column by column, 16 to each: item 17 lands in row 1 of column 1.
    grid->addWidget(Items[i], i % 16, i / 16);
  }
  Items[3]->setChecked(true);
  layout->addWidget(group);
  ButtonSetPorog = new QPushButton(U("Установить"), this);
  ButtonSetPorog->setDefault(true);
  layout->addWidget(ButtonSetPorog);
  connect(ButtonSetPorog, &QPushButton::clicked, this, &QDialog::accept);
}

// The division drops the low three bits, so 47 checks item 5, which reads back as 40. A threshold
// of 0 checks item 0 and reads back as 24.
void TFormPorogLzi::SetThreshold(uint8_t threshold) { Items[std::min(threshold / 8, 31)]->setChecked(true); }

int TFormPorogLzi::SelectedIndex() const {
  for (int i = 0; i < 32; ++i)
    if (Items[i]->isChecked()) return i;
  // The same index the constructor checks, used if no button is found checked.
  return 3;
}

uint8_t TFormPorogLzi::GetThreshold() const { return LziThresholdOfIndex(SelectedIndex()); }

namespace {

// A captioned field with its hint text below.
QLineEdit* Field(QWidget* owner, QHBoxLayout* row, const char* caption, const char* hint) {
  auto* column = new QVBoxLayout();
  column->addWidget(new QLabel(U(caption), owner));
  auto* edit = new QLineEdit(owner);
  edit->setMaximumWidth(80);
  column->addWidget(edit);
  column->addWidget(new QLabel(U(hint), owner));
  row->addLayout(column);
  return edit;
}

// Appends the button row below what the layout already holds, so the dialogs call it last. The two
// created buttons are handed back through the reference parameters.
void OkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, const char* ok_text) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  ok = new QPushButton(U(ok_text), dialog);
  ok->setDefault(true);
  cancel = new QPushButton(U("Отмена"), dialog);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace

TFormVtiDate::TFormVtiDate(QWidget* owner) : QDialog(owner) {
  setWindowTitle(U("Дата производства ВТИ"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  EditDate = Field(this, row, "Дата", "(1...31)");
  EditMonth = Field(this, row, "Месяц", "(1...12)");
  EditYear = Field(this, row, "Год", "(2015...)");
  layout->addLayout(row);
  OkCancel(this, layout, ButtonOk, ButtonCancel, "ОК");
}

intercom_ui::TFormVtiSerNum::TFormVtiSerNum(QWidget* owner) : QDialog(owner) {
  setWindowTitle(U("Новый формат серийного номера ВТИ"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  EditYear = Field(this, row, "Год", "(0...99)");
  // Part of the number's printed form, not a field: the text is a fixed label and cannot be read
  // from the three edits.
  row->addWidget(new QLabel(U("- 45"), this));
  EditMonth = Field(this, row, "Месяц", "(1...12)");
  row->addWidget(new QLabel(U("-"), this));
  EditNum = Field(this, row, "Номер", "(1...4095)");
  layout->addLayout(row);
  OkCancel(this, layout, ButtonOk, ButtonCancel, "ОК");
}

// The suffix is joined to the title as it is, so it has to bring its own leading space or
// separator.
TFormTrainNum::TFormTrainNum(QWidget* owner, const std::string& caption_suffix) : QDialog(owner) {
  setWindowTitle(U("Настройка ПУ" + caption_suffix));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(U("Номер поезда:"), this));
  EditTrainNum = new QLineEdit(this);
  row->addWidget(EditTrainNum);
  layout->addLayout(row);
  OkCancel(this, layout, ButtonOk, ButtonCancel, "OK");
}

TFrameWave::TFrameWave(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(40);
}

bool TFrameWave::LoadFile(const std::string& name) {
  Clear();
  update();
  // Read into a local vector, so that whatever a failed read leaves in it does not reach
  // envelope_.
  std::vector<uint8_t> envelope;
  if (!intercom::LoadWaveEnvelope(name, envelope)) return false;
  envelope_ = std::move(envelope);
  update();
  return true;
}

void TFrameWave::Clear() {
  envelope_.clear();
  position_ms_ = 0;
}

void TFrameWave::SetPosition(int64_t ms) {
  if (ms == position_ms_) return;
  position_ms_ = ms;
  update();
}

// Depends on the current width, so the same x can mean another time after a resize.
int64_t TFrameWave::PixelToMs(int x) const { return intercom::WavePixelToMs(x, envelope_.size(), width()); }

void TFrameWave::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  // A pixmap with a zero side is null and cannot be painted on, hence at least one pixel each way.
  QPixmap picture(std::max(w, 1), std::max(h, 1));
  QPainter p(&picture);
  const intercom::WaveColumns columns = intercom::WaveColumnsFor(envelope_, w, position_ms_);
  const int n = static_cast<int>(columns.values.size());
  // Black covers the envelope and one column more, grey the rest: with n = 100 and w = 300 that is
  // columns 0..100 and 101..299.
  p.fillRect(0, 0, n + 1, h, Qt::black);
  if (n + 1 < w) p.fillRect(n + 1, 0, w - n - 1, h, QColor(192, 192, 192));
  const int half = h / 2;
  p.setPen(Qt::yellow);
  for (int i = 0; i < n; ++i) {
    // Scales to half the height: a value of 255 at h = 40 gives 19, a line from 1 to 39 around the
    // middle.
    const int f = columns.values[static_cast<size_t>(i)] * h / 512;
    p.drawLine(i, h - half - f, i, h - half + f);
  }
  p.setPen(Qt::white);
  p.drawRect(0, 0, w - 1, h - 1);
  p.setPen(Qt::yellow);
  p.drawLine(0, half, std::max(n - 1, 0), half);
  p.setPen(Qt::red);
  // Drawn last, so the envelope and the centre line do not hide the marker.
  p.drawLine(columns.marker, 1, columns.marker, h - 1);
  p.end();
  QPainter(this).drawPixmap(0, 0, picture);
}
