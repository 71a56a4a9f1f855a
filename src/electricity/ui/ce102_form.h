#pragma once
// The CE102 window "Электросчётчик CE102": the settings of a CE102 exchange
// (meter address, line speed, answer time-out, message mode), the exchange
// journal and the two-column parameter grid with its export, font and copy
// functions. The window exchanges nothing with the meter: its timer tick
// and its search and command items do nothing, so the grid stays empty.

#include <array>
#include <cstdint>
#include <string>

#include "electricity/ui/ce_meter_window.h"

class QAction;
class QToolButton;

class TFormCE102 final : public electricity::TCeMeterWindow {
 public:
  // The address text is not used: the window starts on the broadcast
  // address.
  TFormCE102(QWidget* owner, uint8_t channel, const std::string& address_text);
  ~TFormCE102() override;

  bool DataFresh() const override { return false; }

  void mTimeOutClick() override;
  void m300Click(int index) override;
  void mByAdrClick() override;
  void mBroadcastFindClick() override;
  std::string GetAddress() const { return AddressText; }
  // Replaces the address; one of more than 63 characters is refused with
  // a box (false) and the address stays.
  bool SetAddress(const std::string& text);

  uint8_t Channel;
  int BaudIndex = 5;
  std::string AddressText;

 protected:
  // The window exchanges nothing with the meter: the tick has nothing to do.
  void Tick() override {}
  void FormClose() override;

 private:
  void FontChosen() override;
  void CheckBaudItem();
};

// The CE102 window its caller has just created.
extern TFormCE102* FormCE102;
