// The MAGIKA exchanges through the RS232-RS232 gateway against the simulated
// gateway on a pseudo-terminal: the register frames with their checks, the
// identity and current values, and the archive transfer with its template.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "heat/magika_gate.h"
#include "sim/controller_sim.h"
#include "sim/magika_meter_sim.h"
#include "support/meter_line_test.h"

namespace {

// Given both to the fixture's line and to the session, which have to agree on it.
constexpr int kMagikaGateCom = 92;

// Stands in for the window: log lines are kept in order, and table rows by their number, so a row
// written again replaces the earlier one.
struct MagikaGateRecordingHost : heat::MagikaHost {
  void Log(const std::string& text) override { lines.push_back(text); }
  void ProcessMessages() override {}
  void SetCurrentRow(int row, const std::string& name, const std::string& value) override {
    current[row] = {name, value};
  }
  void SetArchiveRow(int n, const std::vector<std::string>& cells) override { archive[n] = cells; }
  // Looks for a part of a line, so a test can leave out the variable tail of a message.
  bool Logged(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Value(const std::string& name) const {
    for (const auto& [row, cells] : current)
      if (cells.first == name) return cells.second;
    return "<none>";
  }
  std::vector<std::string> lines;
  std::map<int, std::pair<std::string, std::string>> current;
  std::map<int, std::vector<std::string>> archive;
};

// Runs a session against the simulated gateway. The session keeps pointers to the connection and
// the host, and both outlive it.
class MagikaGatePty : public testsupport::MeterLineTest<sim::MagikaGateway, kMagikaGateCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    session_ = std::make_unique<heat::MagikaGateSession>(&connection_, &host_, kMagikaGateCom);
    ASSERT_TRUE(session_->OpenChannel());
    // Opening the channel leaves the program's own timeout on the connection. It is checked first
    // and then replaced, so the shorter one has to be set after OpenChannel.
    EXPECT_EQ(connection_.GetTimeout(), heat::kGatePortTimeoutMs);
    // Shorter than the program's, but long enough for an answer that a
    // loaded machine holds up: a spoilt or missing one costs it once.
    connection_.SetTimeout(sim::kLoadedMachineAnswerMs);
    session_->settle_ms = 0;
  }
  // Runs a function on the gateway under the lock and returns its result by value, so no reference
  // escapes the lock. The function must not call Gateway again, because the mutex is not
  // recursive.
  template <class F>
  auto Gateway(F use) {
    std::lock_guard<std::mutex> lock(mutex_);
    return use(meter_);
  }
  // Returns a copy of the request list, which stays valid while the gateway goes on recording.
  std::vector<sim::MagikaGateway::Request> Requests() {
    return Gateway([](sim::MagikaGateway& g) { return g.requests; });
  }

  MagikaGateRecordingHost host_;
  std::unique_ptr<heat::MagikaGateSession> session_;
};

// The 6 after the two prefix characters counts the bytes from the address to the cell count,
// without the CRC. The CRC follows low byte first, so C9F1h goes out as F1 C9.
TEST(MagikaGateFrames, RequestCrcSeriesAndGeneration) {
  // Read of 4 cells from 0 at address 1: the Modbus CRC of 01 04 00 00 00 04.
  EXPECT_EQ(heat::GateRequest(1, 4, 0, 4),
            (std::vector<uint8_t>{'$', '#', 6, 0x01, 0x04, 0x00, 0x00, 0x00, 0x04, 0xF1, 0xC9}));
  // 4B37h is the published check value of the Modbus CRC-16 for the digits 1 to 9.
  EXPECT_EQ(heat::GateCrc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x4B37);
  // c3 is wider than a 16-bit cell so that -1 can mean no value. Both words decide the series: 80h
  // in c3 gives A beside 100h in c2, E beside 8, and an unknown series beside 0. An unknown series
  // falls back to one system and three channels.
  struct SeriesCase {
    uint16_t c2;
    int64_t c3;
    const char* text;
    int systems, channels;
  };
  for (const SeriesCase& c : std::vector<SeriesCase>{{0x108, -1, "серия ?", 1, 3},
                                                     {0x100, 0x80, "серия A", 1, 3},
                                                     {0x000, 0x80, "серия ?", 1, 3},
                                                     {0x008, 0x02, "серия Т", 3, 7},
                                                     {0x108, 0x88, "серия Т", 3, 7},
                                                     {0x008, 0x80, "серия Е", 2, 4},
                                                     {0x008, 0x01, "серия A", 1, 3}}) {
    const heat::GateSeries s = heat::GateSeriesOf(c.c2, c.c3);
    EXPECT_EQ(s.text, c.text) << c.c2 << " " << c.c3;
    EXPECT_EQ(s.systems, c.systems);
    EXPECT_EQ(s.channels, c.channels);
  }
  const std::string old_text = "старый счетчик через шлюз RS232-RS232";
  EXPECT_EQ(heat::GateGenerationText(0x4A05), old_text);
  EXPECT_EQ(heat::GateGenerationText(0x0000), old_text);
  EXPECT_EQ(heat::GateGenerationText(0x4B00), "счетчик нового поколения - не поддерживается этим драйвером");
}

