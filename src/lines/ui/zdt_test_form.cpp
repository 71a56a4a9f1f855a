/*
 * Runs the test window for a block with key cells, moving data between the widgets and a core
 * object. Each slot first calls the core, then copies the core's texts and colours back to the
 * screen. Two timers drive it: the poll timer reaches TimerTimer, and a second one, made here,
 * refreshes the indicator. Row numbers start at 1 in the core and in the widget names, while the
 * widget arrays start at 0. The constructor fills those arrays before it opens the core, and
 * starts polling last.
 */
#include "lines/ui/zdt_test_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "foundation/message_log.h"
#include "foundation/ui/wait_cursor.h"
#include "ui_zdt_test_form.h"
#include "foundation/ui/qt_text.h"

TZdtTestForm* ZdtTestForm = nullptr;

namespace {

using foundation::U;

// The name is the prefix plus the row number: "LabelN" with 3 finds LabelN3. findChild gives null
// when nothing matches, and the constructor uses the results at once, so the layout must hold
// these widgets for rows 1 to kRows.
template <typename T>
T* Child(QWidget* parent, const char* name, int n) {
  return parent->findChild<T*>(QString::fromUtf8(name) + QString::number(n));
}

}  // namespace

TZdtTestForm::TZdtTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЗДТ без ID", lines::ZdtTest::kTimerMs),
      ui_(std::make_unique<Ui::TZdtTestForm>()),
      core_(address) {
  // This creates the children that the lookups by name below depend on.
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusBar);
  for (int n = 1; n <= kRows; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    LabelN[i] = Child<QLabel>(this, "LabelN", n);
    EditState[i] = Child<QLineEdit>(this, "EditState", n);
    BtnState[i] = Child<QPushButton>(this, "BtnState", n);
    EditKey[i] = Child<QLineEdit>(this, "EditKey", n);
    BtnWrite[i] = Child<QPushButton>(this, "BtnWrite", n);
    EditState[i]->setAutoFillBackground(true);
    BtnState[i]->setProperty("Tag", n);
    BtnWrite[i]->setProperty("Tag", n);
    connect(BtnState[i], &QPushButton::clicked, this, [this, n] { BtnStateClick(n); });
    connect(BtnWrite[i], &QPushButton::clicked, this, [this, n] { BtnWriteClick(n); });
  }
  GroupBoxKeys = ui_->GroupBoxKeys;
  LabelCurrentKey = ui_->LabelCurrentKey;
  ListReceived = ui_->ListReceived;
  BtnClear = ui_->BtnClear;
  LabelMode = ui_->LabelMode;
  LabelIndicator = ui_->LabelIndicator;
  CheckURP0 = ui_->CheckURP0;
  CheckURP1 = ui_->CheckURP1;
  lines::PaintBackground(LabelCurrentKey, lines::Colour::kLime);
  lines::PaintBackground(LabelIndicator, lines::Colour::kRed);
  connect(BtnClear, &QPushButton::clicked, this, [this] { BtnClearClick(); });
  IndicatorTimer = new QTimer(this);
  IndicatorTimer->setObjectName("IndicatorTimer");
  IndicatorTimer->setInterval(lines::ZdtTest::kIndicatorMs);
  connect(IndicatorTimer, &QTimer::timeout, this, [this] { IndicatorTimerTimer(); });
  IndicatorTimer->start();

  std::string caption;
  {
    TWaitCursor wait;
    caption = core_.Open();
  }
  // With an empty caption the title stays as it was and no row is hidden.
  if (!caption.empty()) {
    setWindowTitle(U(caption));
    CheckURP1->setVisible(core_.urp1_visible());
    // The short model's rows 1 to 5 only.
    for (int n = core_.cell_count() + 1; n <= kRows; ++n) {
      // With five cells the loop starts at n = 6, whose widgets sit at index 5.
      const size_t i = static_cast<size_t>(n - 1);
      for (QWidget* w : {static_cast<QWidget*>(LabelN[i]), static_cast<QWidget*>(EditState[i]),
                         static_cast<QWidget*>(BtnState[i]), static_cast<QWidget*>(EditKey[i]),
                         static_cast<QWidget*>(BtnWrite[i])})
        w->setVisible(false);
    }
  }
  ShowCells();
  StartPolling();
}

TZdtTestForm::~TZdtTestForm() = default;

// Takes a row number from 1. An empty text clears its field but leaves the previous colour, and
// the key field loses whatever was typed in it.
void TZdtTestForm::ShowCell(int n) {
  const lines::ZdtTest::Cell& c = core_.cell(n);
  const size_t i = static_cast<size_t>(n - 1);
  EditState[i]->setText(U(c.state_text));
  if (!c.state_text.empty()) lines::PaintBackground(EditState[i], c.state_colour);
  EditKey[i]->setText(U(c.key_text));
  if (!c.key_text.empty()) lines::PaintBackground(EditKey[i], c.key_colour);
}

void TZdtTestForm::ShowCells() {
  for (int n = 1; n <= core_.cell_count(); ++n) ShowCell(n);
}

void TZdtTestForm::TimerTimer() {
  // Read before the tick, so that a registration which ends during the tick still gets its cell
  // redrawn. Other rows are not redrawn here, which keeps keys being typed in them.
  const bool registering = core_.registering();
  core_.Tick(CheckURP0->isChecked(), CheckURP1->isChecked());
  if (registering) ShowCell(core_.registered_cell());
  LabelCurrentKey->setText(U(core_.current_key_text()));
  // The list is matched by length only. Surplus rows go from the end, and takeItem hands over
  // ownership, hence the delete. With 3 rows shown and 5 keys received, entries 3 and 4 are added
  // and the last becomes current.
  const auto& received = core_.received();
  while (ListReceived->count() > static_cast<int>(received.size())) delete ListReceived->takeItem(ListReceived->count() - 1);
  for (int k = ListReceived->count(); k < static_cast<int>(received.size()); ++k) {
    ListReceived->addItem(U(received[static_cast<size_t>(k)]));
    ListReceived->setCurrentRow(k);
  }
  if (!core_.mode_text().empty()) LabelMode->setText(U(core_.mode_text()));
  ShowFrame(core_.frame());
}

void TZdtTestForm::IndicatorTimerTimer() {
  core_.IndicatorTick(CheckURP0->isChecked(), CheckURP1->isChecked());
  lines::PaintBackground(LabelIndicator, core_.indicator());
  if (core_.registering()) LabelMode->setText(U(core_.mode_text()));
}

void TZdtTestForm::BtnStateClick(int n) {
  core_.ChangeState(n);
  ShowCell(n);
}

void TZdtTestForm::BtnWriteClick(int n) {
  const std::string text = EditKey[static_cast<size_t>(n - 1)]->text().toStdString();
  // A text that is no key sends nothing; a failed write keeps the typed
  // text for another try.
  const std::string refusal = lines::ZdtTest::KeyTextRefusal(n, text);
  if (!refusal.empty()) {
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  if (core_.WriteKey(n, text))
    ShowCell(n);
  else
    ShowErrorMessage("Ошибка записи ключа №%d!", n);
}

void TZdtTestForm::BtnClearClick() {
  // Both copies must go: if only the widget were cleared, the next poll would add the core's keys
  // again.
  core_.ClearReceived();
  ListReceived->clear();
}
