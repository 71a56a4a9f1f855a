#pragma once
// TFormLoRa: the workbench of one LoRa radio block, opened modally by the
// line search for a found block of the LoRa kind. It owns the polling
// thread and shows what it reports (modem state, status flags, buffer fill,
// the LED, noise floor, CRC errors), lists the received packets in a ring
// of 100 rows and keeps them in files, sends text packets, reads and writes
// the radio set-up of the block's EPROM with profiles, draws received
// levels in a time graph and offers the debug tools and the reception
// statistics. Every operation that uses the connection itself first parks
// the thread (pause handshake); one exchange at a time.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "link/controller_connection.h"
#include "radionet/lora/lora_packet.h"
#include "radionet/lora/lora_settings.h"
#include "radionet/lora/lora_texts.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class SERIAL_LOG;
class TFastIniFile;
class TFrameGraph;
class TZVDConnection;

namespace radionet_lora {
class TThreadLora;
}

namespace radionet_lora_ui {

// A radio group: exclusive items, none selected at first.
class LoraRadioGroup;

class TFormLoRa final : public ormix_dialog {
 public:
  TFormLoRa(QWidget* owner, uint8_t line_address, int site_index = -1);
  ~TFormLoRa() override;

  // Thread reports (on the window's thread).
  void LogText(const std::string& text);
  void SetLed(uint32_t colour);
  void ShowModemStatus(uint8_t state, uint8_t flags);
  void ShowBufferCounts(uint16_t in_receiver, uint8_t in_transmitter);
  void ShowNoiseLevel(uint8_t rssi_code);
  void ShowCrcErrors(uint16_t count);
  void AddPacket(const radionet_lora::LORA_PACKET& packet);

  bool PauseThread();
  void ResumeThread();
  bool Exchange(uint8_t data, uint8_t command);
  bool ReadRegister(uint8_t address, uint8_t& value);
  void AddMessage(const std::string& text);
  bool WriteEpromByte(uint8_t address, uint8_t value);

  // Set-up page.
  void ReadSettings();
  void WriteSettings();
  void StandardSettings();
  void EnableSettings(bool on);
  void SetFrequency(int64_t frf);
  uint32_t Frequency() const { return frf_; }
  void EditFrequency();
  radionet_lora::LoraFields Fields() const;
  void ShowFields(const radionet_lora::LoraFields& fields);
  void ShowSetupByte(int byte, uint8_t value);
  uint8_t ComposeSetupByte(int byte) const;
  std::vector<double> HopList() const;
  void SetHopList(const std::vector<double>& list);
  void AddHop();
  void FillProfiles();
  bool SaveProfileTo(const std::string& file, const std::string& section);
  bool LoadProfileFrom(const std::string& file, const std::string& section);
  void SaveProfile();
  void LoadProfileAsked(const QString& name);
  void DeleteProfile();
  void RefreshBitRate();
  void RebuildOutputPower();

  // Packets and files.
  void ClearTable();
  void SavePacketsFile();
  void OpenPacketsFile();
  void ReplayRecords(const std::vector<radionet_lora::LORA_PACKET>& records);
  uint32_t PacketCount() const { return packet_counter_; }
  int CurrentRow() const { return current_row_; }

  // Sending.
  void SendMessage();
  void AutoSendTick();

  // Graph and noise floor.
  void UpdateGraphLayout();
  void SetGraphHeight(int height);
  int GraphHeight() const;
  void UpdateNoiseLine();
  void ToggleLevelLine();
  void LevelLineKey(char key);
  void OpenNoiseChart();

  // Debug page and statistics.
  void ReadVersion();
  void DumpRegisters();
  void DumpEprom();
  void RefreshModemStatus();
  void ShowStatistics();

  // The 100 ms tick.
  void Timer1Timer();
  void SetPollPeriod();
  void SetPassword();
  void CreateShortcut();

  std::string PanelText(int panel) const;
  const radionet_lora::EpromImage& Image() const { return image_; }
  radionet_lora::TThreadLora* Thread() const { return thread_.get(); }
  int LinkQuality() const { return static_cast<int>(quality_); }
  const radionet_lora::LORA_PACKET& RowRecord(int row) const { return rows_[row]; }
  // Where the desktop shortcut goes (tests point it at a folder of theirs).
  std::string shortcut_folder;

