// The ТОРВИН-Д sensors window on a pseudo-terminal against the simulated
// line: the search at opening, the averages and spreads, an address
// change, the ".trvd" round trip, a register read shown in a box, an
// address typed out of range, and the window's entry in the menus. The
// window leaves a screenshot.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/number_text.h"
#include "gas/torvin_device.h"
#include "gas/ui/register_gas_windows.h"
#include "gas/ui/torvin_dialogs.h"
#include "gas/ui/torvin_form.h"
#include "gas/ui/torvin_graph.h"
#include "gas/torvin_registers.h"
#include "support/qt_app.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/modal_runner.h"
#include <QCheckBox>
#include "sim/torvin_bus_sim.h"
#include "platform/safe_file.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"
#include "foundation/ui/frame_kio_graph.h"
#include <QDir>
#include <QFile>
#include <QMenu>
#include "support/event_pump.h"

namespace {

using gas_ui::TFormTorvinD;
using sim::TorvinBus;
using sim::TorvinSensor;

// Drives the sensors window against a simulated line that holds two sensors, at addresses 5 and 6.
// A test scripts the answers to the coming dialogs, calls a window method or triggers a menu
// action, and then pumps events until the message list, a label or the simulated registers show
// the result. The window's thread does the exchange, so results are waited for and not read
// straight after the call. The simulated line is shared state and is touched only under mutex_,
// while settings have to be in ParamsIni before the window is constructed.
constexpr int kTorvinFormCom = 64;

std::string FormSep(std::string text) {
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = foundation::SystemDecimalSeparator();
  return text;
}

class TorvinFormTest : public testsupport::MeterWindowTest<TorvinBus, kTorvinFormCom> {
 protected:
  void SetUp() override {
    // The base goes first, because the lines below already use the simulated line and the
    // settings. Both sensors are on the line before a test constructs its window, so the opening
    // search can find them.
    testsupport::MeterWindowTest<TorvinBus, kTorvinFormCom>::SetUp();
    Add(5, 123, 0x0148);  // 20.5 °C
    Add(6, 456, 0x0168);  // 22.5 °C
    // Answers on a loaded machine; the empty masks of the search cost it.
    ParamsIni->WriteInteger("FormTorvinD", "TimeOut", 600);
    ParamsIni->WriteBool("FormTorvinD", "Msg", true);
  }
  // Register 3 holds the temperature in sixteenths of a degree: 0x0148 is 328, and 328 / 16 =
  // 20.5. The other registers keep what Make gave them.
  void Add(uint8_t address, uint32_t serial, uint16_t temperature) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(TorvinSensor::Make(address, serial));
    meter_.sensors.back().regs[3] = temperature;
  }
  // Compares whole lines, not parts of them, so an expected text must match the message to the
  // last character.
  bool Listed(TFormTorvinD& window, const std::string& text) {
    for (int k = 0; k < window.ListBoxMsg->count(); ++k)
      if (window.ListBoxMsg->item(k)->text().toStdString() == text) return true;
    return false;
  }
  // Asks for the closing message as well as the two tiles: a tile can be there while the search is
  // still running, and a test that went on then would mix its own requests with the search.
  bool BothFound(TFormTorvinD& window) {
    return window.tiles().Count() == 2 && window.tiles().FindByAddress(5) && window.tiles().FindByAddress(6) &&
           Listed(window, "Поиск по сер.номеру завершён");
  }
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(TorvinFormTest, OpensWithASearchAndShowsAveragesAndSpreads) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  EXPECT_TRUE(Listed(window, "Найден датчик: 00000123 А=5"));
  // The average is (20.5 + 22.5) / 2 = 21.5, and the two labels below show how far the lowest and
  // the highest sensor lie from it: 20.5 - 21.5 = -1 and 22.5 - 21.5 = +1.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.LabelTmid->text().toStdString() == FormSep("Tср=21.50 °C"); }));
  EXPECT_EQ(window.LabelTmin->text().toStdString(), FormSep("-1.00 °C"));
  EXPECT_EQ(window.LabelTmax->text().toStdString(), FormSep("+1.00 °C"));
  EXPECT_EQ(window.LabelHmid->text().toStdString(), FormSep("Hср=50.0 %"));
  EXPECT_NE(testsupport::Screenshot(window, "torvin_form"), "");
  window.close();
}

