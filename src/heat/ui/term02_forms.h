#pragma once
// The ТЭРМ-02 windows of the registry instruments: Tform_term02 shows the
// meter's values, read by its reader in the background (versions 01/02 in
// mode 0, with the button to the archive; versions 03/04/05 in mode 1), and
// Tform_term02_arch the 60 daily records of a version 01/02 meter, read by
// its own reader. Each reader makes its own transceiver and reports on the
// main thread after each step. TTerm02Form is the older window of the main
// menu and the line search: versions 03/04/05 over the current connection,
// one step of a three-step cycle a second.

#include <QDialog>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "heat/term02_meter.h"
#include "link/controller_connection.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTreeWidget;
class background_thread_t;
class device_transceiver;

namespace heat {

class Tform_term02 : public ormix_dialog {
 public:
  // Mode 0: versions 01/02; 1: versions 03/04/05; another mode throws
  // std::invalid_argument.
  Tform_term02(QWidget* owner, int mode, device_TERM02& device);
  ~Tform_term02() override;

  void Button1Click();
  // Starts and stops the reader (the archive window pauses it).
  void StartReader();
  void StopReader();
  bool ReaderRunning() const { return reader_ != nullptr; }
  // Completed reads of the values.
  int Reads() const { return reads_.load(); }

  QTableWidget* strings = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QWidget* panel_arch = nullptr;
  QPushButton* Button1 = nullptr;
  QStatusBar* statusbar = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void Work();
  void Show();
  void Rest(int ms);

  device_TERM02& device_;
  std::span<const TERM02_ROW> rows_;
  std::unique_ptr<background_thread_t> reader_;
  std::unique_ptr<device_transceiver> transceiver_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> reads_{0};
  std::string message_;
  bool refresh_ = false;
};

class Tform_term02_arch : public ormix_dialog {
 public:
  Tform_term02_arch(QWidget* owner, device_TERM02& device);
  ~Tform_term02_arch() override;

  // Reads the selected records again.
  void listDblClick();
  void StopReader();
  int RecordsRead() const;
  // Reader cycles completed.
  uint64_t Cycles() const { return cycles_.load(); }
  // Records read from the meter (reads again included).
  int RecordReads() const { return record_reads_.load(); }

  QTreeWidget* list = nullptr;
  QStatusBar* statusbar = nullptr;
  QMenu* save_popup = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  // The list into a file: format 0 CSV with ';', 1 text with TAB.
  bool ExportList(int format);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  struct Record {
    std::atomic<int> read_level{0};
    std::atomic<int> wanted_level{2};
    int shown_level = 0;
    std::array<uint8_t, kTerm02RecordSize> bytes{};
  };
  void Work();
  void Show();
  void Rest(int ms);

  device_TERM02& device_;
  std::array<Record, kTerm02ArchiveRecords> records_;
  std::unique_ptr<background_thread_t> reader_;
  std::unique_ptr<device_transceiver> transceiver_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> cycles_{0};
  std::atomic<int> record_reads_{0};
  bool connected_ = false;
  int scan_ = 0;
  std::string message_;
};

class TTerm02Form final : public QDialog {
 public:
  TTerm02Form(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TTerm02Form() override;

  // One step: 0 the request (1B and the address characters), 1 the state
  // byte 7, 2 the 152 characters of the values; a failure goes back to 0.
  void TimerTimer();
  int Step() const { return step_; }
  bool AddressValid() const { return address_valid_; }

  QTableWidget* SG = nullptr;
  QStatusBar* StatusBar = nullptr;
  QPushButton* CancelButton = nullptr;
  QTimer* Timer = nullptr;
  QMenu* PopupMenu1 = nullptr;

 private:
  void Fail(const std::string& text);
  uint8_t port_ = 0;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;  // the retry question's switch before the window
  uint16_t address_ = 0;
  bool address_valid_ = false;
  bool port_open_ = false;
  int step_ = 0;
  TZVDConnection* connection_ = nullptr;
};

// The registry's opener (types 15 and 16).
void OpenTerm02Meter(QWidget* main_window, rs_device& device);

}  // namespace heat
