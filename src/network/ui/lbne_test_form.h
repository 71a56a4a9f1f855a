#pragma once
// TLbneTest ("Тесты ЛБН-Е" / "Тесты БНМ-Е"): the test window of one ЛБН-Е
// block on its state page: the eight loops with their values, resistances,
// ranges and state labels, the negative-supply bars, the lid, relays, LEDs,
// supply, temperature and serial number, and for a БНМ-Е its zones. Every
// exchange goes through the window's TLbneEthernetThread; a 200-ms timer
// asks it for the settings until they are read, then for the state.

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/tcp_client.h"
#include "link/tcp_client_thread.h"
#include "network/lbne_thread.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;

// One loop on the state page: its bar, number, resistance and the ranges
// drawn in a band over the bar.
class TFrameSh final : public QWidget {
 public:
  explicit TFrameSh(QWidget* owner, int loop);
  void SetValue(uint8_t value);
  void SetRanges(uint8_t lower, uint8_t upper, uint8_t middle, int type, int firmware);
  void ShowRanges(bool on);
  // Clicks on the frame (the window decides what they open).
  std::function<void()> OnClick;

  QProgressBar* ProgressBar1 = nullptr;
  QLabel *LabelNumber = nullptr, *Label1 = nullptr;
  QFrame *ShapeNeispr = nullptr, *ShapeNorma = nullptr, *ShapeSrab = nullptr;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Redraw();
  uint8_t lower_ = 0, upper_ = 0, middle_ = 0;
  int type_ = 0, firmware_ = 0;
  bool ranges_ = false;
};

class TLbneTest final : public QDialog {
 public:
  TLbneTest(QWidget* owner, const ZIB_FIND_INFO_DRBF& record);
  ~TLbneTest() override;

  // Given before the window is shown.
  int Attempts = 0;
  bool Broadcast = false;
  std::array<uint8_t, 24> RelayBlock{};

  void FormShow();
  void Timer1Timer();
  void StateReceived(const network::LbneState& state);
  void StateFailed();
  void SettingsReceived(const network::LbneSettings& settings);
  void CountersReceived(const network::LbneCounters& counters, bool ok);
  // The Ethernet loop test's counters into its page and status panel 3.
  void ShowLoopTest();
  void ButtonClearErrorClick();
  void RelayClick(int lamp);  // 0..3 relays, 4 the key reader's LED, 5 the door lamp
  void ZoneClick(int zone);
  void LoopClick(int loop);
  // "Настройка шлейфов" (shown by F2): the eight loops' thresholds in the
  // loop threshold grid; changed codes queue their writes.
  void LoopSettingsClick();
  network::TLbneEthernetThread* Thread() const { return thread_.get(); }
  bool SettingsRead() const { return settings_read_; }

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabState = nullptr;
  std::array<TFrameSh*, 8> Loops{};
  std::array<QProgressBar*, 8> MinusBars{};
  std::array<QLabel*, 8> MinusLabels{}, StateLabels{}, TypeLabels{};
  std::array<QFrame*, 8> MinusShapes{};
  std::array<QToolButton*, 4> Rele{};
  QToolButton *TmLed = nullptr, *LedDH = nullptr, *LedMinus = nullptr, *LedLid = nullptr;
  QLabel *LabelLid = nullptr, *LabelSN = nullptr, *LabelRef = nullptr, *LabelTemp = nullptr,
         *LabelLocalNetInterface = nullptr;
  QGroupBox *GroupZones = nullptr, *GroupAlarms = nullptr;
  std::array<QToolButton*, 8> ZoneLamps{}, AlarmLamps{};
  QPushButton *ButtonReset = nullptr, *ButtonDisarm = nullptr, *ButtonArm = nullptr, *ButtonSmokeReset = nullptr;
  QPushButton* ButtonLoopSettings = nullptr;
  std::array<QLabel*, 4> StatusPanels{};

  // "Тест-петля ETHERNET".
  QWidget* TabLoop = nullptr;
  QLabel *LabelBlock = nullptr, *LabelErrBlock = nullptr, *LabelGoodBlock = nullptr, *LabelProc = nullptr;
  // "Состояние RS-232": LabelInRx, LabelInTx, LabelRxSize, LabelTxSize,
  // LabelParityErrorCnt, LabelRxOverErrorCnt, LabelRxErrorCnt.
  QWidget* TabRs = nullptr;
  std::array<QLabel*, 7> RsLabels{};
  QPushButton* ButtonClearError = nullptr;
  // "Счётчики" (ЛБН-Е of firmware 4 and above).
  QWidget* TabCounters = nullptr;
  QTableWidget* StringGridCnt = nullptr;
  std::array<QToolButton*, 8> CounterLamps{};
  QLabel *LabelCntInfo = nullptr, *LabelCntTime = nullptr;
  // "Тест-петля RS-232".
  QWidget* TabRsLoop = nullptr;
  QLabel *LabelRS232 = nullptr, *LabelRpocRS = nullptr, *ImageOk = nullptr, *ImageErr = nullptr;
  QRadioButton *RadioLoopTcp = nullptr, *RadioLoopUdp = nullptr;
  // "Терминал".
  QWidget* TabTerminal = nullptr;
  QListWidget* ListBox1 = nullptr;
  QRadioButton *RadioTerminalTcp = nullptr, *RadioTerminalUdp = nullptr;
  QCheckBox* CheckBoxHex = nullptr;
  QPushButton *Button3 = nullptr, *ButtonSend = nullptr;
  // "Ключи".
  QWidget* TabKeys = nullptr;
  QListWidget* ListBox2 = nullptr;
  QLabel *LabelKCnt = nullptr, *LabelKeyPos = nullptr, *LabelKeyOhrana = nullptr, *LabelUseDallas = nullptr,
         *LabelTmTime = nullptr;
  QToolButton* LedDoor = nullptr;
  QLineEdit* EditTm = nullptr;
  QMenu* KeysMenu = nullptr;
  // "MODBUS TCP/IP".
  QWidget* TabModBus = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLineEdit *Edit40001 = nullptr, *Edit40002 = nullptr;
  QPushButton *Button40001 = nullptr, *Button40002 = nullptr;
  std::array<QToolButton*, 4> ShapeCoils{};
  // "Журнал" (firmware 50 and above).
  QWidget* TabLog = nullptr;
  QTableWidget* StringGrid2 = nullptr;
  QCheckBox* CheckBoxReadLog = nullptr;
  QPushButton *ButtonReadLog = nullptr, *ButtonSetTime = nullptr;
  QMenu* LogMenu = nullptr;

