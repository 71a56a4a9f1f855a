#include "intercom/ui/lzi_test_frame.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "foundation/ui/qt_text.h"
#include "lines/ui/lzi_step_view.h"

using foundation::U;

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
  StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  root->addWidget(StringGrid1);
  ResetSteps();
}

void TFrameLziTest::ResetSteps() {
  Results.Reset();
  for (int step = 1; step <= intercom::kLziTestSteps; ++step) {
    const int row = step - 1;
    const QString texts[4] = {QString::number(step), U(intercom::LziStepName(step)), QString(), QString()};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      item->setBackground(c == 0 ? QColor(239, 239, 239) : QColor(255, 255, 255));
      StringGrid1->setItem(row, c, item);
    }
    marks_[step] = 0;
  }
}

void TFrameLziTest::SelectStep(int step) {
  if (step >= 1 && step <= StringGrid1->rowCount()) StringGrid1->setCurrentCell(step - 1, 1);
}

void TFrameLziTest::SetStepResult(int step, bool passed, const std::string& value) {
  if (step < 1 || step > StringGrid1->rowCount() || step > intercom::kLziTestSteps) return;
  SelectStep(step);
  marks_[step] = passed ? 2 : 1;
  const QColor colour = passed ? QColor(213, 255, 213) : QColor(255, 221, 221);
  StringGrid1->item(step - 1, 2)->setText(U(value));
  StringGrid1->item(step - 1, 3)->setText(U(passed ? "OK" : "Ошибка"));
  for (int c = 1; c < 4; ++c) StringGrid1->item(step - 1, c)->setBackground(colour);
  Results.Steps[step].passed = passed ? 1 : 0;
  Results.Steps[step].value = value;
}

int TFrameLziTest::Mark(int step) const {
  return step >= 1 && step <= intercom::kLziTestSteps ? marks_[step] : 0;
}

bool TFrameLziTest::SaveResults(const std::string& file_name, std::string* error) {
  return Results.SaveToFile(file_name, error);
}

bool TFrameLziTest::LoadResults(const std::string& file_name) {
  ResetSteps();
  if (!Results.LoadFromFile(file_name)) return false;
  const intercom::LZI_TEST_RESULTS loaded = Results;
  for (int step = 1; step <= intercom::kLziTestSteps; ++step)
    SetStepResult(step, loaded.Steps[step].passed != 0, loaded.Steps[step].value);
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
  QPointer<TFrameLziTest> frame_;
};

}  // namespace

void intercom_ui::RegisterLziTestFrame() {
  lines::SetLziStepViewMaker(
      [](QWidget* parent) -> std::unique_ptr<lines::LziStepView> { return std::make_unique<FrameStepView>(parent); });
}
