// The MAGIKA D2 exchanges against the simulated meter on a pseudo-terminal:
// the handshake, the link, the current values and integrators of an old
// series E meter, the archive to its start, an empty archive, a record
// longer than the record buffer and a silent meter.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "heat/magika_session.h"
#include "sim/controller_sim.h"
#include "sim/magika_meter_sim.h"
#include "support/meter_line_test.h"

namespace {

// Drives a MAGIKA session over a pseudo-terminal and checks what it reports to its host. The
// fixture opens the line to the simulated meter, and the session reads through that connection and
// hands log lines, current rows and archive rows to a recording host. Each test then compares the
// host's records with fixed texts. The simulated meter is shared state behind a mutex, so tests
// look at it through a copy and alter it through a locked callback. The serial number is read and
// stored before the link is started and the values are read.
constexpr int kMagikaCom = 86;

struct MagikaRecordingHost : heat::MagikaHost {
  void Log(const std::string& text) override { lines.push_back(text); }
  void ProcessMessages() override {}
  // Rows are kept by number, so writing a row again replaces it and the order of calls is not
  // recorded.
  void SetCurrentRow(int row, const std::string& name, const std::string& value) override {
    current[row] = {name, value};
  }
  void SetArchiveRow(int n, const std::vector<std::string>& cells) override { archive[n] = cells; }
  // Matches a part of a line, so callers may leave out a varying tail; tests that need the exact
  // last message compare lines.back() instead.
  bool Logged(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
  std::map<int, std::pair<std::string, std::string>> current;
  std::map<int, std::vector<std::string>> archive;
};

class MagikaPty : public testsupport::MeterLineTest<sim::MagikaMeter, kMagikaCom> {
 protected:
  void SetUp() override {
    // Without this wrapper a fatal failure in the base set-up would end only that function, and
    // the session would be built on a line that is not ready.
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    // The meter answers on the wall clock and a loaded machine may hold it
    // up: the answers that must come keep a time-out that rides that out.
    connection_.SetTimeout(sim::kLoadedMachineAnswerMs);
    session_ = std::make_unique<heat::MagikaSession>(&connection_, &host_, kMagikaCom);
    ASSERT_TRUE(session_->OpenChannel());
  }
  // Returns a copy made under the lock, so a test can check several flags of one moment without
  // holding up the simulator.
  sim::MagikaMeter Meter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_;
  }
  template <class F>
  void Change(F change) {
    // The lock is held while the callback runs, so two fields set in one call become visible to
    // the meter together. The callback must not call Meter() or Change(), which would lock the
    // same mutex again.
    std::lock_guard<std::mutex> lock(mutex_);
    change(meter_);
  }
  void ReadAll() {
    // The caller stores the number itself; the caption checked later contains it.
    session_->SerialNumber = session_->ReadSerialNumber();
    session_->StartLink();
    session_->ReadConfiguration();
    session_->ReadModelFlags();
    session_->ReadCurrent();
    session_->ReadIntegrators();
  }

