#pragma once
// The EE8003/EE8005 window "Электросчётчик ЭЭ8003/ЭЭ8005": the speed of the
// current connection's byte channel (opened at the speed chosen), the
// answer pause, the device address and the exchange journal, with the
// status texts in the status bar and in the test list beside the grid. The
// window exchanges nothing with the meter: "Обновить", "Считать параметры"
// and the search items do nothing, and the grid receives no values. It has
// no poll timer.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"

class QAction;
class QListWidget;
class QMenuBar;
class QTableWidget;
class QToolButton;
class SERIAL_LOG;
class TZVDConnection;

class TFormEE800x final : public devkit::TPollWindow {
 public:
  // `address_text`: the device address (the low byte of its number; 0 for
  // a text that is no number).
  TFormEE800x(QWidget* owner, uint8_t channel, const std::string& address_text);
  ~TFormEE800x() override;

  // The speed items: "TAG: <index> " to the test list, the channel opened
  // at the index's speed code.
  void b1200Click(int index);
  void mPause025cClick(int pause);
  void mDevAddressClick();
  void UpdateStatus();
  void ShowError(const std::string& text);
  SERIAL_LOG* Log() const { return log_.get(); }

  uint8_t Channel;
  int BaudIndex = 5;
  int Pause = 500;
  uint8_t DeviceAddress = 0;
  int ReadCount = 0;
  bool ChannelOpen = false;

  QMenuBar* MainMenu1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QAction* mClose = nullptr;
  std::array<QAction*, 3> PauseItems{};  // 0.25, 0.5, 1.0 s
  std::array<QAction*, 7> BaudItems{};   // 1200 .. 115200
  QAction* mDevAddress = nullptr;
  QAction* mTestInfo = nullptr;
  QAction* mReadParams = nullptr;
  QAction* mClearTest = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mFind = nullptr;
  QAction* mLog = nullptr;

 protected:
  void Tick() override {}
  void FormClose() override;

 private:
  std::unique_ptr<SERIAL_LOG> log_;
  TZVDConnection* connection_ = nullptr;  // activated by this window
};

// The EE8003/EE8005 window its caller has just created.
extern TFormEE800x* FormEE800x;