  QTabWidget* PageControl1 = nullptr;
  QTabWidget* PageControlSetup = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  std::array<QLabel*, 5> StatusBar1{};
  std::array<QLabel*, 8> Shapes{};
  std::array<QLabel*, 8> ShapeCaptions{};
  QLabel* Led = nullptr;
  QLabel* LabelPackets = nullptr;
  QLabel* LabelCrc = nullptr;
  QGroupBox* GroupCrc = nullptr;
  QLabel* LabelRx = nullptr;
  QLabel* LabelTx = nullptr;
  QProgressBar* BarRx = nullptr;
  QProgressBar* BarTx = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonInit = nullptr;
  QPushButton* ButtonClearStat = nullptr;
  QSplitter* Splitter = nullptr;
  QWidget* PanelGraph = nullptr;
  TFrameGraph* Graph = nullptr;
  // Set-up page.
  QPushButton* ButtonRead = nullptr;
  QPushButton* ButtonWrite = nullptr;
  QPushButton* ButtonStandard = nullptr;
  QComboBox* ComboProfiles = nullptr;
  QLabel* LabelFrequency = nullptr;
  QLabel* LabelBitRate = nullptr;
  LoraRadioGroup* GroupOutPin = nullptr;
  LoraRadioGroup* GroupMaxPower = nullptr;
  LoraRadioGroup* GroupOutPower = nullptr;
  LoraRadioGroup* GroupRamp = nullptr;
  LoraRadioGroup* GroupOcp = nullptr;
  QCheckBox* CheckOcp = nullptr;
  LoraRadioGroup* GroupLnaGain = nullptr;
  LoraRadioGroup* GroupLnaLf = nullptr;
  QCheckBox* CheckLnaHf = nullptr;
  LoraRadioGroup* GroupBandwidth = nullptr;
  LoraRadioGroup* GroupCodingRate = nullptr;
  QCheckBox* CheckHeader = nullptr;
  LoraRadioGroup* GroupSf = nullptr;
  QCheckBox* CheckAgc = nullptr;
  QCheckBox* CheckLowRate = nullptr;
  QCheckBox* CheckFhss = nullptr;
  QLineEdit* EditHopPeriod = nullptr;
  QListWidget* ListHops = nullptr;
  QLineEdit* EditHop = nullptr;
  std::vector<QWidget*> SetupControls;
  // Sending page.
  QLineEdit* EditMessage = nullptr;
  QPushButton* ButtonSend = nullptr;
  QCheckBox* CheckAuto = nullptr;
  QLineEdit* EditAutoText = nullptr;
  QCheckBox* CheckAddCnt = nullptr;
  QLineEdit* EditCounter = nullptr;
  QLineEdit* EditAutoPeriod = nullptr;
  QTimer* TimerAuto = nullptr;
  // Debug page.
  QListWidget* ListMessages = nullptr;
  std::array<QLabel*, 5> ModemShapes{};
  QLabel* LabelCodingRate = nullptr;
  // Menus.
  QMenu* mJournal = nullptr;
  QAction* mLog = nullptr;
  QAction* mNewPacket = nullptr;
  QAction* mBeep = nullptr;
  QAction* mFonLevel = nullptr;
  QAction* mLevelLine = nullptr;
  QAction* mErrorCrc = nullptr;
  QAction* mPacketsFile = nullptr;
  QAction* mUseColor = nullptr;
  QAction* mClearLogOnStart = nullptr;
  QAction* mGraph = nullptr;
  QAction* mDebug = nullptr;
  QMenu* mFile = nullptr;
  QMenu* mView = nullptr;
  QMenu* mSettings = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildStatePage();
  QWidget* BuildPacketsPage();
  QWidget* BuildSetupPage();
  QWidget* BuildSendPage();
  QWidget* BuildDebugPage();
  void BuildMenus(QMenuBar* bar);
  void FormCreate();
  void Identify();
  void StoreSettings();
  void ShowPacketRow(int row);
  void SetDebugPage(bool on);
  int Box(const std::string& text, const std::string& caption, unsigned flags);
  std::string PacketsFilePath() const;

  uint8_t address_;
  int site_index_;
  TZVDConnection* connection_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool used_connection_ = false;
  uint8_t version_major_ = 0, version_minor_ = 0;
  float quality_ = 0;
  uint8_t answer1_ = 0, answer2_ = 0;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<radionet_lora::TThreadLora> thread_;
  uint8_t modem_state_ = 0, flags_ = 0;
  uint32_t period_ms_ = 100;
  radionet_lora::NoiseFloor noise_;
  std::string password_ = "58302947";
  uint32_t send_color_ = 0x0080FF;
  std::array<radionet_lora::LORA_PACKET, 101> rows_{};
  int current_row_ = 0;
  uint32_t packet_counter_ = 0;
  radionet_lora::EpromImage image_{};
  uint32_t frf_ = radionet_lora::kLoraStandardFrf;
  // The page as "Прочитать" last filled it: what the operator changed since
  // is what a write takes from the page.
  struct ShownSetup {
    radionet_lora::LoraFields fields;
    uint32_t frf = 0;
    std::vector<double> hops;
  };
  std::optional<ShownSetup> shown_;
  bool ReadSetupImage(radionet_lora::EpromImage& image);
  void ShowSetup(const radionet_lora::EpromImage& image);
  bool power_rebuilt_ = false;
  bool destroying_ = false;
  int graph_height_ = 187;
  std::string data_folder_;
};

// The window's pointer while it is open (the thread's reports check it).
extern TFormLoRa* FormLoRa;

// Opens the window modally (the line search's opener).
int ShowLoraWorkbench(QWidget* owner, int32_t site_index, uint8_t line_address);
// Registers the opener with the line search.
void RegisterLoraWindows();

}  // namespace radionet_lora_ui
