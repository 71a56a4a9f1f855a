// The address search window, offscreen, over TEM-106 instruments simulated
// on a pseudo-terminal: exactly the answering addresses are listed, a start
// above the end is refused, Esc stops the search, and the list window's
// "Поиск приборов" registers what the window kept.

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QComboBox>
#include <QTreeWidget>

#include "foundation/string_list.h"
#include "instruments/ui/device_list_form.h"
#include "instruments/ui/device_properties_form.h"
#include "support/main_window_stand_in.h"
#include "instruments/ui/device_search_form.h"
#include "instruments_ui_fixture.h"
#include "support/qt_dialog_fixture.h"

namespace {

using namespace instrument_tests;

// The tests give Tdevice_search a prototype instrument, set the address range and tries, press the
// search button and pump events until Searching() turns false. The prototype supplies the type,
// the connection and the name template for what is found. A pseudo-terminal mapped to a COM number
// stands for the line, and it must be mapped and given its behaviour before the search starts.
// Found instruments stay in the window until TakeFound hands them over.
class DeviceSearchTest : public InstrumentWindowTest {
 protected:
  std::unique_ptr<rs_device> Prototype(int com) {
    // The com number must be the one the test passed to MapAsCom, or the search would not reach
    // the pseudo-terminal. Address 0 is a placeholder, since the search range comes from the
    // window.
    auto p = Made(1, "Найденный <TYPE>, <desc_ADDR> <ADDR>", "com" + std::to_string(com) + ",7:0:0", "0");
    return p;
  }
  static QStringList Row(const QTreeWidget* tree, int row) {
    QStringList texts;
    // The columns are name, connection and address, in the order of the header checked below.
    for (int c = 0; c < 3; ++c) texts << tree->topLevelItem(row)->text(c);
    return texts;
  }
};

TEST_F(DeviceSearchTest, ListsExactlyTheTwoAnsweringAddresses) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(66);
  pty.StartResponder(sim::Tem106Line({2, 4}));
  auto prototype = Prototype(66);
  Tdevice_search w(nullptr, prototype.get());
  w.show();
  EXPECT_EQ(w.windowTitle(), U("Поиск ТЭМ-106"));
  EXPECT_EQ(w.start_label->text(), U("Адрес ТЭМ-106 в сети RS-485; начальное значение"));
  EXPECT_EQ(w.end_label->text(), U("Адрес ТЭМ-106 в сети RS-485; конечное значение"));
  EXPECT_EQ(w.tries_edit->text(), "4");  // the type's tries
  EXPECT_FALSE(w.adapter_panel->isVisibleTo(&w));
  ASSERT_TRUE(w.serial_panel->isVisibleTo(&w));
  EXPECT_EQ(w.serial_list->count(), 4);
  EXPECT_EQ(w.serial_list->currentRow(), 0);
  QStringList headers;
  for (int c = 0; c < 3; ++c) headers << w.result_list->headerItem()->text(c);
  EXPECT_EQ(headers, (QStringList{U("Название"), U("Подключение"), U("Адрес")}));
  w.start_edit->setText("1");
  w.end_edit->setText("4");
  // One try for each address keeps the test short, because addresses 1 and 3 never answer and each
  // costs a full wait.
  w.tries_edit->setText("1");
  w.search_button->click();
  // click() returns while the search is still running, so the busy state can be checked here: the
  // same button now stops the search, and OK and clear are disabled.
  EXPECT_TRUE(w.Searching());
  EXPECT_EQ(w.search_button->text(), U("Прекратить поиск"));
  EXPECT_FALSE(w.ok_button->isEnabled());
  EXPECT_FALSE(w.clear_button->isEnabled());
  // The search needs the event loop to report its progress. ASSERT is used because the rows below
  // mean nothing if it has not finished.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !w.Searching(); }));
  EXPECT_EQ(w.search_button->text(), U("Начать поиск"));
  EXPECT_TRUE(w.ok_button->isEnabled());
  ASSERT_EQ(w.result_list->topLevelItemCount(), 2);
  // The name template is expanded for each find: <TYPE> gives the type name, <desc_ADDR> the
  // address label and <ADDR> the address 2. The connection column shows 7:0:0 as 19200.
  EXPECT_EQ(Row(w.result_list, 0),
            (QStringList{U("Найденный ТЭМ-106, Адрес ТЭМ-106 в сети RS-485 2"), U("COM66, 19200"), "2"}));
  EXPECT_EQ(Row(w.result_list, 1).last(), "4");
  EXPECT_EQ(w.status_panel->text(), U("Поиск завершен"));
  EXPECT_EQ(w.progress->value(), w.progress->maximum());
  Screenshot(w, "instruments_search");
  w.ok_button->click();
  // TakeFound hands the instruments over after OK. They follow the order of the rows, so index 1
  // is address 4.
  auto found = w.TakeFound();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1]->get_addr().value, "4");
  EXPECT_EQ(found[1]->status, kStatusAnswered);
}

TEST_F(DeviceSearchTest, StartAboveEndIsRefusedAndDroppingKeepsNothing) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(67);
  pty.StartResponder(sim::Tem106Line({3}));
  auto prototype = Prototype(67);
  Tdevice_search w(nullptr, prototype.get());
  w.show();
  w.start_edit->setText("10");
  w.end_edit->setText("5");
  w.search_button->click();
  // Waiting here makes the check independent of whether the refusal comes inside click() or a
  // little later.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !w.Searching(); }));
  EXPECT_EQ(w.status_panel->text(), U("Нельзя начать поиск: начальный адрес больше конечного"));
  EXPECT_EQ(w.result_list->topLevelItemCount(), 0);
  // The refusal leaves the window usable. Equal start and end are a valid range of one address.
  w.start_edit->setText("3");
  w.end_edit->setText("3");
  w.tries_edit->setText("1");
  w.search_button->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !w.Searching(); }));
  ASSERT_EQ(w.result_list->topLevelItemCount(), 1);
  w.cancel_button->click();
  EXPECT_EQ(w.result(), QDialog::Rejected);
  // One instrument was listed, but Cancel discards it, so there is nothing to take.
  EXPECT_TRUE(w.TakeFound().empty());
}

