#pragma once
// The window of the production calibration stand for radio gas meters: two
// ramps of eight places, the KAPRIUM controller's link with its indicators,
// the stand diagram following the output word, the detail and correction
// grids, the meters heard by radio, the radio packets taken from the
// program's packet fan-out, and the start and stop of the ramps. One window
// at most (IrbasStend).

#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "gasstand/calib_file.h"
#include "gasstand/kaprium_link.h"
#include "gasstand/meter_placement.h"
#include "gasstand/stand_run.h"
#include "radio/packet_fanout.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QFrame;
class QPainter;
class QRect;
class QCheckBox;
class TFrameGraph;
namespace gasstand {
class TaskQueueCommands;
class StandSequence;
class SequenceView;
}
namespace radio {
class RadioTaskQueue;
}

namespace gasstand_ui {

class TFrameKlapan;
class TFormViewPacketg;
class TFrameRCnt;
class StandDiagram;

struct StandOptions {
  // The link's connection and waits (tests give the pseudo-terminal's).
  gasstand::KapriumLink::ConnectionMaker make;
  gasstand::KapriumTiming timing;
  // The radio block window's task queue while it is open (null: closed).
  std::function<radio::RadioTaskQueue*()> tasks;
  // The folder of the calibration files (empty: the data folder's
  // "Kaprium").
  std::string kaprium_folder;
  // The program's sound, given a wave file's name (empty: PlayWaveFile;
  // tests listen here instead of a sound card).
  std::function<void(const std::string&)> play;
  // The desktop shortcut that starts the program on the stand (name and
  // the arguments after the connection's), made by the radio block window
  // that opened the stand; none: the settings' button does nothing.
  std::function<bool(const std::string& name, const std::string& extra)> shortcut;
};

class TIrbasStend final : public QWidget, public gasstand::StandRunView, public gasstand::KapriumLinkEvents {
 public:
  TIrbasStend(QWidget* owner, const std::string& file_name = {}, StandOptions options = {});
  ~TIrbasStend() override;

  // StandRunView.
  void SetCell(gasstand::StandGrid grid, int column, int row, const std::string& text) override;
  std::string Cell(gasstand::StandGrid grid, int column, int row) const override;
  void ShowPlace(int ramp, int n) override;
  std::string ShownFrom() const override;
  std::string ShownTo() const override;
  void MeterListChanged() override;
  bool KeyFobTargetEnabled() const override;
  void ClickKeyFobTarget() override;
  void PlayPacketSound() override;
  void KeyFobPressed(const std::string& text) override;
  void DebugLine(const std::string& line) override;
  void PointErrorMeasured(gasstand::FlowPoint point, int n, double error) override;
  // A run started while the compensation mode window is open takes its
  // choices (its steps, no corrections written, no compensation) and hides
  // "Записывать коррекцию в счётчики".
  void TakeCompensationChoices(gasstand::STAND_SETTINGS& run);

  // KapriumLinkEvents, on the link's thread: handed to the window's thread.
  void LinkText(int state, const std::string& text) override;
  void PortState(bool open) override;
  void ControllerState(bool ok) override;
  void StandStart(int ramp) override;
  void StandStop() override;

