// The stress test's block, packet cut and answer walk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/stress_test.h"

namespace {

modbus::VariableTable StressTable(std::initializer_list<int32_t> addresses, int32_t code = modbus::kHoldingRegisters) {
  modbus::VariableTable table;
  for (int32_t a : addresses) table.Append(a, code, "");
  return table;
}

TEST(StressRun, GroupsOrOneRequestPerVariable) {
  auto table = StressTable({0, 1, 2});
  std::vector<std::string> log;
  modbus::StressRun run = modbus::BuildStressRun(&table, true, 9, "err", [&log](const std::string& k, int32_t a, int32_t n) {
    log.push_back(k + "@" + std::to_string(a) + "x" + std::to_string(n));
  });
  EXPECT_EQ(run.used, 1u);
  EXPECT_EQ(run.groups, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"Stress HoldingRegisters (3)@0x3"}));
  ASSERT_EQ(run.block.size(), 12u);
  EXPECT_EQ(run.block, (std::vector<uint8_t>{0, 0, 0, 0, 0, 6, 9, 3, 0, 0, 0, 3}));

  run = modbus::BuildStressRun(&table, false, 9, "err", nullptr);
  ASSERT_EQ(run.used, 3u);
  EXPECT_EQ(run.groups, 0);
  EXPECT_EQ(run.block.size(), 36u);
  EXPECT_EQ(run.block[24], 2);  // the third request's index, low byte first
  EXPECT_EQ(run.block[25], 0);

  // A negative requested address sends nothing and says so.
  auto offset = StressTable({0});
  offset.offset = true;
  run = modbus::BuildStressRun(&offset, true, 1, "Ошибочный адрес...", nullptr);
  EXPECT_EQ(run.used, 0u);
  EXPECT_EQ(offset.Row(0).value, "Ошибочный адрес...");

  // 100 separate registers: 64 requests recorded and sent, the rest not.
  modbus::VariableTable many;
  for (int32_t a = 0; a < 200; a += 2) many.Append(a, modbus::kInputRegisters, "");
  run = modbus::BuildStressRun(&many, true, 1, "err", nullptr);
  EXPECT_EQ(run.used, 64u);
  EXPECT_EQ(run.block.size(), 64u * 12u);
  EXPECT_EQ(run.surplus, 36);
}

TEST(StressRun, PacketCut) {
  EXPECT_EQ(modbus::StressPacketSizes(36, 2), (std::vector<int32_t>{18, 18}));
  EXPECT_EQ(modbus::StressPacketSizes(36, 5), (std::vector<int32_t>{7, 7, 7, 7, 8}));
  EXPECT_EQ(modbus::StressPacketSizes(12, 10), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));
  EXPECT_EQ(modbus::StressPacketSizes(3, 5), (std::vector<int32_t>{1, 1, 1}));
}

TEST(StressRun, WalksAnswersSplitAndExceptional) {
  auto table = StressTable({0, 1, 2, 10});
  modbus::StressRun run = modbus::BuildStressRun(&table, true, 1, "err", nullptr);
  ASSERT_EQ(run.used, 2u);
  // Answer to request 0 (3 registers) and an exception to request 1.
  const std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 9, 1, 3, 6, 0, 1, 0, 2, 0, 3,
                                      1, 0, 0, 0, 0, 3, 1, 0x83, 2};
  std::vector<modbus::StressAnswer> seen;
  size_t used = 0;
  auto collect = [&seen](const modbus::StressAnswer& a) { seen.push_back(a); };
  EXPECT_EQ(modbus::WalkStressAnswers(bytes, run, collect, &used), modbus::StressWalkEnd::kDone);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].matched);
  EXPECT_TRUE(seen[0].fits);
  EXPECT_EQ(seen[0].values, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(seen[0].request_number, 1);
  EXPECT_TRUE(seen[1].exception);
  EXPECT_EQ(seen[1].code, 2);
  EXPECT_EQ(seen[1].start, 10);
  EXPECT_EQ(seen[1].request_number, 2);

  // Cut inside the first answer: nothing taken, the bytes wait.
  seen.clear();
  EXPECT_EQ(modbus::WalkStressAnswers(std::span<const uint8_t>(bytes.data(), 12), run, collect, &used),
            modbus::StressWalkEnd::kIncomplete);
  EXPECT_EQ(used, 0u);
  EXPECT_TRUE(seen.empty());
  // A protocol identifier that is not 0 ends the walk.
  std::vector<uint8_t> bad = bytes;
  bad[2] = 1;
  EXPECT_EQ(modbus::WalkStressAnswers(bad, run, collect, &used), modbus::StressWalkEnd::kBadData);

  // The values go into the rows of the answer; the exception marks its row.
  modbus::StressSetValue(&table, true, 3, 1, 77, 1, "err");
  modbus::StressSetError(&table, true, 3, 10, "Illegal Data Address", 2, "err");
  EXPECT_EQ(table.Row(1).value, "77");
  EXPECT_EQ(table.Row(1).group, "1");
  EXPECT_EQ(table.ReadMark(1), 1);
  EXPECT_EQ(table.Row(3).value, "Illegal Data Address");
  EXPECT_EQ(table.ReadMark(3), -1);
}

}  // namespace
