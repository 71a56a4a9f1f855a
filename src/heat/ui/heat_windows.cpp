/*
 * Builds the heat meter windows and opens them for registry instruments. The makers turn an owner,
 * an address text and a port into a QDialog, and where the devkit helper refuses the text they
 * hand back an empty pointer. The openers go from an rs_device to the same forms: they derive the
 * address text and port, make the window, run it modally and destroy it when it closes. Most types
 * go through a small table of type and maker, while TEM-106 and VIST are built directly because
 * they need more than an address and a port.
 */
#include "heat/ui/heat_windows.h"

#include <initializer_list>
#include <span>

#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "heat/ui/elsi_form.h"
#include "heat/ui/km5_form.h"
#include "heat/ui/sku02_form.h"
#include "heat/ui/term02_forms.h"
#include "heat/ui/wehrle2_form.h"
#include "heat/ui/wehrle_form.h"
#include "heat/ui/mbus_form.h"
#include "heat/ui/magika_form.h"
#include "heat/ui/magika_gate_form.h"
#include "heat/ui/sa94_form.h"
#include "heat/ui/spt_forms.h"
#include "heat/ui/tem106_form.h"
#include "heat/ui/vist_form.h"
#include "heat/ui/vist_modbus_form.h"
#include "instruments/device.h"
#include "instruments/meter_devices.h"
#include "heat/km5_session.h"
#include "heat/spt_session.h"
#include "heat/vist_session.h"
#include "heat/wehrle_meter.h"
#include "heat/tem106_session.h"

