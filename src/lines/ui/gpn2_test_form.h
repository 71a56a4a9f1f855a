#pragma once
// "ГПН-2": the loop and counter block's test and set-up window -- the
// counters, loop states and times, supply values and link quality; the
// NAMUR thresholds of the loops; the block's memory (behind Ctrl+E and the
// access password); the serial numbers; the password. The block's
// operations are lines::Gpn2Test's.

#include <array>
#include <cstdint>
#include <string>

#include "lines/gpn2_test.h"
#include "lines/ui/line_block_form.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TGpn2Test : public TLineBlockForm {
 public:
  TGpn2Test(QWidget* owner, uint8_t address);
  ~TGpn2Test() override;

  void TimerTimer() override;
  lines::Gpn2Test& core() { return core_; }

  void ShowChannels();
  // The grids' columns fitted to their width.
  void FormResize();
  void TabSheet2Show();
  void EditRposChange();
  void StringGrid2Click();
  void ButtonSaveOneClick();
  void ButtonSaveAllClick();
  void ButtonDelClick();
  void TabSheetEpromShow();
  void StringGrid3Click(int row, int column);
  void StringGrid3DblClick(int row, int column);
  void pmCntToFileClick();
  void pmCntWriteClick();
  void pmClearCntClick();
  void pmWriteCntClick();
  void LabelSNClick();
  void pmSerNumClick();
  void ReadSerialNumber();
  void ButtonSaveSNClick();
  void ButtonPasswordClick();
  bool CheckAccess();

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheetEprom = nullptr;
  QWidget* TabSheet4 = nullptr;
  QWidget* TabSheet5 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QTableWidget* StringGrid2 = nullptr;
  QTableWidget* StringGrid3 = nullptr;
  QLabel *LabelSN = nullptr, *LabelDate = nullptr, *LabelTamper = nullptr, *LabelTM = nullptr, *TEMPER = nullptr;
  QLabel *LabelULine = nullptr, *LabelUAkk = nullptr, *EditCharge = nullptr, *LabelSerNum = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel *LabelProgress = nullptr, *LabelRufError = nullptr;
  QLineEdit *EditRpos = nullptr, *EditRpar = nullptr, *EditPorogH = nullptr, *EditPorogM = nullptr,
            *EditPorogL = nullptr;
  QPushButton *ButtonSaveOne = nullptr, *ButtonSaveAll = nullptr, *ButtonDel = nullptr;
  QLineEdit *EditSN1 = nullptr, *EditSN2 = nullptr;
  QPushButton* ButtonSaveSN = nullptr;
  QLineEdit *EditPasswordOld = nullptr, *EditPassword = nullptr;
  QPushButton* ButtonPassword = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *pmCntToFile = nullptr, *pmCntWrite = nullptr, *pmClearCnt = nullptr, *pmWriteCnt = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction *pmSerNum = nullptr, *pmGetSerNum = nullptr, *pmShowEprom = nullptr;
  // The loop picture of the "Настройка" page: the four loop states with the
  // threshold edits between them.
  QWidget* LoopPicture = nullptr;
  std::string Password;
  std::string EnteredPassword;
  std::array<uint8_t, 256> EpromImage{};

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A click on LabelSN reads the electronic serial number again; Ctrl+S
  // and Ctrl+E reach the window before the control that has the focus
  // (an edit would take Ctrl+E as the end of its line).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int SelectedLoopRow() const;
  // Ctrl+S and Ctrl+E; false for any other key.
  bool WindowKey(QKeyEvent* event);
  void SetEpromCell(int address, const char* text);
  lines::Gpn2Test core_;
  bool ticking_ = false;
  // The connection held for the window's life (its exchanges need it open).
  bool connection_used_ = false;
};

extern TGpn2Test* Gpn2TestForm;
