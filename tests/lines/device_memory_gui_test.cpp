// The line search's actions on the devices' memory over a pseudo-terminal:
// serial numbers shown and written (memory cells, check byte, refusal of a
// valid number unless Ctrl and Shift are held), the ГПН-2 channel clearing
// with its report, and the extra block address.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTreeWidget>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "lines/device_memory_actions.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "services/current_connection.h"
#include "shell/shell_text_helpers.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using Memory = std::array<uint8_t, 256>;

// Binary mode keeps the \r\n endings that the expected text spells out, and the conversion to
// UTF-8 makes the report comparable with the literals here. A report that was not written reads as
// an empty string, so the comparison fails instead of the reading.
std::string ReadReport(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return cp::Cp1251ToUtf8(s.str());
}

// (address, data, command) of every line command.
std::vector<std::array<int, 3>> LineCommands(sim::LineBusSim& line) {
  std::vector<std::array<int, 3>> out;
  // The checks index these by position: c[0] is the address, c[1] the data, c[2] the command.
  for (const auto& r : line.Transcript()) out.push_back({r.address, r.data, r.command});
  return out;
}

// A search window over three simulated devices, two with serial-number memory and one without.
// Tests pick a row, trigger an action of the window, then compare the line's transcript, the
// devices' memory and the list's cells.
class DeviceMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // The device shares its memory with id20_, so a test can preset cells before an action and
    // look at what was written after it.
    site.line.SetDevice(7, sim::SerialNumberDevice(20, 0x0102, id20_));
    site.line.SetDevice(8, sim::SerialNumberDevice(8, 0x0203, id8_));
    site.line.SetDevice(5, sim::PlainDevice(5, 0x0100));
    ASSERT_TRUE(site.Ready());
    saved_connection_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    DataFolder = dir.path() + "/";
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    CurrentRufSearchList->Clear();
    // The order of adding gives the rows the tests use: row 0 is address 7 with ID 20, row 1
    // address 8 with ID 8, row 2 address 5 with ID 5.
    for (auto [address, id] : {std::pair{7, 20}, {8, 8}, {5, 5}}) {
      SRufDevice d;
      d.address = static_cast<uint8_t>(address);
      d.id = static_cast<uint8_t>(id);
      CurrentRufSearchList->Add(d);
    }
    // Built last, once the connection, the site's folder and the found devices are in place for
    // it.
    form = new TSearchForm(nullptr, false, 0);
  }
  // The window goes before the connection it was opened with is swapped back. ShiftState is
  // global, so keys left held by one test would change the next one.
  void TearDown() override {
    form->close();
    delete form;
    CurrentConnection = saved_connection_;
    ShiftState = 0;
  }
  // The item is looked up at each call, because filling the list anew replaces the items and loses
  // the current row.
  void Focus(int row) { form->ListView->setCurrentItem(form->ListView->topLevelItem(row)); }
  std::string Cell(int row, int column) { return form->ListView->topLevelItem(row)->text(column).toStdString(); }

  testsupport::TempDir dir;
  linebus::PtySite site;
  testsupport::AskFlag ask{0};
  testsupport::Setting<int> count{SiteCount, 1};
  // make_shared value-initialises the array, so the memory starts as all zeros, which the window
  // does not take for a valid number.
  std::shared_ptr<Memory> id20_ = std::make_shared<Memory>();
  std::shared_ptr<Memory> id8_ = std::make_shared<Memory>();
  TSearchForm* form = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(DeviceMemory, SerialNumberGoesToTheDevicesCellsWithItsCheckByte) {
  uint8_t serial[4];
  ParseSerialNumber(serial, "12-0345");
  // 345 is 0x159, so the number adds 12, 0x59 and 0x01, or 102 in all. The check byte is 256 - 102
  // = 154, which brings the sum of the four bytes to 0 modulo 256.
  ASSERT_EQ(serial[3], static_cast<uint8_t>(0x100 - (12 + 0x59 + 0x01)));
  // The place of the number depends on the device's ID: cells 32 to 35 for ID 20, cells 248 to 251
  // for ID 8.
  for (auto [row, cell] : {std::pair{0, 32}, {1, 248}}) {
    Focus(row);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите номер", IDOK, "12-0345");
    site.line.ClearTranscript();
    form->pmWriteSerNum->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Серийный номер");
    // The prompt starts from what was read, here four zero cells.
    EXPECT_EQ(dialogs.Shown()[0].value, "00-0000");
    const int address = row == 0 ? 7 : 8;
    // The device is asked for a number first; once the number is typed
    // the four cells are read again just before writing, then each is
    // selected, written and read back (the write's answer says nothing).
    std::vector<std::array<int, 3>> expected;
    for (int k = 0; k < 4; ++k) expected.push_back({address, cell + k, 100});
    for (int k = 0; k < 4; ++k) expected.push_back({address, cell + k, 100});
    // Command 100 carries a cell number and command 101 a byte for the cell last selected, so the
    // selection must come right before the write. For the check byte of row 0 that is {7, 35,
    // 100}, {7, 154, 101}, {7, 35, 100}.
    for (int k = 0; k < 4; ++k) {
      expected.push_back({address, cell + k, 100});
      expected.push_back({address, serial[k], 101});
      expected.push_back({address, cell + k, 100});
    }
    EXPECT_EQ(LineCommands(site.line), expected);
    const Memory& memory = row == 0 ? *id20_ : *id8_;
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + cell, memory.begin() + cell + 4),
              std::vector<uint8_t>(serial, serial + 4));
    EXPECT_EQ(Cell(row, 7), "12-0345");
  }
}

