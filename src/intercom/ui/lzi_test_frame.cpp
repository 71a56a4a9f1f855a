/*
 * Shows the steps of a production test as a four-column grid of number, name, value and verdict,
 * and keeps the same outcome in a results record that can be saved and loaded. Steps count from 1
 * in the interface, in marks_ and in Results.Steps, while grid rows count from 0. SetStepResult
 * updates the grid, the marks and the record together, and ResetSteps clears all three. A delegate
 * paints each row from the mark stored in its first cell. An adapter at the end lets the test
 * window drive the frame through the LziStepView interface.
 */
#include "intercom/ui/lzi_test_frame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "lines/ui/lzi_step_view.h"

using foundation::U;

namespace {

// A row's mark lives in its column-0 item.
constexpr int kMarkRole = Qt::UserRole;

// Column 0 light grey; the other cells in their row's colour (pink failed,
// light green passed, white not done) with black text, or blue with the
// row's colour as text when selected; over the fading gradient, the texts
// centred but the step names 4 pixels from the left.
class StepGridDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The mark is taken from column 0 whichever cell is being drawn, so one value there colours
    // the whole row.
    const int mark = index.siblingAtColumn(0).data(kMarkRole).toInt();
    // Red sits in the low byte and blue in the high one: 0xDDDDFF is red 255 with green and blue
    // 221, hence pink, and the 0xFF0000 used for selection is pure blue.
    const uint32_t row_colour = mark == 1 ? 0xDDDDFFu : mark == 2 ? 0xD5FFD5u : 0xFFFFFFu;
    const bool fixed = index.column() == 0;
    const bool selected = !fixed && (option.state & QStyle::State_Selected);
    painter->save();
    FillRectFadingGradient(*painter, option.rect, fixed ? 0xEFEFEFu : selected ? 0xFF0000u : row_colour);
    painter->setPen(selected ? foundation::WinColor(row_colour) : QColor(Qt::black));
    painter->setFont(option.font);
    const QString text = index.data().toString();
    if (index.column() == 1)
      painter->drawText(option.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    else
      painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

}  // namespace

TFrameLziTest::TFrameLziTest(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameLziTest");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(intercom::kLziTestSteps, 4, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setHorizontalHeaderLabels({"", "", "", ""});
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setItemDelegate(new StepGridDelegate(StringGrid1));
  StringGrid1->viewport()->installEventFilter(this);
  root->addWidget(StringGrid1);
  ResetSteps();
}

// Needs StringGrid1 to exist, so the constructor calls it last. It fills every cell with a fresh
// item, which lets the other methods use item() without a null check; setItem hands the item to
// the table, which deletes the one it replaces.
void TFrameLziTest::ResetSteps() {
  Results.Reset();
  for (int step = 1; step <= intercom::kLziTestSteps; ++step) {
    const int row = step - 1;
    const QString texts[4] = {QString::number(step), U(intercom::LziStepName(step)), QString(), QString()};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      StringGrid1->setItem(row, c, item);
    }
    StringGrid1->item(row, 0)->setData(kMarkRole, 0);
    marks_[step] = 0;
  }
}

// The viewport is watched, not the frame, because its width is what the columns are computed from.
// The event is only observed: the base class result lets it go on to the viewport.
bool TFrameLziTest::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FrameResize();
  return QWidget::eventFilter(watched, event);
}

// Column 1 takes what the fixed columns leave. With a viewport of 500 and fixed widths of 40, 150
// and 70 it gets 500 - 260 - 24 = 216; in a very narrow grid the result is held at 0 instead of
// going negative.
void TFrameLziTest::FrameResize() {
  const QFontMetrics metrics(StringGrid1->font());
  const int widths[4] = {metrics.horizontalAdvance(QStringLiteral("   00   ")), 0,
                         metrics.horizontalAdvance(QStringLiteral("    999 (999...999)      ")),
                         metrics.horizontalAdvance(QStringLiteral("   ERROR   "))};
  StringGrid1->setColumnWidth(0, widths[0]);
  StringGrid1->setColumnWidth(2, widths[2]);
  StringGrid1->setColumnWidth(3, widths[3]);
  StringGrid1->setColumnWidth(1, std::max(0, StringGrid1->viewport()->width() - widths[0] - widths[2] - widths[3] - 24));
}

void TFrameLziTest::SelectStep(int step) {
  if (step >= 1 && step <= StringGrid1->rowCount()) StringGrid1->setCurrentCell(step - 1, 1);
}

// Steps outside the grid or the arrays are ignored, which keeps the indexing below in range. The
// step also becomes the current row, so the selection follows the test as results arrive.
void TFrameLziTest::SetStepResult(int step, bool passed, const std::string& value) {
  if (step < 1 || step > StringGrid1->rowCount() || step > intercom::kLziTestSteps) return;
  SelectStep(step);
  marks_[step] = passed ? 2 : 1;
  StringGrid1->item(step - 1, 0)->setData(kMarkRole, marks_[step]);
  StringGrid1->item(step - 1, 2)->setText(U(value));
  StringGrid1->item(step - 1, 3)->setText(U(passed ? "OK" : "Ошибка"));
  Results.Steps[step].passed = passed ? 1 : 0;
  Results.Steps[step].value = value;
}

int TFrameLziTest::Mark(int step) const {
  return step >= 1 && step <= intercom::kLziTestSteps ? marks_[step] : 0;
}

bool TFrameLziTest::SaveResults(const std::string& file_name, std::string* error) {
  return Results.SaveToFile(file_name, error);
}

bool TFrameLziTest::LoadResults(const std::string& file_name, std::string* error) {
  // Reading into a local record first means a refused file changes neither the grid nor Results.
  intercom::LZI_TEST_RESULTS loaded;
  if (!loaded.LoadFromFile(file_name, error)) return false;
  ResetSteps();
  for (int step = 1; step <= intercom::kLziTestSteps; ++step)
    SetStepResult(step, loaded.Steps[step].passed != 0, loaded.Steps[step].value);
  // Assigned last because ResetSteps cleared Results and SetStepResult rebuilds only the values
  // and the flags, the latter reduced to 0 or 1. This puts back the record exactly as it was read.
  Results = loaded;
  return true;
}

namespace {

// The frame as the test window's step view; the window owns the frame.
class FrameStepView final : public lines::LziStepView {
 public:
  explicit FrameStepView(QWidget* parent) : frame_(new TFrameLziTest(parent)) {}
  QWidget* Widget() override { return frame_; }
  void ResetSteps() override {
    if (frame_) frame_->ResetSteps();
  }
  void SelectStep(int step) override {
    if (frame_) frame_->SelectStep(step);
  }
  void SetStepResult(int step, bool passed, const std::string& value) override {
    if (frame_) frame_->SetStepResult(step, passed, value);
  }

 private:
  // The parent widget may delete the frame while this view still exists. QPointer then turns null,
  // and the calls above do nothing instead of reaching a dead widget.
  QPointer<TFrameLziTest> frame_;
};

}  // namespace

void intercom_ui::RegisterLziTestFrame() {
  lines::SetLziStepViewMaker(
      [](QWidget* parent) -> std::unique_ptr<lines::LziStepView> { return std::make_unique<FrameStepView>(parent); });
}
