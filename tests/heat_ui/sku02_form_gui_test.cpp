// The SKU-02 frames and byte checks, and the window's four-step poll
// against the simulated meter behind an echoing line on a
// pseudo-terminal: the values and clock (screenshot), the debug files in
// the data folder, a reply with wrong check bytes, an echo without a reply,
// and the registered entries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/checksums.h"
#include "heat/sku02_meter.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/sku02_form.h"
#include "sim/sku02_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"

namespace {

// Shared by the fixture and the windows, which must name the same port to meet on the simulated
// line.
constexpr int kSku02WindowCom = 98;

// Returns "" for a cell without an item as well, which is what the tests of refused answers rely
// on when they expect no value.
std::string Sku02Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// The expected frame is put together from 6 opening bytes, 15 zeros and 13 closing bytes, 34 in
// all. In both requests the two bytes before the final 0x16 are complements: 0xE8 + 0x17 and 0xD0
// + 0x2F each give 0xFF.
TEST(Sku02Frames, RequestsAndByteChecks) {
  const std::array<uint8_t, 34> params = heat::Sku02Request(heat::kSku02Params, 1);
  std::vector<uint8_t> expected{0x68, 0x00, 0x22, 0x68, 0x00, 0x02};
  expected.insert(expected.end(), 15, 0x00);
  for (uint8_t b : {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0xE8, 0x17, 0x16}) expected.push_back(b);
  EXPECT_EQ(std::vector<uint8_t>(params.begin(), params.end()), expected);
  const std::array<uint8_t, 34> clock = heat::Sku02Request(heat::kSku02Clock, 1);
  EXPECT_EQ(std::vector<uint8_t>(clock.end() - 5, clock.end()), (std::vector<uint8_t>{0x28, 0x09, 0xD0, 0x2F, 0x16}));
  // This pair tells the two checks apart: 0xFF + 0x01 is 0x100, whose low byte is 0, while 0xFF
  // xor 0x01 is 0xFE.
  const std::array<uint8_t, 2> ff01{0xFF, 0x01};
  EXPECT_EQ(Sum8(ff01), 0);
  EXPECT_EQ(heat::XorSum8(ff01), 0xFE);
  EXPECT_EQ(heat::XorSum8({}), 0);
  // An impossible clock leaves the text empty.
  std::vector<uint8_t> frame(42, 0);
  // 0x07E8 is the year 2024, high byte first. The 0 after it makes the date impossible, since
  // neither a month nor a day can be 0.
  frame[30] = 0x07;
  frame[31] = 0xE8;
  frame[32] = 0;
  frame[33] = 1;
  EXPECT_EQ(heat::Sku02ClockText(frame), "");
}

class Sku02Window : public testsupport::MeterWindowTest<sim::Sku02Meter, kSku02WindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::Sku02Meter, kSku02WindowCom>::SetUp();
    PositionFileName = dir_.File("position.ini");
  }
  // Runs f on the simulated meter with the fixture's mutex held. The mutex is not recursive, so f
  // must not lock it again or call WithMeter.
  template <class F>
  void WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(meter_);
  }
  // Waits for `n` bytes at the window's end of the line.
  bool WaitIn(int32_t n) {
    // The bytes are only counted, not read, so the window's next step still finds them all. A
    // failed count is treated as "not yet". The number includes the echo of the window's own
    // 34-byte request.
    return testsupport::PumpEventsUntil(
        [&] {
          int32_t count = 0;
          return connection_.AdapterGetInQueue(&count) && count >= n;
        });
  }
  std::unique_ptr<TSKU02Form> Open() {
    auto form = std::make_unique<TSKU02Form>(nullptr, "1", kSku02WindowCom);
    // The tests take each step by calling Timer1Timer themselves. A running timer could fire while
    // WaitIn pumps events and move the window on a step too early.
    form->Timer1->stop();
    return form;
  }
};

