/*
 * Turns two kinds of request into a meter window: an address text typed by the operator, with a
 * port, or an instrument of the registry, with its line. The Make functions return a window the
 * caller owns, or null once the text has been refused in a message box. The Open functions cast
 * the device to the meter class they serve, do nothing when the cast fails, and otherwise run the
 * window modally over the active one. RegisterInstrumentWindows ties the Open functions to the
 * registry's type numbers, so it has to run before the registry can reach them.
 */
#include "electricity/ui/meters_windows.h"

#include <QApplication>
#include <QWidget>

#include <optional>
#include <stdexcept>

#include "electricity/merc200_session.h"
#include "electricity/ui/cc101_form.h"
#include "electricity/ui/ce102_form.h"
#include "electricity/ui/ce303_form.h"
#include "electricity/ui/ce6827_form.h"
#include "electricity/ui/ee800x_form.h"
#include "electricity/ui/merc200_form.h"
#include "electricity/ui/merc203_form.h"
#include "electricity/ui/merc225_form.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/psch3ta_form.h"
#include "electricity/set4tm_texts.h"
#include "electricity/ui/set4tm_form.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_windows.h"
#include "instruments/meter_devices.h"

namespace electricity {

namespace {

// "address, password": two decimal numbers 0..255 with blanks around each.
bool Ce6827AddressAndPassword(const std::string& text, int numbers[2]) {
  // The text is split at the first comma. A second comma falls into the password part and fails
  // the digit test there: "12, 7" gives 12 and 7, while "12,7,1" is refused.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string& part = parts[i];
    const size_t first = part.find_first_not_of(' ');
    const size_t last = part.find_last_not_of(' ');
    // An empty or all-blank part has no first character, so that test must come before the
    // subtraction. A span of more than three characters is refused even with leading zeros
    // ("0012"), which keeps the value at 999 or less and the sum far from overflow.
    if (first == std::string::npos || last - first >= 3) return false;
    int value = 0;
    for (size_t k = first; k <= last; ++k) {
      if (part[k] < '0' || part[k] > '9') return false;
      value = value * 10 + (part[k] - '0');
    }
    if (value > 255) return false;
    // The address is stored before the password has been checked, so the array holds a usable pair
    // only when the function returns true.
    numbers[i] = value;
  }
  return true;
}

}  // namespace

void ShowMerc230Window(QWidget* owner, uint8_t channel, const std::string& address_text) {
  // The window lives in the scope of the if, so it is destroyed as soon as the modal run returns.
  // The test keeps a refused text, which gives no window, from being dereferenced.
  if (std::unique_ptr<QDialog> window = MakeMerc230Window(owner, address_text, channel))
    foundation::ExecModal(*window);
}

std::unique_ptr<QDialog> MakeMerc230Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // An address that is no byte or a password that is not six bytes is
  // refused with its form, not cut (300 is not 44, "1234567" not "123456").
  return devkit::MakeWindowOrRefuse(Merc230, owner, port, address_text);
}

std::unique_ptr<QDialog> MakeSet4Tm2Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // An address that is no byte is refused with its range, not cut (300 is not 44).
  std::string refusal;
  // The reader fills the refusal when it returns no address. The window below gets the parsed
  // address and not the text, so it has nothing left to parse.
  const std::optional<Set4Tm2Address> address = ReadSet4Tm2AddressText(address_text, &refusal);
  if (!address) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  return devkit::MakeCurrentWindow(FSet4Tm2, owner, port, *address);
}

std::unique_ptr<QDialog> MakePsch3taWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  // An address outside 0..999 or a password that is not five characters is
  // refused with its form, not read from its leading digits or cut.
  return devkit::MakeWindowOrRefuse(FPsch3ta, owner, port, address_text);
}

namespace {

// A serial number or address that is no whole number of its range opens
// no window: the box names the field and its range ("2624192a" is not
// meter 624192, a slip not meter 0).
bool Merc200AddressTaken(const std::string& address_text, bool is200) {
  std::string refusal;
  // Only the verdict is used here: the parsed number is dropped and the window later gets the same
  // text. The kind flag takes part in the check, so it must match the meter the window is for.
  if (Merc200AddressFromText(address_text, is200, &refusal)) return true;
  foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
  return false;
}

}  // namespace

std::unique_ptr<QDialog> MakeMerc200Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // The check comes before the window is built, so a refused text leaves Merc200 as it was.
  if (!Merc200AddressTaken(address_text, true)) return nullptr;
  return devkit::MakeCurrentWindow(Merc200, owner, port, address_text, true);
}

