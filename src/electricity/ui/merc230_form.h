#pragma once
// The Mercury 230 window: the 46 parameters of one meter polled over the
// current connection's byte channel, its energy table, event journals,
// clock, address, transformation ratios, restart and the bus searches. The
// exchanges are electricity::Merc230Session's; this window shows what it reads
// and asks the operator.

#include <cstdint>
#include <memory>
#include <string>

#include "electricity/merc230_commands.h"
#include "electricity/merc230_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QMenu;
class QToolButton;
class TZVDConnection;

class TMerc230 final : public electricity::TMeterViewWindow<electricity::Merc230View> {
 public:
  // Activates the current connection and reads the address text
  // ("<address>[,<password>]").
  TMerc230(QWidget* owner, uint8_t channel, const std::string& address_text);
  ~TMerc230() override;

  electricity::Merc230Session& session() { return *session_; }
  bool DataFresh() const override { return session_->DataFresh; }

  // The handlers of the window's buttons and menu items.
  void Timer1Timer();
  void SpeedButtonEnergyClick();
  void SpeedButtonSetTimeClick();
  void mChangeAddrClick();
  void pmKoefTrIClick();
  // "Параметры индикации ": reads the display masks and times, edits them
  // in TM230IParams and writes back only what changed.
  void pmIndParamsClick();
  void mM230ResetClick();
  void ReadJournalItem(int index);
  void mByAdrClick();
  void mBroadcastFindClick();
  void mFindAllClick();
  void mStartAdrClick();
  // Unticks auto-update, stops the timer and empties the grid.
  void ClearGrid();

  // Merc230View (the rest is the frame's)
  void HideSetTimeButton() override;

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonEnergy = nullptr;
  QToolButton* SpeedButtonSetTime = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QAction* mChangeAddr = nullptr;
  QAction* mTimeout = nullptr;
  QAction* mClose = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mStartAdr = nullptr;
  QAction* pmKoefTrI = nullptr;
  QAction* pmIndParams = nullptr;
  QAction* mM230Reset = nullptr;
  QMenu* mLogES = nullptr;
  QAction* JournalItems[electricity::kMerc230JournalCount] = {};

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  // Names and values of the session into the grid.
  void ShowRows() override;

 private:
  bool CanStartSearch() const;
  void StartSearch(uint8_t before_first);

  std::unique_ptr<electricity::Merc230Session> session_;

  bool busy_ = false;
};

// The Mercury 230 window its caller has just created.
extern TMerc230* Merc230;
