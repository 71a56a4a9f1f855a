#pragma once
// The two small windows of the radio counters window: the parameter table
// of the selected meter (TCntInfo) and the last readable message of a meter
// (TCntMsg).

#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QListWidget;
class QPushButton;
class QSlider;
class QTableWidget;
class TFastIniFile;

// "Счетчик № ...": the 49 numbered parameters of one meter, title and text.
// Its placement and column widths are kept in section "CntInfo" of `ini`
// (ParamsIni when null); it opens wholly on the screen. Closing it takes
// the red frame off the selected tile.
class TCntInfo final : public QWidget {
 public:
  explicit TCntInfo(QWidget* owner, TFastIniFile* ini = nullptr);
  // Empties the value column.
  void ClearValues();
  QTableWidget* StringGrid1;
  // "Прозрачность формы": 63..255, 255 opaque.
  QSlider* TrackBar1;
  // "Поверх остальных окон".
  QAction* pmOnTop;
  // The counters window's reports (each does nothing without that window):
  // the full report to Excel, to a CSV or a text file, the report by meter
  // numbers; and "Закрыть окно параметров".
  QPushButton* BitBtnExcel;
  QPushButton* BitBtnCvs;
  QPushButton* BitBtnTxt;
  QPushButton* BitBtn2;
  QPushButton* BitBtnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void KeepOnScreen();
  TFastIniFile* ini_;
};

// The last readable message of a meter: its lines under its title. A tool
// window that stays on top; Esc closes it.
class TCntMsg final : public QWidget {
 public:
  explicit TCntMsg(QWidget* owner);
  void ShowLines(const std::vector<std::string>& lines);
  QListWidget* ListBox1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

// The parameter window while it is open, else null.
extern TCntInfo* CntInfo;
// The message window opened last, while it is open, else null.
extern TCntMsg* CntMsg;
