// The ELSI-T-2000 block (CRC-8, 3-byte floats, BCD, the search for the last
// block) and the listening window against the simulated meter talking at
// the pace of 1200 Bd on a pseudo-terminal: the block found after noise
// (screenshot), the quiet line after 19 ticks with and without
// "Автообновление", and the registered entries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/checksums.h"
#include "heat/elsi_block.h"
#include "heat/ui/elsi_form.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "sim/elsi_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"

namespace {

// Checks the ELSI decoder on plain byte vectors and then the window that listens for the same
// blocks. The decoder tests compare results with a second CRC computation and with fixed values.
// The window tests share a fixture that maps a pseudo-terminal to a COM number and replaces the
// global connection and folders. There a background thread sends the simulated meter's bytes while
// the test thread pumps Qt events, so the form's timer can run; that thread must be joined before
// the peer stops.
constexpr int kElsiWindowCom = 97;

// CRC-8/MAXIM in its other published form: each byte's bits reversed, the
// polynomial 0x31 most significant bit first, the result reversed.
uint8_t ElsiTestReflect(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | (b >> i & 1));
  return r;
}
// For the single byte 0x80 the register starts as 0x01, seven shifts bring it to 0x80, the eighth
// pushes the top bit out and mixes in 0x31, and reflecting that gives 0x8C, the entry for 128 in
// the test below.
uint8_t ElsiTestCrc(const std::vector<uint8_t>& bytes) {
  uint8_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= ElsiTestReflect(b);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80) ? static_cast<uint8_t>(crc << 1 ^ 0x31) : static_cast<uint8_t>(crc << 1);
  }
  return ElsiTestReflect(crc);
}

std::string ElsiCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

TEST(ElsiBlock, CrcFloatsAndBcd) {
  for (int i = 0; i < 256; ++i) {
    const std::vector<uint8_t> one{static_cast<uint8_t>(i)};
    ASSERT_EQ(foundation::OneWireCrc8(one.data(), 1), ElsiTestCrc(one)) << i;
  }
  const uint8_t entries[][2] = {{1, 0x5E}, {2, 0xBC}, {128, 0x8C}, {255, 0x35}};
  for (const auto& e : entries) EXPECT_EQ(foundation::OneWireCrc8(&e[0], 1), e[1]);
  const std::string digits = "123456789";
  EXPECT_EQ(foundation::OneWireCrc8(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0xA1);

  // The low seven bits of the first byte act as a power of two: 0x41 gives 0.5, 0x40 gives 0.25.
  // In 0x81 the top bit makes the value negative and the exponent is 1, 64 halvings below 0.5, so
  // about -2.7e-20, which lies between the two bounds.
  const std::array<uint8_t, 3> half{0x41, 0x80, 0x00};
  EXPECT_DOUBLE_EQ(heat::ElsiFloat3(half), 0.5);
  const std::array<uint8_t, 3> tiny{0x81, 0x80, 0x00};
  EXPECT_LT(heat::ElsiFloat3(tiny), 0);
  EXPECT_GT(heat::ElsiFloat3(tiny), -1e-18);
  const std::array<uint8_t, 3> e0{0x40, 0x80, 0x00};
  EXPECT_DOUBLE_EQ(heat::ElsiFloat3(e0), 0.25) << "the scale runs on through e = 0";
  const std::array<uint8_t, 3> time{0x12, 0x34, 0x56};
  EXPECT_EQ(heat::ElsiBcd6(time), 123456u);
}

TEST(ElsiBlock, FoundAfterNoiseLastOfTwoAndRows) {
  sim::ElsiMeter meter;
  const std::vector<uint8_t> first = meter.Block();
  ASSERT_EQ(first.size(), heat::kElsiBlockSize);
  EXPECT_EQ(ElsiTestCrc(first), 0) << "the block's CRC makes the whole CRC 0";
  // Ten bytes of noise, so the block must be reported at position 10. The 'Y' bytes at 0 and 4
  // must not be taken for the start of a block.
  std::vector<uint8_t> noisy{'Y', 1, 2, 3, 'Y', 5, 6, 7, 8, 9};
  noisy.insert(noisy.end(), first.begin(), first.end());
  std::optional<heat::ElsiBlock> block = heat::ElsiDecodeBlock(noisy);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->position, 10u);
  const auto rows = heat::ElsiRows(*block);
  EXPECT_EQ(rows[0].value, "23");
  EXPECT_EQ(rows[1].value, "12AB34");
  EXPECT_EQ(rows[3].value, "258");
  EXPECT_EQ(rows[4].value, "5.00 °C");
  EXPECT_EQ(rows[5].name, "Температура прямая");
  EXPECT_EQ(rows[5].value, "70.5000 °C");
  EXPECT_EQ(rows[7].value, "36.0000 м3/ч");
  EXPECT_EQ(rows[13].value, "123.5000 м3");
  EXPECT_EQ(rows[19].value, "7.3.24  12:30:45");
  EXPECT_EQ(rows[20].value, "12345.6 часов");
  EXPECT_EQ(rows[21].value, "1234.5 часов (9 %)");

  // The second block gets another serial number so the result shows which of two valid blocks was
  // taken: the last one, at 90, right behind the first. The zero operating time drops the
  // percentage but leaves the space after the unit.
  meter.serial = 0x000777;
  meter.operating = 0;
  const std::vector<uint8_t> second = meter.Block();
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  block = heat::ElsiDecodeBlock(both);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->position, 90u);
  EXPECT_EQ(heat::ElsiRows(*block)[1].value, "000777");
  EXPECT_EQ(heat::ElsiRows(*block)[21].value, "1234.5 часов ") << "no share of a zero operating time";

  for (sim::ElsiMeter::Fault fault : {sim::ElsiMeter::Fault::kWrongChecksum, sim::ElsiMeter::Fault::kWrongAddress,
                                      sim::ElsiMeter::Fault::kGarbled, sim::ElsiMeter::Fault::kShort}) {
    meter.fault = fault;
    meter.fault_count = 1;
    EXPECT_FALSE(heat::ElsiDecodeBlock(meter.Block())) << static_cast<int>(fault);
  }
}

class ElsiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kElsiWindowCom);
    pty_.StartSilent();
    // The connection put in here is a member and dies with the fixture, so the former pointer is
    // kept for TearDown to restore; otherwise the global would dangle.
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
    PositionFileName = dir_.File("position.ini");
  }
  void TearDown() override {
    // The talker writes through pty_ and holds this, so it has to finish before the peer is
    // stopped and the members are destroyed.
    if (talker_.joinable()) talker_.join();
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }
  void TalkInBackground(std::vector<uint8_t> bytes) {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier talker is
    // waited for first. The bytes are captured by value because the caller's vector may be gone
    // before the slow sending ends.
    if (talker_.joinable()) talker_.join();
    talker_ = std::thread([this, bytes] {
      sim::ElsiMeter::Talk(bytes, [this](const std::vector<uint8_t>& piece) { return pty_.SendFromPeer(piece); });
    });
  }
  std::thread talker_;
  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  sim::ElsiMeter meter_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_F(ElsiWindow, ListensFindsTheBlockAndReportsSilence) {
  auto form = std::make_unique<TFElsi2K>(nullptr, kElsiWindowCom);
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_FALSE(form->MainMenu1->isVisible());
  // 19 ticks outlast the 0.9 s the meter needs for its 100 bytes.
  form->Timer1->setInterval(150);
  form->Timer1Timer();  // opens the channel
  EXPECT_NE(form->windowTitle().toStdString().find("Теплосчетчик ЭЛСИ-Т-2000 ["), std::string::npos);
  EXPECT_EQ(form->PanelText(0), "Жду данные...");
  // Ten bytes ahead of the 90-byte block make up the 100 bytes. At 150 ms a tick, 19 ticks last
  // 2.85 s, well beyond the sending time.
  std::vector<uint8_t> bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  const std::vector<uint8_t> block = meter_.Block();
  bytes.insert(bytes.end(), block.begin(), block.end());
  form->CheckBoxAuto->setChecked(true);
  TalkInBackground(bytes);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->PanelText(1) == "Успешно обновлено ..."; }))
      << form->PanelText(1);
  EXPECT_TRUE(form->DataFresh());
  // The grid has a row above the decoded ones: index 1 of ElsiRows stands in grid row 2, index 21
  // in row 22.
  EXPECT_EQ(ElsiCell(form->StringGrid1, 2, 0), "Серийный номер");
  EXPECT_EQ(ElsiCell(form->StringGrid1, 2, 1), "12AB34");
  EXPECT_EQ(ElsiCell(form->StringGrid1, 22, 1), "1234.5 часов (9 %)");
  form->resize(600, 640);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_elsi_window").empty());

  // A quiet line with "Автообновление": the values turn white and the
  // waiting starts anew.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->PanelText(1) == "Данные не получены..."; }));
  EXPECT_FALSE(form->DataFresh());
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_LT(form->WaitCount(), 19);

  // Without it the window gives up and stops its timer.
  form->CheckBoxAuto->setChecked(false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->PanelText(1) == "ЭЛСИ-Т-2000 не найден..."; }));
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(ElsiCell(form->StringGrid1, 2, 1), "12AB34") << "the last values stay";

  // Bytes without a block.
  form->ElsiRenewClick();
  meter_.fault = sim::ElsiMeter::Fault::kWrongChecksum;
  TalkInBackground(meter_.Block());
  // Bytes that hold no valid block give a different text from a line that stayed quiet. With the
  // check box still off, this outcome stops the timer too.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->PanelText(1) == "Данные не найдены ..."; }));
  EXPECT_FALSE(form->Timer1->isActive());
  form->close();
}

TEST_F(ElsiWindow, RegisteredEntriesOpenTheWindow) {
  // Forgetting the family first clears what a test stopped by a failed ASSERT may have left
  // registered.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // Without this flag the test would pass when the loop finds no matching entry.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aElsi2000") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик ЭЛСИ-Т-2000 ...");
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kElsiWindowCom);
    EXPECT_NE(dynamic_cast<TFElsi2K*>(window.get()), nullptr);
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TFElsi2K"), nullptr);
  devkit::ForgetFamily("heat");
}

}  // namespace
