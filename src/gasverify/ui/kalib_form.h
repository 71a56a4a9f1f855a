#pragma once
// TKalib: the window "Поверка счетчиков" in which an operator verifies or
// calibrates up to seven radio gas meters at a time on the flow bench. The
// meters heard by radio (handed over by the radio block window) are listed and
// placed into the seven rows; the three runs (Qmax, the middle flow, Qmin)
// follow their packets and show each meter's error with the error of its
// bench place; the corrections table writes new corrections into the meters.
// The place errors, run durations and bench name are kept in place files.
// One window at most (`Kalib`).

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gasstand/meter_table.h"
#include "gasstand/serial_range.h"
#include "gasverify/place_file.h"
#include "gasverify/verify_bench.h"
#include "gasverify/verify_results.h"
#include "radio/received_packet.h"

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QRadioButton;
class QGroupBox;
class QMenu;
class QDate;
class QAction;

namespace gasverify_ui {

class KalibCommands;

class TKalib final : public QWidget {
 public:
  // `commands`: the radio block window's meter commands (null: nothing is
  // sent to the meters).
  TKalib(QWidget* owner, bool individual, gasverify::VerifyCommands* commands = nullptr);
  ~TKalib() override;

  // A packet handed over by the radio block window (any thread): kept in
  // the window's own queue and taken on the window's thread.
  void HandOver(const BUFFER_PACKET& packet);
  // Handlers (public for the tests, as the buttons and menus call them).
  void TakePackets();
  void Timer1Timer();
  void SpeedButtonUpClick();          // "Добавить все доступные"
  void AddSelectedClick();            // "Добавить выбранный"
  void StartClick(gasverify::FlowPoint flow);
  void StopClick(gasverify::FlowPoint flow);
  void RampaSaveAsClick();
  void RampaOpenClick();
  void CorrToCntsClick();             // "Записать в счётчики"
  void CorrectionClick();             // "Рассчитать"
  // "Задать коррекцию Qmax" / "0.2 Qmax" / "Qmin" on the selected row.
  void CorrChangeClick(gasverify::FlowPoint flow);
  void CorrClearClick();              // "Удалить "
  void CorrToCntClick();              // "Записать в счетчик" (selected row)
  // "Tmp.cor" of the current folder ("Сохранить в файл", "Загрузить из файла").
  std::string CorrectionFile() const;
  // "Погрешность места" of a result grid's popup, selected row 1..7.
  void PlaceErrorClick(gasverify::FlowPoint flow);
  void ClearRowClick();               // "Очистить строку" (selected row of StringGrid1)
  void SpeedButtonClearClick();       // "Очистить"
  // "Длительность поверки" → "Qmax", "0.2 Qmax", "Qmin".
  void DurationClick(gasverify::FlowPoint flow);
  const std::array<int, 3>& Durations() const { return durations_; }
  // Key fob: arms a run button (a green frame round it); a key fob button
  // packet of the set fob (0: any) presses it once.
  void SetKeyFobTarget(QPushButton* button);
  QPushButton* KeyFobTarget() const { return key_fob_target_; }
  void KeyFobPacket(uint32_t number, uint8_t type);
  void ArmFirstStart();
  QAction* mUseBrelok;
  QWidget* PanelTime;
  QLabel* LabelTime;
  void ExportTestsClick();            // "Экспорт нескольких испытаний"
  // "Добавить график": a page of the results chart window with each
  // meter's errors at 0.04, 1.2 and 6.0 m3/h and their average.
  void AddGraphClick();
  // The graphs window (KlbGraph), null while none is open.
  QWidget* GraphWindow() const;
  // The reduced reference volumes from the edits (0 where a text is no number).
  void ShowReferenceVolumes();
  void ShowRows();
  void ShowFlows();
  // The serial within "от".."до" (both included). The texts are read at
  // each call; while one is no whole block name the range read before
  // stays in force.
  bool IsSerialShown(uint32_t serial);