TEST_F(TorvinFormTest, AnAddressChangeIsToldWhenTheSensorAnswersThere) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  // Out of range: refused with its range, nothing queued.
  dialogs_.Expect("", IDOK, "248");
  // Both expectations belong to the one call below: the first types 248 into the input, the second
  // answers the refusal box. They have to be scripted before the call, which runs through both
  // dialogs before it returns.
  dialogs_.Expect("от 1 до 247", IDOK);
  window.ChangeAddress(*window.tiles().FindByAddress(5));
  EXPECT_EQ(window.thread().tasks.Count(), 0u);
  dialogs_.Expect("", IDOK, "9");
  window.ChangeAddress(*window.tiles().FindByAddress(5));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Listed(window, "Адрес 5 изменён на 9"); }));
  EXPECT_NE(window.tiles().FindByAddress(9), nullptr);
  // poll_list is indexed by address, so the old address must be cleared, or the thread would go on
  // asking a sensor that has moved.
  EXPECT_EQ(window.thread().poll_list[5], 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks at the sensor itself, which shows that the new address reached the line and not just
    // the tile.
    EXPECT_EQ(meter_.sensors[0].Address(), 9);
  }
  window.close();
}

// A typed serial number must be a number of one to eight digits alone: a
// slip is refused with the range and nothing goes to the sensor (it was
// written as its leading digits, or cut to its last eight).
TEST_F(TorvinFormTest, ATypedSerialNumberThatIsNoSerialIsRefusedWithTheRange) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  // Each text breaks the rule in its own way: a trailing letter, a sign inside, nine digits, a
  // leading minus, a zero below the range and no digit at all.
  for (const char* typed : {"12x", "12-345678", "123456789", "-5", "0", "abc"}) {
    SCOPED_TRACE(typed);
    dialogs_.Expect("", IDOK, typed);
    dialogs_.Expect("введите число от 1 до 99999999", IDOK);
    window.ChangeSerialNumber(*window.tiles().FindByAddress(5));
    EXPECT_EQ(window.thread().tasks.Count(), 0u);
  }
  // Leading zeros are allowed within the eight places, and the sensor ends up with 777.
  dialogs_.Expect("", IDOK, "00000777");
  window.ChangeSerialNumber(*window.tiles().FindByAddress(5));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    // The lock is taken afresh on each check and released between checks; held across the whole
    // wait, it would keep the simulated line from the sensor it has to change.
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.sensors[0].Serial() == 777u;
  }));
  window.close();
}

TEST_F(TorvinFormTest, TheTileListRoundTripKeepsAddressesAndSerials) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  const std::string path = dir_.File("line.trvd");
  dialogs_.Expect("", IDOK, path);
  window.SaveAs();
  dialogs_.Expect("", IDOK, path);
  // Opens the list while the same two sensors are still shown. The count of 2 below proves that
  // the loaded entries do not come on top of the present ones.
  window.OpenFile();
  ASSERT_EQ(window.tiles().Count(), 2);
  // The serial is kept as decimal digits in nibbles, so its hex text reads as the decimal number,
  // with zeros in front up to eight places.
  EXPECT_EQ(gas::NibblesToHexText(window.tiles().FindByAddress(5)->serial), "00000123");
  EXPECT_EQ(gas::NibblesToHexText(window.tiles().FindByAddress(6)->serial), "00000456");
  EXPECT_EQ(window.thread().poll_list[5], 1);
  EXPECT_EQ(window.thread().poll_list[6], 1);
  window.close();
}

TEST_F(TorvinFormTest, AReadRegisterIsShownInABox) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  dialogs_.Expect("Регистр: 100\nЗначение: 300  [0x012C]\nMODBUS адрес: 7", IDOK);
  // Hands the value over directly as address, register and value, so neither a search nor a sensor
  // at address 7 is needed. The box gives the value both ways: 300 is 0x012C, as 1 * 256 + 44 =
  // 300.
  window.HandleRegisterValue(7, 100, 300);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Прочитан регнистр");
  window.close();
}

