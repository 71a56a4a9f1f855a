#pragma once
// The CC101 window "Электросчетчик «ГРАН-ЭЛЕКТРО СС101»": a step-by-step
// poll of up to twenty parameters into the two-column grid, once or every
// ten seconds; the choice of the steps; the address search that stops at
// the first meter or visits every address (one address per timer tick);
// the echo mode of the exchange and the answer time-out. The exchanges are
// electricity::Cc101Session's, run on the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

#include "electricity/cc101_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

// "Команды опроса электросчетчика "CC101"": which of the twenty poll steps
// run.
class TCC101Cmd final : public QDialog {
 public:
  explicit TCC101Cmd(QWidget* owner);
  void SetFlags(const std::array<bool, electricity::kCc101Steps>& flags);
  void GetFlags(std::array<bool, electricity::kCc101Steps>& flags) const;

  QListWidget* CheckListBox1 = nullptr;
  QPushButton* ButtonOK = nullptr;
};

class TFCC101 final : public electricity::TMeterWindow {
 public:
  // `serial_text`: the meter's serial number (its last two decimal digits
  // are the address) or an address up to 255. Throws std::invalid_argument
  // when the text is no integer.
  TFCC101(QWidget* owner, uint8_t channel, const std::string& serial_text);
  ~TFCC101() override;

  electricity::Cc101Session& session() { return *session_; }
  bool DataFresh() const override { return data_fresh_; }

  void Timer1Timer();
  void mAdrClick();
  void mUseAdr0Click();
  void mStartAdrClick();
  void mFullSearchClick();
  void mTimeOutClick();
  void mStageCmdClick();
  void ReportError(const std::string& text);

  int ReadCount = 0;
  bool Searching = false;
  bool FullSearch = false;
  uint8_t SavedAddress = 0;
  std::string FoundList;
  std::string SerialText;
  std::array<bool, electricity::kCc101Steps> ReadFlags{};

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QAction* mClose = nullptr;
  QAction* mStartAdr = nullptr;
  QAction* mFullSearch = nullptr;
  QAction* mUseAdr0 = nullptr;
  QAction* mAdr = nullptr;
  QAction* mStageCmd = nullptr;
  QAction* mEcho = nullptr;
  QAction* mTimeOut = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;

 private:
  void ClearGrid();
  void Poll();
  void SearchStep();
  void StartSearch();
  void StopSearch();
  void SetValue(int row, const std::string& text);
  // The address and search items while a search runs: refused with a
  // message (true).
  bool RefusedDuringSearch();

  std::unique_ptr<electricity::Cc101Session> session_;
  bool data_fresh_ = false;
};

// The CC101 window its caller has just created.
extern TFCC101* FCC101;