std::unique_ptr<QDialog> MakeMerc203Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  if (!Merc200AddressTaken(address_text, false)) return nullptr;
  return devkit::MakeCurrentWindow(FMerc203, owner, port, address_text);
}

void OpenMerc200Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_MERC200*>(&device);
  if (!meter) return;
  // One opener serves both kinds. The device has already passed the cast to device_MERC200; if it
  // is a device_MERC203 as well, the window opens with is200 false.
  const bool is200 = dynamic_cast<device_MERC203*>(&device) == nullptr;
  // The number comes from the registry and skips the check made for typed text. The temporary
  // pointer lives until the end of the full expression, so the window outlasts its modal run and
  // is then destroyed.
  foundation::ExecModal(*devkit::MakeCurrentWindow(Merc200, QApplication::activeWindow(), static_cast<uint8_t>(line),
                                                   std::to_string(meter->number), is200));
}

void OpenMerc230Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_MERC230*>(&device);
  if (!meter) return;
  ShowMerc230Window(QApplication::activeWindow(), static_cast<uint8_t>(line), meter->window_address_text());
}

std::unique_ptr<QDialog> MakeCe303Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // An address or a password longer than the meter takes is refused with
  // its limit, not cut.
  return devkit::MakeWindowOrRefuse(FCE303, owner, port, address_text);
}

std::unique_ptr<QDialog> MakeCc101Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  std::unique_ptr<TFCC101> window;
  try {
    // The constructor reports a bad text by throwing, so the window pointer is still null in the
    // handler. Other exception types pass through to the caller.
    window = std::make_unique<TFCC101>(owner, port, address_text);
  } catch (const std::invalid_argument& error) {
    foundation::MessageBoxCaption("Ошибка", error.what(), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  // FCC101 is set only after the constructor has succeeded, so a refused text does not disturb it.
  // It owns nothing: ownership goes to the caller with the return.
  FCC101 = window.get();
  return window;
}

std::unique_ptr<QDialog> MakeCe6827Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  int numbers[2] = {-1, -1};
  if (!Ce6827AddressAndPassword(address_text, numbers)) {
    foundation::MessageBoxCaption("Ошибка", "Логин и пароль неверны. Значения должны быть 0 - 255", MB_OK);
    return nullptr;
  }
  // The parser has bounded both numbers to 0..255, so the casts to a byte lose nothing.
  return devkit::MakeCurrentWindow(FormCe6827, owner, port, static_cast<uint8_t>(numbers[0]),
                                   static_cast<uint8_t>(numbers[1]));
}

void OpenCe6827Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_A6827*>(&device);
  if (!meter) return;
  foundation::ExecModal(*devkit::MakeCurrentWindow(FormCe6827, QApplication::activeWindow(), static_cast<uint8_t>(line),
                                                   static_cast<uint8_t>(meter->number),
                                                   static_cast<uint8_t>(meter->password_number)));
}

void OpenCc101Instrument(rs_device& device, int32_t line) {
  auto* meter = dynamic_cast<device_CC101*>(&device);
  if (!meter) return;
  // The registered network address goes in as the window's address text.
  auto window = MakeCc101Window(QApplication::activeWindow(), std::to_string(meter->number), static_cast<uint8_t>(line));
  // The registry's number takes the same path as typed text, so it too can be refused with a box
  // and leave no window to run.
  if (window) foundation::ExecModal(*window);
}

std::unique_ptr<QDialog> MakeMerc225Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  // The text is not checked here and reaches the window's constructor as it was typed.
  return devkit::MakeCurrentWindow(FormMerc225, owner, port, address_text);
}

std::unique_ptr<QDialog> MakeCe102Window(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeCurrentWindow(FormCE102, owner, port, address_text);
}

std::unique_ptr<QDialog> MakeEe800xWindow(QWidget* owner, const std::string& address_text, uint8_t port) {
  return devkit::MakeCurrentWindow(FormEE800x, owner, port, address_text);
}

void RegisterInstrumentWindows() {
  instruments::SetDeviceWindowOpener(kCe6827InstrumentType, &OpenCe6827Instrument);
  instruments::SetDeviceWindowOpener(kCc101InstrumentType, &OpenCc101Instrument);
  instruments::SetDeviceWindowOpener(kMerc230InstrumentType, &OpenMerc230Instrument);
  instruments::SetDeviceWindowOpener(kMerc200InstrumentType, &OpenMerc200Instrument);
  // Both types share one opener, which tells them apart by the class of the device and not by this
  // number.
  instruments::SetDeviceWindowOpener(kMerc203InstrumentType, &OpenMerc200Instrument);
}

}  // namespace electricity
