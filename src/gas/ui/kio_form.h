#pragma once
// "Сигнализаторы ГДУ-31": the service window of the KIO modules of a
// ГДУ-31 alarm installation on an RS-485 line. Each module is a tile
// (TFrameKio485) with its twelve channel LEDs, relays, relay block, address
// badge and serial; KIO485LIST lays the tiles out and keeps them in ".gdu"
// files. The exchange runs in the poll thread ThreadKio, whose results come
// here through the stop-aware hand-over; every write the window asks for
// goes through the thread's write queue. TFormKioInfo edits the module and
// channel names kept in the module.

#include <QFrame>
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ui/poll_window.h"
#include "gas/kio_registers.h"
#include "gas/kio_thread.h"
#include "link/serial_log.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace gas_ui {

// LED state codes.
enum KioLed : uint8_t {
  kLedGrey = 0, kLedGreen = 1, kLedRed = 2, kLedYellow = 3,
  kLedGreenBlink = 5, kLedRedBlink = 6, kLedYellowBlink = 7,
};
// Badge colours.
enum class KioBadge { kGreen, kYellow, kRed };

// The LED state of channel i of a register block.
uint8_t KioLedState(const gas::KioBlock& block, int channel);

class TFrameKio485 : public QFrame {
 public:
  enum class Event {
    kState, kSoundReset, kRelayBlock, kInformation, kGraph, kVerification, kAddress, kSerial, kFirmware, kDelete,
    kChannel,
  };
  // The event, its argument (relay block on/off, series, channel) and the
  // tile.
  using Handler = std::function<void(TFrameKio485& tile, Event event, int argument)>;

  explicit TFrameKio485(QWidget* parent);

  void SetAddress(int address);
  void SetPendingAddress(int address);
  void SetSerial(const gas::KioSerial& serial);
  void SetPendingSerial(const gas::KioSerial& serial);
  // A polled block. `writes_done` is the last write task done before the
  // read began: control words queued later stay applied over the block.
  void ShowRegisters(const gas::KioBlock& block, uint64_t writes_done = kAllWritesDone);
  // A control word queued as task `sequence`: the tile shows it at once, and
  // the next click builds on it, until a block read after its write comes.
  void QueueControlWord(uint64_t sequence, uint16_t word);
  static constexpr uint64_t kAllWritesDone = ~uint64_t{0};
  void SetInfo(const std::string& text_cp1251);
  // "Адрес: N" and " (name)" when the module's name was read.
  std::string CaptionText();
  void SetBig(bool big);
  bool Big() const { return big_; }
  int ChannelAt(int x, int y) const;
  // True while the tile holds the block of a good poll that is still
  // current: the channel switches and the relay block are composed from it.
  // A tile added by hand or loaded from a list holds zeros, and a silent
  // module's block is stale, so those commands wait for the next good poll.
  bool BlockCurrent() const;
  void Tick();
  // The popup menu with the block items shown as the relay block asks.
  QMenu* PopupMenu();

  int address() const { return address_; }
  int pending_address() const { return pending_address_; }
  const gas::KioSerial& serial() const { return serial_; }
  const gas::KioSerial& pending_serial() const { return pending_serial_; }
  const gas::KioBlock& block() const { return block_; }
  uint8_t led(int channel) const { return leds_[static_cast<size_t>(channel)]; }
  KioBadge badge() const { return badge_; }
  int relay_block() const { return relay_block_; }
  std::string serial_text() const;
  std::string led_hint(int channel) const { return led_hints_[static_cast<size_t>(channel)]; }
  // The hint at a point: a LED's state lines, on a channel button of the
  // picture "Канал n" and what a click does, on the relay-block indicator
  // its state, on a relay picture the relay's name; empty elsewhere.
  std::string HintAt(int x, int y) const;
  // The channel whose button the green frame highlights after a click on
  // the picture; -1 when the frame is hidden.
  int highlighted_channel() const { return highlight_steps_ > 0 ? highlight_channel_ : -1; }
  gas::KIO_INFO& info() { return info_; }
  double link_quality = 0.0;
  Handler handler;
  // The last block came at this tick (ms); tests move it back.
  uint64_t last_block_ms = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint LedPosition(int channel) const;
  QRect BlockIndicatorRect() const;
  // Where the address is written on the badge.
  QRect AddressTextRect() const;
  void Raise(Event event, int argument = 0);
  void BuildMenu();

  bool big_ = true;
  int address_ = 0;
  int pending_address_ = 0;
  gas::KioSerial serial_{};
  gas::KioSerial pending_serial_{};
  std::array<uint8_t, 12> leds_{};
  std::array<std::string, 12> led_hints_{};
  std::array<int, 3> relays_{};
  int relay_block_ = 0;
  KioBadge badge_ = KioBadge::kGreen;
  bool blink_ = false;
  // The highlight frame over a pressed channel button: its channel and the
  // display steps it has left.
  int highlight_channel_ = -1;
  int highlight_steps_ = 0;
  // Shows block_ in the LEDs, hints, relays and the relay block indicator.
  void ShowBlock();

  // The last polled block with the queued control words applied.
  gas::KioBlock block_{};
  // Control words queued and not yet seen in a poll: task sequence, word.
  std::vector<std::pair<uint64_t, uint16_t>> queued_control_;
  bool block_read_ = false;
  gas::KIO_INFO info_;
  QMenu* menu_ = nullptr;
  QAction* block_on_ = nullptr;
  QAction* block_off_ = nullptr;
};

