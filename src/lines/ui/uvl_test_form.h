#pragma once
// "Пульт через МЗР": the fire and guard panel's line test window -- in
// link mode the test bytes through the МЗР adapter with the request, no-
// answer and wrong-answer counts, the link status and a quality bar per test
// byte; in state mode the panel's eight status lamps. The layout is
// uvl_test_form.ui; it keeps no placement.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/ui/line_block_form.h"
#include "lines/uvl_test.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace Ui {
class TUvlTestForm;
}

class TUvlTestForm : public TLineBlockForm {
 public:
  TUvlTestForm(QWidget* owner, uint8_t address);
  ~TUvlTestForm() override;

  void TimerTimer() override;
  // The two choices.
  void StateClick();
  void LinkClick();
  const lines::UvlTest& core() const { return core_; }

  std::array<QLabel*, 8> Lamp{};
  std::array<QProgressBar*, 4> Bar{};
  QLabel* LabelIdentity = nullptr;
  QLabel* LabelSend = nullptr;
  QLabel* LabelRequests = nullptr;
  QLabel* LabelNoAnswers = nullptr;
  QLabel* LabelErrors = nullptr;
  QLabel* LabelStatus = nullptr;
  QRadioButton* RadioState = nullptr;
  QRadioButton* RadioLink = nullptr;
  QPushButton* BtnClose = nullptr;

 protected:
  void LoadPlacement() override {}
  void SavePlacement() const override {}

 private:
  void Show();

  std::unique_ptr<Ui::TUvlTestForm> ui_;
  lines::UvlTest core_;
};

extern TUvlTestForm* UvlTestForm;
