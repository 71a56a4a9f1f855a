// The older ТЭРМ-02 window on a pseudo-terminal: one request of 1B and the
// address characters per three-step cycle at 9600 Bd, the values with the
// times as hours and minutes (screenshot), the faults that send it back to
// step 0, a meter that answers the block only to a second request, the
// placement and column widths kept, the archive window's list export, and
// the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "heat/term02_meter.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/term02_forms.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/term02_meter_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Steps the older window through its request cycle by calling its timer slot by hand, with a
// simulated meter answering on a pseudo-terminal. The fixture collects the bytes the window sends,
// so a test can compare the request itself as well as the grid and the status line. Window
// placement and column widths go to a file in a temporary folder and are read back by a second
// window. The archive list is filled from a meter that answers from memory, which leaves the line
// out of the export test.
constexpr int kTerm02OldCom = 99;

std::string Term02OldCell(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Term02OldWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kTerm02OldCom);
    // Makes the simulator send state byte and value block for a single request; Cycle reads the
    // same flag to know how many bytes to wait for.
    meter_.one_request = true;
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      {
        // Chunks are joined into one byte stream, so the comparison does not depend on how the
        // line split a request. The lock ends before the meter works out its answer.
        std::lock_guard<std::mutex> lock(heard_mutex_);
        heard_.insert(heard_.end(), chunk.begin(), chunk.end());
      }
      return meter_.Take(chunk);
    });
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
    PositionFileName = dir_.File("position.ini");
  }
  void TearDown() override {
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }
  std::vector<uint8_t> Heard() {
    std::lock_guard<std::mutex> lock(heard_mutex_);
    return heard_;
  }
  // Runs the steps of one cycle, each once the line has what it needs.
  void Cycle(heat::TTerm02Form& form) {
    // The first step sends the request.
    form.TimerTimer();
    // 153 bytes are the state byte and the 152 bytes of the block. A meter of the two-request
    // protocol sends only its state, so one byte is enough there. Stepping earlier would test a
    // half-received answer.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
      int32_t count = 0;
      return connection_.AdapterGetInQueue(&count) && count >= (meter_.one_request ? 153 : 1);
    }));
    // The second step checks the state byte and the third takes the block and its sum.
    form.TimerTimer();
    form.TimerTimer();
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  // Outlives the meter and the mutex declared below it, which the responder uses, so TearDown has
  // to stop the peer first.
  testsupport::PtyPair pty_;
  sim::Term02Meter meter_{false};
  std::mutex heard_mutex_;
  std::vector<uint8_t> heard_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_F(Term02OldWindow, ThreeStepCycleShowsTheValues) {
  auto form = std::make_unique<heat::TTerm02Form>(nullptr, "1234", kTerm02OldCom);
  EXPECT_EQ(form->objectName().toStdString(), "Term02Form");
  EXPECT_EQ(form->windowTitle().toStdString(), "ТЭРМ-02");
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->Timer->interval(), 1000);
  // The test alone drives the steps from here: a tick arriving while events are pumped would move
  // the cycle on by one.
  form->Timer->stop();
  Cycle(*form);
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "OK");
  EXPECT_EQ(form->Step(), 0);
  // 1234 = 0x04D2: the characters 0x30 + each nibble.
  EXPECT_EQ(Heard(), (std::vector<uint8_t>{0x1B, 0x30, 0x34, 0x3D, 0x32}));
  EXPECT_TRUE(form->windowTitle().startsWith("Теплосчетчик ТЭРМ-02  №1234  ["));
  int32_t address = 0, speed = 0, stop = 0, parity = 0;
  ASSERT_TRUE(connection_.AdapterGetSettings(&address, &speed, &stop, &parity));
  EXPECT_EQ(speed, 6) << "9600 Bd";
  EXPECT_EQ(Term02OldCell(form->SG, 0, 0), "Название");
  EXPECT_EQ(Term02OldCell(form->SG, 1, 1), "1.00");
  EXPECT_EQ(Term02OldCell(form->SG, 9, 1), "65.5");
  EXPECT_EQ(Term02OldCell(form->SG, 25, 0), "время работы час:мин");
  // 125 minutes are 2 × 60 + 5, shown as 02:05.
  EXPECT_EQ(Term02OldCell(form->SG, 25, 1), "02:05");
  EXPECT_EQ(Term02OldCell(form->SG, 27, 1), "3");
  EXPECT_NE(form->PopupMenu1, nullptr);
  form->resize(480, 720);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_term02_old_window").empty());

  // A second cycle sends the request once more, and only once.
  Cycle(*form);
  // The collected bytes are not cleared between cycles: two requests of five bytes make ten.
  EXPECT_EQ(Heard().size(), 10u);

  // Faults: a wrong sum, a wrong state byte; each goes back to step 0.
  {
    // Held only while the fault is set. The count of 1 limits it to a single answer, so the next
    // part starts from a sound meter.
    auto lock = meter_.Lock();
    meter_.fault = sim::Term02Meter::Fault::kWrongChecksum;
    meter_.fault_count = 1;
  }
  Cycle(*form);
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "Invalid check sum");
  EXPECT_EQ(form->Step(), 0);
  {
    auto lock = meter_.Lock();
    meter_.fault = sim::Term02Meter::Fault::kGarbled;
    meter_.fault_count = 1;
  }
  // Stepped by hand, not through Cycle: the second step already rejects the state byte and returns
  // to step 0, so a third call would send another request. One byte is enough to wait for.
  form->TimerTimer();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    int32_t count = 0;
    return connection_.AdapterGetInQueue(&count) && count >= 1;
  }));
  form->TimerTimer();
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "State byte <> 7 !");
  EXPECT_EQ(form->Step(), 0);
  form->close();
}

