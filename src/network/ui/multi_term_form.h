#pragma once
// TFormMultiTerm ("МультиТерминал"): up to four UDP streams of line
// adapters at once, each datagram shown as three lines (stream and time,
// hexadecimal, characters). The streams are edited in TFrameUdpAdr frames;
// the worker is network::TMultiTermThread. One window at a time.

#include <QDialog>
#include <QGroupBox>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "network/multi_term.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class TFastIniFile;

// One stream's adapter: "n: ДРБФ-Е (UDP)" with the address, the port and a
// state lamp (silver closed, lime open, red failed).
class TFrameUdpAdr final : public QGroupBox {
 public:
  TFrameUdpAdr(QWidget* owner, int number);
  void LoadSettings(const TFastIniFile& ini, const std::string& section);
  void SaveSettings(TFastIniFile& ini, const std::string& section) const;
  void ShowState(network::StreamState state);

  QLineEdit* EditIp = nullptr;
  QLineEdit* EditPort = nullptr;
  QToolButton* Shape1 = nullptr;
};

class TFormMultiTerm final : public ormix_dialog {
 public:
  explicit TFormMultiTerm(QWidget* owner);
  ~TFormMultiTerm() override;

  void Restart();
  void Timer1Timer();
  void ResetCounters();
  // The reports of the worker.
  void StreamData(int stream, const std::vector<uint8_t>& bytes);
  void StreamMessage(int stream, const std::string& text);
  network::TMultiTermThread* Thread() const { return thread_.get(); }
  // The time base, moved by the tests.
  void SetTimeBase(uint64_t ms_ago);
  // The bytes of a datagram its lines show: as many as the view's width
  // (`ScrollWidth`) holds in the list's font; the rest of a longer one is
  // left out, so that a datagram of 60 KB costs the window no more than
  // one that fits.
  size_t BytesShown() const;

  std::array<TFrameUdpAdr*, network::kMultiTermStreams> Frames{};
  QComboBox* ComboBoxInterface = nullptr;
  QListWidget* ListBox1 = nullptr;
  QCheckBox* CheckBoxStop = nullptr;
  QAction* pmShowNew = nullptr;
  QAction* mSend = nullptr;
  std::array<QLabel*, 7> StatusPanels{};
  int StrCnt = 1000;
  int FontSize = 10;
  int ScrollWidth = 5000;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StopThread();
  uint64_t SinceTimeBase() const;
  void AddLine(const std::string& line);
  // The size of every line of the list, and giving it to the lines there.
  QSize LineSize() const;
  void ResizeLines();
  void AskNumber(const char* prompt, int digits, int& value, int low, int high, const char* key);

  std::unique_ptr<network::TMultiTermThread> thread_;
  uint64_t time_base_ = 0;
  bool setting_up_ = true;
  std::string local_ = "0.0.0.0";
  QTimer* timer_ = nullptr;
};

namespace network {

// The one window, created when needed and shown.
TFormMultiTerm* ShowMultiTermWindow(QWidget* owner);

}  // namespace network
