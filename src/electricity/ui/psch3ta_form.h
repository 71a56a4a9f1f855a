#pragma once
// The PSCh-3TA.04.1 window (also the PSCh-4TA and SEB2-A meters): the 21
// main parameters of one meter read over the current connection's byte
// channel at the window's speed, the tables of tariff starts, the peak
// schedule, month readings and holidays, the address search over 0..999,
// the address and password changes, the clock and the meters' speed by
// group command, and the settings dialog. The exchanges are
// electricity::Psch3taSession's; this window shows what it reads and asks
// the operator.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "electricity/psch3ta_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QMenu;
class QToolButton;
class TZVDConnection;

class TFPsch3ta final : public electricity::TMeterViewWindow<electricity::Psch3taView> {
 public:
  // Takes the current connection for the window's life and reads the
  // connection text ("<address>[,<five password characters>]").
  TFPsch3ta(QWidget* owner, uint8_t channel, const std::string& connection_text);
  ~TFPsch3ta() override;

  electricity::Psch3taSession& session() { return *session_; }
  bool DataFresh() const override { return session_->DataFresh; }

  // The handlers of the window's buttons and menu items.
  void Timer1Timer();
  void SpeedButtonSetupClick();
  void SpeedButtonSetTimeClick();
  void ReadTableClick(electricity::Psch3taTable table);
  void mChangeAdrClick();
  void mChangeParolClick();
  void mNew300Click(int baud);
  void m300Click(int baud);
  void mTimeOutClick();
  void mByAdrClick();
  void mFindAllClick();
  void mStartAdrClick();
  // Unticks auto-update, stops the timer and empties the grid.
  void ClearGrid();

  static constexpr int kBaudCount = 6;
  static constexpr std::array<int, kBaudCount> kBauds{300, 600, 1200, 2400, 4800, 9600};

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonSetup = nullptr;
  QToolButton* SpeedButtonSetTime = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QAction* mClose = nullptr;
  QAction* mReadMainTarif = nullptr;
  QAction* mReadLTarif = nullptr;
  QAction* mPik = nullptr;
  QAction* mMainMonth = nullptr;
  QAction* mLMonth = nullptr;
  QAction* mPikMonth = nullptr;
  QAction* mShtrMonth = nullptr;
  QAction* mHolidays = nullptr;
  QAction* mChangeAdr = nullptr;
  QAction* mChangeParol = nullptr;
  QMenu* mNewSpeed = nullptr;
  std::array<QAction*, kBaudCount> NewBaudItems{};  // mNew300 .. mNew9600
  QAction* mByAdr = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mStartAdr = nullptr;
  std::array<QAction*, kBaudCount> BaudItems{};  // m300 .. m9600
  QAction* mTimeOut = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void ShowRows() override;

 private:
  void CheckBaudItem();
  void StartSearch(int before_first);
  void SearchTick();
  bool CanStartSearch() const;
  // The channel opened at the window's speed before a command, when no
  // tick has opened it yet.
  bool EnsureChannel();
  // An address typed into an input box (0..999); false when cancelled or
  // refused.
  bool AskAddress(const char* caption, int* address);

  std::unique_ptr<electricity::Psch3taSession> session_;
  bool busy_ = false;
};

// The PSCh-3TA window its caller has just created.
extern TFPsch3ta* FPsch3ta;
