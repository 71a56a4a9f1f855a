#pragma once
// "TestLBN64": the ЛБН-64 concentrator's test window -- the 64 channels on
// four pages of 16 (kind, state picture, resistance), the page's kinds set
// at once or one channel at a time (the channel-type dialog), the loop
// thresholds of the NAMUR, security and fire kinds, and the dump of the
// block's memory. The visible channel page is polled every 2 seconds while
// the channels tab is shown.

#include <QDialog>

#include <array>
#include <cstdint>

#include "devkit/ui/poll_window.h"
#include "multiline/lbn64_test.h"

class QButtonGroup;
class QPoint;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

class TTestLBN64 : public devkit::TPollWindow {
 public:
  TTestLBN64(QWidget* owner, uint8_t address);
  ~TTestLBN64() override;

  // The handlers, by their names in the window's design.
  void Timer16Timer();
  void PageControl1Change();
  void PCMainChange();
  void PageControlNastrChange();
  void SetPageKind(int page, uint8_t kind);
  void CheckBoxDelHelpClick(QCheckBox* clicked);
  // The mouse at `at` (the group box's coordinates) in the kind-setting
  // group of page `page`: the poll waits while it rests over the buttons.
  void GroupBoxUstAllMouseMove(int page, const QPoint& at);
  // The mouse at `at` (the grid's viewport coordinates; `global` on the
  // screen) over the grid of page `page`: the cell's hint at once, none
  // while hints are switched off.
  void GridMouseMove(int page, const QPoint& at, const QPoint& global);
  // A double click on (row, column) of the grid of page `page`.
  void GridDblClick(int page, int row, int column);
  // Rewrites the grid of page `page` from the window core (texts, colours,
  // pictures, hints).
  void ShowGrid(int page);
  void ShowDump();

  multiline::Lbn64Test& core() { return core_; }

  QTabWidget* PCMain = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTabWidget* PageControlNastr = nullptr;
  std::array<QTableWidget*, 4> StringGrid_CH{};
  std::array<QLabel*, 4> Panel_Z_CH{};
  std::array<QCheckBox*, 5> CheckBoxDelHelp{};
  std::array<QGroupBox*, 4> GroupBoxUstAll{};
  // Kind buttons by page and kind code (security, fire, NAMUR, reed).
  std::array<std::array<QPushButton*, 4>, 4> KindButtons{};
  QTableWidget* SGEPROM = nullptr;
  QLineEdit *EditNamRpos = nullptr, *EditNamRpar = nullptr, *EditNamPorogL = nullptr, *EditNamPorogM = nullptr,
            *EditNamPorogH = nullptr;
  QLineEdit *EditOhrPos = nullptr, *EditOhrUt = nullptr, *EditPorogL = nullptr, *EditPorogH = nullptr;
  QLineEdit *EditFireRpos = nullptr, *EditFireRpar = nullptr, *EditFireRut = nullptr, *EditPorogLFire = nullptr,
            *EditPorogMFire = nullptr, *EditPorogHFire = nullptr;
  QPushButton *ButtonWhriteNam = nullptr, *ButtonOhrWhrite = nullptr, *Button1 = nullptr;

 protected:
  void Tick() override { Timer16Timer(); }
  void FormClose() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCounts();
  // The core's field texts into the edits; with `since`, only the texts
  // the core changed from it.
  void ShowFields(const multiline::ThresholdFields* since = nullptr);
  void FieldEdited(QLineEdit* edit, std::string multiline::ThresholdFields::*field);
  void WriteThresholds(multiline::ThresholdKind kind);
  void ShowHint();

  multiline::Lbn64Test core_;
};

// The channel-type dialog "Установка типа канала" for one channel of the
// window's current page.
class TForm_Nastr : public QDialog {
 public:
  TForm_Nastr(TTestLBN64* owner, uint8_t address, int channel);
  void RadioGroup_NastrClick(int kind);

  QButtonGroup* RadioGroup_Nastr = nullptr;
  QPushButton* BitBtn_Nastr = nullptr;

 private:
  TTestLBN64* window_;
  int channel_;
  bool error_flag_ = false;
};

extern TTestLBN64* TestLBN64;
extern TForm_Nastr* Form_Nastr;
