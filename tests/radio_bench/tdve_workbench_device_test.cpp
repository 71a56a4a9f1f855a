// The workbench's own block on a simulated controller line: identification
// by line commands 240 and 248, the threshold, the exchange quality, the
// connection held in use, and the files it starts with.

#include "radio/bench/tdve_workbench.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/date_separator.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/ask_flag.h"

namespace {

// Shared by the simulated block and the workbench, which must use the same address to meet on the
// line.
constexpr uint8_t kBenchTdve = 5;

// One simulated TDV-E on a line of the kind given by Site. Tests change model and block after
// construction and before Identify, so each can set up its own variant, firmware or fault. The
// result of Ready() is kept in ready for the test to assert.
template <typename Site>
struct TdveOnLine {
  TdveOnLine() {
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(kBenchTdve, model);
    site.line.SetDevice(kBenchTdve, sim::BlockDevice(block));
    ready = site.Ready();
  }
  Site site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  bool ready = false;
};

// Reads the file in binary mode, so \r\n and single-byte characters arrive unchanged. A file that
// cannot be opened gives an empty string rather than an error.
std::string BenchFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(TdveWorkbench, IdentifiesTheUsbBlockOnAPseudoTerminal) {
  TdveOnLine<linebus::PtySite> line;
  ASSERT_TRUE(line.ready);
  radio::TdveWorkbench bench(line.site.connection.get(), kBenchTdve);
  ASSERT_TRUE(bench.Identify());
  const std::string& suffix = bench.caption_suffix();
  // rfind with position 0 tests for a prefix. The text between the brackets is left unchecked;
  // just the start and the end of the suffix are fixed.
  EXPECT_EQ(suffix.rfind(" ID=94 [", 0), 0u) << suffix;
  EXPECT_TRUE(suffix.ends_with("] ПО v5.6 USB")) << suffix;
  EXPECT_EQ(bench.version_text(), "Версия ПО: 5.6");
  EXPECT_FALSE(bench.fnv_pk_rf());
  EXPECT_TRUE(bench.periodic_page_visible());
  // After a successful identification the quality starts at its full value rather than climbing
  // from zero.
  EXPECT_EQ(bench.quality(), 100.0f);
}

TEST(TdveWorkbench, VariantTenIsTheRadioVariantAndOldFirmwareHidesThePeriodicPage) {
  TdveOnLine<linebus::MemorySite> line;
  ASSERT_TRUE(line.ready);
  line.model->variant = 10;
  line.model->firmware_major = 4;
  line.model->firmware_minor = 2;
  // The version is held in two places, the model's firmware fields and the block's own word with
  // the major number in the high byte. Both are set to 4.2 so that the block gives one consistent
  // answer.
  line.block->version = 0x0402;
  radio::TdveWorkbench bench(line.site.connection.get(), kBenchTdve);
  ASSERT_TRUE(bench.Identify());
  EXPECT_TRUE(bench.fnv_pk_rf());
  EXPECT_FALSE(bench.periodic_page_visible());
  EXPECT_EQ(bench.caption_suffix().find("USB"), std::string::npos);
}

TEST(TdveWorkbench, SilentBlockLeavesEverythingAtZero) {
  TdveOnLine<linebus::MemorySite> line;
  ASSERT_TRUE(line.ready);
  // The block falls silent before the workbench is built, so nothing about it can have been
  // learned earlier.
  line.block->SetFault(sim::BlockState::Fault::kSilent);
  // Keeps the wait short, since every command to this block fails.
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  radio::TdveWorkbench bench(line.site.connection.get(), kBenchTdve);
  EXPECT_FALSE(bench.Identify());
  EXPECT_TRUE(bench.caption_suffix().empty());
  EXPECT_EQ(bench.variant(), 0);
  EXPECT_EQ(bench.firmware_major(), 0);
  EXPECT_FALSE(bench.periodic_page_visible());
  EXPECT_EQ(bench.quality(), 0.0f);
  EXPECT_EQ(bench.QualityText(), "Качество РУФ обмена : 0 %");
}

TEST(TdveWorkbench, HoldsTheConnectionAndTheRetryQuestionForItsLife) {
  TdveOnLine<linebus::MemorySite> line;
  ASSERT_TRUE(line.ready);
  // Starts from 1, so that both the change to 0 and the return to the old value can be seen.
  AskOnRetryExhausted = 1;
  {
    // The inner scope ends the workbench's life before the last check, as its destructor is what
    // puts the setting back.
    radio::TdveWorkbench bench(line.site.connection.get(), kBenchTdve);
    EXPECT_EQ(AskOnRetryExhausted, 0);
    ASSERT_TRUE(bench.WriteThreshold(7));
    EXPECT_EQ(line.model->threshold, 7);
    // One call must lead to one write in the block, so an extra repeat would show here.
    EXPECT_EQ(line.model->threshold_writes, 1);
  }
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

// Each exchange moves the value a twentieth of the way towards 100 or, on failure, towards 0: 0 +
// 5 = 5, 98.9 * 0.95 + 5 = 98.955, and 100 * 0.95 = 95. From 99 a success jumps to 100; by the
// formula alone it would give 99.05 and just creep closer.
TEST(TdveWorkbench, ExchangeQualityRunsAndSaturates) {
  float q = 0;
  q = radio::NextExchangeQuality(q, true);
  EXPECT_FLOAT_EQ(q, 5.0f);
  EXPECT_NEAR(radio::NextExchangeQuality(98.9f, true), 98.955f, 1e-4);
  EXPECT_FLOAT_EQ(radio::NextExchangeQuality(99.0f, true), 100.0f);
  EXPECT_FLOAT_EQ(radio::NextExchangeQuality(100, false), 95.0f);
}

TEST(TdveWorkbench, PacketStoreRotatesOnEveryOpening) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  // The stream is a temporary, so the file is closed at the end of this statement, before the
  // store is renamed.
  std::ofstream(folder + "Packets.dat") << "first";
  radio::RotatePacketStore(folder);
  EXPECT_EQ(BenchFileText(folder + "Packets.old"), "first");
  EXPECT_FALSE(std::ifstream(folder + "Packets.dat").good());
  std::ofstream(folder + "Packets.dat") << "second";
  // Packets.old already exists now, so the rotation has to replace it: one earlier run is kept,
  // not a series.
  radio::RotatePacketStore(folder);
  EXPECT_EQ(BenchFileText(folder + "Packets.old"), "second");
  // Without a store the old one stays.
  radio::RotatePacketStore(folder);
  EXPECT_EQ(BenchFileText(folder + "Packets.old"), "second");
}

// A store that cannot be renamed (a folder of that name where the old copy
// goes) is kept rather than deleted with the previous run's packets.
TEST(TdveWorkbench, AStoreThatCannotBeRotatedIsKept) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  // A folder with something inside cannot be replaced by a file or removed by a plain delete, so
  // the rename has to fail.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "Packets.old/inside")));
  std::ofstream(folder + "Packets.dat") << "previous run";
  radio::RotatePacketStore(folder);
  EXPECT_EQ(BenchFileText(folder + "Packets.dat"), "previous run");
}