  // Window operations.
  void SetOutputWord(uint16_t word);
  void SelectProfile(int entry);
  void CloseValveByFrame(TFrameKlapan& frame);
  void OpenValvesAt(int x, int y);
  void UpdateDiagram();
  void StartRamp(int ramp);
  void StopRamp(int ramp);
  void IncrementBatchNumber();
  void SetKeyFobTarget(QPushButton* button);
  void ShowStageText(const std::string& text);
  // Plays the wave file without waiting (the options' sound when given).
  void PlayWave(const std::string& name);
  // The ambient temperature, pressures and batch typed; the refusal's text
  // of the first field that is no number of its range (empty: all taken).
  std::string ReadEnvironmentEdits(gasstand::STAND_SETTINGS& settings) const;
  void TakePackets();
  void ClearRamp(int ramp);
  // Writes into the meter of the shown ramp grid's current row: the typed
  // flow corrections, zero corrections, a typed reading, the pressure
  // correction coefficient (the ramp grids' context menu).
  void pmCorrToCntClick();
  void pmZeroCorrToCntClick();
  void pmNewVolumeClick();
  void pmWritePkClick();
  // "Записывать коррекцию в счётчики": both boxes and the edited settings
  // follow the clicked one, and the run's copy while a ramp runs.
  void CheckBoxCorrToCntClick(bool on);
  void ShowCorrToCntChecks(bool show);
  // The run into a calibration file (false, with a message, when it could
  // not be written), a file loaded for viewing, the next free file of
  // today, and the menu's "&Сохранить как..." and "Открыть...".
  bool SaveCalibrationFile(const std::string& path);
  bool LoadCalibrationFile(const std::string& path);
  std::string NewCalibrationFileName() const;
  void mSaveasClick();
  void mOpenClick();
  gasstand::CalibrationHead& CalibHead() { return calib_head_; }
  // The ramp sequence, one tick every 500 ms.
  gasstand::StandSequence& Sequence() { return *sequence_; }
  void TimerRampaTimer();
  void InstallCloseItem();
  // The ramp temperature labels of a sequence tick.
  void ShowRampTemperatures(bool linked, double t1, double t2);
  bool SegmentShown(int segment) const;

  // The heard list's commands: a meter onto the shown ramp (double-click,
  // "Добавить"), all of them, eight in a row from "Показать" (the button
  // "Добавить подряд"), the list cleared, a reading written into the meter.
  void StringGridCntDblClick();
  void pmAddAllClick();
  void SpeedButtonAllClick();
  void pmClearClick();
  void pmValueToCntClick();
  // "Изменить серийный номер": the listed meter is told its new serial
  // through the radio block window (nothing while it is closed) and waits
  // in the list until it reports with it.
  void mChangeSerNumClick();
  // Meters dragged from the heard list or a ramp grid: the drop at a point
  // of the screen (onto a ramp grid's row, the heard list or a ramp page).
  void DropAt(const QPoint& global);
  QPushButton* SpeedButtonAll = nullptr;
  // Leaving "Показать": the meters outside a non-empty range leave the list.
  void EditFromExit();
  // "Выключить" / "Включить" of the ramp grids' menu: the run meter of the
  // current row is left out of the run or taken in again (only on the page
  // of the ramp that runs or ran last).
  void pmOff1Click();
  void pmOn1Click();
  // The arrows of the ambient temperature (0.1), pressure and excess
  // pressure (1) edits.
  void UpDownTokrClick(bool up);
  void UpDownPokrClick(bool up);
  void UpDownPizbClick(bool up);
  // The serial-number dialog (the last serial entered offered); 0 when
  // cancelled or refused.
  uint32_t AskBlockId();
  // "Добавить счётчик": a typed serial onto the current row of the shown
  // ramp (a running ramp's place is left as it is).
  void pmAddCntClick();
  // A double-click with Ctrl on a shown, editable ramp's cell: column 1 a
  // typed serial onto the row, column 3 a reading, columns 4..6 the flow
  // corrections written into the row's meter.
  void RampGridCtrlDblClick(int ramp, int row, int column);
  // "&Датчики...": the sensors window after the settings password (asked
  // once while the window is open, when one is kept).
  void mSensorsClick();
  bool SetupPasswordConfirmed();
  // "&Настройки программы...": the settings dialog after the settings
  // password; on OK the view switches, password, settings record and (when
  // changed) the link settings are taken over.
  void mSetupClick();
  void ApplyViewSwitches();
  // The settings' "Калибровка стенда": the compensation mode window for
  // the place errors.
  void OpenCompensationCalibration();
  bool CreateShortcut(const std::string& name, const std::string& extra);
  // "Компенсация атмосферного давления..." (F12): the compensation mode
  // window, given the shown ramp's serials; place_errors when opened for
  // the place errors (an open window keeps its mode).
  void mCompensationKapriumModeClick();
  void OpenCompensation(bool place_errors);
  void SendPlacesToCompensation();
  // "Показать радиосообщения" under a detail grid: the packet list of the
  // current row's run meter at that point (incremental with Ctrl held);
  // null when the row holds no run meter.
  TFormViewPacketg* ShowRunMeterPackets(gasstand::FlowPoint point);
  QPushButton *ButtonShowMaxPackets = nullptr, *ButtonShow02Qmax = nullptr, *ButtonShowMinPackets = nullptr;
  // "&Архив...": the archive window of the calibration files (made on
  // today's month folder, created when missing; an open one to the front).
  void pmArhivClick();
  // The last calibration file saved or loaded (empty: none).
  std::string calibration_file;

