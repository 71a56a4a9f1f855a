#pragma once
// The SET-4TM02.2 window (also the SET-4TM.02/.03, SET-1M.01, SEB-1TM.01,
// PSCh-4TM.05, SEO-1.15 and PSCh-3TM.05 meters): 24 parameters of one
// meter polled over the current connection's byte channel at the window's
// speed and parity, the energy table, the 13 event journals, the clock,
// address, interface byte and transformation ratios, and the searches over
// addresses, speeds and parities. The exchanges are
// electricity::Set4Tm2Session's; this window shows what it reads and asks
// the operator.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "electricity/set4tm_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QMenu;
class QToolButton;
class TZVDConnection;

class TFSet4Tm2 final : public electricity::TMeterViewWindow<electricity::MercView> {
 public:
  // Activates the current connection and reads the address text
  // ("<address>[,<six password characters>]").
  TFSet4Tm2(QWidget* owner, uint8_t channel, const electricity::Set4Tm2Address& address);
  ~TFSet4Tm2() override;

  electricity::Set4Tm2Session& session() { return *session_; }
  bool DataFresh() const override { return session_->DataFresh; }

  // The handlers of the window's buttons and menu items.
  void Timer1Timer();
  void SpeedButtonEnergyClick();
  void SpeedButtonSetTimeClick();
  void mChangeAddrClick();
  void mRSClick();
  void mKuClick();
  void mKiClick();
  void mTimeOutClick();
  void ReadJournalItem(int index);
  void mByAdrClick();
  void mBroadcastFindClick();
  void mFindAllClick();
  void mStartAdrClick();
  void pmFindBaudParityClick();
  // The search dialog (speeds, parities) and, on OK, a search.
  void AskSearchParams(bool speeds, bool parities);
  void ClearGrid();
  // Ticks the speed and parity menu items of BaudIndex and ParityIndex.
  void CheckBaudItem();

  // MercView (the rest is the frame's)
  void HideSetTimeButton() override;

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonEnergy = nullptr;
  QToolButton* SpeedButtonSetTime = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButtonFind = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QAction* mClose = nullptr;
  QAction* mTimeOut = nullptr;
  std::array<QAction*, electricity::kSet4BaudCount> BaudItems{};      // m300 .. m9600
  std::array<QAction*, electricity::kSet4ParityCount> ParityItems{};  // mParityNo .. mParityMark
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mStartAdr = nullptr;
  QAction* pmFindBaudParity = nullptr;
  QAction* mFindAllBaud = nullptr;
  QAction* mFindAllParity = nullptr;
  QAction* mFindAllBaudParity = nullptr;
  QAction* mRS = nullptr;
  QAction* mChangeAddr = nullptr;
  QAction* mKu = nullptr;
  QAction* mKi = nullptr;
  QMenu* mLogES = nullptr;
  std::array<QAction*, electricity::kSet4JournalCount> JournalItems{};

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void ShowRows() override;

 private:
  void SearchTick();
  void StartSearch();
  bool CanStartSearch() const;
  void EndSearchDialog();
  bool AskRatio(const char* caption, const char* prompt, uint16_t* ratio);

  std::unique_ptr<electricity::Set4Tm2Session> session_;
  bool busy_ = false;
};

// The SET-4TM02.2 window its caller has just created.
extern TFSet4Tm2* FSet4Tm2;