  // ---- Mode, meter model, permitted errors and test conditions ----
  // "Государственная поверка" checked: state verification; otherwise calibration.
  bool IsVerificationMode() const;
  bool IsIndividual() const { return individual_; }
  gasverify::Tolerances& Tolerances() { return tolerances_; }
  const gasverify::Tolerances& Tolerances() const { return tolerances_; }
  // The permitted errors of the present mode.
  const gasverify::ToleranceSet& PresentTolerances() const { return tolerances_.Of(IsVerificationMode()); }
  double QmaxValue() const { return qmax_; }
  // Stores Qmax, selects the middle flow 0.2 Qmax and the model of the Qmax.
  void SetQmaxValue(double qmax);
  double MidFlowRate() const { return gasverify::MidFlowRate(qmax_); }
  double MinFlowRate() const { return gasverify::MinFlowRate(qmax_); }
  bool UseMid01() const;
  bool FirstMidRun() const { return first_mid_; }
  void RadioGroupGTypeClick(int item);  // "Модель"
  void mUse01QmaxClick();
  void mUse02QmaxClick();
  void ShowMidFlowCaptions();
  void mFirst02QmaxClick();             // "Первый тест 0.2 Qmax"
  void mDopuskClick();                  // "Допустимая погрешность"
  void UpDownTemperatureClick(bool up);
  void UpDownPressClick(bool up);
  void UpDownHumClick(bool up);
  // The reference volume (l) the meter in place 1..7 is compared with; 0
  // for any other place.
  double PlaceReferenceVolume(gasverify::FlowPoint flow, int place) const {
    return bench_.ReferenceVolume(flow, place);
  }
  void UpdateReferenceVolumes() { ShowReferenceVolumes(); }

  // ---- Results ----
  // "Расчёт" of Qmin: the Qmin errors of all places again.
  void pmRashetMinAddClick();
  // The Qmin detail grid's menu on its selected place 1..7: "Задать
  // уточненное значение" (the refined reading typed by the operator),
  // "Записать уточненное значение в счетчик" (the reading shown goes into
  // the meter) and the hidden "Расчет без старт-стопной коррекции".
  void pmNewValClick();
  void pmValToCntClick();
  void RecomputeQminPlainClick();
  QAction* pmNewVal = nullptr;
  QAction* pmValToCnt = nullptr;
  QAction* pmRaschetPlain = nullptr;
  // The detail pages' start, end and duration of each run and their own
  // "Стоп" (the run panel's: with Ctrl it is armed for the key fob).
  std::array<QLabel*, 3> LabelRunStart{};   // LabelMaxStart, LabelMidStart, LabelMinStart
  std::array<QLabel*, 3> LabelRunEnd{};     // LabelMaxEnd, LabelMidEnd, LabelMinEnd
  std::array<QLabel*, 3> LabelTestLen{};    // LabelTestLenMax, LabelTestLenMid, LabelTestLenMin
  std::array<QPushButton*, 3> ButtonDetailStop{};
  void ShowRunLabels();
  // The verdict of a place in the present mode.
  bool IsMeterPassed(int place) const { return bench_.IsMeterPassed(place, PresentTolerances()); }
  // The run lamps LedMax, LedMid, LedMin: 0x00FF00 when the run has
  // results, 0xC0C0C0 otherwise (Windows colour values 0x00BBGGRR).
  static constexpr int kLampOn = 0x00FF00, kLampOff = 0xC0C0C0;
  int LampColour(gasverify::FlowPoint flow) const { return lamp_[flow]; }
  void SetLamp(gasverify::FlowPoint flow, int colour);
  bool AllLampsOn() const;
  // True marks the results modified; false clears the mark and greys the
  // three lamps.
  void SetResultsModified(bool modified);
  bool ResultsModified() const { return results_modified_; }
  std::array<QLabel*, 3> Led{};  // LedMax, LedMid, LedMin
  std::array<QPushButton*, 3> ButtonRaschet{};
  std::array<QGroupBox*, 3> RunPanel{};  // PanelMax, PanelMid, PanelMin
  std::array<QLabel*, 3> LabelPriv{};    // LabelMaxPriv, LabelMidPriv, LabelMinPriv
  QAction* mPoverka = nullptr;
  QAction* mKalibrovka = nullptr;
  QAction* mUse01Qmax = nullptr;
  QAction* mUse02Qmax = nullptr;
  QAction* mFirst02Qmax = nullptr;
  QAction* mDopusk = nullptr;
  QAction* mTimeMid = nullptr;
  QWidget* TabSheetQmid = nullptr;

