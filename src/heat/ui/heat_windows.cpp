#include "heat/ui/heat_windows.h"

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

namespace heat {

std::unique_ptr<QDialog> MakeSa94Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFSa94>(owner, address_text, port);
  FSa94 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeSpt941Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFSpt941>(owner, address_text, port);
  FSpt941 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeSpt943Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFSpt943>(owner, address_text, port);
  FSpt943 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeTem106Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TTem106Form>(owner, 7, DataFolder, address_text, port);
  Tem106Form = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeMagikaWindow(QWidget* owner, const std::string&, uint8_t port) {
  auto window = std::make_unique<TMagikaForm>(owner, port);
  MagikaForm = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeMagikaGateWindow(QWidget* owner, const std::string&, uint8_t port) {
  auto window = std::make_unique<TMagikaGateForm>(owner, port);
  MagikaGateForm = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeVistWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFVist>(owner, 255, address_text, port);
  FVist = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeVistModbusWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFormVistModbus>(owner, address_text, port);
  FormVistModbus = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeKm5Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFKm5>(owner, address_text, port);
  FKm5 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeMbusWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFMbus>(owner, address_text, port);
  FMbus = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeWehrleWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<TWehrle>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeWehrle2Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<TWehrle2>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeElsiWindow(QWidget* owner, const std::string&, uint8_t port) {
  return std::make_unique<TFElsi2K>(owner, port);
}

std::unique_ptr<QDialog> MakeSku02Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<TSKU02Form>(owner, address_text, port);
}

std::unique_ptr<QDialog> MakeTerm02Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return std::make_unique<heat::TTerm02Form>(owner, address_text, port);
}

void OpenWehrleInstrument(QWidget* main_window, rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<number_address_device*>(&device);
  if (!meter) return;
  const std::string address = std::to_string(meter->number);
  std::unique_ptr<QDialog> window;
  const uint8_t port = static_cast<uint8_t>(line);
  if (device.type == kWehrleInstrumentType) window = MakeWehrleWindow(main_window, address, port);
  if (device.type == kWehrle2InstrumentType) window = MakeWehrle2Window(main_window, address, port);
  if (window) foundation::ExecModal(*window);
}

void OpenHeatInstrument(QWidget* main_window, rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<number_address_device*>(&device);
  if (!meter) return;
  const std::string address = std::to_string(meter->number);
  const uint8_t port = static_cast<uint8_t>(line);
  std::unique_ptr<QDialog> window;
  if (device.type == kTem106InstrumentType) window = MakeTem106Window(main_window, address, port);
  if (device.type == kKm5InstrumentType) window = MakeKm5Window(main_window, Km5Hex(static_cast<uint32_t>(meter->number)), port);
  if (device.type == kSa94InstrumentType) window = MakeSa94Window(main_window, address, port);
  if (device.type == kSku02InstrumentType) window = MakeSku02Window(main_window, address, port);
  if (device.type == kSpt941InstrumentType) window = MakeSpt941Window(main_window, address, port);
  if (device.type == kSpt943InstrumentType) window = MakeSpt943Window(main_window, address, port);
  if (window) foundation::ExecModal(*window);
}

}  // namespace heat