namespace heat {

std::unique_ptr<QDialog> MakeSa94Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeCurrentWindow(FSa94, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeSpt941Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // FSpt941 is the form's global pointer; it is handed to the helper together with the constructor
  // arguments, so the argument order here must follow the form's constructor.
  return devkit::MakeWindowOrRefuse(FSpt941, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeSpt943Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse(FSpt943, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeTem106Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse(Tem106Form, owner, kTem106DefaultSpeedIndex, DataFolder, address_text, port);
}

std::unique_ptr<QDialog> MakeTem106SiteWindow(QWidget* owner, const std::string& address_text, uint8_t port,
                                              const std::string& site_folder) {
  return devkit::MakeWindowOrRefuse(Tem106Form, owner, kTem106DefaultSpeedIndex, site_folder, address_text, port);
}

// The address parameter stays in the signature, unnamed, so that this maker has the same function
// type as the others; only the port reaches the form.
std::unique_ptr<QDialog> MakeMagikaWindow(QWidget* owner, const std::string&, uint8_t port) {
  return devkit::MakeCurrentWindow(MagikaForm, owner, port);
}

std::unique_ptr<QDialog> MakeMagikaGateWindow(QWidget* owner, const std::string&, uint8_t port) {
  return devkit::MakeCurrentWindow(MagikaGateForm, owner, port);
}

std::unique_ptr<QDialog> MakeVistWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  // The 255 takes the position in which OpenVistInstrument passes the first serial setting of the
  // device's connection.
  return devkit::MakeWindowOrRefuse(FVist, owner, 255, address_text, port);
}

std::unique_ptr<QDialog> MakeVistModbusWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse(FormVistModbus, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeKm5Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse(FKm5, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeMbusWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeCurrentWindow(FMbus, owner, address_text, port);
}

std::unique_ptr<QDialog> MakeWehrleWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse<TWehrle>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeWehrle2Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeWindowOrRefuse<TWehrle2>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeElsiWindow(QWidget* owner, const std::string&, uint8_t port) {
  // With no address text to refuse, the form is built directly, so the result is never empty; an
  // exception from the constructor would reach the caller.
  return std::make_unique<TFElsi2K>(owner, port);
}

std::unique_ptr<QDialog> MakeSku02Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<TSKU02Form>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeTerm02Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<heat::TTerm02Form>(owner, address_text, port);
}

namespace {

using HeatWindowMaker = std::unique_ptr<QDialog> (*)(QWidget* owner, const std::string& address_text, uint8_t port);
// One table row: the registry type and the maker for it. The plain function pointer admits only
// makers with exactly these three parameters, which is why MakeTem106SiteWindow, with its fourth,
// cannot be a row.
struct HeatInstrumentWindow {
  uint32_t instrument_type;
  HeatWindowMaker make;
};

// The window of the instrument's type among `windows`, on its number (the
// KM-5 in hexadecimal), shown modally with the main window as owner.
void OpenNumberedInstrument(QWidget* main_window, rs_device& device, int32_t line,
                            std::initializer_list<HeatInstrumentWindow> windows) {
  // Only a device with a numeric address can supply the text; for another kind the cast gives null
  // and nothing opens.
  auto* meter = dynamic_cast<number_address_device*>(&device);
  if (!meter) return;
  // The text must be in the notation that the form parses. Number 26 goes out as "26" to an
  // SPT-941, but in hexadecimal, where 26 is 1A, to a KM-5, whose form reads its text back with
  // Km5AddressFromText.
  const std::string address = device.type == kKm5InstrumentType ? Km5Hex(static_cast<uint32_t>(meter->number))
                                                                 : std::to_string(meter->number);
  // The makers take the port as one byte, so a line arrives unchanged only within 0 to 255.
  const uint8_t port = static_cast<uint8_t>(line);
  // The first row with the device's type decides. The loop ends there even when the maker refuses,
  // and a type without a row opens nothing and shows no message here.
  for (const HeatInstrumentWindow& entry : windows) {
    if (device.type != entry.instrument_type) continue;
    // The pointer lives until the end of this if statement, so the window is destroyed as soon as
    // the modal run returns, and its destructor can then clear the form's global.
    if (std::unique_ptr<QDialog> window = entry.make(main_window, address, port)) foundation::ExecModal(*window);
    return;
  }
}

}  // namespace

void OpenWehrleInstrument(QWidget* main_window, rs_device& device, int32_t line) {
  OpenNumberedInstrument(main_window, device, line,
                         {{kWehrleInstrumentType, &MakeWehrleWindow}, {kWehrle2InstrumentType, &MakeWehrle2Window}});
}

void OpenTem106Instrument(QWidget* main_window, rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<number_address_device*>(&device);
  if (!meter) return;
  // The speed the instrument's line is opened with (the window's default
  // where it names none); the memory dumps go into the instrument's own
  // settings folder.
  const std::span<const uint8_t> settings = device.line_settings();
  // The first byte of the line settings is used directly as the speed index, so a first byte of 3
  // gives index 3; the default applies only when there are no settings at all.
  const int speed_index = settings.empty() ? kTem106DefaultSpeedIndex : settings[0];
  auto window = devkit::MakeWindowOrRefuse(Tem106Form, main_window, speed_index, device.get_dir().value,
                                           std::to_string(meter->number), static_cast<uint8_t>(line));
  if (!window) return;
  foundation::ExecModal(*window);
  // The window is destroyed first and the global cleared after it, so that no pointer to a deleted
  // form is left behind once the opener returns.
  window.reset();
  Tem106Form = nullptr;
}

void OpenVistInstrument(QWidget* main_window, rs_device& device, int32_t line) {
  // The address comes from get_addr() as ready text, so unlike the other openers this one needs no
  // cast to number_address_device.
  auto window = devkit::MakeWindowOrRefuse(FVist, main_window, static_cast<int>(device.connection.settings[0]),
                                           device.get_addr().value, static_cast<uint8_t>(line));
  if (!window) return;
  foundation::ExecModal(*window);
  window.reset();
  FVist = nullptr;
}

void OpenHeatInstrument(QWidget* main_window, rs_device& device, int32_t line) {
  // TEM-106 leaves before the table is consulted, because a row could not carry its speed index
  // and dump folder.
  if (device.type == kTem106InstrumentType) {
    OpenTem106Instrument(main_window, device, line);
    return;
  }
  // A new type needs a row here as well as a maker. Types with no row, such as kVistInstrumentType
  // and kVkt7InstrumentType, do nothing through this opener.
  OpenNumberedInstrument(main_window, device, line,
                         {{kKm5InstrumentType, &MakeKm5Window},
                          {kSa94InstrumentType, &MakeSa94Window},
                          {kSku02InstrumentType, &MakeSku02Window},
                          {kSpt941InstrumentType, &MakeSpt941Window},
                          {kSpt943InstrumentType, &MakeSpt943Window}});
}

}  // namespace heat