TEST_F(TorvinFormTest, TheErrorIndicationReadOpensItsDialogAndItsWriteReachesTheSensor) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  // Takes the place of running the dialog: it ticks bit 1 and reports acceptance, as if the
  // operator had pressed OK. A dialog of another type is rejected, so it cannot change anything by
  // accident.
  const ModalRunner previous = foundation::SetModalRunner([](QDialog& dialog) {
    auto* err = dynamic_cast<gas_ui::TFormTorvinDErr*>(&dialog);
    if (err == nullptr) return static_cast<int>(QDialog::Rejected);
    err->bits[1]->setChecked(true);
    return static_cast<int>(QDialog::Accepted);
  });
  window.EditErrorIndication(*window.tiles().FindByAddress(5));
  // The runner has to stay in place during this wait, since the dialog opens only after the
  // register has been read. 0x0037 is 0x0035 with bit 1 (0x0002) added, so the other bits must
  // survive the write.
  const bool written = testsupport::PumpEventsUntil([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.sensors[0].regs[13] == 0x0037;
  });
  // The outcome is kept in a variable and checked after this line, so the runner is put back even
  // when the wait fails and later tests do not inherit it.
  foundation::SetModalRunner(previous);
  EXPECT_TRUE(written);
  window.close();
}

// An Intel HEX file of `bytes` from `address` (16-byte records) and its
// end record.
std::string HexData(uint16_t address, const std::vector<uint8_t>& bytes) {
  std::string text;
  char line[80];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    // The last record takes what is left: 20 bytes make one record of 16 and one of 4. With no
    // bytes the loop does not run and the text stays empty.
    const size_t n = std::min<size_t>(16, bytes.size() - at);
    const uint16_t a = static_cast<uint16_t>(address + at);
    // The checksum covers the count, both address bytes, the record type and the data. The type is
    // 00 here and adds nothing, so it is left out of the sum.
    unsigned sum = static_cast<unsigned>(n + (a >> 8) + (a & 0xFF));
    std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), a);
    text += line;
    for (size_t k = 0; k < n; ++k) {
      std::snprintf(line, sizeof line, "%02X", bytes[at + k]);
      text += line;
      sum += bytes[at + k];
    }
    // The checksum brings the byte sum of the record to zero modulo 256. For the four bytes 03 01
    // 01 0E at 0x0204 the sum is 4 + 2 + 4 + 19 = 29 (0x1D), which gives 0xE3. The outer mask
    // matters when the sum's low byte is 0: 0x100 has to become 00.
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text;
}

// Adds the end record, which HexData leaves off so that several blocks at different addresses can
// be joined and closed by a single end record, as the overlong image below needs.
std::string HexFile(uint16_t address, const std::vector<uint8_t>& bytes) {
  return HexData(address, bytes) + ":00000001FF\r\n";
}

TEST_F(TorvinFormTest, AnImageOfAnotherHardwareOrTooLongIsNeverScheduled) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  gas_ui::TFrameTorvinD& tile = *window.tiles().FindByAddress(5);
  // The sensor's identifier is 0x0D01; the image says 0x0E01.
  std::vector<uint8_t> header = {0x03, 0x01, 0x01, 0x0E};  // version 1.3, identifier 0x0E01
  const std::string other = dir_.File("other.hex");
  ASSERT_TRUE(sys::WriteFileAtomically(other, HexFile(0x0204, header)));
  dialogs_.Expect("", IDOK, other);
  // The identifier is stored low byte first, so 01 0E reads as 0x0E01 = 3585, against the sensor's
  // 0x0D01 = 3329. The box names both in decimal.
  dialogs_.Expect("Аппаратный идентификатор датчика - 3329 не совпадает с \nидентификатором прошивки - 3585", IDOK);
  window.StartFirmwareUpdate(tile);
  EXPECT_EQ(window.thread().firmware_update_address, gas::kTorvinNoUpdate);
  QElapsedTimer cycle;
  cycle.start();
  // Only the clock ends this wait, so its result is not used. A scheduled update would be taken at
  // the end of a cycle, and checking the requests at once would pass without proving anything.
  testsupport::PumpEventsUntil([&] { return cycle.elapsed() > 1500; });  // a cycle's end passes
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Function 6 is the Modbus write of a single register; none may have gone to register 4087 or
    // above.
    for (const TorvinBus::Request& r : meter_.requests) EXPECT_FALSE(r.function == 6 && r.reg >= 4087) << r.reg;
  }
  // Longer than 16384 bytes: told and refused.
  std::vector<uint8_t> image = {0x03, 0x01, 0x01, 0x0D};
  const std::string longer = dir_.File("longer.hex");
  // One byte at 0x4000 (16384) makes the image 16385 long, a single byte over the limit. Its
  // identifier matches the sensor's, so the length alone causes the refusal.
  ASSERT_TRUE(sys::WriteFileAtomically(longer, HexData(0x0204, image) + HexFile(0x4000, {0x00})));
  dialogs_.Expect("", IDOK, longer);
  window.StartFirmwareUpdate(tile);
  EXPECT_TRUE(Listed(window, "Ошибочная длина (макс=16384): 16385"));
  EXPECT_EQ(window.thread().firmware_update_address, gas::kTorvinNoUpdate);
  // The same hardware and a newer version: scheduled without a question.
  const std::string same = dir_.File("same.hex");
  ASSERT_TRUE(sys::WriteFileAtomically(same, HexFile(0x0204, image)));
  dialogs_.Expect("", IDOK, same);
  window.StartFirmwareUpdate(tile);
  // Three file choices and the one identifier box make four. The overlong image was told in the
  // message list, and the last image brought up no box of its own.
  EXPECT_EQ(dialogs_.Shown().size(), 4u);
  // The thread takes it at the end of its cycle; an image without its lower
  // half ends before any exchange.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Listed(window, "Ошибка обновления ПО: 1"); }));
  window.close();
}

