// The ВИСТ Modbus readings through COM_MODBUS on a pseudo-terminal against
// the meter simulator: holding, input and file-record reads, the clock
// correction writes and the address probe of a search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heat/vist_modbus.h"
#include "sim/vist_modbus_sim.h"
#include "support/meter_window_test.h"

namespace {

// Drives a VistModbusSession over a pseudo-terminal against a simulated meter at address 5. The
// fixture opens the connection and builds the session on it; reads then add named rows to
// session_->rows, which the tests look up through Row, and a failure is told through the report
// callback into reports_. Rows from earlier reads would mix with later ones, so a test clears them
// in between. The simulator's meter_ is shared, so the tests touch it while holding mutex_.
constexpr int kVistModbusSessionCom = 74;

class VistModbusSessionTest : public testsupport::MeterWindowTest<sim::VistModbusMeter, kVistModbusSessionCom> {
 protected:
  // The base goes first, because the connection opened below belongs to the line it prepares. The
  // short time-out and zero pause keep the silent and spoilt cases quick.
  void SetUp() override {
    testsupport::MeterWindowTest<sim::VistModbusMeter, kVistModbusSessionCom>::SetUp();
    ASSERT_TRUE(connection_.AdapterOpen(kVistModbusSessionCom, 6, 0, 0, 0));
    session_ = std::make_unique<heat::VistModbusSession>(&connection_, nullptr);
    session_->address = 5;
    session_->timeout_ms = 300;
    session_->retry_pause_ms = 0;
    session_->report = [this](const std::string& text) { reports_.push_back(text); };
  }
  // The pointer leads into the session's own rows, so it holds until they are next cleared or
  // added to. The name must match in full; null means no such row.
  const heat::VistModbusRow* Row(const std::string& name) const {
    for (const heat::VistModbusRow& row : session_->rows.rows())
      if (row.name == name) return &row;
    return nullptr;
  }
  std::unique_ptr<heat::VistModbusSession> session_;
  std::vector<std::string> reports_;
};

TEST_F(VistModbusSessionTest, ReadsCharacteristicsCurrentValuesAndTheArchive) {
  ASSERT_TRUE(session_->ReadCommonSpec()) << (reports_.empty() ? "" : reports_[0]);
  EXPECT_EQ(session_->heat_systems, 1);
  EXPECT_EQ(Row("Версия программного обеспечения")->value, "2.07");
  EXPECT_EQ(Row("Т/с №1 Уставка по температуре [°C]")->value, "80.00   0.00   0.00");
  EXPECT_EQ(Row("Т/с №2 Уставка по температуре [°C]"), nullptr);
  session_->rows.Clear();
  ASSERT_TRUE(session_->ReadSystemSpec(1));
  EXPECT_EQ(Row("Название теплосистемы")->value, "Boiler N1");
  EXPECT_EQ(Row("Минимальная разница температур dT [°C]")->value, "4.00");
  session_->rows.Clear();
  // One heat system: the current values fail on the second.
  EXPECT_FALSE(session_->ReadCurrentAll());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], "Не удалось прочитать данные...");
  // Rows read before the failure stay, up to the title of the second system, whose data could not
  // be read.
  EXPECT_EQ(Row("Текущая дата")->value, "07/03/24");
  EXPECT_EQ(Row("Текущие ошибки")->value, "НЕТ");
  EXPECT_EQ(Row("Температура 1 [°C]")->value, "66.66");
  EXPECT_EQ(Row("Объемный расход №1 [м3/ч]")->value, "12.345");
  EXPECT_NE(Row("Теплосистема 2"), nullptr);
  session_->rows.Clear();
  ASSERT_TRUE(session_->ReadArchiveHeader(1));
  EXPECT_EQ(Row("Текущее число записей в архиве")->value, "3");
  session_->rows.Clear();
  ASSERT_TRUE(session_->ReadArchiveRecord(1, 1));
  EXPECT_EQ(Row("Время наработки [ч]")->value, "0.26");
  EXPECT_EQ(Row("Объем 1 [м3]")->value, "1.234");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Function 20 is Modbus Read File Record, so the record was fetched as a file and not from
    // registers.
    EXPECT_EQ(meter_.functions_heard.back(), 20);
  }
  EXPECT_FALSE(session_->ReadArchiveRecord(1, heat::kVistMaxRecord + 1));
}

TEST_F(VistModbusSessionTest, ClockCorrectionWritesAndTheProbe) {
  ASSERT_TRUE(session_->WritePassword(12345));
  ASSERT_TRUE(session_->WriteCorrection(-30));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The password call writes 0 to register 0 before writing 12345 there; -30 goes to register 2
    // as two's complement, 65536 - 30 = 0xFFE2.
    EXPECT_EQ(meter_.writes, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {0, 12345}, {2, 0xFFE2}}));
  }
  std::vector<int> found;
  for (int address = 1; address <= 5; ++address)
    if (session_->Probe(static_cast<uint8_t>(address))) found.push_back(address);
  EXPECT_EQ(found, std::vector<int>{5});
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VistModbusMeter::Fault::kWrongChecksum;
    // A count of -1 keeps the fault on, so both the read and the write below fail.
    meter_.fault_count = -1;
  }
  EXPECT_FALSE(session_->ReadCommonSpec());
  EXPECT_EQ(reports_.back(), "Не удалось прочитать данные...");
  EXPECT_FALSE(session_->WriteCorrection(1));
  EXPECT_EQ(reports_.back(), "Не удалось записать данные...");
}

// A spoilt answer to a read (another check sum, another meter's address,
// another function, cut short) fills no row: the window shows nothing of it.
TEST_F(VistModbusSessionTest, SpoiltReadAnswersFillNoRow) {
  using Fault = sim::VistModbusMeter::Fault;
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"wrong check sum", Fault::kWrongChecksum},
      {"another address", Fault::kWrongAddress},
      {"another function", Fault::kGarbled},
      {"cut short", Fault::kShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      meter_.fault_count = -1;
    }
    session_->rows.Clear();
    reports_.clear();
    EXPECT_FALSE(session_->ReadCommonSpec());
    EXPECT_FALSE(session_->ReadArchiveRecord(1, 1));
    EXPECT_TRUE(session_->rows.rows().empty());
    // Still 0 because no read has succeeded on this session yet; the good read has to stay after
    // the loop for this check to mean anything.
    EXPECT_EQ(session_->heat_systems, 0);
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back(), "Не удалось прочитать данные...");
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = Fault::kNone;
  }
  EXPECT_TRUE(session_->ReadCommonSpec());  // the same meter read whole
  EXPECT_FALSE(session_->rows.rows().empty());
}

}  // namespace
