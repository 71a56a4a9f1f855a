#pragma once
// The stand's compensation mode window: reference meters on the places of
// the shown ramp, their reference errors typed or kept in Etalon.ini, the
// stand's measured errors and the differences; ending the mode sets the
// stand's atmospheric-pressure compensations (or, opened from the settings,
// its place errors). One window at most (KapriumPoverka), owned by the stand
// window.

#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gasstand/compensation_mode.h"
#include "gasstand/ui/stand_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace gasstand_ui {

class TIrbasStend;

// A value typed for a cell, with arrows of 0.1 and 0.01.
class TFormProc final : public QDialog {
 public:
  explicit TFormProc(QWidget* owner);
  void reject() override { done(kModalCancel); }
  void UpDownClick(double step);
  QLineEdit* Edit1 = nullptr;
  QPushButton* ButtonOK = nullptr;
};

class TKapriumPoverka final : public QWidget {
 public:
  TKapriumPoverka(TIrbasStend* stand, bool place_errors);
  ~TKapriumPoverka() override;

  gasstand::CompensationModel& Model() { return model_; }
  // The stand window's feeds.
  void SetPlaceSerial(int place, uint32_t serial);
  void SetError(int flow, int place, double error);
  void ClearResults();
  bool LeakTestEnabled() const;
  bool FlowEnabled(int flow) const;

  // A double-click on a cell (mark, reference or result).
  void CellDblClick(int row, int column);
  // The value of a cell typed in TFormProc: false when cancelled or refused.
  bool EditValue(const std::string& caption, std::string& value);
  void ButtonOKClick();
  void Timer1Timer();
  // The grid's exports: a workbook named by the caption, CSV or text.
  void pmExcelClick();
  void pmCsvClick();
  void pmTextClick();
  // "Просмотр журнала": "Компенсация.txt" handed to the desktop's viewer;
  // false (with the error box) when there is none or it failed.
  bool pmLogClick();

  QLabel* LabelHeader = nullptr;
  // The row above the grid's titles: "Место", "Эталон, %", "Ошибка, %" and
  // the mode's result, each over its three columns.
  QWidget* HeaderControlInfo = nullptr;
  std::array<QLabel*, 4> InfoGroups{};
  QTableWidget* StringGrid1 = nullptr;
  QCheckBox *CheckBoxHerm = nullptr, *CheckBoxQMax = nullptr, *CheckBoxQMid = nullptr, *CheckBoxQMin = nullptr;
  QPushButton *ButtonCancel = nullptr, *ButtonOK = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowRow(int row);
  void FitInfoGroups();
  void SaveEtalons();
  std::string EtalonPath() const;

  TIrbasStend* stand_;
  gasstand::CompensationModel model_;
  QTimer* Timer1 = nullptr;
  bool blink_ = false;
};

extern TKapriumPoverka* KapriumPoverka;

}  // namespace gasstand_ui
