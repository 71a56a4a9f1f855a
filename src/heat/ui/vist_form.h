#pragma once
// The VIST heat meter window (form "FVist") on the heat meter frame: the
// poll of totals, current values, clock, versions and serial number into
// the grid, and below it the image of the meter's front-panel display with
// its six keys and "Обновить".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/ui/heat_meter_window.h"
#include "heat/vist_session.h"

class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;

namespace heat {
class VistDisplayBox;
}

class TFVist final : public heat::THeatMeterWindow {
 public:
  // speed_index 7 checks "19200", 6 "9600"; anything else leaves "Baud"
  // to decide.
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TFVist(QWidget* owner, int speed_index, const std::string& address_text, uint8_t port);
  ~TFVist() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::VistSession& session() { return *session_; }

  void Timer2Timer() { Tick(); }
  void ButtonRenewClick();
  void PressKey(int code);
  void pmFontUpClick();
  void pmFontDownClick();
  int DisplayFontSize() const;
  // The display lines as drawn.
  const heat::VistDisplay& Display() const { return session_->Display; }

  QAction* m9600 = nullptr;
  QAction* m19200 = nullptr;
  // The poll (the frame's timer) and the cursor blink.
  QTimer* Timer2 = nullptr;
  QTimer* Timer1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* PanelVist = nullptr;
  heat::VistDisplayBox* PaintBox1 = nullptr;
  QToolButton* SpeedButtonTAB = nullptr;
  QToolButton* SpeedButtonUP = nullptr;
  QToolButton* SpeedButtonENTER = nullptr;
  QToolButton* SpeedButtonLEFT = nullptr;
  QToolButton* SpeedButtonDOWN = nullptr;
  QToolButton* SpeedButtonRIGHT = nullptr;
  QPushButton* ButtonRenew = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* pmFontUp = nullptr;
  QAction* pmFontDown = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Texts; }
  void SpeedItemClicked() override { session_->Channel.port_open = false; }
  void FormClose() override;

 private:
  std::unique_ptr<heat::VistSession> session_;
};

// The window while it is open (set by its opener).
extern TFVist* FVist;
