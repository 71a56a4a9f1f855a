#pragma once
// The KM-5 heat calculator window (form "FKm5") on the heat meter frame: a
// fixed 9600 Bd, the poll of four TBN commands into thirty rows, the
// searches by broadcast address and by a typed address, the calculator's
// address ("Задать серийный номер") and the exchange journal "Km5.log".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/km5_session.h"
#include "heat/ui/heat_meter_window.h"

class QLineEdit;

class TFKm5 final : public heat::THeatMeterWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TFKm5(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFKm5() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::Km5Session& session() { return *session_; }
  // The error report: the timer off, panel 1 and a box with the program's
  // title.
  void ReportError(const std::string& text) override;

  void mWideAdrClick();
  void mFindAdrClick();
  void mSerNumClick();

  QAction* mSerNum = nullptr;
  QAction* mClose = nullptr;
  QMenu* mFind = nullptr;
  QAction* mWideAdr = nullptr;
  QAction* mFindAdr = nullptr;
  QAction* mStartAdr = nullptr;
  QLineEdit* EditFind = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Texts; }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Search(uint32_t address);
  std::unique_ptr<heat::Km5Session> session_;
};

// The window while it is open (set by its opener).
extern TFKm5* FKm5;
