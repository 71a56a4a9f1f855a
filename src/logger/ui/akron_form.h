#pragma once
// TFormAkron ("FormAkron", "Счётчик воды АКРОН-01"): the AKRON-01 water
// meter's window on the pass-through channel of the current connection.
// A poll reads the identity (101), the current values (102), the limits
// (103) and the register block (function 3) into 24 rows, marking each row
// whose value came in this poll; the second page reads the daily archive
// (105) page by page; "Поиск" probes a range of addresses every 500 ms
// until a meter answers. The exchange journal is "Akron.log".

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devkit/ui/poll_window.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class SERIAL_LOG;
class TZVDConnection;

namespace logger_ui {

class TFormAkron : public devkit::TPollWindow {
 public:
  TFormAkron(QWidget* owner, uint8_t slave, uint8_t port);
  ~TFormAkron() override;

  // The poll (Timer1, "Обновить", the opening, a new address, a search's find).
  void Timer1Timer();
  void SpeedButtonRenewClick();
  void ButtonAkronDaysClick();
  void SpeedButtonSearchClick();
  void Timer2Timer();
  void mAddressClick();
  void mTimeOutClick();
  void SpeedItemClick(int index);
  void pmCopyRowClick();
  void pmCopyClick();
  // The report: journal, Timer1 stopped, status panel 1 and, unless only
  // the status line is asked for or a search runs, the box "ВНИМАНИЕ".
  void ReportError(const std::string& text);
  // One exchange: the request written, `expected` bytes awaited for the
  // time-out; a short 5-byte error answer of the meter is reported with its
  // code. False when the answer is not whole.
  bool Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected);
  bool OpenPort();
  bool Probe(uint8_t address);
  void SetValue(int row, const std::string& text);
  bool RowMarked(int row) const { return marks_[static_cast<size_t>(row)]; }
  std::string Value(int row) const;

  uint8_t Slave() const { return slave_; }
  int SearchPosition() const { return search_position_; }
  int ReadCount() const { return read_count_; }
  int ExchangeTimeOut = 200;

  QMenuBar* MainMenu1 = nullptr;
  QMenu* mFile = nullptr;
  QMenu* mSettings = nullptr;
  QAction* mAddress = nullptr;
  QAction* mTimeOut = nullptr;
  QMenu* mSpeed = nullptr;
  std::array<QAction*, 4> SpeedItems{};
  QAction* mStatusOnly = nullptr;
  QWidget* Panel2 = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonSearch = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmFont = nullptr;
  QAction* pmCopyRow = nullptr;
  QListWidget* ListBoxAkronDay = nullptr;
  QMenu* PopupMenuDay = nullptr;
  QAction* pmClear = nullptr;
  QAction* pmCopy = nullptr;
  QAction* mDebug = nullptr;
  QLineEdit* EditAkronRecNum = nullptr;
  QLineEdit* EditAkronRecCount = nullptr;
  QPushButton* ButtonAkronDays = nullptr;
  QTimer* Timer2 = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void LoadPlacement() override;
  void SavePlacement() const override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One function's request, its answer's checks and rows; false ends the poll.
  bool PollFunction(uint8_t function);
  void ShowMarks();
  int SpeedIndex() const;

  uint8_t slave_;
  uint8_t port_;
  bool port_open_ = false;
  bool first_show_ = true;
  bool polling_ = false;
  bool exchange_reported_ = false;
  bool probing_ = false;
  int read_count_ = 0;
  int search_position_ = 256;
  int search_end_ = 0;
  std::array<bool, 25> marks_{};
  TZVDConnection* connection_ = nullptr;
  std::unique_ptr<SERIAL_LOG> log_;
};

// The program-wide reference to the open meter window.
extern TFormAkron* FormAkron;

// The opener's window for the address text typed in the main window's
// prompt: none (after a box naming the range) when the text is not an
// address 0..255.
std::unique_ptr<TFormAkron> MakeAkronWindow(QWidget* owner, const std::string& address_text, uint8_t port);

}  // namespace logger_ui
