#pragma once
// TFormTelnetParam ("Telnet подключение ..."): address, port and protocol
// (Raw or Telnet) of a network terminal, with the last ten addresses and
// ports kept in the dialog's settings section.

#include <QDialog>
#include <cstdint>
#include <string>

#include "network/telnet_params.h"

class QComboBox;
class QRadioButton;

class TFormTelnetParam final : public QDialog {
 public:
  explicit TFormTelnetParam(QWidget* owner);

  void FormShow();
  void OKButtonClick();
  std::string GetAddress() const;
  uint16_t GetPort() const;
  bool IsTelnet() const;

  QComboBox* ComboBoxAdr = nullptr;
  QComboBox* ComboBoxPort = nullptr;
  QRadioButton* RadioRaw = nullptr;     // "Raw" (index 0 of RadioGroupTelnet)
  QRadioButton* RadioTelnet = nullptr;  // "Telnet" (index 1)

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  network::TelnetParams params_;
};

namespace network {

// The main window's terminal command: the dialog, then the terminal for
// its address (a port of 0 is 23; an empty address is refused).
void OpenTerminalConnection(QWidget* owner);

}  // namespace network