TEST(MagikaGateFrames, ArchiveParametersAndRowDecoding) {
  // Names match whatever their letter case, and the result is the number of the parameter's kind:
  // SM6 and pM3 share kind 2. A number beyond the allowed range makes the whole name unknown.
  EXPECT_EQ(heat::FindArcParam("date"), 0);
  EXPECT_EQ(heat::FindArcParam("SM6"), 2);
  EXPECT_EQ(heat::FindArcParam("pM3"), 2);
  EXPECT_EQ(heat::FindArcParam("TAVARIA3"), 3);
  EXPECT_EQ(heat::FindArcParam("modes"), 4);
  EXPECT_EQ(heat::FindArcParam("sTNORM2"), 5);
  EXPECT_FALSE(heat::FindArcParam("M7").has_value());
  EXPECT_FALSE(heat::FindArcParam("TNORM4").has_value());
  // Split by the template, this is three date bytes, a float with its high byte first (41200000h
  // is 10), two bytes of minutes, low first (005Ah is 90, or 1.50 hours), and three bytes of
  // minutes (000E10h is 3600, or 60.00 hours).
  const std::vector<uint8_t> record = {0x11, 0x12, 0x26, 0x41, 0x20, 0x00, 0x00, 0x5A, 0x00, 0x10, 0x0E, 0x00};
  const heat::GateArcRow row = heat::DecodeArcRec("DATE  M1 TNORM sTNORM", 7, record);
  EXPECT_EQ(row.cells, (std::vector<std::string>{"7", "11.12.26", "10.000", "1.50", "60.00"}));
  EXPECT_TRUE(row.unknown_name.empty());
  EXPECT_FALSE(row.size_mismatch);
  // An unknown name ends the row at its column; a record of another size is told.
  const heat::GateArcRow cut = heat::DecodeArcRec("DATE XX M1", 2, record);
  EXPECT_EQ(cut.unknown_name, "XX");
  EXPECT_EQ(cut.cells, (std::vector<std::string>{"", "11.12.26"}));
  EXPECT_TRUE(heat::DecodeArcRec("DATE HOUR", 3, record).size_mismatch);
  // Values beyond a short record read as zeros.
  EXPECT_EQ(heat::DecodeArcRec("M1 M2", 1, std::vector<uint8_t>{0x41}).cells[2], "0.000");
}

TEST_F(MagikaGatePty, CellCountAboveTheFrameIsRefusedWithoutSending) {
  // Two bytes for each cell: the buffer would hold even the 126 cells of the refused read.
  std::vector<uint8_t> buffer(252, 0);
  EXPECT_FALSE(session_->Obmen4(1, 0, 126, buffer.data()));
  EXPECT_TRUE(host_.Logged("Obmen4: считывание более 125 ячеек недопустимо !"));
  // 125 cells is the limit itself and still passes. It gives 250 bytes of data.
  EXPECT_TRUE(session_->Obmen4(1, 1100, 125, buffer.data()));
  const auto requests = Requests();
  // Two calls but one request: the refused read sent nothing.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].cell, 1100);
  EXPECT_EQ(requests[0].word, 125);
}

