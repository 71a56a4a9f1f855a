#pragma once
// The entries other libraries call to open the electricity-meter windows.

#include <cstdint>
#include <memory>
#include <string>

class QDialog;
class QWidget;
class rs_device;

namespace electricity {

// Creates the Mercury 230 window on the current connection's byte channel
// `channel` with the address text ("<address>[,<password>]"), keeps it in
// Merc230, shows it modally and deletes it when it closes.
void ShowMerc230Window(QWidget* owner, uint8_t channel, const std::string& address_text);

// The Mercury 230 window for the main window's direct-tool sequence, kept
// in Merc230 while it exists.
std::unique_ptr<QDialog> MakeMerc230Window(QWidget* owner, const std::string& address_text, uint8_t port);

// The SET-4TM02.2 window for the main window's direct-tool sequence, kept
// in FSet4Tm2 while it exists.
std::unique_ptr<QDialog> MakeSet4Tm2Window(QWidget* owner, const std::string& address_text, uint8_t port);

// The PSCh-3TA window for the main window's direct-tool sequence, kept in
// FPsch3ta while it exists.
std::unique_ptr<QDialog> MakePsch3taWindow(QWidget* owner, const std::string& address_text, uint8_t port);

// The Mercury 200 window (a Mercury 203 read the older way when `is200`
// is false) and the Mercury 203 window for the main window's direct-tool
// sequence, kept in Merc200 and FMerc203 while they exist.
std::unique_ptr<QDialog> MakeMerc200Window(QWidget* owner, const std::string& address_text, uint8_t port);
std::unique_ptr<QDialog> MakeMerc203Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The Mercury 200 window of a Mercury 200 or Mercury 203 instrument of the
// registry, reached at `line` (nothing for another instrument).
void OpenMerc200Instrument(rs_device& device, int32_t line);
inline constexpr uint32_t kMerc200InstrumentType = 6;
inline constexpr uint32_t kMerc203InstrumentType = 24;

// The registry's type of the Mercury 230 instrument.
inline constexpr uint32_t kMerc230InstrumentType = 5;

// The window of a Mercury 230 instrument of the registry, reached at `line`
// (nothing for another instrument).
void OpenMerc230Instrument(rs_device& device, int32_t line);

// The CE303 window for the main window's direct-tool sequence and the line
// search, kept in FCE303 while it exists.
std::unique_ptr<QDialog> MakeCe303Window(QWidget* owner, const std::string& address_text, uint8_t port);

// The CC101 window for the main window's direct-tool sequence and the line
// search, from the meter's serial number or an address up to 255; an error
// box and no window when the text is no integer. Kept in FCC101 while it
// exists.
std::unique_ptr<QDialog> MakeCc101Window(QWidget* owner, const std::string& address_text, uint8_t port);

// The CE6827M1 window for the main window's direct-tool sequence, from the
// text "<address>,<password>" (each 0..255); a box and no window when the
// text is not that. Kept in FormCe6827 while it exists.
std::unique_ptr<QDialog> MakeCe6827Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The window of a CE6827M1 instrument of the registry, reached at `line`.
void OpenCe6827Instrument(rs_device& device, int32_t line);
inline constexpr uint32_t kCe6827InstrumentType = 23;
// The registry's CC101 meter: its window on the registered network address.
void OpenCc101Instrument(rs_device& device, int32_t line);
inline constexpr uint32_t kCc101InstrumentType = 25;

// The Mercury 225.11 concentrator window for the main window's direct-tool
// sequence, from the concentrator's address text (hexadecimal digits).
// Kept in FormMerc225 while it exists.
std::unique_ptr<QDialog> MakeMerc225Window(QWidget* owner, const std::string& address_text, uint8_t port);

// The CE102 and EE8003/EE8005 windows for the main window's direct-tool
// sequence, kept in FormCE102 and FormEE800x while they exist.
std::unique_ptr<QDialog> MakeCe102Window(QWidget* owner, const std::string& address_text, uint8_t port);
std::unique_ptr<QDialog> MakeEe800xWindow(QWidget* owner, const std::string& address_text, uint8_t port);

// Registers the meter windows with the instrument registry, so that its
// meter instruments open them.
void RegisterInstrumentWindows();

}  // namespace electricity
