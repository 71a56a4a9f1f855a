#pragma once
// "Датчики "ТОРВИН-Д"": the window of all ТОРВИН-Д sensors of one RS-485
// line. It runs ThreadTorvinD on the chosen serial port, shows each sensor
// as a tile with live readings, the averages and spreads of all sensors, a
// message list and three status panels, and turns the menu and tile
// commands into queued register reads and writes, searches and firmware
// transfers. Results of the thread arrive through the stop-aware
// hand-over; the window never waits for the thread inside one.

#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "gas/torvin_thread.h"
#include "gas/ui/torvin_graph.h"
#include "gas/ui/torvin_tile.h"
#include "link/serial_log.h"

class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TZVDConnection;

namespace gas_ui {

class TFormTorvinD : public devkit::TPollWindow, public gas::TorvinWindowLink {
 public:
  TFormTorvinD(QWidget* owner, int port, TZVDConnection* connection = nullptr);
  ~TFormTorvinD() override;

  // ---- the thread's calls (window thread) ----
  void PortStatus(const std::string& text) override;
  void Status(const std::string& text) override;
  void Message(const std::string& text) override;
  void SensorResult(int address) override;
  void ClearTiles() override;
  void HideProgress() override;
  void ProgressPosition(int value) override;
  void ProgressRange(int value) override;
  void RegisterValue(int slave, int reg, int value) override;

  void AddMessage(const std::string& text);
  void HandleSensorResult(int address);
  void HandleRegisterValue(int slave, int reg, int value);

  // ---- menu commands ----
  void SaveAs();
  void OpenFile();
  void SearchBroadcast();
  void SearchAddress();
  void SearchBySerial();
  void StopSearch();
  void DeleteAll();
  void AskTimeout();
  void AskAttempts();
  void SetDefaults();
  void SetPressureUnit(int unit);
  void CreateShortcut();

  // ---- tile commands ----
  void AttachTileEvents(TFrameTorvinD& tile);
  void ChangeSerialNumber(TFrameTorvinD& tile);
  void ChangeAddress(TFrameTorvinD& tile);
  void SelectTile(TFrameTorvinD& tile);
  void StartFirmwareUpdate(TFrameTorvinD& tile);
  void DeleteSensor(TFrameTorvinD& tile);
  void RestartForUpdate(TFrameTorvinD& tile);
  void RequestFirmwareRead(TFrameTorvinD& tile);
  void RestartSensor(TFrameTorvinD& tile);
  void ReadRegisterPrompt(TFrameTorvinD& tile);
  void ShowAttentionLed(TFrameTorvinD& tile);
  void EditErrorIndication(TFrameTorvinD& tile);
  void EditIntervals(TFrameTorvinD& tile);
  void EditCorrections(TFrameTorvinD& tile);
  void OpenGraph(TFrameTorvinD& tile, int kind);
  void RebuildWindowMenu();

  // Recomputes the averages once per poll cycle (the timer's work).
  void UpdateAverages();

  gas::ThreadTorvinD& thread() { return *thread_; }
  TORVIND_LIST& tiles() { return *tiles_; }
  TORVIND_GRAPH_LIST& graphs() { return *graphs_; }
  int timeout_ms() const { return timeout_ms_; }
  int attempts() const { return attempts_; }
  // Lower and upper limits of temperature, pressure and humidity.
  std::array<double, 6> scale{-20, 60, 0, 1000, 0, 100};

  QWidget* PanelD = nullptr;
  QListWidget* ListBoxMsg = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* SpeedButtonStop = nullptr;
  QLabel* LabelTmid = nullptr;
  QLabel* LabelTmin = nullptr;
  QLabel* LabelTmax = nullptr;
  QLabel* LabelPmid = nullptr;
  QLabel* LabelPmin = nullptr;
  QLabel* LabelPmax = nullptr;
  QLabel* LabelHmid = nullptr;
  QLabel* LabelHmin = nullptr;
  QLabel* LabelHmax = nullptr;
  QMenu* mWindow = nullptr;
  QAction* mMsg = nullptr;
  // "Большие картинки": hidden; its check state is only stored.
  QAction* mBig = nullptr;
  QAction* mMmHg = nullptr;
  QAction* mMbar = nullptr;
  QAction* mKpa = nullptr;

  // The values last read by the settings reads, kept until their dialogs.
  std::array<uint16_t, 3> periods{};
  std::array<int16_t, 3> corrections{};
  // The firmware file chosen last.
  std::string firmware_file;

 protected:
  void Tick() override;
  void FormClose() override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void LoadSettings();
  void SaveSettings();
  void ToggleMessages(bool on);
  void ForgetSensors();
  bool Ask(const std::string& caption, const std::string& prompt, std::string& value);

  std::unique_ptr<TORVIND_GRAPH_LIST> graphs_;
  std::unique_ptr<TORVIND_LIST> tiles_;
  SERIAL_LOG log_;
  std::unique_ptr<gas::ThreadTorvinD> thread_;
  std::atomic<bool> closing_{false};
  int timeout_ms_ = 500;
  int attempts_ = 5;
  int find_address_ = 1;
  std::string read_register_text_;
  int seen_cycle_ = -1;
};

extern QPointer<TFormTorvinD> FormTorvinD;

// The pressure in the window's unit: "0.0 мБар", "0.00 кПа", "0.0 мм.рт.ст".
std::string TorvinDPressureText(double value);
// The graph limits of the open window: kind 0 temperature, 1 humidity, 2
// pressure; 0 and 100 for any other kind or when no window is open. The
// setters store limits of kinds 0..2 in the open window.
double TorvinDScaleMin(int kind);
double TorvinDScaleMax(int kind);
void SetTorvinDScaleMin(int kind, double value);
void SetTorvinDScaleMax(int kind, double value);

void RegisterTorvinWindows();

}  // namespace gas_ui
