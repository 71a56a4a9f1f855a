#pragma once
// Tabs of the talk-unit window that work on the controller on the serial
// line: "Настройки" (the settings block, 64 bytes at memory address 0,
// read into the setup frame and written back), "Проверка" (inputs, relays,
// lamps, sound signals, audio switch) and "Отладка" (four memory words and
// single poll commands, once or periodically).

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intercom/vti_tasks.h"

namespace audio {
class RealAudioOut;
}
class QAbstractItemDelegate;
class TFormVti;

// The painting of the test-control grid's result columns 3, 5, 7, 9 and 10:
// a lime bar (black outline) 17..21 pixels below the cell's top over
// width x min(value, 100) / 100, and in columns 3, 5, 7 and 9 a 14-pixel
// square, lime when the unit passed against the level to its left (a test
// result at least the level; in column 3 a noise at most the level), red
// when it did not.
QAbstractItemDelegate* MakeTkGridDelegate(QObject* parent);
// The painting under it, also of the calibration window's grid: column 0
// light grey, the other cells in their row's colour (the items' background,
// white without one) with black text, the selected row blue with the row's
// colour as text; over the fading gradient, the text centred.
QAbstractItemDelegate* MakeRowColourGridDelegate(QObject* parent);

// The painting of the SD record grid: column 0 light grey, an empty cell
// white and a filled one in its column's colour (black text; blue with the
// colour as text when selected), over the fading gradient, text centred.
QAbstractItemDelegate* MakeSdGridDelegate(QObject* parent);
// The colour (0x00BBGGRR) the SD record grid gives a cell of the column.
uint32_t VtiSdCellColour(int column, bool filled);

class QTableWidget;
// A grid as its exports write it: the header texts as row 0 (the exports'
// heading row) and the grid's rows below.
std::unique_ptr<QTableWidget> VtiGridForExport(const QTableWidget* grid);
// The exports of a grid of the window: 0 a text file, 1 a CSV file, 2 a
// workbook whose sheet is named after the window's caption.
void VtiExportGrid(TFormVti* form, const QTableWidget* grid, int kind);

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class TFrameWave;
class QLineEdit;
class QListWidget;
class QMenu;
class QTableWidget;
class QPushButton;
class QToolButton;
class QSlider;
class QTimer;
class QWidget;
class TFormVti;
class TFrameVtiSetup;

class VtiSettingsTab final : public QObject {
 public:
  explicit VtiSettingsTab(TFormVti* form);

  void ButtonSetupReadClick();
  void ButtonSetupSaveClick();
  // Job 4's block: only the 64 bytes at address 0 fill the frame.
  void ShowSetupBlock(const intercom::VtiMemoryBlock& block);

  QWidget* TabSheetSetup = nullptr;
  TFrameVtiSetup* FrameVtiSetup = nullptr;
  QPushButton* ButtonSetupRead = nullptr;
  QPushButton* ButtonSetupSave = nullptr;
  QPushButton* ButtonRestart = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFormVti* form_;
};

// Lamp colours (Windows values, blue in the high byte).
inline constexpr uint32_t kVtiLime = 65280;
inline constexpr uint32_t kVtiSilver = 12632256;
inline constexpr uint32_t kVtiGreen = 32768;
inline constexpr uint32_t kVtiRed = 255;
inline constexpr uint32_t kVtiLightRed = 8421631;
inline constexpr uint32_t kVtiGrey = 8421504;

// A lamp: a small round frame with a Windows colour.
void SetVtiLamp(QFrame* lamp, uint32_t colour);
uint32_t VtiLampColour(const QFrame* lamp);
// The debug value in a base: 0 decimal, 1 "0x" and two hex digits, 2 the
// bits 7..0 with a blank after the fourth.
std::string VtiDebugText(uint8_t value, int base);

class VtiCheckTab final : public QObject {
 public:
  explicit VtiCheckTab(TFormVti* form);
  void ShowSignals(uint8_t signal);
  // Job 10 every tick of the window's timer while the tab is open and the
  // worker idle.
  void Tick();

