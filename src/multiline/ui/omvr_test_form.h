#pragma once
// "ОМВР": the telephone-line unit's test window -- the line state, the
// device state and the line signals polled through the unit's byte
// channel, "Сброс ОМВР", and the debug panel ("Вид" -> "Панель отладки")
// with the ringing signal's level, its parameters read and written, and a
// RAM byte read.

#include <array>
#include <cstdint>

#include "lines/ui/line_block_form.h"
#include "multiline/omvr_test.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TOMVRTestForm : public TLineBlockForm {
 public:
  TOMVRTestForm(QWidget* owner, uint8_t address);
  ~TOMVRTestForm() override;

  void TimerTimer() override;
  void ClearButtonClick();
  void mPanel2Click();
  void ButtonGetBellParClick();
  void ButtonSaveBelClick();
  void ButtonWLClick() { WriteBellTimer(false); }
  void ButtonWHClick() { WriteBellTimer(true); }
  void ButtonReadRamClick();
  multiline::OmvrTest& core() { return core_; }

  std::array<QLabel*, 7> LineLabel{};   // "СОСТОЯНИЕ ЛИНИИ"
  QLabel* StateText = nullptr;          // "СТАТУС"
  std::array<QLabel*, 3> StateLabel{};
  QLabel* SignalText = nullptr;         // "ОШИБКИ"
  std::array<QLabel*, 3> ErrorLabel{};
  QPushButton* ClearButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QWidget* PanelDebug = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QLabel* LabelBell = nullptr;
  QPushButton* ButtonGetBellPar = nullptr;
  QLineEdit* EditBellLevel = nullptr;
  QPushButton* ButtonSaveBel = nullptr;
  QLineEdit* EditFr = nullptr;
  QPushButton* ButtonWL = nullptr;
  QPushButton* ButtonWH = nullptr;
  QLineEdit* EditDel = nullptr;
  QLineEdit* EditRamAdr = nullptr;
  QPushButton* ButtonReadRam = nullptr;
  QLineEdit* EditRamVal = nullptr;
  QAction* mExit = nullptr;
  QAction* mPanel2 = nullptr;

 protected:
  // The window keeps no placement.
  void LoadPlacement() override {}
  void SavePlacement() const override {}

 private:
  void WriteBellTimer(bool high);
  // A typed value refused: the message names the text and the range.
  void Refuse(const std::string& text);
  void ShowFields();
  // The debug transaction's failure box.
  void Report(multiline::OmvrTest::Result result);

  multiline::OmvrTest core_;
};

extern TOMVRTestForm* OMVRTestForm;
