#pragma once
// The entries other libraries call to open the electricity-meter windows.

#include <cstdint>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace meters {

// Creates the Mercury 230 window on the current connection's byte channel
// `channel` with the address text ("<address>[,<password>]"), keeps it in
// Merc230, shows it modally and deletes it when it closes.
void ShowMerc230Window(QWidget* owner, uint8_t channel, const std::string& address_text);

// The Mercury 230 window for the main window's direct-tool sequence, kept
// in Merc230 while it exists.
std::unique_ptr<QDialog> MakeMerc230Window(QWidget* owner, const std::string& address_text, uint8_t port);

// Registers the meter windows with the instrument registry, so that its
// meter instruments open them.
void RegisterInstrumentWindows();

}  // namespace meters