TEST(TdveWorkbench, TestResultsHeaderIsExactInCodePage1251) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  // Earlier rows must be gone afterwards: the comparison below is with the entire file, so the
  // header replaces the contents and is not appended.
  std::ofstream(folder + "TestRes.csv") << "old rows\r\n";
  ASSERT_TRUE(radio::WriteTestResHeader(folder, QDate(2026, 3, 7)));
  // The date in the user's form: 07.03.26 in Russian, 07/03/26 in C.
  const char sep = foundation::SystemDateSeparator();
  // The file is in code page 1251 and this source in UTF-8, so the bytes are converted before the
  // comparison. The columns after the first of each group carry just their number.
  EXPECT_EQ(cp::Cp1251ToUtf8(BenchFileText(folder + "TestRes.csv")),
            "№пп;Дата 07" + std::string(1, sep) + "03" + std::string(1, sep) + "26;Блок;Примечание;Прием ср.;Перед ср.;U бат;Пакетов;Прием 1;2;3;4;5;6;7;8;9;10;"
            "Передача 1;2;3;4;5;6;7;8;9;10;Rx MeanLog;Tx MeanLog;\r\n");
  // The folder does not exist and is not created; the failure is reported through the return
  // value.
  EXPECT_FALSE(radio::WriteTestResHeader(folder + "missing/", QDate(2026, 3, 7)));
}