  MagikaRecordingHost host_;
  std::unique_ptr<heat::MagikaSession> session_;
};

TEST_F(MagikaPty, CurrentValuesAndIntegratorsOfAnOldSeriesEMeter) {
  ReadAll();
  EXPECT_EQ(session_->SerialNumber, "12345678");
  const sim::MagikaMeter meter = Meter();
  EXPECT_TRUE(meter.handshake_seen);
  EXPECT_TRUE(meter.ident_seen);
  EXPECT_TRUE(meter.ack_seen);
  EXPECT_TRUE(meter.link_open);
  EXPECT_TRUE(host_.Logged("Серийный номер получен успешно: 12345678"));
  EXPECT_TRUE(host_.Logged("Связь установлена успешно"));
  EXPECT_TRUE(host_.Logged("Команда 0x10 ок, конфигурация: 0x01020304"));
  EXPECT_TRUE(host_.Logged("Версия: 0x0102"));
  EXPECT_TRUE(host_.Logged("Команда 0x11 ок: 448"));
  EXPECT_EQ(session_->GetSeries(), heat::MagikaSeries::kE);
  // rfind with position 0 tests for a prefix: what follows the opening bracket is left out of the
  // comparison.
  EXPECT_EQ(session_->Caption().rfind("МАГИКА (протокол D2)  12345678  серия Е  старый (до 2013 года)  [", 0), 0u);
  // Indexing a missing row creates an empty pair, so an unwritten row shows up as a mismatch and
  // not as a crash.
  EXPECT_EQ(host_.current[1], (std::pair<std::string, std::string>{"G1, м3/ч", "5.000"}));
  EXPECT_EQ(host_.current[5].second, "70.50");
  EXPECT_EQ(host_.current[15].first, "Q, Гкал/ч отопление");
  EXPECT_EQ(host_.current[16].first, "Q, Гкал/ч ГВС");
  EXPECT_EQ(host_.current[17].first, "*** интеграторы ***");
  EXPECT_EQ(host_.current[18].second, "13.12.26 12:34:56");
  EXPECT_EQ(host_.current[19].second, "1 234.500");
  EXPECT_EQ(host_.current[20].second, "-1.750");
  EXPECT_EQ(host_.current[24], (std::pair<std::string, std::string>{"Tн, ч (ГВС)", "2.00"}));
  EXPECT_EQ(host_.current[27].first, "E, Гкал (ГВС)");
  session_->EndLink();
  EXPECT_EQ(host_.lines.back(), "Связь завершена");
}

TEST_F(MagikaPty, ArchiveToItsStart) {
  ReadAll();
  // ReadAll has already started the link; a second start must succeed too before the archive is
  // read.
  EXPECT_TRUE(session_->StartLink());
  EXPECT_TRUE(session_->ReadArchive());
  EXPECT_TRUE(host_.Logged("3 Команда 5 ок"));
  EXPECT_EQ(host_.lines.back(), "Достигнуто начало архива");
  // Fatal on purpose: the lines below index into row 1, which would be an empty vector if no row
  // had been stored.
  ASSERT_EQ(host_.archive.size(), 3u);
  EXPECT_EQ(host_.archive[1].size(), 42u) << "series E rows";
  EXPECT_EQ(host_.archive[1][0], "10.12.26");
  EXPECT_EQ(host_.archive[1][1], "G > Gmax; dT < min");
  EXPECT_EQ(host_.archive[1][11], "1.500");
  EXPECT_EQ(host_.archive[1][38], "40.00");
}

TEST_F(MagikaPty, EmptyArchiveAndOverlongRecord) {
  Change([](sim::MagikaMeter& m) { m.archive_empty = true; });
  host_.lines.clear();
  EXPECT_FALSE(session_->ReadArchive());
  // Exactly one line: an empty archive is reported once, with no further error after it.
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0], "Архив пуст!");

  Change([](sim::MagikaMeter& m) {
    m.archive_empty = false;
    // 0xFF makes the record announce 255 bytes, above the limit of 206, so it must be refused
    // before a row is stored.
    m.first_length = 0xFF;
  });
  host_.lines.clear();
  EXPECT_FALSE(session_->ReadArchive());
  EXPECT_TRUE(host_.Logged("Недопустимая длина записи архива: 255 (не более 206)"));
  EXPECT_TRUE(host_.archive.empty());
}

TEST_F(MagikaPty, SilentAndGarbledMeters) {
  // A garbled answer ends in code 3 and a missing one in code 2, which keeps the two causes apart
  // in the log.
  Change([](sim::MagikaMeter& m) { m.fault = sim::MagikaMeter::Fault::kGarbled; });
  EXPECT_EQ(session_->ReadSerialNumber(), "");
  EXPECT_TRUE(host_.Logged("Ошибка получения серийного номера 3"));
  // Nothing is to come from here on: each read is given up sooner.
  connection_.SetTimeout(200);
  Change([](sim::MagikaMeter& m) { m.fault = sim::MagikaMeter::Fault::kSilent; });
  // Cleared so that the line left by the garbled answer cannot satisfy the checks for the silent
  // meter.
  host_.lines.clear();
  EXPECT_EQ(session_->ReadSerialNumber(), "");
  EXPECT_EQ(host_.lines.back(), "Ошибка получения серийного номера 2");
  // Every later step runs and says why it failed; no rows are written.
  session_->StartLink();
  session_->ReadCurrent();
  EXPECT_TRUE(host_.Logged("Ошибка чтения ответа на команду 128 ["));
  EXPECT_TRUE(host_.Logged("Ошибка чтения ответа на команду 6 ["));
  EXPECT_TRUE(host_.current.empty());
}

}  // namespace