TEST_F(DeviceSearchTest, AdapterAddressesBeyondTheLineAreRefusedBeforeAnythingStarts) {
  // A drbf connection makes the window show the adapter address field, which stays hidden for a
  // serial prototype.
  auto prototype = Made(1, "Найденный <ADDR>", "drbf,Дом,1,7:0:0", "0");
  Tdevice_search w(nullptr, prototype.get());
  w.show();
  ASSERT_TRUE(w.adapter_edit->isVisibleTo(&w));
  // Two messages are told apart: well-formed lists with a number above 255, and text that cannot
  // be read as a list. The first range holds 4294967296 numbers, which wraps to 0 in 32 bits, so a
  // check on the count alone could miss it. In 1-12,256 one bad number refuses the whole list.
  const struct {
    const char* list;
    const char* status;
  } cases[] = {
      {"0-4294967295", "Адреса ДРБФ должны быть числами от 0 до 255"},
      {"1-99999999", "Адреса ДРБФ должны быть числами от 0 до 255"},
      {"1-12,256", "Адреса ДРБФ должны быть числами от 0 до 255"},
      {"ДРБФ", "Вы неправильно указали адреса ДРБФ. Их следует записать в виде списка, разделенного запятыми и тире "
               "(напр. 1-12,24,99-113)"},
      {"1-12,24x", "Вы неправильно указали адреса ДРБФ. Их следует записать в виде списка, разделенного запятыми и "
                   "тире (напр. 1-12,24,99-113)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // Consecutive cases expect the same message, so a text left from the previous case would let a
    // silent refusal pass.
    w.status_panel->clear();
    w.adapter_edit->setText(U(c.list));
    w.search_button->click();
    // No events are pumped first: the list must be refused inside the click itself.
    EXPECT_FALSE(w.Searching());
    EXPECT_EQ(w.status_panel->text().toStdString(), c.status);
  }
}

TEST_F(DeviceSearchTest, EscStopsTheSearchAndTheWindowStays) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(68);
  pty.StartSilent();
  auto prototype = Prototype(68);
  Tdevice_search w(nullptr, prototype.get());
  w.show();
  w.start_edit->setText("0");
  // A hundred addresses on a silent line keep the search busy well past the 200 ms pause, so Esc
  // arrives in the middle of it.
  w.end_edit->setText("99");
  w.tries_edit->setText("1");
  w.search_button->click();
  ASSERT_TRUE(w.Searching());
  testsupport::PumpEvents(200);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key is sent straight to the window, whatever widget has the focus. Esc normally closes a
  // QDialog, so the visibility check below shows that here it stopped the search instead.
  QApplication::sendEvent(&w, &esc);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !w.Searching(); }));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.status_panel->text(), U("Поиск завершен"));
}

TEST_F(DeviceSearchTest, ListWindowSearchRegistersTheKeptInstruments) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(69);
  pty.StartResponder(sim::Tem106Line({1, 2}));
  testsupport::MainWindowStandIn main_window;
  main_window.usable_ports = [](TStringList& list) {
    list.Add("/dev/ttyS68", 69);
    return true;
  };
  int saves = 0;
  instruments::DeviceListMainWindow main;
  // The callback counts the saves and returns true, as the count is at least 1 after the
  // increment. The counter is declared before the list window, which holds a reference to it
  // through this callback.
  main.save_settings = [&saves](bool) { return ++saves > 0; };
  Tform_devices list(std::move(main));
  testsupport::WhenShown<Tdevice_properties>([](Tdevice_properties* d) {
    EXPECT_EQ(d->windowTitle(), U("Поиск"));
    const auto& lines = d->ListToType();
    const int line = static_cast<int>(std::find(lines.begin(), lines.end(), 1u) - lines.begin());
    d->device_type_select->setCurrentIndex(line);
    emit d->device_type_select->activated(line);
    d->conn_tabs->setCurrentWidget(d->tab_raw_rs);
    d->raw_rs_list->setCurrentIndex(0);
    d->device_apply_changes->click();
    // The second action is registered from inside the first, while the properties dialog is still
    // open, so that it is ready when the search window appears.
    testsupport::WhenShown<Tdevice_search>([](Tdevice_search* w) {
      w->start_edit->setText("1");
      w->end_edit->setText("2");
      w->tries_edit->setText("1");
      w->search_button->click();
      testsupport::PumpEventsUntil([w] { return !w->Searching(); });
      w->ok_button->click();
    });
  });
  // trigger() returns after both dialogs have closed, so the results can be checked without
  // further waiting.
  list.act_search->trigger();
  ASSERT_EQ(DeviceRegistry.devices.size(), 2u);
  EXPECT_EQ(DeviceRegistry.devices[0]->get_name().value, "Найденный ТЭМ-106, Адрес ТЭМ-106 в сети RS-485 1");
  // The stored port is in lower case, while the properties dialog writes it in capitals, so the
  // two texts do not match as plain strings.
  EXPECT_EQ(DeviceRegistry.devices[1]->get_conn().value, "com69,7:0:0");
  // Two instruments are registered with a single save.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(list.list_devices->topLevelItemCount(), 2);
}

}  // namespace
