#pragma once
// TDrbfeTst ("Тесты ДРБФ-Е"): the test window of one Ethernet line adapter.
// The serial port's state (20 bytes; 35 from version 2 and on the DIN
// adapter, with the relay and the Ethernet link), the Ethernet loop of
// 64-byte blocks, the serial byte loop and a terminal, each through the
// adapter's TCP port 4001 or its serial channel over UDP port 1030, and
// the RTS line. The UDP exchanges run in the worker (drbf_test_thread.h),
// the TCP path in a TCP client thread; a 200-ms timer serves the page
// shown.

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "network/drbf_test_thread.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class TTcpClientThread;

class TDrbfeTst final : public QDialog {
 public:
  TDrbfeTst(QWidget* owner, const ZIB_FIND_INFO_DRBF& record);
  ~TDrbfeTst() override;

  bool Broadcast = false;
  // The adapter's TCP port of the serial channel (tests change it).
  uint16_t SerialTcpPort = 4001;

  void Timer1Timer();
  void ButtonClearErrorsClick();
  void ShapeRtsClick();
  void RelayClick(bool on);
  void ButtonHexClick();
  void TerminalKey(uint8_t character);
  void LabelPercentClick();
  network::TEthernetThread* Worker() const { return worker_.get(); }
  TTcpClientThread* TcpClient() const { return tcp_.get(); }
  bool SecondVariant() const { return second_; }
  int Sent() const { return static_cast<int>(sent_); }
  int Good() const { return static_cast<int>(good_); }

  QTabWidget* PageControl1 = nullptr;
  QWidget *TabState = nullptr, *TabState2 = nullptr, *TabEthLoop = nullptr, *TabRsLoop = nullptr,
          *TabTerminal = nullptr;
  // "Состояние": seven values and four indicators with their texts.
  std::array<QLabel*, 7> StateValues{};
  QLabel *ShapeRts = nullptr, *ShapeCts = nullptr, *ShapeCover = nullptr, *ShapeJumper = nullptr;
  QLabel *LabelRts = nullptr, *LabelCts = nullptr, *LabelCover = nullptr, *LabelJumper = nullptr;
  QPushButton* ButtonClearErrors = nullptr;
  // " Состояние ": six values of each port, the relay and the link.
  std::array<QLabel*, 12> State2Values{};
  QLabel *LabelRelay = nullptr, *LabelLink = nullptr;
  QPushButton *ButtonRelayOn = nullptr, *ButtonRelayOff = nullptr;
  // "Тест-петля ETHERNET".
  QLabel *LabelBlocksSent = nullptr, *LabelBlocksLost = nullptr, *LabelBlocksAnswered = nullptr,
         *LabelQuality = nullptr;
  // The serial loop.
  QLabel *LabelResult = nullptr, *LabelPercent = nullptr, *ImageTxdOk = nullptr, *ImageTxdErr = nullptr,
         *ImageRtsOk = nullptr, *ImageRtsErr = nullptr;
  QComboBox* ComboLoopLink = nullptr;
  // "Терминал".
  QListWidget* ListBox1 = nullptr;
  QPushButton *ButtonHex = nullptr, *ButtonClear = nullptr;
  QCheckBox* CheckBoxHex = nullptr;
  QComboBox* ComboTermLink = nullptr;
  QLabel* LabelLocal = nullptr;
  std::array<QLabel*, 4> StatusPanels{};
  std::string Packet = "55,01,FE,0F,01,03,00,00,01,97";

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPages();
  void OnState(const std::vector<uint8_t>& state);
  void OnNoState();
  void StateTick();
  void EthLoopTick();
  void RsLoopTick();
  void TerminalTick();
  void LoopSuccess();
  void LoopFailure(const std::string& text);
  void LoopStatistics();
  void PageShown();
  void LinkChanged(int item);
  void SentChar(uint8_t c);
  void ReceivedChar(uint8_t c);
  void NewLine();
  void TcpDisconnect();
  bool WorkerIdle() const;
  bool Udp(QComboBox* choice) const;
  std::string PortName() const;

  ZIB_FIND_INFO_DRBF record_;
  bool second_ = false;
  bool rs485_ = false;
  std::unique_ptr<network::TEthernetThread> worker_;
  std::unique_ptr<TTcpClientThread> tcp_;
  QTimer* timer_ = nullptr;
  uint32_t state_count_ = 0;
  uint8_t loop_byte_ = '1';
  uint8_t pending_key_ = 0;
  int current_line_ = -1;
  uint32_t sent_ = 0, good_ = 0;
  bool rts_passive_ = false, cts_passive_ = false;
  // The RTS signal shows the adapter's state (its last state read answered).
  bool rts_shown_ = false;
  bool answer_mode_ = false;
  int answer_count_ = 0;
  bool alternate_ = false, channel_opened_ = false;
};

namespace network {
// "Тестирование" of a line adapter: the test window, modal.
void ShowDrbfTestWindow(QWidget* owner, const ZIB_FIND_INFO_DRBF& record, bool broadcast);
}  // namespace network