TEST_F(Term02OldWindow, MeterOfTheTwoRequestProtocolAndPlacement) {
  // Changed before the window has sent anything, so the first answer already follows the other
  // protocol.
  meter_.one_request = false;
  auto form = std::make_unique<heat::TTerm02Form>(nullptr, "1234", kTerm02OldCom);
  form->Timer->stop();
  Cycle(*form);
  // The window asks once per cycle: such a meter answers only its state.
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "Cmd 27 received 0 need 152 bytes");
  EXPECT_EQ(form->Step(), 0);
  form->SG->setColumnWidth(0, 150);
  form->SG->setColumnWidth(1, 450);  // beyond 399: not taken back
  // Closing saves the widths, so it must come before the second window is built.
  form->close();
  form.reset();
  auto again = std::make_unique<heat::TTerm02Form>(nullptr, "x12", kTerm02OldCom);
  EXPECT_EQ(again->SG->columnWidth(0), 150);
  // The saved 450 is ignored and the column has its usual 200.
  EXPECT_EQ(again->SG->columnWidth(1), 200);
  EXPECT_FALSE(again->AddressValid());
  EXPECT_FALSE(again->Timer->isActive()) << "a number that is not one is never sent";
  EXPECT_EQ(again->StatusBar->currentMessage().toStdString(),
            "Номер ТЭРМ-02 должен быть десятичным числом от 0 до 9999");
  again->close();
}

// A version 01/02 meter whose archive comes from memory, for the list's
// export.
class Term02OldMemoryMeter : public device_TERM02_0102 {
 public:
  // The exchange succeeds without using the transceiver, so the archive reader never waits for a
  // line.
  bool begin_exchange(device_transceiver*) override { return true; }
  bool end_exchange(device_transceiver*) override { return true; }
  // Needs a count of at least 3, as the date fills the first three bytes: month shifted left by 2,
  // the day's low three bits above the hour, then the year. Index 59 gives 59 % 8 = 3, so the
  // record is dated 3 January 2025, hour 3.
  int read_archive(device_transceiver*, uint8_t* destination, int index, int count, std::string*) override {
    for (int i = 0; i < count; ++i) destination[i] = 0;
    destination[0] = 1 << 2;
    destination[1] = static_cast<uint8_t>((index % 8) << 5 | 3);
    destination[2] = 25;
    return count;
  }
};

TEST_F(Term02OldWindow, ArchiveListExportsAndValuesWindowHasItsMenu) {
  Term02OldMemoryMeter meter;
  meter.set_conn("com99");
  meter.set_addr("1234");
  {
    heat::Tform_term02_arch archive(nullptr, meter);
    EXPECT_EQ(archive.pmToText->text().toStdString(), "Экспорт в текстовый файл");
    EXPECT_EQ(archive.pmToExcel->text().toStdString(), "Экспорт в Microsoft Excel");
    // The reader is already running, though the window is never shown. The record count can be
    // complete before the last row has its text, so both are awaited.
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return archive.RecordsRead() == heat::kTerm02ArchiveRecords && !archive.list->topLevelItem(59)->text(0).isEmpty(); }));
    // Stopped before the export, so the list stays still while it is written.
    archive.StopReader();
    testsupport::ScriptedDialogs dialogs;
    const std::string file = dir_.File("archive.csv");
    // Supplies the file name to the dialog that the export opens.
    dialogs.Expect("", IDOK, file);
    archive.pmToExcel->trigger();
    // Opened as binary so that the bytes are compared exactly as written.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string csv = text.str();
    EXPECT_EQ(csv.substr(0, 4), std::string("\xC4\xE0\xF2\xE0", 4)) << "\"Дата\" in CP1251";
    EXPECT_NE(csv.find(";"), std::string::npos);
    // Counts line ends, so 61 also means that the last record's line is closed.
    size_t lines = 0;
    for (char c : csv) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 61u) << "the captions and 60 records";
    archive.list->setColumnWidth(2, 155);
    archive.accept();
  }
  heat::Tform_term02_arch again(nullptr, meter);
  EXPECT_EQ(again.list->columnWidth(2), 155) << "the column widths come back";
  // Ends this reader before the next window is opened on the same meter object.
  again.StopReader();
  heat::Tform_term02 values(nullptr, 1, meter);
  ASSERT_NE(values.PopupMenu1, nullptr);
  EXPECT_EQ(values.PopupMenu1->actions().size(), 3);
  values.close();
}

TEST_F(Term02OldWindow, RegisteredEntriesOpenTheWindow) {
  // Drops an earlier registration, so the entries found below come from this one; the call at the
  // end does the same for later tests.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // Without this flag the loop would pass silently if no entry had the name.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aTERM_02") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик ТЭРМ-02 ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Номер ТЭРМ-02 в десятичном виде");
    EXPECT_EQ(entry.direct_tool->data_key, "TERM02");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "1234", kTerm02OldCom);
    // The maker returns a plain QDialog, so the cast proves which window it built.
    EXPECT_NE(dynamic_cast<heat::TTerm02Form*>(window.get()), nullptr);
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TTerm02Form"), nullptr);
  devkit::ForgetFamily("heat");
}

}  // namespace