// Each quantity's graph shows its own background: the chart shades from
// white at the bottom to the quantity's colour at the top; the temperature
// graph keeps the frame's own light blue.
TEST(TorvinGraph, EachQuantityShadesItsBackground) {
  // A plain TEST has no fixture to create the application, and widgets cannot be built without
  // one.
  testsupport::EnsureApp();
  const QColor ends[] = {QColor(0xAE, 0xD7, 0xFF), QColor(0xFF, 0xFF, 0x80), QColor(0x00, 0xFF, 0x80),
                         QColor(0xFF, 0x80, 0x80)};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    gas_ui::TFormTorvinDGraph graph(nullptr, gas::NumberToNibbles(123), kind);
    graph.resize(535, 341);
    graph.show();
    // Lets the shown window be laid out and painted before its picture is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(graph.frame()->GradientEnd(), ends[kind]);
    QWidget* view = graph.frame()->Chart->Widget();
    const QImage image = view->grab().toImage();
    // Sampled 12 pixels inside the edge, where the shading has already moved a little from its end
    // colour. That is why the checks below allow 0x20 per channel instead of asking for equality.
    const QColor top = image.pixelColor(image.width() / 2, 12);
    const QColor bottom = image.pixelColor(image.width() / 2, image.height() - 12);
    EXPECT_EQ(bottom.red() > 0xF0 && bottom.green() > 0xF0 && bottom.blue() > 0xF0, true)
        << bottom.name().toStdString();
    EXPECT_LE(std::abs(top.red() - ends[kind].red()), 0x20) << top.name().toStdString();
    EXPECT_LE(std::abs(top.green() - ends[kind].green()), 0x20) << top.name().toStdString();
    EXPECT_LE(std::abs(top.blue() - ends[kind].blue()), 0x20) << top.name().toStdString();
    graph.close();
  }
}

