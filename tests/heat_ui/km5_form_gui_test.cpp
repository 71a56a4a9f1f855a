// The KM-5 window against the simulated calculator on a pseudo-terminal:
// the poll into the grid (screenshot), the broadcast search with its box,
// the serial number item, and the window opened from the registered
// entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/km5_form.h"
#include "heat/ui/register_heat.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/km5_meter_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"

namespace {

// Drives the KM-5 window by calling its timer slot and triggering its menu actions, then reads the
// grid, the session's addresses and the timer's state. The window is built with the serial number
// 12AB on the fixture's COM number. Dialog answers are queued before the action that opens the
// boxes, because the boxes are answered inside that call. Tests that must not poll on their own
// stop the timer first.
constexpr int kKm5WindowCom = 91;

std::string Km5Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Adds nothing to the base, which supplies the simulated meter, the port and WithMeter; the class
// gives these tests their own suite name.
class Km5Window : public testsupport::MeterWindowTest<sim::Km5Meter, kKm5WindowCom> {
 protected:
};

TEST_F(Km5Window, PollSearchAndSerialNumber) {
  auto form = std::make_unique<TFKm5>(nullptr, "12AB", kKm5WindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "FKm5");
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_FALSE(form->mSettings->menuAction()->isVisible());
  EXPECT_FALSE(form->mStartAdr->isEnabled());
  EXPECT_EQ(form->pmToExcel->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  form->ExchangeTimeOut = 200;
  // The tick is called by hand and the poll is over when it returns, so the grid can be checked
  // without pumping events. Afterwards the timer stands still.
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(Km5Cell(form->StringGrid1, 28, 0), "Тип теплосчетчика");
  EXPECT_EQ(Km5Cell(form->StringGrid1, 28, 1), "КМ-5-3");
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_FALSE(form->Timer1->isActive());
  form->resize(680, 560);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_km5_window").empty());

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Найден тепловычислитель № 000012AB", IDOK);
  form->mWideAdr->trigger();
  EXPECT_TRUE(form->EditFind->isVisible());
  // The address typed as 12AB comes back padded with zeros to eight digits, in the box and in the
  // field alike.
  EXPECT_EQ(form->EditFind->text().toStdString(), "000012AB");
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");

  // The prefix 0x is accepted and does not count towards the eight digits. The new address starts
  // the timer, while the port stays closed until a tick polls.
  dialogs.Expect("Задайте серийный номер", IDOK, "0x0000ABCD");
  form->mSerNum->trigger();
  EXPECT_EQ(form->session().Address, 0xABCDu);
  EXPECT_FALSE(form->session().Channel.port_open);
  EXPECT_TRUE(form->Timer1->isActive());
  form->Timer1->stop();
  form->close();
}

// A typed serial number or search address that is no 1 to 8 hexadecimal
// digits is refused with a box naming the field: the window's address
// stays, nothing is searched or sent.
TEST_F(Km5Window, TypedAddressesAreTakenWholeOrRefused) {
  auto form = std::make_unique<TFKm5>(nullptr, "12AB", kKm5WindowCom);
  form->ExchangeTimeOut = 200;
  // A tick during the test would send a poll and spoil the count of requests checked after the
  // loop.
  form->Timer1->stop();
  testsupport::ScriptedDialogs dialogs;
  // Each text catches a different lenient reading: nine digits are too many, FF12345678 cut to 32
  // bits would pass as 12345678, 12G4 read up to the bad letter would pass as 12, and 0x has no
  // digit at all.
  for (const char* typed : {"123456789", "FF12345678", "12G4", "0x"}) {
    SCOPED_TRACE(typed);
    const std::string refusal = std::string("Значение «") + typed +
                                "» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)";
    // Two boxes are queued in the order they appear: the question, answered with the typed text,
    // then the refusal.
    dialogs.Expect("Задайте серийный номер", IDOK, typed);
    dialogs.Expect("Серийный номер: " + refusal, IDOK);
    form->mSerNum->trigger();
    EXPECT_EQ(form->session().Address, 0x12ABu);
    EXPECT_FALSE(form->Timer1->isActive()) << "no poll is started";
    dialogs.Expect("Задайте адрес поиска", IDOK, typed);
    dialogs.Expect("Адрес поиска: " + refusal, IDOK);
    form->mFindAdr->trigger();
    EXPECT_EQ(form->session().SearchAddress, 0x12ABu);
    EXPECT_FALSE(form->EditFind->isVisible());
  }
  // Counted before the accepted entries below, since accepting an address can start the timer.
  EXPECT_EQ(WithMeter([](sim::Km5Meter& m) { return m.requests; }), 0) << "nothing was sent";
  dialogs.Expect("Задайте серийный номер", IDOK, "");
  form->mSerNum->trigger();
  EXPECT_EQ(form->session().Address, 0u) << "an empty text is address 0, called as QRST";
  form->Timer1->stop();
  // The largest address, in lower case: all 32 bits must survive, with no clipping to a signed
  // range.
  dialogs.Expect("Задайте серийный номер", IDOK, "ffffffff");
  form->mSerNum->trigger();
  EXPECT_EQ(form->session().Address, 0xFFFFFFFFu);
  form->Timer1->stop();
  form->close();
}

TEST_F(Km5Window, RegisteredEntriesOpenTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aKM5") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик КМ-5 ...");
    EXPECT_EQ(entry.direct_tool->data_key, "KM5");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "12AB", kKm5WindowCom);
    // The global FKm5 must point to the very window the entry has just made, not merely to one of
    // the same class.
    EXPECT_EQ(FKm5, window.get());
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TFKm5"), nullptr);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kKm5InstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