  QWidget* TabSheetCheck = nullptr;
  QFrame* Lamps[8] = {};
  QPushButton* Buttons[11] = {};       // ButtonRele1..5, Button1, Button2, ButtonLed1..4
  QPushButton* AudioButtons[4] = {};   // ButtonAudioK0..K3

 private:
  void Queue(uint16_t word);
  TFormVti* form_;
};

class VtiDebugTab final : public QObject {
 public:
  explicit VtiDebugTab(TFormVti* form);
  void ButtonReadDbgClick();
  void ButtonOprosClick();
  void ShowDebugValues(const uint8_t (&values)[4]);
  void ClearDebugValues();
  void ShowPollResult(const uint8_t (&copy)[6]);
  void Save();

  QWidget* TabSheetDebug = nullptr;
  QLineEdit* EditAdr[4] = {};
  QLineEdit* EditVar[4] = {};
  QLineEdit* EditAdrPoll = nullptr;  // EditAdr
  QLineEdit* EditCmd = nullptr;
  QLineEdit* EditData = nullptr;
  QLineEdit* EditByte1 = nullptr;
  QLineEdit* EditByte2 = nullptr;
  QPushButton* ButtonReadDbg = nullptr;
  QPushButton* ButtonOpros = nullptr;
  QCheckBox* CheckBoxAutoDbg = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QCheckBox* CheckBoxStopOnError = nullptr;
  QCheckBox* CheckBoxByte12Hex = nullptr;
  QButtonGroup* RadioGroupDebug = nullptr;
  QSlider* TrackBar1 = nullptr;
  QSlider* TrackBar2 = nullptr;
  QLabel* LabelDbgTime = nullptr;
  QLabel* LabelOprosTime = nullptr;
  QFrame* ShapeLed = nullptr;
  QFrame* ShapeOpros = nullptr;
  QFrame* ShapeErr[5] = {};  // Занят, Длина, CRC, Таймаут, Приёмник
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

 private:
  void ShowValues();
  TFormVti* form_;
  uint8_t values_[4] = {};
  bool valid_ = false;
  int led_count_ = 0, opros_count_ = 0;
};

// "Тест-контроль": the tests of the sound paths with one result column per
// test and four level thresholds per unit, read from and written to the
// units.
class VtiTestControlTab final : public QObject {
 public:
  explicit VtiTestControlTab(TFormVti* form);
  void TabSheetTKShow();
  void RunTestControl(uint8_t code);
  void ShowTestResult(const uint8_t (&record)[57], bool ok);
  // `write`: the number of the level write the read was made for (0: a
  // read to show).
  void ShowLevels(const uint8_t (&levels)[5], bool ok, uint8_t write = 0);
  void ShowLevelsSet(const uint8_t (&levels)[5], bool ok);
  // The level-column commands on the current column (2, 4, 6, 8).
  void ColumnCommand(int which);  // 0 set, 1 increase, 2 decrease, 3 automatic
  void Calibrate();
  void WriteLevels();
  void ReadLevels();
  // "ПУ" and "ВТИ": the test of one passenger unit or of one further
  // controller, asked by its address.
  void ButtonTkLinePuClick();
  void ButtonTkLineVtiClick();

  QWidget* TabSheetTK = nullptr;
  QWidget* PanelTkButtons = nullptr;
  QPushButton* TestButtons[5] = {};  // Оценка шума, Тест ПУ, Линия 1, Линия 2, Ретр.система
  QPushButton* ButtonTkLinePu = nullptr;
  QPushButton* ButtonTkLineVti = nullptr;
  QTableWidget* StringGridTK = nullptr;
  QListWidget* ListBoxTK = nullptr;
  QMenu* PopupMenuTK = nullptr;
  uint8_t UnitLevels[64][5] = {};
  bool LevelsRead = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetRows(int count);
  // A level write waits for the levels every unit holds just before it:
  // the operator's edited levels go over them, the others go back as read.
  struct LevelWrite {
    uint8_t address = 0;
    uint8_t typed[4] = {};
    bool edited[4] = {};
    bool read = false, ok = false;
    uint8_t present[4] = {};
  };
  std::vector<LevelWrite> level_writes_;
  uint8_t level_write_ = 0;  // the number of the write waiting, 1..255
  void TakeLevelsForWrite(const uint8_t (&levels)[5], bool ok);
  // Runs the test of one unit: column 10 headed `header` and emptied.
  void SingleTest(uint8_t code, const std::string& header);
  void ColourRow(int row, int r, int g, int b);
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  TFormVti* form_;
};