TEST_F(DeviceMemory, ValidNumberIsRefusedUnlessCtrlAndShiftAreHeld) {
  // Written straight into the device's cells, behind the window's back: the list has no number for
  // it yet, so the first refusal has to come from reading the device.
  ParseSerialNumber(id20_->data() + 32, "33-0001");
  Focus(0);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Серийный номер уже задан...", IDOK);
    site.line.ClearTranscript();
    form->pmWriteSerNum->trigger();
    for (const auto& c : LineCommands(site.line)) EXPECT_EQ(c[2], 100) << "nothing written";
  }
  // The list's copy is valid now too: refused before the device is asked.
  form->pmSerNum->trigger();
  EXPECT_EQ(Cell(0, 7), "33-0001");
  // ID 8 does have serial-number cells, but their zeros are shown as no number.
  EXPECT_EQ(Cell(1, 7), "- --");
  EXPECT_EQ(Cell(2, 7), "- --") << "ID 5 keeps no serial number";
  Focus(0);  // the list was filled anew
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Серийный номер уже задан...", IDOK);
    site.line.ClearTranscript();
    form->pmWriteSerNum->trigger();
    EXPECT_TRUE(LineCommands(site.line).empty());
  }
  // Both bits stay set to the end of the test, so the cases below run with the override on;
  // TearDown clears them.
  ShiftState = kCtrlBit | kShiftBit;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите номер", IDOK, "12-0345");
    form->pmWriteSerNum->trigger();
  }
  EXPECT_EQ(Cell(0, 7), "12-0345");
  // A bad number and a device without serial-number memory.
  Focus(0);
  {
    testsupport::ScriptedDialogs dialogs;
    // The held keys lift the refusal to overwrite, not the check of the typed number.
    dialogs.Expect("Введите номер", IDOK, "00-0000");
    dialogs.Expect("Ошибка в серийном номере...", IDOK);
    form->pmWriteSerNum->trigger();
  }
  Focus(2);
  site.line.ClearTranscript();
  // No dialog is scripted here: the action must end without a question and without line traffic.
  form->pmWriteSerNum->trigger();
  EXPECT_TRUE(LineCommands(site.line).empty());
}

// A device whose memory did not come back may hold a number already: the
// operator is told, is not asked for a number, and nothing goes into the
// device (a worn cell 34 once let cells 32 and 33 take half a number).
TEST_F(DeviceMemory, SilentDeviceGetsNoNumberAndTheOperatorHearsIt) {
  for (const bool whole_device_silent : {true, false}) {
    SCOPED_TRACE(whole_device_silent ? "silent device" : "cell 34 unanswered");
    *id20_ = Memory{};
    // The contents are replaced, not the pointer, so id20_ stays the memory of the device built
    // next. Building it anew in each pass keeps one pass's fault out of the other.
    id20_->fill(0xFF);
    sim::LineDevice device = sim::SerialNumberDevice(20, 0x0102, id20_);
    if (whole_device_silent)
      device = sim::NoReplyDevice();
    else
      device.eeprom_unanswered.insert(34);
    site.line.SetDevice(7, device);
    const Memory before = *id20_;
    Focus(0);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось записать серийный номер...", IDOK);
    site.line.ClearTranscript();
    form->pmWriteSerNum->trigger();
    // The one dialog is the failure message; a second would be the prompt for a number. With cell
    // 34 silent, cells 32 and 33 still answer, so a partial read must count as no read.
    ASSERT_EQ(dialogs.Shown().size(), 1u) << "the number was asked for a device not read";
    for (const auto& c : LineCommands(site.line)) EXPECT_EQ(c[2], 100) << "written: " << c[1];
    EXPECT_EQ(*id20_, before);
    EXPECT_EQ(Cell(0, 7), "- --");
  }
}