  // ---- Result files ----
  void mFastLoadClick();    // "Отрыть файл..."
  void mSaveFastClick();    // "Сохранить файл как..."
  void pmAutoClick();       // "Выполнить автосохранение"
  void ButtonSaveClick();   // "Сохранить" (all three lamps green)
  void mOpenDirClick();     // "Открыть папку автосохранения..."
  void mLastFileClick();    // "Последний файл"
  // Writes the window's state; the variant follows the extension. False
  // (with the operator told) when nothing was written.
  bool SaveResultFile(const std::string& path);
  // Clears the window and reads the file into it; false when refused.
  bool LoadResultFile(const std::string& path);
  // The unsaved-results question: "Сохранить и продолжить" saves
  // automatically, "Продолжить без сохранения" discards; false only on
  // "Отмена".
  bool ConfirmUnsavedResults();
  // The automatic save when "Автосохранение результатов" is checked and all
  // three lamps are green.
  void AutoSaveWhenComplete();
  // The folder "DATA" of the current site (made when missing).
  std::string AutoSaveRoot() const;
  // The day folder's name: today in the short date format (a '/' of that
  // format would make nested folders, so it becomes '.').
  static std::string DayFolderName(const QDate& date);
  const std::string& LastFile() const { return last_file_; }
  // The report folder kept as "ReportDir" (the current folder at first).
  const std::string& ReportDir() const { return report_dir_; }
  // The current site's folder (set by the radio block window; unset or
  // empty: the program's data folder).
  std::function<std::string()> SiteFolder;
  // Opens a folder in the file browser (the system's by default).
  std::function<void(const std::string&)> OpenFolder;
  QLabel* StatusFile = nullptr;  // status panel 0: the result file
  QAction* mLastFile = nullptr;
  QAction* mAutoSave = nullptr;
  QAction* mSoundBeforeEnd = nullptr;
  QAction* mContKalibQmin = nullptr;
  QPushButton* ButtonSave = nullptr;
  bool GraphAdded() const { return graph_added_; }

  // ---- Modes, view options, shortcuts ----
  // Caption, first tab, detail tabs, corrections panel and the menus of
  // the present mode.
  void ShowMode();
  void mPoverkaClick();
  void mKalibrovkaClick();
  void mAddTabsClick();     // "Дополнительные вкладки"
  void ShowDetailTabs(bool shown);
  void mBtnRaschetClick();  // Кнопки "Расчёт"
  void mPanelClick();       // "Панель управления"
  void ImageCntCollapseClick();
  void ImageCntRestoreClick();
  void mShortCutClick();       // Создать ярлык окна "Поверка" на рабочем столе
  void mKalibShortCutClick();  // Создать ярлык окна "Калибровка" на рабочем столе
  QAction* mAddTabs = nullptr;
  QAction* mBtnRaschet = nullptr;
  QAction* mPanel = nullptr;
  QAction* mShortCut = nullptr;
  QAction* mKalibShortCut = nullptr;
  QMenu* MenuAction = nullptr;       // "Действие"
  QGroupBox* PanelCorr = nullptr;
  QGroupBox* PanelCnt = nullptr;
  QWidget* PanelTop = nullptr;
  QWidget* ImageCntCollapse = nullptr;
  QWidget* ImageCntRestore = nullptr;
  QWidget* TabSheetQmax = nullptr;
  QWidget* TabSheetQmin = nullptr;

  // ---- Grids, radio meter list and window commands ----
  void StringGridCntClick();      // selects the place of the clicked meter
  void SelectPlaceRow(int row);   // places, results and corrections grids
  void pmClearClick();            // "Очистить" of the radio meter list
  void StringGridAddQminClick(int row);
  void pmToStartClick();          // "Перейти к началу"
  void pmToLastPacketClick();     // "Перейти к последнему пакету"
  // The run panels' "Свернуть панель" / "Показать панель".
  void RunPanelCollapseClick(gasverify::FlowPoint flow, bool collapse);
  // The radio meter list's colours and pictures by each meter's lifetime
  // and pending serial (Qt::UserRole of an item: gasverify::CellPicture).
  void PaintHeardMeters();
  std::array<QWidget*, 3> RunPanelCollapse{};
  std::array<QWidget*, 3> RunPanelRestore{};

  // Shared with the window's other command files.
  void ShowStatus(const std::string& text);  // status panel 1
  void ShowHeardMeters();
  uint32_t key_fob_number_ = 0;
  // The start and end times shown for the runs: MaxStart, MaxEnd, MidStart,
  // MidEnd, MinStart, MinEnd.
  std::array<std::string, 6> run_times_{};
  // The measured duration (s) and flow (l/h) of each run; 0: none.
  std::array<double, 3> test_len_{0, 0, 0};
  std::array<double, 3> rashod_{0, 0, 0};

  gasverify::VerifyBench& Bench() { return bench_; }
  // The meter writes, key fob number, valves, reports and exports.
  KalibCommands* Commands() const { return commands_ui_; }
  gasstand::METER_TABLE& Table() { return *table_; }
  gasverify::PlaceSetup PlaceSetupShown() const;
  void ApplyPlaceSetup(const gasverify::PlaceSetup& setup);

