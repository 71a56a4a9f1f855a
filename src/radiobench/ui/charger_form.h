#pragma once
// TGfa "Зарядное устройство радиокарточек": the service window of a
// two-channel charger of radio cards, reached over a serial port of its own
// ("Доступ через COM порт", 115200 8N2) or by radio through the TDV-E
// workbench ("Доступ по радио"). It polls the state every 3 s, shows each
// channel's card, voltages, charge time, drive frequency and current,
// switches a channel on or off, asks a channel for its frequency sweep,
// finds chargers on the air and changes a charger's identifier.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "radio/bench/charger_protocol.h"
#include "radio/block_id.h"
#include "radio/received_packet.h"

class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TFastIniFile;
class TFrameGfaGraph;
class TRawRS232Connection;

namespace radio {
class RadioSendPath;
}

class TGfa final : public ormix_dialog {
 public:
  // `workbench`: the workbench's send path (null: radio requests are not
  // sent); `ini`: the settings file (ParamsIni when null).
  TGfa(QWidget* owner, radio::RadioSendPath* workbench, TFastIniFile* ini = nullptr);
  ~TGfa() override;

  // Every packet the workbench receives.
  void OnRadioPacket(const BUFFER_PACKET& packet);
  void SendCommand(uint8_t code);
  void OpenComPort();
  // The COM port is open for the next request: opened again by its name
  // when it was lost since (a pulled adapter).
  bool HoldComPort();
  void ShowRadioMode();
  // "Поиск ЗУ" / "Искать".
  void ButtonSearchClick();
  // The menu's identifier items with the text typed.
  void SetCurrentId(const BLOCK_ID& id);
  void ChangeId(const BLOCK_ID& id);
  // The 50 ms tick.
  void Timer1Timer();
  // Run when the window closes (the workbench forgets it).
  std::function<void()> on_closed;

  bool RadioMode() const;
  const BLOCK_ID& CurrentId() const { return current_; }
  uint8_t Pending() const { return pending_; }
  int PortNumber() const { return com_; }
  std::string PanelText(int index) const;

  QAction* mRadio;
  QAction* mCom;
  QAction* mSelectCom;
  QAction* mSetId;
  QAction* mChangeId;
  QAction* mSearch;
  QPushButton* ButtonSearch;
  QListWidget* ListBoxFound;
  QProgressBar* ProgressBar1;
  std::array<QLabel*, 3> StatusBar1{};
  std::array<QLabel*, 2> LabelFreq{};
  std::array<QLabel*, 2> LabelCard{};
  std::array<QLabel*, 2> LabelCharge{};
  std::array<QLabel*, 2> LabelBattery{};
  std::array<QLabel*, 2> LabelTime{};
  std::array<QLabel*, 2> LabelCurrent{};
  std::array<QLabel*, 2> ShapeActive{};
  std::array<QLabel*, 2> ShapeReady{};
  std::array<QPushButton*, 2> ButtonOn{};
  std::array<QPushButton*, 2> ButtonOff{};
  std::array<QPushButton*, 2> ButtonRenew{};
  std::array<TFrameGfaGraph*, 2> Graph{};
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowState(const radio::ChargerState& state);
  void ShowSweep(int channel, const radio::ChargerSweep& sweep);
  void SetPanel(int index, const std::string& text);
  void PaintActive(uint32_t color);
  void SendRadioParam(uint32_t addressee, uint8_t param, uint32_t value);
  // False when the operator cancelled or the text was refused.
  bool AskCurrentId();
  void AskNewId();
  void AskComPort();
  void FoundListDoubleClick();

  radio::RadioSendPath* workbench_;
  TFastIniFile* ini_;
  std::unique_ptr<TRawRS232Connection> port_;
  bool port_open_ = false;
  int com_ = 1;
  BLOCK_ID current_{};
  BLOCK_ID new_id_{};
  TTDVE route_{};
  uint8_t pending_ = 0;
  int timeout_ = 0;
  int pause_ = 0;
  int answers_ = 0;
  radio::ChargerSweep radio_sweep_[2];
  bool closed_ = false;
};

// The charger window while it is open, else null.
extern TGfa* Gfa;