  // The serial port's TCP port on the block and the Modbus TCP port.
  uint16_t SerialTcpPort = 4001;
  uint16_t ModbusTcpPort = 502;

  // Page handlers.
  void LabelRpocRSClick();
  void RadioGroupLoopClick(bool udp);
  void TerminalKey(uint8_t character);
  void Button3Click();
  void ButtonSendClick();
  void ListBox2Click();
  void ListBox2DblClick();
  void pmDelKeyClick();
  void KeysReceived(const network::LbneKeyTable& table);
  void Button40001Click(int reg);
  void ShapeCoilClick(int coil);
  void CounterWriteKey();
  void ButtonReadLogClick();
  void ButtonSetTimeClick();
  void JournalRecord(uint32_t time, uint16_t flags);
  void JournalFailed();
  void pmLogClearClick();
  void Timer2Timer();
  TTcpClientThread* TcpClient() const { return tcp_.get(); }
  bool ModbusOpen() const { return modbus_open_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void StopThreads();
  void Zone(uint8_t zone, uint8_t value, const std::string& text);
  void PageShown();
  bool ThreadIdle() const;
  void BuildSerialPages();
  void BuildKeyAndModbusPages();
  void BuildLogPage();
  void RsLoopTick();
  void RsLoopError(const std::string& text);
  void RsLoopEcho();
  void RsLoopSent();
  void TerminalTick();
  void TerminalSent(uint8_t c);
  void TerminalReceived(uint8_t c);
  void TerminalNewLine();
  void ModbusTick();
  // Connects to the block's Modbus TCP port; false when it cannot.
  bool ModbusConnect();
  void ModbusClose();
  // One Modbus request out and its answer of `size` bytes in; the failure
  // text, empty on success: `refused` when more than the answer came. A
  // try left without its whole answer (or with more) sends the next
  // request on a new connection (see modbus_unanswered_).
  std::string ModbusExchange(const uint8_t* request, size_t length, uint8_t* answer, size_t size,
                             const char* refused);
  void KeysStateReceived(const network::LbneState& s);
  void KeysStateFailed();
  void EnsureTcpClient();
  void TcpConnectWhenIdle();
  void TcpDisconnect();

  ZIB_FIND_INFO_DRBF record_;
  std::unique_ptr<network::TLbneEthernetThread> thread_;
  QTimer* timer_ = nullptr;
  bool shown_ = false;
  bool settings_read_ = false;
  uint8_t filtered_supply_ = 0;
  std::array<uint8_t, 16> thresholds_{};
  std::array<uint8_t, 8> middle_{}, types_{};
  network::LbneState state_{};
  bool have_state_ = false;
  bool settings_saved_ = false;
  // The search record names a БНМ-Е of firmware 4 or above: loops edited one
  // by one, relay 1 not forced on for a door.
  bool NewBnme() const { return record_.VersionH == 2 && record_.VersionL >= 4; }
  void ShowNewFirmwarePages();  // position, HEX block and access code stored on close
  int replies_ = 0;
  bool counters_read_ = false;
  // Serial loop test and terminal.
  std::unique_ptr<TTcpClientThread> tcp_;
  uint8_t test_byte_ = '1';
  int rs_sent_ = 0, rs_echoed_ = 0;
  bool passthrough_started_ = false;
  int current_line_ = -1;
  int typed_ = -1;
  bool block_send_ = false;
  int reply_number_ = 0;
  std::string hex_block_;
  // Modbus TCP.
  TTCPClient modbus_{false};
  bool modbus_open_ = false;
  // The last Modbus request got no answer of its own (none, a part of one,
  // more than one, or one refused). Its answer may still come, and a Modbus
  // TCP answer carries our transaction number 0 whatever it answers: on the
  // same connection it would pass for the next request's of the same
  // function and length. So the next request goes on a new connection and
  // the late answer comes to the closed one.
  bool modbus_unanswered_ = false;
  int modbus_replies_ = 0;
  QTimer* timer2_ = nullptr;
  QWidget* last_page_ = nullptr;
};