  QMenuBar* MainMenu;
  QLineEdit* EditCntType;
  QRadioButton* GType[3];
  QLineEdit* EditRampa;
  QPushButton* SpeedButton2;
  QLineEdit* EditNumber;
  QLineEdit* EditSurname;
  QLineEdit* EditTemp;
  QLineEdit* EditPress;
  QLineEdit* EditHumidity;
  QStatusBar* StatusBar1;
  QLabel* StatusText;
  QTabWidget* PageControl1;
  QTableWidget* StringGrid1;
  QTableWidget* StringGridCnt;
  QLineEdit* EditFrom;
  QLineEdit* EditTo;
  QPushButton* SpeedButtonUp;
  QPushButton* SpeedButton1;
  QLabel* LabelQCnt;
  std::array<QTableWidget*, 3> ResultGrid;   // StringGridMax, StringGridMid, StringGridMin
  std::array<QLineEdit*, 3> EditQ;           // EditQMax, EditQMid, EditQMin
  std::array<QLabel*, 3> LabelQ;             // LabelQmax, LabelQmid, LabelQmin
  std::array<QPushButton*, 3> ButtonStart;
  std::array<QPushButton*, 3> ButtonStop;
  QTableWidget* StringGridCorr;
  QTableWidget* StringGridAddQmin;
  std::array<QTableWidget*, 2> StringGridAdd{};  // StringGridAddQmax, StringGridAddQmid
  std::array<QLabel*, 3> LabelRashod{};         // Label1RashodQmax, Label1RashodQmid, Label1RashodQmin
  QTabWidget* PageControl2;
  std::array<QTableWidget*, 8> StringGridPacketMin{};  // rows 1..7

 private:
  void BuildWindow();
  // The top panel's edit boxes at least as wide as the texts they hold.
  void KeepTopTextsWhole();
  void LoadSettings();
  void StoreSettings();
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The meters panel and the three run panels by the window's width: all
  // at their full widths in a window wide enough for them; each offers the
  // arrow that changes its width (collapse when full, restore when
  // collapsed).
  void LayoutPanels();
  // Widens a panel of a fixed width to what its table's columns need.
  void KeepPanelsWideForTables();
  void ShowPlaceErrors();
  void PutMeterInRow(int index, int row);
  // The corrections of a row into its meter; a refusal in a box.
  void WriteCorrectionRow(int row);

  bool individual_;
  gasverify::VerifyCommands* verify_commands_ = nullptr;
  std::unique_ptr<gasstand::METER_TABLE> table_;
  gasverify::VerifyBench bench_;
  std::array<int, 3> durations_{60, 300, 900};
  RECEIVED_PACKETS ring_;
  QTimer* timer_ = nullptr;
  std::array<size_t, 8> packet_rows_shown_{};
  QPushButton* key_fob_target_ = nullptr;
  QWidget* key_fob_frame_ = nullptr;
  QPushButton* key_fob_framed_ = nullptr;  // the run button the frame is drawn around
  bool first_mid_ = true;  // "Первый тест 0.2 Qmax"
  bool eventFilter(QObject* watched, QEvent* event) override;
  void AfterStateChange(int before);
  long long last_age_ms_ = 0;
  // The range of "от".."до" in force (nothing until it is typed whole).
  gasstand::SerialRange shown_range_;
  friend class KalibCommands;
  KalibCommands* commands_ui_ = nullptr;
  gasverify::Tolerances tolerances_;
  double qmax_ = 6.0;
  std::array<int, 3> lamp_{kLampOff, kLampOff, kLampOff};
  bool results_modified_ = false;
  // Clears places, results, details, packets and the run state.
  void ClearAll();
  void ShowError(const std::string& text);
  void MarkStoredResults();
  void AfterLampChange();
  std::string last_file_;
  std::string report_dir_;
  bool graph_added_ = false;
};

extern TKalib* Kalib;
// The radio block window's shortcut service (title, switch; false when no
// shortcut was made) and its site's folder; empty while no radio block
// window is there.
extern std::function<bool(const std::string& title, const std::string& extra)> KalibShortcutService;
extern std::function<std::string()> KalibSiteFolder;
// Opens the one verification window (or brings it to the front).
TKalib* OpenKalib(QWidget* owner, bool individual, gasverify::VerifyCommands* commands = nullptr);

}  // namespace gasverify_ui