TEST_F(TorvinFormTest, GraphWindowsOpenOncePerSensorAndQuantityAndGoWithTheSensor) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return BothFound(window); }));
  gas_ui::TFrameTorvinD* tile = window.tiles().FindByAddress(5);
  tile->PopupMenu1->findChild<QAction*>("pmGraphT")->trigger();
  tile->PopupMenu1->findChild<QAction*>("pmGraphT")->trigger();
  tile->PopupMenu1->findChild<QAction*>("pmGraphQ")->trigger();
  // Three triggers give two windows: the second request for the temperature finds its graph
  // already open.
  ASSERT_EQ(window.graphs().Count(), 2);
  gas_ui::TFormTorvinDGraph* graph = window.graphs().GetGraph(0);
  EXPECT_EQ(graph->windowTitle().toStdString(), "Датчик номер 00000123 (Температура)");
  ASSERT_TRUE(window.mWindow->menuAction()->isVisible());
  ASSERT_EQ(window.mWindow->actions().size(), 2);
  EXPECT_EQ(window.mWindow->actions()[0]->text().toStdString(), "Температура 00000123");
  // The next poll adds the temperature.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return graph->frame()->LastValue == 20.5; }));
  EXPECT_NE(testsupport::Screenshot(*graph, "torvin_graph"), "");
  // The standard range is the window's; a fixed end is kept there.
  EXPECT_EQ(kio_graph::StandardMin(0), -20);
  EXPECT_EQ(kio_graph::StandardMax(2), 1000);
  // Calls the frame's handler by hand, as if the top of the scale had been fixed at 45. The window
  // keeps it per quantity; 7 lies beyond the quantities 0 to 3 and gives 100.
  graph->frame()->OnMaxChanged(graph->frame(), 45);
  EXPECT_EQ(gas_ui::TorvinDScaleMax(0), 45);
  EXPECT_EQ(gas_ui::TorvinDScaleMax(7), 100);
  // Deleting the sensor closes its graphs.
  tile->PopupMenu1->findChild<QAction*>("pmDel")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.graphs().Count(), 0);
  EXPECT_FALSE(window.mWindow->menuAction()->isVisible());
  EXPECT_EQ(window.tiles().FindByAddress(5), nullptr);
  EXPECT_EQ(window.thread().poll_list[5], 0);
  window.close();
  // The scale is written to the settings by the time the window has closed. The default of 0
  // cannot be mistaken for the stored 45.
  EXPECT_EQ(ParamsIni->ReadFloat("FormTorvinD", "MaxT", 0), 45);
}

TEST_F(TorvinFormTest, TheDesktopShortcutOrOnlyItsErrorBox) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // The temporary directory becomes the home, so no shortcut lands on the real desktop. The other
  // variable is cleared so that it cannot point to settings outside that home.
  qputenv("HOME", QByteArray::fromStdString(dir_.path()));
  qunsetenv("XDG_CONFIG_HOME");
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  dialogs_.Expect("Ошибка создания ярлыка \"Торвин-Д\"", IDOK);
  window.CreateShortcut();
  // The first call failed because the new home had no Desktop directory; with the directory made,
  // the same call succeeds.
  QDir(QString::fromStdString(dir_.path())).mkdir("Desktop");
  dialogs_.Expect("Ярлык \"Торвин-Д\" успешно создан", IDOK);
  window.CreateShortcut();
  // The environment is restored before the ASSERT below, which would leave the function on failure
  // and hand the temporary home to later tests.
  qputenv("HOME", home);
  if (!config.isEmpty()) qputenv("XDG_CONFIG_HOME", config);
  ASSERT_EQ(dialogs_.Shown().size(), 2u);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Ошибка");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_.path() + "/Desktop/Торвин-Д.desktop")));
  window.close();
}

// The stored time-out and attempt count come back within what the menu's
// input lets through (1..5000 ms, 1..50); a value that is no number alone
// is the default, never its leading digits.
TEST_F(TorvinFormTest, AStoredTimeOutAndAttemptCountOpenWithinTheirRanges) {
  std::vector<testsupport::StoredTimeoutCase> timeouts = testsupport::StoredTimeoutCases(500, 1, 5000, 600);
  // Expects the default of 500; reading just the leading digit would give 7, which is inside the
  // range and would go unnoticed.
  timeouts.push_back({true, "7x", 500});
  for (const auto& c : timeouts) {
    // Stored before the window is constructed, since that is when the value is read; hence a new
    // window for each case. The thread holds its own copy, which is checked too.
    testsupport::StoreTimeout(*ParamsIni, "FormTorvinD", "TimeOut", c);
    TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
    EXPECT_EQ(window.timeout_ms(), c.expected) << testsupport::Describe(c);
    EXPECT_EQ(window.thread().timeout_ms, c.expected) << testsupport::Describe(c);
    window.close();
  }
  for (const auto& c : testsupport::StoredTimeoutCases(5, 1, 50, 7)) {
    testsupport::StoreTimeout(*ParamsIni, "FormTorvinD", "Attempts", c);
    TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
    EXPECT_EQ(window.attempts(), c.expected) << testsupport::Describe(c);
    EXPECT_EQ(window.thread().attempts, c.expected) << testsupport::Describe(c);
    window.close();
  }
}