TEST_F(DeviceMemory, ClearingTouchesOnlyTheGpn2DevicesAndReportsEachChannel) {
  std::vector<std::array<int, 3>> seen;
  sim::LineDevice gpn2 = sim::PlainDevice(92, 0x0105);
  // Each of the five clearing commands carries the channel as its data, and the simulated device
  // echoes it back as its answer.
  for (uint8_t command : {30, 31, 32, 33, 34})
    gpn2.commands[command] = [](uint8_t data) { return sim::Answer(data, 0); };
  site.line.SetDevice(10, gpn2);
  // An ID-95 device whose channel 3 does not take the clearing.
  sim::LineDevice faulty = gpn2;
  faulty.id = 95;
  faulty.commands[34] = [](uint8_t channel) { return channel == 3 ? sim::LineReply{} : sim::Answer(channel, 0); };
  site.line.SetDevice(11, faulty);
  site.line.SetDevice(12, sim::PlainDevice(30, 0x0100));
  for (auto [address, id] : {std::pair{10, 92}, {11, 95}, {12, 30}}) {
    SRufDevice d;
    d.address = static_cast<uint8_t>(address);
    d.id = static_cast<uint8_t>(id);
    d.version = 0x0105;
    CurrentRufSearchList->Add(d);
  }
  // The window was built before these devices were added, so the list has to be filled again. They
  // follow the three of the fixture, as rows 3 to 5.
  form->FillList();
  for (int row = 3; row < 6; ++row) form->ListView->topLevelItem(row)->setSelected(true);
  // Bit 0 is set beforehand so that the check after the clearing can tell that it is set at the
  // end too.
  site.controller.WithState([](sim::ControllerState& s) { s.poll_low = 0x81; });

  {
    testsupport::ScriptedDialogs dialogs;
    // Answering no to the first question must stop the action before anything goes on the line.
    dialogs.Expect("Очистить счётные каналы ГПН-2? Вы уверены ?", IDNO);
    site.line.ClearTranscript();
    form->pmClearGpn2->trigger();
    EXPECT_TRUE(LineCommands(site.line).empty());
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Очистить счётные каналы ГПН-2? Вы уверены ?", IDYES);
  dialogs.Expect("Счётные каналы будут обнулены? Вы уверены ?", IDYES);
  site.line.ClearTranscript();
  form->pmClearGpn2->trigger();
  const auto commands = LineCommands(site.line);
  std::vector<std::array<int, 3>> first_channel(commands.begin(), commands.begin() + 5);
  EXPECT_EQ(first_channel,
            (std::vector<std::array<int, 3>>{{10, 0, 30}, {10, 0, 31}, {10, 0, 32}, {10, 0, 33}, {10, 0, 34}}));
  for (const auto& c : commands) EXPECT_NE(c[0], 12) << "ID 30 is not cleared";
  // 80 fits two devices with 8 channels of 5 commands each, so the failure on channel 3 neither
  // cuts the clearing short nor adds repeats.
  EXPECT_EQ(commands.size(), 80u);
  EXPECT_TRUE(site.controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; }));
  const std::string report = ReadReport(dir.File("report.txt"));
  SRufDevice d10, d11;
  ASSERT_TRUE(CurrentRufSearchList->FindByAddress(10, &d10));
  ASSERT_TRUE(CurrentRufSearchList->FindByAddress(11, &d11));
  // The heading counts the 3 selected rows, though ID 30 gets no line of its own. One failed
  // channel marks the whole ID-95 device as a write error. Version 0x0105 is printed as decimal
  // 261.
  const std::string expected =
      "Обнуление 3 устройств:\r\n\r\n"
      "Обнуление " + GetDeviceKindName(d10) + " ID  92 по адресу  10 версия 261 (" + GetDeviceModelName(d10) +
      "):  ОK\r\n"
      "Обнуление " + GetDeviceKindName(d11) + " ID  95 по адресу  11 версия 261 (" + GetDeviceModelName(d11) +
      "):  ОШИБКА ЗАПИСИ\r\n";
  EXPECT_EQ(report, expected);
}

// The extra block's address is one byte: 300 is refused with the range
// (it once became its low byte, 44), and so is a typing slip.
TEST_F(DeviceMemory, ExtraBlockAddressIsOneByteOrRefused) {
  // One script serves the whole test: the answers are queued before each trigger, and Shown()
  // keeps the dialogs from the first one on.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите адрес", IDOK, "300");
  dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
  form->pmFictiveAdr->trigger();
  EXPECT_EQ(dialogs.Shown()[0].caption, "Задайте адрес доп. блока 0...255");
  EXPECT_EQ(dialogs.Shown()[0].value, "0");
  EXPECT_EQ(form->ExtraBlockAddress(), 0);
  dialogs.Expect("Введите адрес", IDOK, "20x");
  dialogs.Expect("Значение «20x» не принято", IDOK);
  form->pmFictiveAdr->trigger();
  // Still 0: the leading digits of 20x are not taken as 20.
  EXPECT_EQ(form->ExtraBlockAddress(), 0);
  dialogs.Expect("Введите адрес", IDOK, "44");
  form->pmFictiveAdr->trigger();
  EXPECT_EQ(form->ExtraBlockAddress(), 44);
  dialogs.Expect("Введите адрес", IDCANCEL, "7");
  form->pmFictiveAdr->trigger();
  // Cancelling drops the typed 7 and keeps the address accepted before.
  EXPECT_EQ(form->ExtraBlockAddress(), 44);
}

}  // namespace
