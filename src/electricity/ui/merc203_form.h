#pragma once
// The Mercury 203 (and 206) window: a fixed poll of 29 requests into 30
// parameters at the speed chosen in its menu, the load relay switched on
// and off, the network and group addresses written, the meter's address
// changed with "По адресу". The exchanges are electricity::Merc203Session's.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "electricity/merc200_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QMenu;
class QToolButton;

class TFMerc203 final : public electricity::TMeterViewWindow<electricity::Merc200View> {
 public:
  TFMerc203(QWidget* owner, uint8_t channel, const std::string& address_text);
  ~TFMerc203() override;

  electricity::Merc203Session& session() { return *session_; }
  bool DataFresh() const override { return session_->DataFresh; }

  void Timer1Timer();
  void m300Click(int index);
  void mTimeOutClick();
  void mByAdrClick();
  void mReleClick(bool on);
  void mAdrClick(bool group);
  // Merc200View: an error goes to the status bar alone when asked (the
  // rest is the frame's).
  void ReportError(const std::string& text) override;

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QToolButton* SpeedButtonFind = nullptr;
  QAction* mClose = nullptr;
  QAction* mTimeOut = nullptr;
  QMenu* mBaud = nullptr;
  std::array<QAction*, 6> BaudItems{};  // m300 .. m9600
  QAction* mEcho = nullptr;
  QAction* mStatusOnly = nullptr;
  QAction* mRenew = nullptr;
  QAction* mReleOff = nullptr;
  QAction* mReleOn = nullptr;
  QAction* mAdr = nullptr;
  QAction* pmWriteGroupAdr = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadCast = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void ShowRows() override;

 private:
  // A chosen grid font is kept at once with every setting.
  void FontChosen() override;
  void CheckBaudItem();
  // Every setting of the window, the grid font included.
  void SaveAll();

  std::unique_ptr<electricity::Merc203Session> session_;
  bool busy_ = false;
};

// The Mercury 203 window its caller has just created.
extern TFMerc203* FMerc203;