  gasstand::StandSettingsStore& Store() { return store_; }
  gasstand::StandPlaces& Places() { return *places_; }
  gasstand::StandRun& Run() { return *run_; }
  gasstand::KapriumLink& Link() { return *link_; }
  const gasstand::METER_TABLE& Table() const { return *table_; }

  QLabel* LabelQCnt = nullptr;
  QTableWidget* StringGridCnt = nullptr;
  QLineEdit *EditFrom = nullptr, *EditTo = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabSheetRampa1 = nullptr, *TabSheetRampa2 = nullptr, *TabSheetKaprium = nullptr,
          *TabSheetPodrobno = nullptr;
  QTableWidget *StringGrid1 = nullptr, *StringGrid2 = nullptr;
  QPushButton *ButtonStartRampa1 = nullptr, *ButtonStopRampa1 = nullptr, *ButtonClearRampa1 = nullptr;
  QPushButton *ButtonStartRampa2 = nullptr, *ButtonStopRampa2 = nullptr, *ButtonClearRampa2 = nullptr;
  QLabel *LabelTemp1 = nullptr, *LabelTemp2 = nullptr;
  QTabWidget* PageControlPodrobno = nullptr;
  QTableWidget *StringGridAddQmax = nullptr, *StringGridAdd02Qmax = nullptr, *StringGridAddQmin = nullptr,
               *StringGridCorr = nullptr;
  QListWidget* ListBoxDebug = nullptr;
  QWidget* HeaderControlCorrDown = nullptr;
  std::array<QLabel*, 5> CorrGroups{};  // sections 0..4 of the group header
  void FitCorrColumns();
  // Column 0 of a ramp grid: the 8 by 8 square of a place with a valve
  // command (green when the supply is allowed, red otherwise).
  static void PaintValveSquare(QPainter& painter, const QRect& cell, const gasstand::RAMP_PLACE& place);
  // The ramp grids' exports of the shown ramp's grid: a workbook titled
  // "Результаты калибровки на рампе " and its number, CSV or text.
  void pmExcelClick();
  void pmCsvClick();
  void pmTextClick();
  QLabel* LabelDebugRamp = nullptr;
  QLineEdit *EditPartiya = nullptr, *EditTemperature = nullptr, *EditPressure = nullptr, *EditPressIzb = nullptr;
  QLabel* LabelPressIzb = nullptr;  // "P изб,мм рт.ст.", shown with its edit
  QLineEdit* EditType = nullptr;  // the meter type
  QLabel* LabelUserData = nullptr;  // "Задайте !"
  QPushButton* SpeedButtonCompensation = nullptr;
  // The reminder: blinks dark red and red each sequence tick until the
  // operator has acknowledged the ambient values (temperature arrows or
  // edit, or a click on it), then hidden.
  bool reminder_acknowledged = false;
  void AcknowledgeReminder();
  void BlinkReminder();
  // Leaving the meter type edit: the settings' meter type (63 characters
  // kept).
  void EditTypeExit();
  // "&Оператор...": the operator chosen from the list (a cancel keeps the
  // one before).
  void mSelOperatorClick();
  QLabel* PanelInfo = nullptr;
  // The description of a loaded calibration file (hidden otherwise).
  struct LoadedFileLabels {
    QLabel *FileName = nullptr, *Rampa = nullptr, *Start = nullptr, *End = nullptr, *Operator = nullptr,
           *Type = nullptr, *Qmax = nullptr, *Qmid = nullptr, *Qmin = nullptr, *TemperatureRampa = nullptr,
           *VolumeQmax = nullptr, *Volume02Qmax = nullptr, *VolumeQmin = nullptr, *PressureAtm = nullptr,
           *PressureStart = nullptr, *PressureEnd = nullptr, *Temperature = nullptr, *Pressure = nullptr,
           *PressureIzb = nullptr, *Partija = nullptr;
  };
  QFrame* PanelLoaded = nullptr;
  LoadedFileLabels Loaded;
  QLabel *PanelRest = nullptr, *PanelTestRepeat = nullptr;
  QCheckBox *CheckBoxCorrToCnt1 = nullptr, *CheckBoxCorrToCnt2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, 3> StatusPanels{};
  QLabel *ShapeCom = nullptr, *ShapeKaprium = nullptr;
  StandDiagram* PanelStend = nullptr;
  QWidget* PanelGraph = nullptr;
  TFrameGraph* FrameGraph = nullptr;  // the pressure graph, settings "GraphGazStend"
  std::array<TFrameKlapan*, gasstand::kValveFrames> Valves{};  // output-word bit order
  std::array<TFrameRCnt*, 16> PlaceFrames{};
  std::array<QLabel*, 14> Images{};  // Image1..Image13 at 1..13
  QLabel *ShapeKolokol = nullptr, *ShapeDD = nullptr;
  QAction* mManual = nullptr;  // "Разрешить ручное управление"
  QMenu* pmProfil = nullptr;
  QPushButton* KeyFobTarget = nullptr;
  QFrame* KeyFobShape = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QTableWidget* Grid(gasstand::StandGrid grid) const;
  QTableWidget* MakeGrid(QWidget* parent, const char* name, const std::vector<const char*>& columns);
  void BuildWindow();
  void BuildDiagram();
  void TickList();
  void TickRampa();
  void ShowButtonText(const std::string& text);
  bool OperatorChoiceDialogs();
  void SetRampButtons(int ramp, bool running);
  void InstallMeterWrites();
  void InstallCalibrationFile();
  void BuildLoadedPanel();
  void ShowLoadedFile(const std::string& path);
  void InstallSequence();
  std::string KapriumFolder() const;
  std::optional<int> SelectedRampPlace() const;
  void InstallMeterList();
  void InstallWindowCommands();
  void InstallSensorsMenu();
  void InstallSetupMenu();
  void InstallCompensationMenu();
  // The main menu's "Настройка", added when the bar has none; null without
  // the bar.
  QMenu* SetupMenuOfBar();
  void InstallOperatorTools();
  void SetRunMeterSwitchedOff(uint8_t mark);
  void StepEnvironmentEdit(QLineEdit* edit, double gasstand::STAND_SETTINGS::*value, double step);
  int ShownEditableRamp() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  StandOptions options_;
  std::string file_name_;
  gasstand::StandSettingsStore store_;
  std::unique_ptr<gasstand::METER_TABLE> table_;
  std::unique_ptr<gasstand::StandPlaces> places_;
  std::unique_ptr<gasstand::StandRun> run_;
  std::unique_ptr<gasstand::KapriumLink> link_;
  std::unique_ptr<gasstand::TaskQueueCommands> commands_;
  gasstand::CalibrationHead calib_head_;
  std::unique_ptr<gasstand::SequenceView> sequence_view_;
  std::unique_ptr<gasstand::StandSequence> sequence_;
  bool in_sequence_tick_ = false;
  RECEIVED_PACKETS ring_;
  radio::PacketSubscription listening_;
  QTimer* Timer1 = nullptr;
  QTimer* TimerRampa = nullptr;
  int button_text_ticks_ = 0;
  bool batch_typed_ = false;
  gasstand::DragSource drag_source_ = gasstand::DragSource::None;
  uint32_t drag_serial_ = 0;
  QPoint drag_start_;
  bool dragging_ = false;
  bool setup_unlocked_ = false;
  bool reminder_dark_ = false;
};

// The one stand window (null when none is open).
extern TIrbasStend* IrbasStend;
// Creates the window once (a stand file to open when given) and brings it
// to the front.
TIrbasStend* OpenIrbasStend(QWidget* owner, const std::string& file_name = {}, StandOptions options = {});

}  // namespace gasstand_ui
