#include "electricity/ui/meters_windows.h"

#include <QApplication>
#include <QWidget>

#include "electricity/ui/merc200_form.h"
#include "electricity/ui/merc203_form.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/psch3ta_form.h"
#include "electricity/ui/set4tm_form.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_windows.h"
#include "instruments/meter_devices.h"

namespace electricity {

void ShowMerc230Window(QWidget* owner, uint8_t channel, const std::string& address_text) {
  auto window = std::make_unique<TMerc230>(owner, channel, address_text);
  Merc230 = window.get();
  foundation::ExecModal(*window);
}

std::unique_ptr<QDialog> MakeMerc230Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TMerc230>(owner, port, address_text);
  Merc230 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeSet4Tm2Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFSet4Tm2>(owner, port, address_text);
  FSet4Tm2 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakePsch3taWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFPsch3ta>(owner, port, address_text);
  FPsch3ta = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeMerc200Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TMerc200>(owner, port, address_text, true);
  Merc200 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeMerc203Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  auto window = std::make_unique<TFMerc203>(owner, port, address_text);
  FMerc203 = window.get();
  return window;
}

void OpenMerc200Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_MERC200*>(&device);
  if (!meter) return;
  const bool is200 = dynamic_cast<device_MERC203*>(&device) == nullptr;
  auto window = std::make_unique<TMerc200>(QApplication::activeWindow(), static_cast<uint8_t>(line),
                                           std::to_string(meter->number), is200);
  Merc200 = window.get();
  foundation::ExecModal(*window);
}

void OpenMerc230Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_MERC230*>(&device);
  if (!meter) return;
  ShowMerc230Window(QApplication::activeWindow(), static_cast<uint8_t>(line), meter->window_address_text());
}

void RegisterInstrumentWindows() {
  instruments::SetDeviceWindowOpener(kMerc230InstrumentType, &OpenMerc230Instrument);
  instruments::SetDeviceWindowOpener(kMerc200InstrumentType, &OpenMerc200Instrument);
  instruments::SetDeviceWindowOpener(kMerc203InstrumentType, &OpenMerc200Instrument);
}

}  // namespace electricity