TEST_F(MagikaGatePty, IdentityCaptionAndCurrentValuesOfASeriesTMeter) {
  Gateway([](sim::MagikaGateway& g) { g.cells[7] = 0x0002; });  // Config3 bit 1: series Т
  // Has to come before the caption and the values, since it settles the series and with it how
  // many systems and channels are read and shown.
  session_->ReadIdentity();
  EXPECT_TRUE(host_.Logged("Серийный номер считан: 87654321"));
  EXPECT_TRUE(host_.Logged("Версия считана: Version 0105h Config2 0108h Config3 2"));
  EXPECT_TRUE(host_.Logged("Версия программы шлюза: 4A05h  (старый счетчик через шлюз RS232-RS232)"));
  EXPECT_TRUE(host_.Logged("Настройки считаны: Thv 3.50°С dTmin 2.25°С"));
  EXPECT_EQ(session_->Caption(), "МАГИКА через шлюз RS232-RS232  87654321  серия Т систем 3 каналов 7  "
                                 "(старый счетчик через шлюз RS232-RS232)  [" + session_->PortText + "]");
  session_->ShowCurrentValues();
  EXPECT_EQ(host_.current.at(1), (std::pair<std::string, std::string>{"Дата время", "13.12.26 09:30:05"}));
  EXPECT_EQ(host_.Value("G7, м3/ч"), "16.000");
  EXPECT_EQ(host_.Value("t1, °C"), "70.50");
  EXPECT_EQ(host_.Value("Q3, Гкал/ч"), "2.500");
  EXPECT_EQ(host_.Value("E3, Гкал"), "302.000");
  EXPECT_EQ(host_.Value("Тр, ч"), "123.50");
  EXPECT_EQ(host_.Value("Тн2, ч"), "101.00");
  EXPECT_EQ(host_.Value("D1, мм"), "50.000");
  // A diameter or flow limit of zero counts as not set and gets no row.
  EXPECT_EQ(host_.Value("D2, мм"), "<none>");  // zero: no row
  EXPECT_EQ(host_.Value("Gmin1, м3/ч"), "<none>");
  EXPECT_EQ(host_.Value("dTmin, °С"), "2.25");
  // Date, 7 channels × 5 blocks, 3 systems × 3 blocks, Тр, D1, Gmax1, Thv, dTmin.
  EXPECT_EQ(host_.current.size(), 1u + 35 + 9 + 1 + 2 + 2);
}

TEST_F(MagikaGatePty, SpoiltAnswersAreJournalledAndTheirBlockLeftOut) {
  using Fault = sim::MagikaGateway::Fault;
  struct FaultCase {
    Fault fault;
    const char* line;
  };
  // A changed address is reported as a CRC error, because the CRC covers the address byte. Short
  // and silent answers share one message.
  for (const FaultCase& c : std::vector<FaultCase>{{Fault::kWrongChecksum, "неверная crc в ответе на функцию 4: "},
                                                   {Fault::kWrongAddress, "неверная crc в ответе на функцию 4: "},
                                                   {Fault::kGarbled, "неверный префикс ответа на функцию 4"},
                                                   {Fault::kShort, "ответ не получен функцию 4 Addr 15 Count 3 ["},
                                                   {Fault::kSilent, "ответ не получен функцию 4 Addr 15 Count 3 ["}}) {
    // The cases share one host, so lines and rows of the previous fault have to go before the next
    // one is judged.
    host_.lines.clear();
    host_.current.clear();
    Gateway([&](sim::MagikaGateway& g) {
      g.fault = c.fault;
      // Only the first exchange is spoilt, and that is the read of the date, three cells from 15.
      g.fault_count = 1;
    });
    session_->ShowCurrentValues();
    EXPECT_TRUE(host_.Logged(c.line)) << c.line;
    // The date block failed; the flows follow directly from row 1.
    ASSERT_TRUE(host_.current.count(1));
    // Row numbers are given out as rows are shown, so a block that was left out leaves no gap.
    EXPECT_EQ(host_.current.at(1).first, "G1, м3/ч") << c.line;
  }
  std::vector<uint8_t> word(2, 0);
  Gateway([](sim::MagikaGateway& g) {
    g.fault = Fault::kGarbled;
    g.fault_count = 1;
  });
  EXPECT_FALSE(session_->Obmen6(1, 900, 7));
  EXPECT_TRUE(host_.Logged("неверный префикс ответа на функцию 6"));
  // The fault was for one answer only, so the same write now succeeds. Reading the cell back gives
  // the 7 with its high byte first.
  EXPECT_TRUE(session_->Obmen6(1, 900, 7));
  EXPECT_TRUE(session_->Obmen4(1, 900, 1, word.data()));
  EXPECT_EQ(word, (std::vector<uint8_t>{0, 7}));
}

