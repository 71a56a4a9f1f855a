#pragma once
// TFrameLziTest: the eleven steps of a passenger talk unit's production
// test with their values and verdicts, and the test's results record.

#include <QWidget>

#include <string>

#include "intercom/lzi_test_frame.h"

class QTableWidget;

class TFrameLziTest final : public QWidget {
 public:
  explicit TFrameLziTest(QWidget* parent);

  void ResetSteps();
  void SelectStep(int step);
  void SetStepResult(int step, bool passed, const std::string& value);
  bool SaveResults(const std::string& file_name, std::string* error = nullptr);
  // A file refused (a damaged pass flag) leaves the steps shown as they
  // were, the reason in `error`.
  bool LoadResults(const std::string& file_name, std::string* error = nullptr);
  // 0 not done, 1 failed, 2 passed.
  int Mark(int step) const;
  // Column 0 as wide as "   00   ", 2 as "    999 (999...999)      ", 3 as
  // "   ERROR   "; column 1 the rest of the grid's width less 24 pixels.
  void FrameResize();

  QTableWidget* StringGrid1 = nullptr;
  intercom::LZI_TEST_RESULTS Results;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int marks_[intercom::kLziTestSteps + 1] = {};
};

namespace intercom_ui {

// Has the talk unit's production test window (line device tests) show a
// TFrameLziTest as its step list.
void RegisterLziTestFrame();

}  // namespace intercom_ui
