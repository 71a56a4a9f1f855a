#pragma once
// The makers and instrument openers of the heat meter windows.
//
// An address text a window cannot be opened with (a number outside its
// range or with a slip) opens no window: the window's constructor refuses
// it, the maker's box names the field and its form, and nothing goes to a
// meter the operator did not name (300 is not meter 44, "12a" not meter
// 12), whichever way the window is made.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class rs_device;
class QWidget;

namespace heat {

// The instrument types of the registry's heat meters.
inline constexpr uint32_t kTem106InstrumentType = 1;
inline constexpr uint32_t kVistInstrumentType = 2;
inline constexpr uint32_t kKm5InstrumentType = 3;
inline constexpr uint32_t kVkt7InstrumentType = 4;
inline constexpr uint32_t kSku02InstrumentType = 7;
inline constexpr uint32_t kSa94InstrumentType = 8;
inline constexpr uint32_t kSpt943InstrumentType = 10;
inline constexpr uint32_t kSpt941InstrumentType = 11;

std::unique_ptr<QDialog> MakeSa94Window(QWidget* owner, const std::string& address_text, uint8_t port);
std::unique_ptr<QDialog> MakeSpt941Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The TEM-106 window at 19200 baud, its dump files in the data folder.
std::unique_ptr<QDialog> MakeTem106Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The same behind a line adapter of the searched site: the dumps in the
// site's folder.
std::unique_ptr<QDialog> MakeTem106SiteWindow(QWidget* owner, const std::string& address_text, uint8_t port,
                                              const std::string& site_folder);
// The MAGIKA window (protocol D2) on the port or line address; the
// address text is not used: the protocol has no meter address.
std::unique_ptr<QDialog> MakeMagikaWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The MAGIKA window through the RS232-RS232 gateway on the port.
std::unique_ptr<QDialog> MakeMagikaGateWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The VIST window; its speed from its settings ("Baud").
std::unique_ptr<QDialog> MakeVistWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The ВИСТ window over Modbus RTU; the address text is the slave address.
std::unique_ptr<QDialog> MakeVistModbusWindow(QWidget* owner, const std::string& address_text, uint8_t port);
std::unique_ptr<QDialog> MakeKm5Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The M-Bus master tool on the port or line address; the address text is
// a primary address, an identification number or empty.
std::unique_ptr<QDialog> MakeMbusWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The Wehrle "Энергоучет-1" window; the address text is decimal.
std::unique_ptr<QDialog> MakeWehrleWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The Wehrle "Энергоучет-2" window; the address text is decimal (even).
std::unique_ptr<QDialog> MakeWehrle2Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The ELSI-T-2000 listening window; the address text is not used.
std::unique_ptr<QDialog> MakeElsiWindow(QWidget* owner, const std::string& address_text, uint8_t port);
// The SKU-02 window; the address text is the decimal meter number.
std::unique_ptr<QDialog> MakeSku02Window(QWidget* owner, const std::string& address_text, uint8_t port);
// The older ТЭРМ-02 window (versions 03/04/05); the address text is the
// decimal meter number.
std::unique_ptr<QDialog> MakeTerm02Window(QWidget* owner, const std::string& address_text, uint8_t port);
// A Wehrle registry instrument's window on the connection made current.
void OpenWehrleInstrument(QWidget* main_window, rs_device& device, int32_t line);
std::unique_ptr<QDialog> MakeSpt943Window(QWidget* owner, const std::string& address_text, uint8_t port);

// A registry instrument's window on its connection, made current by the
// registry: owner the main window, the instrument's number as the address.
void OpenHeatInstrument(QWidget* main_window, rs_device& device, int32_t line);
// The registry's ТЭМ-106: besides its number, the window takes the speed of
// the instrument's line (rs_device::line_settings) and keeps the memory
// dumps in the instrument's own settings folder.
void OpenTem106Instrument(QWidget* main_window, rs_device& device, int32_t line);
// The registry's ВИС.Т-НС: the VIST window on the line, with the address
// text ("network:virtual") and the first serial setting as its speed.
void OpenVistInstrument(QWidget* main_window, rs_device& device, int32_t line);

}  // namespace heat