// Thv and dTmin are shown only once the meter's settings were read: a
// settings read that got no answer shows no zeros in their place.
TEST_F(MagikaGatePty, ThresholdsAreShownOnlyOnceTheSettingsWereRead) {
  // No identity was read before this call, so the flows appear but the two thresholds do not.
  session_->ShowCurrentValues();
  EXPECT_EQ(host_.Value("G1, м3/ч"), "10.000");
  EXPECT_EQ(host_.Value("Thv, °С"), "<none>");
  EXPECT_EQ(host_.Value("dTmin, °С"), "<none>");
  Gateway([](sim::MagikaGateway& g) {
    g.fault = sim::MagikaGateway::Fault::kGarbled;
    // The fault stays on for the whole identity read, so no part of it succeeds, and it is lifted
    // before the values are shown.
    g.fault_count = -1;
  });
  session_->ReadIdentity();
  Gateway([](sim::MagikaGateway& g) { g.fault = sim::MagikaGateway::Fault::kNone; });
  session_->ShowCurrentValues();
  EXPECT_EQ(host_.Value("Thv, °С"), "<none>");
  session_->ReadIdentity();
  session_->ShowCurrentValues();
  EXPECT_EQ(host_.Value("Thv, °С"), "3.50");
}

TEST_F(MagikaGatePty, ArchiveTransferWithItsTemplate) {
  EXPECT_TRUE(session_->ObmenDayArchive());
  // 38 is the length of the template text in bytes; at two characters a cell it takes 19 cells.
  EXPECT_TRUE(host_.Logged("длина шаблона 38"));
  EXPECT_TRUE(host_.Logged("Шаблон архива: DATE M1 T1 TNORM ERRORCODE sTNORM HOUR"));
  EXPECT_TRUE(host_.Logged("достигнут конец архива"));
  EXPECT_FALSE(host_.Logged("ошибка"));
  // Row 0 holds the titles, taken from the template behind a column for the record number; the
  // records follow from row 1.
  EXPECT_EQ(host_.archive.at(0),
            (std::vector<std::string>{"№", "DATE", "M1", "T1", "TNORM", "ERRORCODE", "sTNORM", "HOUR"}));
  EXPECT_EQ(host_.archive.at(1),
            (std::vector<std::string>{"1", "11.12.26", "10.000", "70.000", "1.50", "5", "60.00", "23"}));
  EXPECT_EQ(host_.archive.at(2)[1], "12.12.26");
  EXPECT_EQ(host_.archive.size(), 3u);
  // The dates, M1, TNORM and sTNORM take 3, 4, 2 and 3 bytes, and the other three names share the
  // remaining 6.
  EXPECT_EQ(session_->LastRecordLength, 18);
  const auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  // A transfer ends with a write of 4, and an empty archive gets the same closing write.
  EXPECT_EQ(requests.back().function, 6);
  EXPECT_EQ(requests.back().word, 4);
}