TEST_F(Sku02Window, FourStepsFillTheGridAndWriteTheDebugFiles) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "ТЭРМ-02");
  EXPECT_EQ(form->Number(), 1u);
  EXPECT_FALSE(form->MainMenu1->isVisible());
  // This step only sends the request and returns; the answer is read by the next call. Hence the
  // wait in between for 148 bytes: 34 of echo and 114 of answer.
  form->Timer1Timer();
  EXPECT_EQ(form->Step(), 1);
  EXPECT_NE(form->windowTitle().toStdString().find("Теплосчетчик SKU-02 №1 ["), std::string::npos);
  ASSERT_TRUE(WaitIn(148));
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(0), "OK...");
  EXPECT_EQ(form->PanelText(1), "Принято 148 байтов");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 1, 0), "Суммарная энергия E1 (МВт*ч)");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 1, 1), "123.45");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 3, 1), "901.20");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 5, 1), "2.00");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 8, 1), "10.50");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 20, 1), "3.00");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 22, 1), "2.50");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 26, 1), "4");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 27, 1), "1");
  EXPECT_EQ(form->Step(), 2);
  // The third step sends the clock request, whose echo and answer come to 34 + 42 = 76 bytes.
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(0), "Запрос времени счетчика...");
  ASSERT_TRUE(WaitIn(76));
  // The files go to the data folder, not to the working folder.
  const std::filesystem::path here = std::filesystem::current_path();
  // A file left in the working folder by something else must not fail the test, so its presence is
  // noted before the step and compared afterwards.
  const bool here_had = std::filesystem::exists(here / "Sku_ans.dat");
  // Open stopped the timer, so it is started here; otherwise the check that the step stops it
  // would hold without the step doing anything.
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive()) << "a cycle without \"Автообновление\" ends the timer";
  EXPECT_EQ(form->PanelText(0), "OK...");
  EXPECT_EQ(form->PanelText(1), "Принято 76 байтов");
  // The window shows the clock in the system's format, so the expected text is built from the same
  // locale, with a short date and a long time.
  const QLocale locale = QLocale::system();
  const std::string when = (locale.toString(QDate(2024, 3, 7), QLocale::ShortFormat) + " " +
                            locale.toString(QTime(12, 30, 45), QLocale::LongFormat))
                               .toStdString();
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 21, 1), when);
  // All 76 bytes are dumped, echo included.
  EXPECT_EQ(std::filesystem::file_size(DataFolder + "Sku_ans.dat"), 76u);
  EXPECT_EQ(std::filesystem::exists(here / "Sku_ans.dat"), here_had);
  std::ifstream table(DataFolder + "Sku_ans.ks");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(table, line)) lines.push_back(line);
  // One line for each of the 42 bytes of the clock answer, then an empty one. A line's sums cover
  // the bytes before it: at i=00 they are still 00, with FF as the complement, and the first byte,
  // 68, appears in them only at i=01, where the complement is 97.
  ASSERT_EQ(lines.size(), 43u);
  EXPECT_EQ(lines[0], "68  i=00> XorSum=00 Sum= 00  ~Sum=FF SKU=00");
  EXPECT_EQ(lines[1].substr(0, 7), "00  i=0");
  EXPECT_EQ(lines[1], "00  i=01> XorSum=68 Sum= 68  ~Sum=97 SKU=38");
  EXPECT_EQ(lines[42], "");
  form->resize(640, 760);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_sku02_window").empty());
  // The grid's own colours: values on white (not the frame's green of fresh
  // data), names on grey, a selected value blue.
  form->StringGrid1->selectRow(3);
  QApplication::processEvents();
  const QImage cells = form->StringGrid1->viewport()->grab().toImage();
  // Cell rectangles are in logical pixels but the grabbed image is in device pixels, so on a
  // scaled screen the coordinates have to be multiplied.
  const qreal scale = cells.devicePixelRatio();
  auto colour_at = [&](int row, int column) {
    const QRect rect = form->StringGrid1->visualItemRect(form->StringGrid1->item(row, column));
    // The sample is taken close to the right edge rather than in the middle, where a letter or
    // digit could be hit instead of the background.
    return cells.pixelColor(static_cast<int>((rect.right() - 2) * scale), static_cast<int>(rect.center().y() * scale));
  };
  EXPECT_EQ(colour_at(1, 1), QColor(Qt::white));
  EXPECT_EQ(colour_at(1, 0), QColor(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(colour_at(0, 1), QColor(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(colour_at(3, 1), QColor(Qt::blue));
  form->close();
}

// A spoilt or cut parameter answer shows none of its values.
TEST_F(Sku02Window, SpoiltAnswersShowNoValue) {
  // A full-length answer that fails its checks still moves the window on to the clock request,
  // step 2. One that is a byte short, 147 instead of 148, sends it back to step 0.
  const struct {
    const char* name;
    sim::Sku02Meter::Fault fault;
    int32_t bytes;  // echo and answer
    const char* panel;
    int step;
  } cases[] = {
      {"wrong check bytes", sim::Sku02Meter::Fault::kWrongChecksum, 148, "КС?..", 2},
      {"another data kind", sim::Sku02Meter::Fault::kGarbled, 148, "КС?..", 2},
      {"cut short", sim::Sku02Meter::Fault::kShort, 147, "Получены неожиданные данные...", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = Open();
    WithMeter([&](sim::Sku02Meter& m) {
      m.fault = c.fault;
      // The fault is used up by one answer, so each case spoils just the parameter answer it is
      // about.
      m.fault_count = 1;
    });
    form->Timer1Timer();
    ASSERT_TRUE(WaitIn(c.bytes));
    form->Timer1Timer();
    EXPECT_EQ(form->PanelText(0), c.panel);
    EXPECT_EQ(form->Step(), c.step);
    // Row 21 is among them: it shows the clock, which has not been asked for yet at this point.
    for (int row = 1; row <= 27; ++row) EXPECT_EQ(Sku02Cell(form->StringGrid1, row, 1), "") << row;
    form->close();
  }
}

TEST_F(Sku02Window, WrongChecksAndNoReply) {
  auto form = Open();
  WithMeter([](sim::Sku02Meter& m) {
    m.fault = sim::Sku02Meter::Fault::kWrongChecksum;
    m.fault_count = 1;
  });
  form->Timer1Timer();
  ASSERT_TRUE(WaitIn(148));
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(0), "КС?..");
  EXPECT_EQ(Sku02Cell(form->StringGrid1, 1, 1), "") << "a frame whose checks fail is no reading";
  EXPECT_EQ(form->Step(), 2);

  // Only the echo: unexpected data, back to step 0.
  WithMeter([](sim::Sku02Meter& m) {
    m.fault = sim::Sku02Meter::Fault::kSilent;
    m.fault_count = 1;
  });
  // The window is at step 2, so this call sends the clock request. The silent meter adds nothing
  // to the line, and only the 34 echoed bytes arrive.
  form->Timer1Timer();
  ASSERT_TRUE(WaitIn(34));
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(0), "Получены неожиданные данные...");
  EXPECT_EQ(form->Step(), 0);
  // Nothing at all: the meter is not found.
  form->Timer1Timer();
  EXPECT_EQ(form->Step(), 1);
  // The silent fault is spent and the meter answers again. All 148 bytes are awaited and the peer
  // is stopped before the purge; in another order late bytes could refill the queue, and the step
  // would find data instead of an empty line.
  ASSERT_TRUE(WaitIn(148));
  pty_.StopPeer();
  connection_.AdapterPurge();
  form->Timer1Timer();
  // An empty queue is reported as a meter not found, while a queue with only the echo counts as
  // unexpected data. Both lead back to step 0.
  EXPECT_EQ(form->PanelText(0), "SKU-02 не найден...");
  EXPECT_EQ(form->Step(), 0);
  form->close();
}

// A meter number typed behind a line adapter that is no whole decimal number
// is refused in the status line; no request goes out, so no meter the
// operator did not name ("12x" once reached meter 12) is asked.
TEST_F(Sku02Window, ANumberThatIsNoneSendsNothing) {
  // The last value is 2^32, one more than an unsigned 32-bit number can hold; 4294967295, accepted
  // below, is the largest that fits.
  for (const char* typed : {"12x", "abc", "", "-1", "4294967296"}) {
    SCOPED_TRACE(typed);
    // Built directly instead of through Open, which always passes "1"; the timer therefore has to
    // be stopped here.
    TSKU02Form form(nullptr, typed, kSku02WindowCom);
    form.Timer1->stop();
    EXPECT_FALSE(form.NumberValid());
    EXPECT_NE(form.RefusalText().find("не принято"), std::string::npos) << form.RefusalText();
    form.Timer1Timer();
    EXPECT_EQ(form.Step(), 0) << "a poll with a valid number goes on to step 1 once its request is out";
    EXPECT_NE(form.RefusalText().find("не принято"), std::string::npos) << "the refusal stays in view";
    EXPECT_EQ(form.PanelText(0).find("не принято"), std::string::npos) << "shown once, in its box";
    form.close();
  }
  // Spaces around the digits are tolerated, unlike letters or a sign.
  TSKU02Form good(nullptr, " 4294967295 ", kSku02WindowCom);
  EXPECT_TRUE(good.NumberValid());
  EXPECT_EQ(good.Number(), 4294967295u);
}

TEST_F(Sku02Window, RegisteredEntriesOpenTheWindow) {
  // The family registry outlives a single test, so it is cleared before registering and again at
  // the end.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // Guards against a loop that finds no matching entry and so checks nothing.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aSKU02") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик SKU-02 ...");
    EXPECT_EQ(entry.direct_tool->data_key, "SKU02");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "1", kSku02WindowCom);
    // The entry returns a plain QDialog, so the cast is what proves that it made this window and
    // not another family member's.
    EXPECT_NE(dynamic_cast<TSKU02Form*>(window.get()), nullptr);
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TSKU02Form"), nullptr);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kSku02InstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
