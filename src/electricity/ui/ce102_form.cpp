/*
 * Keeps the settings of a CE102 meter window: address, line speed, time-out, message mode and grid
 * font. They are loaded from ParamsIni when the window is made and written back when it closes,
 * the font ahead of the rest. The menu handlers change only the members and the ticks beside the
 * items. Some also start the timer, but its tick does nothing here, so no exchange follows.
 */
#include "electricity/ui/ce102_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "electricity/stored_choices.h"
#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "electricity/meter_fields.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFormCE102* FormCE102 = nullptr;

namespace {

constexpr const char* kCe102Section = "FormCE102";
// The longest meter address the window takes, in characters.
constexpr size_t kCe102AddressChars = 63;

electricity::MeterWindowSetup Ce102Setup() {
  electricity::MeterWindowSetup setup =
      electricity::TimeOutKeySetup(kCe102Section, "CE102.log", "Журнал обмена с CE102", "CE102", 60);
  setup.heads = {"Параметр[, ед]", "Значение"};
  return setup;
}

}  // namespace

TFormCE102::TFormCE102(QWidget* owner, uint8_t channel, const std::string&)
    : TCeMeterWindow(owner, Ce102Setup(), {"Шрифт", "mRun", {300, 600, 1200, 2400, 4800, 9600}}),
      Channel(channel) {
  HoldCurrentConnection();
  Log()->show_characters = true;
  setWindowTitle(foundation::U("Электросчётчик CE102"));
  resize(675 + 129, 497);
  QPalette grey = StringGrid1->palette();
  grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
  StringGrid1->setPalette(grey);

  LoadSettings();
  // Without ParamsIni the members keep their defaults: BaudIndex stays 5, the 9600 item.
  if (ParamsIni) {
    BaudIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kCe102Baud);
    mStatusOnly->setChecked(ParamsIni->ReadBool(kCe102Section, "StatusOnly", false));
    LoadGridFont();
  }
  // Called outside the block above, so the default speed gets its tick too.
  CheckBaudItem();
}

TFormCE102::~TFormCE102() {
  ReleaseConnection();
  // Cleared only if it still names this window; a newer one may have replaced it.
  if (FormCE102 == this) FormCE102 = nullptr;
}

void TFormCE102::FormClose() {
  ReleaseConnection();
  // The font record replaces the section it is written to: first the font,
  // then the rest.
  SaveGridFont(true);
  TMeterWindow::FormClose();
  if (ParamsIni) {
    // Stores the index of the speed, not the speed: 2400 baud is written as 3.
    ParamsIni->WriteInteger(kCe102Section, "Baud", BaudIndex);
    ParamsIni->WriteBool(kCe102Section, "StatusOnly", mStatusOnly->isChecked());
  }
}

// Ticks the item of BaudIndex and unticks the others, so one of the six is ticked while the index
// is within 0..5.
void TFormCE102::CheckBaudItem() {
  for (int i = 0; i < 6; ++i) BaudItems[static_cast<size_t>(i)]->setChecked(i == BaudIndex);
}

void TFormCE102::m300Click(int index) {
  BaudIndex = index;
  CheckBaudItem();
}

void TFormCE102::mTimeOutClick() {
  // Below 10 ms is no time-out: raised to 10.
  electricity::AskTimeoutMs(10, &ExchangeTimeOut);
}

// A refused text leaves the former address in force.
bool TFormCE102::SetAddress(const std::string& text) {
  if (!TypedAddressFits(text, kCe102AddressChars)) return false;
  AddressText = text;
  return true;
}

void TFormCE102::mByAdrClick() {
  std::string address = AddressText;
  if (!electricity::AskValue("Адрес", "Введите адрес счётчика", address)) return;
  if (!SetAddress(address)) return;
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormCE102::mBroadcastFindClick() {
  AddressText.clear();
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormCE102::FontChosen() { SaveGridFont(); }