TEST_F(MagikaGatePty, TemplateBlockSizesDecideTheReads) {
  // A cell holds two characters and an odd length is rounded up: 251 characters need 126 cells,
  // read as 125 and 1, and 300 need 150, read as 125 and 25.
  struct SizeCase {
    size_t length;
    std::vector<uint16_t> counts;  // the reads of cells from 1002 and 1127
  };
  for (const SizeCase& c : std::vector<SizeCase>{{250, {125}}, {251, {125, 1}}, {300, {125, 25}}, {500, {125, 125}}}) {
    std::string text = "DATE";
    while (text.size() < c.length) text += " M1";
    // Cuts the text to the exact length, even in the middle of a name. That does no harm here,
    // because without records no row is decoded from it.
    text.resize(c.length, ' ');
    Gateway([&](sim::MagikaGateway& g) {
      g.archive_template = text;
      g.records.clear();
      g.requests.clear();
    });
    host_.lines.clear();
    EXPECT_TRUE(session_->ObmenDayArchive()) << c.length;
    EXPECT_EQ(session_->Template, text);
    std::vector<uint16_t> counts;
    // Keeps the template reads and leaves out the reads of lower cells and the writes.
    for (const auto& r : Requests())
      if (r.function == 4 && r.cell >= 1002) counts.push_back(r.word);
    EXPECT_EQ(counts, c.counts) << c.length;
  }
  // Over 500 bytes the second read would pass 125 cells: refused, nothing sent.
  Gateway([](sim::MagikaGateway& g) {
    // 502 characters need 251 cells, which would leave 126 for the second read.
    g.archive_template.assign(502, 'M');
    g.requests.clear();
  });
  EXPECT_FALSE(session_->ObmenDayArchive());
  EXPECT_TRUE(host_.Logged("ошибка ObmenDayArchive ошибка 2"));
  // The three requests went out before the template itself; none of its blocks was asked for, not
  // even the first.
  EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(MagikaGatePty, EmptyArchiveAndAnUnknownNameInTheTemplate) {
  Gateway([](sim::MagikaGateway& g) { g.records.clear(); });
  EXPECT_TRUE(session_->ObmenDayArchive());
  EXPECT_TRUE(host_.Logged("достигнут конец архива"));
  EXPECT_EQ(host_.archive.size(), 1u);  // the titles only
  EXPECT_EQ(Requests().back().word, 4);

  host_.archive.clear();
  Gateway([](sim::MagikaGateway& g) {
    g.archive_template = "DATE M1 ZZZ HOUR";
    // Eight bytes match the three known names, 3 + 4 + 1, with nothing counted for ZZZ.
    g.records = {std::vector<uint8_t>(8, 0x11), std::vector<uint8_t>(8, 0x22)};
  });
  EXPECT_TRUE(session_->ObmenDayArchive());
  EXPECT_TRUE(host_.Logged("ошибка DecodeArcRec: параметр ZZZ не определен !"));
  // An unknown name cuts the rows short but does not stop the transfer: both records follow the
  // titles and the call still succeeds.
  ASSERT_EQ(host_.archive.size(), 3u);
  EXPECT_EQ(host_.archive.at(2).size(), 3u);  // the row ends before ZZZ's column
  EXPECT_EQ(host_.archive.at(2)[1], "22.22.22");

  // A failure mid-transfer keeps the rows already decoded.
  host_.archive.clear();
  Gateway([](sim::MagikaGateway& g) {
    g.archive_template = "DATE";
    // The first record is a good date and the second is too long to be read, so the transfer fails
    // after one row is already shown.
    g.records = {std::vector<uint8_t>{0x01, 0x02, 0x03}, std::vector<uint8_t>(502, 0x04)};
  });
  EXPECT_FALSE(session_->ObmenDayArchive());
  EXPECT_TRUE(host_.Logged("ошибка ObmenDayArchive ошибка 12"));
  // The titles and the first record stay in the table although the call returned false.
  ASSERT_EQ(host_.archive.size(), 2u);
  EXPECT_EQ(host_.archive.at(1), (std::vector<std::string>{"1", "1.2.3"}));
}

}  // namespace
