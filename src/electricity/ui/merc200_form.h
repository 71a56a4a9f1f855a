#pragma once
// The Mercury 200 window (also for a Mercury 203 read the older way): the
// chosen reads of 21 parameters polled over the current connection's byte
// channel at 9600 baud, the load-control mode written from its grid row,
// the month energies and the tariff-zone table in the energy table window,
// and the command choice dialog. The exchanges are
// electricity::Merc200Session's; this window shows what it reads.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "electricity/merc200_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QListWidget;
class QPushButton;
class QToolButton;

// "Команды опроса электросчетчика "МЕРКУРИЙ-200"": the 19 reads to tick.
class TM200Cmd final : public QDialog {
 public:
  explicit TM200Cmd(QWidget* owner);
  ~TM200Cmd() override;
  void SetFlags(const std::array<bool, electricity::kMerc200ReadCount + 1>& flags);
  void GetFlags(std::array<bool, electricity::kMerc200ReadCount + 1>* flags) const;
  void pmSetClick();
  void pmClearClick();

  QListWidget* CheckListBox1 = nullptr;
  QPushButton* ButtonOK = nullptr;
  QAction* pmSet = nullptr;
  QAction* pmClear = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
extern TM200Cmd* M200Cmd;

class TMerc200 final : public electricity::TMeterViewWindow<electricity::Merc200View> {
 public:
  // `is200`: a Mercury 200 (the last six digits of the text address it),
  // else a Mercury 203.
  TMerc200(QWidget* owner, uint8_t channel, const std::string& address_text, bool is200);
  ~TMerc200() override;

  electricity::Merc200Session& session() { return *session_; }
  bool DataFresh() const override { return session_->DataFresh; }

  void Timer1Timer();
  void SpeedButtonEnergyClick();
  void SpeedButtonTZonaClick();
  // The load-control row chosen: the choice list, then the next poll
  // writes a new mode first.
  void LoadControlClick();
  void mCmdClick();

  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonEnergy = nullptr;
  QToolButton* SpeedButtonTZona = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QAction* mClose = nullptr;
  QAction* mCmd = nullptr;
  QAction* mEcho = nullptr;
  QAction* mTimeOut = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void ShowRows() override;

 private:
  // A table window for the button's reading; null when a reading runs.
  class TParTable* OpenTable(const char* caption);

  std::unique_ptr<electricity::Merc200Session> session_;
  bool busy_ = false;
};

// The Mercury 200 window its caller has just created.
extern TMerc200* Merc200;