// A typed time-out or attempt count outside its range is refused with the
// range and leaves the value before it; a value inside is taken.
TEST_F(TorvinFormTest, TimeoutAndAttemptsOutsideTheirRangesAreRefusedWithTheRange) {
  TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
  struct Row {
    const char* typed;
    bool timeout_taken;
    bool attempts_taken;
  };
  // These two carry the expected values from row to row, so a refused row is compared with the
  // last value taken and not with a fixed number.
  int timeout = window.timeout_ms();
  int attempts = window.attempts();
  // Each text goes to both inputs. 51 tells their limits apart: it fits 1..5000 but not 1..50, so
  // the time-out ends at 51 and the attempts stay at 7.
  for (const Row& row : {Row{"7", true, true}, Row{"0", false, false}, Row{"abc", false, false},
                         Row{"51", true, false}, Row{"5001", false, false}, Row{"12x", false, false},
                         Row{"", false, false}}) {
    SCOPED_TRACE(row.typed);
    dialogs_.Expect("", IDOK, row.typed);
    if (!row.timeout_taken) dialogs_.Expect("введите число от 1 до 5000", IDOK);
    window.AskTimeout();
    dialogs_.Expect("", IDOK, row.typed);
    if (!row.attempts_taken) dialogs_.Expect("введите число от 1 до 50", IDOK);
    window.AskAttempts();
    // Converted only for rows that are taken; std::stoi throws on "abc" and on the empty text.
    if (row.timeout_taken) timeout = std::stoi(row.typed);
    if (row.attempts_taken) attempts = std::stoi(row.typed);
    EXPECT_EQ(window.timeout_ms(), timeout);
    EXPECT_EQ(window.thread().timeout_ms, timeout);
    EXPECT_EQ(window.attempts(), attempts);
    EXPECT_EQ(window.thread().attempts, attempts);
  }
  EXPECT_EQ(timeout, 51);
  EXPECT_EQ(attempts, 7);
  // These defaults are 100 ms and 5 attempts. The 500 ms used for an unusable stored time-out is a
  // separate number.
  window.SetDefaults();
  EXPECT_EQ(window.thread().timeout_ms, 100);
  EXPECT_EQ(window.thread().attempts, 5);
  window.close();
}

// "Закрыть" and "Остановить" show white text that turns black under the
// pointer; the hidden "Большие картинки" keeps its state in the settings.
TEST_F(TorvinFormTest, SpeedButtonsDarkenUnderThePointerAndTheHiddenBigItemIsStored) {
  // Stored as false first, so the true read at the end can only come from the window. The inner
  // block destroys the window before that reading.
  ParamsIni->WriteBool("FormTorvinD", "Big", false);
  {
    TFormTorvinD window(nullptr, kTorvinFormCom, &connection_);
    for (const char* name : {"SpeedButtonClose", "SpeedButtonStop"}) {
      SCOPED_TRACE(name);
      auto* button = window.findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
      // The enter and leave events are sent by hand, so the colours do not depend on where the
      // real pointer is.
      QEvent enter(QEvent::Enter);
      QApplication::sendEvent(button, &enter);
      EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(button, &leave);
      EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
    }
    QAction* big = window.findChild<QAction*>("mBig");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->text().toStdString(), "Большие картинки");
    EXPECT_FALSE(big->isVisible());
    big->setChecked(true);
    window.close();
  }
  EXPECT_TRUE(ParamsIni->ReadBool("FormTorvinD", "Big", false));
}

TEST_F(TorvinFormTest, TheMenuEntryIsRegistered) {
  const bool registered = devkit::FamilyRegistered("gas");
  // Registers the family only if it is not there yet and forgets it at the end in that case alone,
  // so the registry is left as it was found.
  if (!registered) devkit::RegisterFamily("gas", &gas_ui::RegisterGas);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    found = found || (entry.name == "aTorvinD" && entry.caption.toStdString() == "Датчики системы ТОРВИН ..." &&
                      entry.direct_tool && entry.direct_tool->prompt.empty());
  EXPECT_TRUE(found);
  bool opener = false;
  for (const devkit::WindowEntry& window : devkit::WindowOpeners())
    opener = opener || window.instrument_type == device_TORVIND::kTorvinDType;
  EXPECT_TRUE(opener);
  if (!registered) devkit::ForgetFamily("gas");
}

}  // namespace