// "SDHC карта": the records on the controller's card, one loaded into a
// WAV file and saved under a proposed name, played by the controller; the
// file menu's write and read of the card's file-system image.
class VtiSdTab final : public QObject {
 public:
  explicit VtiSdTab(TFormVti* form);
  ~VtiSdTab() override;
  void ButtonShowAllClick();
  void GridSelected();
  void ButtonLoadRecordFileClick();
  void BtnSaveSdRecClick();
  void PlayOnVti(bool stop);
  void mWriteVtiFsClick();
  void mReadFsClick();
  // The worker's last recorded talk: its folder opened in the desktop's
  // file manager (the data folder while there is none), or the WAV played.
  void pmOpenRecClick();
  void mPlayLastClick();

  void ShowSdCard(uint32_t sectors);
  void ShowSdWritePointer(uint16_t pointer);
  void AddSdRecord(uint16_t number, const uint8_t (&header)[512]);
  void OnSdRecordRead();
  void OnFsWritten(int code);
  void OnFsRead(int code);

  QWidget* TabSheetSD = nullptr;
  QPushButton* ButtonShowAll = nullptr;
  QCheckBox* CheckBoxSdScanAll = nullptr;
  QLabel* LabelSdSectorCount = nullptr;
  QLabel* LabelVolume = nullptr;
  QLabel* LabelRecordIndex = nullptr;
  QTableWidget* StringGridSD = nullptr;
  QWidget* PanelPlayFile = nullptr;
  QPushButton* ButtonLoadRecordFile = nullptr;
  QPushButton* BtnSaveSdRec = nullptr;
  QLabel* LabelSdIndex = nullptr;
  // The loaded record's envelope with its position marker.
  TFrameWave* FrameWave1 = nullptr;
  // Play and stop the loaded record on the computer's sound card; the
  // position "mm:ss / mm:ss" follows every 50 ms.
  QToolButton* SpeedButtonPlayOnVti = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QPushButton* BtnPlay = nullptr;
  QPushButton* BtnStop = nullptr;
  QLabel* LabelPos = nullptr;
  QTimer* PosUpdateTimer = nullptr;
  QSlider* TrackBarPos = nullptr;
  // Plays from `from_ms` (rounded down to 50 ms).
  void PlayRecord(int64_t from_ms = 0);
  void StopRecord();
  // A click on the waveform: playback goes on, or starts, at the clicked
  // position.
  void WaveClick(int x);
  QMenu* PopupMenuSD = nullptr;
  QAction* mWriteVtiFs = nullptr;
  QAction* mReadFs = nullptr;
  QAction* pmOpenRec = nullptr;
  QAction* mPlayLast = nullptr;
  std::string RecordWavPath;
  std::string RecordFileName;

 private:
  int SelectedRecordRow() const;
  // The WAV of the worker's last recorded talk when it exists (read while
  // the worker is idle, so no recording is writing it); else empty.
  std::string LastRecording() const;
  std::string WorkFile(const char* name) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PosUpdate();
  void ShowPosition(int64_t ms);
  TFormVti* form_;
  std::unique_ptr<audio::RealAudioOut> player_;
  std::string play_frames_;  // the record's samples, then silence to drain the card
  size_t play_written_ = 0;
  int64_t play_length_ms_ = 0;
  int64_t play_start_ms_ = 0;
};

// The name proposed for a loaded record: number + "_" + unit type + the
// record's time " hh_mm_ss " + its date "dd_mmm_yyyy" (month abbreviated
// in the system's language) + ".wav".
std::string VtiRecordFileName(uint16_t number, const std::string& unit_type, uint32_t start_seconds);
