#pragma once
// "Сканер по частоте": the frequency scanner of the TDV-E workbench. The
// set-up above (start and end frequency, step, which side is moved, the
// block, acknowledgements per step and how many levels are dropped at each
// end) and the results below (a row per step, the status line, a menu of
// saves and exports). The workbench opens at most one (FrScan), hands it
// the packets of the scanned block and lends it its task queue through
// ScanWorkbench; the window frees itself when it closes. "Отложенный
// запуск сканирования" (TFrStart) holds every scan until its time of day
// or until "Начать немедленно".

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "radio/block_id.h"
#include "radionet/scanner/scan_machine.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TFastIniFile;
class TFrameFr;

namespace radionet_scanner_ui {

using radionet_scanner::FrequencyScan;
using radionet_scanner::ScanHooks;
using radionet_scanner::ScanSetup;

// What the scanner uses of the workbench. The machine's hooks for the
// queue (EpromWritePending, RequestAnswer, QueueBlockFrequency,
// SetTdveDivider, DeleteEpromWrites); the window fills in the rest.
struct ScanWorkbench {
  ScanHooks queue;
  // The workbench's "Посылать "Завершение сеанса" на сервисный пакет".
  std::function<bool()> SendEndChecked;
  std::function<void(bool)> SetSendEnd;
  // Ticks "Автоматически удалять выполненные задания".
  std::function<void()> CheckAutoDeleteTask;
};

class TFrStart;

class TFrScan final : public QWidget {
  Q_OBJECT
 public:
  // `ini`: the per-window settings (section "FrScan"); `program_folder`:
  // where "RadioScaner.csv" lives; `save_folder`: where auto-saves go (the
  // current directory when empty).
  TFrScan(QWidget* owner, ScanWorkbench workbench, TFastIniFile* ini, std::string program_folder,
          std::string save_folder = {});
  ~TFrScan() override;

  // A packet of the scanned block from the workbench.
  void OnPacket(std::span<const uint8_t> packet, uint8_t rx_level, bool via_retrans, const BLOCK_ID& retrans);
  const BLOCK_ID& ScanBlock() const { return scan_block_; }
  FrequencyScan& scan() { return scan_; }
  // The workbench went away: nothing more is queued through it.
  void ForgetWorkbench();

  void Timer1Timer();
  void UpdateSteps();
  void BitBtnStartClick();
  void pmSaveFileClick();
  void pmLoadClick();
  void pmExcelRowsClick(bool in_rows);
  void pmBattClick();
  void pmClearLogClick();
  bool SaveResults(const std::string& path);
  // False when the file cannot be read or holds a damaged number (`error`
  // then names the file and the line); nothing shown changes.
  bool LoadResults(const std::string& path, std::string* error = nullptr);
  std::string ExtendedLogPath() const { return program_folder_ + "RadioScaner.csv"; }
  std::string StatusText(int panel) const;

  TFrameFr* TdveStartFr;
  TFrameFr* TdveEndFr;
  QSpinBox* UpDownStep;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* LabelStep;
  QLabel* LabelSteps;
  QCheckBox* CheckBoxSetFrTdve;
  QCheckBox* CheckBoxSetFrRadioblock;
  QCheckBox* CheckBoxFast;
  QLineEdit* EditBlockId;
  QLineEdit* EditPackets;
  QLineEdit* EditMinMax;
  QPushButton* BitBtnStart;
  QWidget* PanelSetup;
  QTableWidget* StringGrid1;
  std::array<QLabel*, 3> StatusBar1{};
  QTimer* Timer1;
  QMenu* PopupMenu1;
  QAction* pmSaveFile;
  QAction* pmLoad;
  QAction* pmAutoSave;
  QAction* pmText;
  QAction* pmCVS;
  QAction* pmExcel;
  QAction* pmMicrosoftExcelStolb;
  QAction* pmResMicrosoftExcel;
  QAction* pmExtendLog;
  QAction* pmExtShow;
  QAction* pmClearLog;
  QAction* pmBatt;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildForm();
  void LoadSettings();
  void StoreSettings();
  void ShowGrid();
  void ShowStatus();
  void DelayedStartTick();
  bool ReadSetup(ScanSetup& setup);
  void Refuse(const std::string& field, const std::string& text, double min, double max, int decimals);
  void AutoSave();
  void WriteTitles();

  ScanWorkbench workbench_;
  FrequencyScan scan_;
  TFastIniFile* ini_;
  std::string program_folder_;
  std::string save_folder_;
  BLOCK_ID scan_block_{0, 9};
  float battery_ = 3.6f;
  bool saved_send_end_ = false;
  bool workbench_gone_ = false;
  uint16_t shown_start_ = 0, shown_end_ = 0;
};

class TFrStart final : public QDialog {
  Q_OBJECT
 public:
  explicit TFrStart(QWidget* owner);
  ~TFrStart() override;

  enum : int { kWaiting = 0, kCancelled = 1, kStartNow = 2, kTimeCame = 3 };
  int StartResult = kWaiting;
  // The 1 s tick (also run by hand in tests with the time to compare).
  void Timer1Timer();
  std::function<QTime()> Now;

  QSpinBox* UpDownHour;
  QSpinBox* UpDownMin;
  QLabel* LabelTime;
  QLabel* Image1;
  QPushButton* BitBtnStart;
  QPushButton* BitBtn1;
  QTimer* Timer1;
};

}  // namespace radionet_scanner_ui

// The scanner and its delayed-start window while they are open, else null.
extern radionet_scanner_ui::TFrScan* FrScan;
extern radionet_scanner_ui::TFrStart* FrStart;