class KIO485LIST {
 public:
  explicit KIO485LIST(QWidget* panel) : panel_(panel) {}
  ~KIO485LIST() { Clear(); }
  TFrameKio485* Add(int address);
  TFrameKio485* Find(int address) const;
  TFrameKio485* FindPending(int address) const;
  TFrameKio485* Get(int index) const;
  int Count() const { return static_cast<int>(tiles_.size()); }
  void Delete(int index);
  void Remove(TFrameKio485* tile);
  void Clear();
  void Arrange();
  void Tick();
  void SetBig(bool big);
  void ResetInfo();
  bool Save(const std::string& path) const;
  // Reads the list first: a file that cannot be read or is refused changes
  // nothing (false, the operator's text in `error`).
  bool Load(const std::string& path, std::string* error);

 private:
  QWidget* panel_;
  std::vector<TFrameKio485*> tiles_;
  int counter_ = 0;
  bool big_ = true;
};

class TFormKio;
class KIO_GRAPH_LIST;
class KIO_TEST_LIST;
class FORMS_KIOREGS_LIST;

class TFormKioInfo : public QDialog {
 public:
  // The names of the module at `address`, which "Записать в КИО" writes
  // back to that module.
  TFormKioInfo(TFormKio* owner, int address = -1);
  ~TFormKioInfo() override;
  void SetInfo(const std::string& text_cp1251);
  QLineEdit* Edit0 = nullptr;
  std::array<QLineEdit*, 12> edits{};
  QPushButton* ButtonToKio = nullptr;
  QPushButton* ButtonCancel = nullptr;
  // The text the edits make (code page 1251).
  std::string MakeText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<TFormKio> owner_;
  int address_ = -1;
  gas::KIO_INFO info_;
};

extern QPointer<TFormKioInfo> FormKioInfo;

class TFormKio : public devkit::TPollWindow, public gas::KioWindowLink {
 public:
  TFormKio(QWidget* owner, const std::string& address_text, int channel, TZVDConnection* connection = nullptr);
  ~TFormKio() override;

  // ---- the thread's calls ----
  void PortStatus(const std::string& text) override;
  void OperationStatus(const std::string& text) override;
  void Message(const std::string& text) override;
  void ProgressPosition(int value) override;
  void ProgressRange(int value) override;
  void PollResult(int address) override;
  void ClearModules() override;
  void SearchFinished() override;
  void InfoRead(bool show) override;

  void AddMessage(const std::string& text);
  void StartInfoWrite(int address, const std::string& text_cp1251);

  // Commands of the menus.
  void StartSearch();
  void SearchBroadcast();
  void SearchAddress();
  void ResolveConflicts();
  void RemoveAll();
  void StopSearch();
  void AddModuleByHand();
  void SaveAs();
  void OpenFile();
  void AskTimeout();
  void AskAttempts();
  void SetDefaults();
  void ToggleInfo(bool on);
  void ToggleMessages(bool on);
  // A desktop link "ГДУ-31" that starts the program with "-gdu31 -par="
  // and the opening address text.
  void CreateShortcut();
  void ProgressClick();

  // The satellite windows: graphs of a tile's module, and the "Окно" menu
  // that lists them.
  void OpenGraph(int address, int series);
  void RebuildWindowMenu();
  KIO_GRAPH_LIST& graphs() { return *graphs_; }
  // Verification of a tile's channel.
  void OpenTest(int address, int channel);
  KIO_TEST_LIST& tests() { return *tests_; }
  // The register window of a tile's module.
  void OpenRegisters(int address);
  FORMS_KIOREGS_LIST& registers() { return *registers_; }
  QMenu* mWindow = nullptr;

  KIO485LIST& tiles() { return *tiles_; }
  gas::ThreadKio& thread() { return *thread_; }
  QListWidget* ListBox1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* ButtonStop = nullptr;
  QAction* mBig = nullptr;
  QAction* mMsg = nullptr;
  QAction* mFindOpros = nullptr;
  QAction* mInfo = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void ConnectTile(TFrameKio485* tile);
  void OnTileEvent(TFrameKio485& tile, TFrameKio485::Event event, int argument);
  void OnTileFirmware(TFrameKio485& tile);
  void LoadSettings();
  void SaveSettings() const;

  std::string address_text_;
  SERIAL_LOG log_;
  std::unique_ptr<KIO485LIST> tiles_;
  std::unique_ptr<KIO_GRAPH_LIST> graphs_;
  std::unique_ptr<KIO_TEST_LIST> tests_;
  std::unique_ptr<FORMS_KIOREGS_LIST> registers_;
  std::unique_ptr<gas::ThreadKio> thread_;
  QWidget* panel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  int timeout_ms_ = 100;
  int attempts_ = 5;
  int find_address_ = 1;
  std::atomic<bool> closing_{false};
};

extern QPointer<TFormKio> FormKio;

// Opens the window modally on the current connection (or `connection`) and
// frees it. The opening address is a whole number of 1..247 or empty (no
// module polled yet); any other text opens no window: the window's
// constructor throws std::invalid_argument with the operator's message,
// which these show in a box.
void ShowKioForm(QWidget* owner, int channel, const std::string& address_text);
std::unique_ptr<QDialog> MakeKioWindow(QWidget* owner, const std::string& address_text, uint8_t channel);

void RegisterKioWindows();

}  // namespace gas_ui
