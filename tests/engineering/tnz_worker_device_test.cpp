// The TNZ worker against the simulated controller on a pseudo-terminal at
// 38400 baud: reads and writes in blocks of 64, the refusal of the found
// temperatures for another line, the line faults with and without a retry,
// the controller search, the sensor search that ends or is given up, the
// firmware update (image arithmetic, alternating blocks, stop) and the
// worker ending promptly in the middle of long tasks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "engineering/tnz_test_support.h"
#include "foundation/checksums.h"

namespace {

using engineering::TNZ_TASK;
using sim::TnzController;
using testsupport::TnzReport;
using testsupport::TnzTestCode;

// Drives the worker through its task queue and checks it from two sides: the reports gathered in
// recorder_ and the requests and state kept by the simulated controller. The device tests first
// prepare meter_ and worker_, then start the thread and wait for the holding read at 8192, so the
// link check is over before the log of requests is cleared. Tasks are queued next, and a report is
// awaited before the simulator is examined. From the start on, meter_ is shared with the
// responder's thread and is touched only under mutex_. The last test needs no device and checks
// the image arithmetic alone.
constexpr int kTnzWorkerCom = 71;

class TnzWorker : public testsupport::TnzWorkerTest<kTnzWorkerCom> {
 protected:
  // The text must equal the whole result; an empty one accepts any result. The scan begins at the
  // first report, so a text that has already been reported satisfies the wait at once. Where a
  // text can repeat, the tests use WaitFor with a start index instead.
  bool WaitResult(const std::string& text, double seconds = 30) {
    return recorder_.WaitFor("result", text, seconds).has_value();
  }
  // Filters a copy of the log taken under the lock and keeps its order, so the tests can index the
  // requests in the order they were logged.
  std::vector<TnzController::Request> RequestsOf(uint8_t function) {
    std::vector<TnzController::Request> out;
    for (const auto& r : Requests())
      if (r.function == function) out.push_back(r);
    return out;
  }
};

TEST_F(TnzWorker, RefreshReadsIdentityAndAllTemperaturesInBlocksOf64) {
  meter_.SetTemperatures(0, {345, -2032});
  meter_.SetTemperatures(15, {-880});
  StartAndSettle();
  EXPECT_TRUE(recorder_.Has("port", "Порт подключения: открыт..."));
  ClearRequests();
  worker_->tasks.AddReadHolding(8192, 6);
  worker_->tasks.AddReadInput(0, 2048);
  const auto input = recorder_.WaitFor([](const TnzReport& r) { return r.what == "input" && r.count == 2048; });
  ASSERT_TRUE(input);
  const TnzReport in = recorder_.Reports()[*input];
  ASSERT_TRUE(in.has_data);
  // Temperatures are signed but travel as unsigned registers: -2032 arrives as 63504, hence the
  // casts.
  EXPECT_EQ(static_cast<int16_t>(in.data[0]), 345);
  EXPECT_EQ(static_cast<int16_t>(in.data[1]), -2032);
  EXPECT_EQ(static_cast<int16_t>(in.data[2]), -2048);
  EXPECT_EQ(static_cast<int16_t>(in.data[15 * 128]), -880);

  const auto fc3 = RequestsOf(3);
  // The link check's requests were cleared from the log, and 6 registers fit into one block, so a
  // single request remains.
  ASSERT_EQ(fc3.size(), 1u);
  EXPECT_EQ(fc3[0].address, 8192);
  EXPECT_EQ(fc3[0].count, 6);
  const auto fc4 = RequestsOf(4);
  // 2048 / 64 = 32 requests, starting at 0, 64 and so on up to 1984, yet they end in one report
  // for the whole range.
  ASSERT_EQ(fc4.size(), 32u);
  for (size_t i = 0; i < fc4.size(); ++i) {
    EXPECT_EQ(fc4[i].address, 64 * i);
    EXPECT_EQ(fc4[i].count, 64);
  }
  const auto holding = recorder_.WaitFor([](const TnzReport& r) { return r.what == "holding" && r.count == 6; });
  ASSERT_TRUE(holding);
  const TnzReport h = recorder_.Reports()[*holding];
  // The first value is the controller's own address, 1 here; the write test changes it through the
  // same register 8192.
  EXPECT_EQ(h.data, (std::vector<uint16_t>{1, 0x0105, 0xBEEF, 0x0A31, 345, 12}));
  EXPECT_TRUE(recorder_.Has("step", "Чтение INP: 0:2048"));
}

TEST_F(TnzWorker, WritesUseFunction6ForOneRegisterAndPiecesOf64) {
  StartAndSettle();
  ClearRequests();
  std::vector<uint16_t> table(512);
  // The values run from 100 to 611 without a repeat, so a piece written to the wrong place cannot
  // go unnoticed.
  std::iota(table.begin(), table.end(), uint16_t{100});
  worker_->tasks.AddWriteHolding(512 * 3, 512, table.data());
  const uint16_t serial[2] = {345, 12};
  worker_->tasks.AddWriteHolding(8196, 2, serial);
  const uint16_t address = 9;
  // The address change comes after the other writes because it moves the controller to slave 9,
  // while the worker was set to talk to address 1.
  worker_->tasks.AddWriteHolding(8192, 1, &address);
  worker_->tasks.AddWriteHolding(8192, 0, &address);  // nothing queued
  // This is the last write that sends anything. The checks below count on the tasks being done in
  // the order they were queued.
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "written" && r.start == 8192; }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.TableRegisters(3), table);
    EXPECT_EQ(meter_.Holding(8196), 345);
    EXPECT_EQ(meter_.Holding(8197), 12);
    EXPECT_EQ(meter_.slave, 9);
  }
  const auto fc16 = RequestsOf(16);
  // Eight requests carry the table (512 / 64) and a ninth the two registers at 8196; the loop
  // below therefore checks only the first eight for a full 64.
  ASSERT_EQ(fc16.size(), 9u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(fc16[i].count, 64);
  const auto fc6 = RequestsOf(6);
  ASSERT_EQ(fc6.size(), 1u);
  EXPECT_EQ(fc6[0].address, 8192);
  const auto written = recorder_.Reports();
  // One report per task, not per request: the table's eight pieces give one, and the write of zero
  // registers gives none.
  EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const TnzReport& r) { return r.what == "written"; }), 3);
}

TEST_F(TnzWorker, FoundTemperaturesNeedTheSearchRegisterOnTheLine) {
  // Register 16384 names the line that the found temperatures belong to; the worker compares it
  // with the line given as the third argument of the read.
  meter_.SetHolding(16384, 4);
  StartAndSettle();
  ClearRequests();
  worker_->tasks.AddReadInput(2560, 128, 3);
  ASSERT_TRUE(WaitResult("Регистр поиска:4 не равен номеру линии 3"));
  worker_->tasks.AddReadInput(2560, 128, 4);
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "input" && r.start == 2560; }));
  const auto reports = recorder_.Reports();
  // The refused read leaves only its result text. No input report follows, so the window is not
  // handed temperatures of another line.
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const TnzReport& r) { return r.what == "input"; }), 1);
  const auto fc4 = RequestsOf(4);
  ASSERT_EQ(fc4.size(), 2u);  // only the accepted read: 2560 and 2624
  EXPECT_EQ(fc4[0].address, 2560);
}

TEST_F(TnzWorker, LineFaultsFailTheReadAndOneSpoiledAnswerIsRetried) {
  worker_->SetTimeout(250);
  StartAndSettle();
  const TnzController::Fault faults[] = {TnzController::Fault::kSilent, TnzController::Fault::kWrongChecksum,
                                         TnzController::Fault::kWrongAddress, TnzController::Fault::kShort,
                                         TnzController::Fault::kGarbled};
  // The start of the failure text is the same for all five faults, so each wait must begin after
  // the reports of the fault before it.
  size_t from = recorder_.Reports().size();
  for (const TnzController::Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = fault;
      // With a count of 0 the fault outlasts both attempts that the fixture allows, so the read
      // fails. The count of 1 further down spoils a single answer and the repeat gets through.
      meter_.fault_count = 0;
    }
    worker_->tasks.AddReadHolding(8192, 6);
    const auto failed = recorder_.WaitFor(
        [](const TnzReport& r) {
          // The failure says why: the master's error after the text.
          const std::string said = "Не удалось прочитать HLD регистры:8192... (";
          return r.what == "result" && r.text.rfind(said, 0) == 0 && r.text.size() > said.size() + 1 &&
                 r.text.back() == ')';
        },
        30, from);
    ASSERT_TRUE(failed);
    // Searching from the index of the result also fixes the order: the failure report has to come
    // after the text.
    ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "failure"; }, 30, *failed));
    from = recorder_.Reports().size();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = TnzController::Fault::kWrongChecksum;
    meter_.fault_count = 1;
  }
  worker_->tasks.AddReadInput(0, 2048);
  const auto input = recorder_.WaitFor([](const TnzReport& r) { return r.what == "input"; }, 30, from);
  ASSERT_TRUE(input);
  EXPECT_TRUE(recorder_.Reports()[*input].has_data);

  // Input reads that fail are handed on without data (the window decides
  // about the lamp).
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = TnzController::Fault::kSilent;
    meter_.fault_count = 0;
  }
  from = recorder_.Reports().size();
  worker_->tasks.AddReadInput(0, 2048);
  const auto failed_input = recorder_.WaitFor([](const TnzReport& r) { return r.what == "input"; }, 30, from);
  ASSERT_TRUE(failed_input);
  EXPECT_FALSE(recorder_.Reports()[*failed_input].has_data);
  EXPECT_TRUE(recorder_.Has("result", "Не удалось прочитать INP регистры:0... (Нет ответа)"));
}

TEST_F(TnzWorker, ControllerSearchProbesEachAddressOnceAndRestoresTheWorker) {
  meter_.slave = 246;
  worker_->SetTimeout(500);
  // Three attempts are set on purpose. The search has to probe each address once all the same, and
  // to put the 3 back when it ends.
  worker_->attempts = 3;
  // The worker must already use the controller's address 246, otherwise the link check in
  // StartAndSettle would get no answer.
  worker_->SetAddress(246);
  StartAndSettle();
  ClearRequests();
  worker_->tasks.AddFindControllers(245);
  ASSERT_TRUE(recorder_.WaitFor("search-finished"));
  std::vector<int> probed;
  for (const auto& r : Requests()) probed.push_back(r.slave);
  EXPECT_EQ(probed, (std::vector<int>{245, 246, 247}));
  EXPECT_TRUE(recorder_.Has("found", "246"));
  EXPECT_FALSE(recorder_.Has("found", "245"));
  EXPECT_TRUE(recorder_.Has("result", "Найден ТНЗ адрес: 246..."));
  EXPECT_TRUE(recorder_.Has("result", "Поиск ТНЗ начиная с адреса: 245..."));
  EXPECT_EQ(worker_->attempts.load(), 3);
  EXPECT_EQ(worker_->Address(), 246);

  // Beyond 247 nothing is probed.
  ClearRequests();
  const size_t from = recorder_.Reports().size();
  worker_->tasks.AddFindControllers(250);
  // The first search has left the same report in the list, so the wait starts at the index taken
  // before this task was queued.
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "search-finished"; }, 30, from));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(TnzWorker, SensorSearchReadsTheResultWhenTheRegisterDrops) {
  // The search is over at the third read of the register, which the count of register reads below
  // confirms.
  meter_.search_reads = 3;
  meter_.SetFound(2, {TnzTestCode(1), TnzTestCode(2)}, {400, 410});
  // The worker keeps off the search register for this long after starting the search; the short
  // value spares the test the usual 5 seconds.
  worker_->search_quiet_ms = 300;
  StartAndSettle();
  ClearRequests();
  worker_->tasks.AddFindSensors(2);
  const auto result = recorder_.WaitFor([](const TnzReport& r) { return r.what == "input" && r.start == 2048; });
  ASSERT_TRUE(result);
  const TnzReport in = recorder_.Reports()[*result];
  EXPECT_EQ(in.count, 512);
  EXPECT_EQ(in.line, 2);
  // A code of 8 bytes fills four registers, low byte first: 0x28 and serial 1 give 0x0128.
  EXPECT_EQ(in.data[0], TnzTestCode(1)[0] | (TnzTestCode(1)[1] << 8));
  // Two codes take registers 0 to 7, so register 8 is the first one of an empty place.
  EXPECT_EQ(in.data[8], 0xFFFF);
  ASSERT_TRUE(WaitResult("Поиск ДТ завершён ..."));
  EXPECT_TRUE(recorder_.Has("result", "Поиск ДТ в линии: 3..."));
  const auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].function, 6);
  EXPECT_EQ(requests[0].address, 16384);
  EXPECT_EQ(requests[0].values, std::vector<uint16_t>{2});
  const auto register_reads =
      std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.function == 3 && r.address == 16384; });
  EXPECT_EQ(register_reads, 3);
  // The found temperatures of that line are accepted now.
  worker_->tasks.AddReadInput(2560, 128, 2);
  const auto temps = recorder_.WaitFor([](const TnzReport& r) { return r.what == "input" && r.start == 2560; });
  ASSERT_TRUE(temps);
  EXPECT_EQ(recorder_.Reports()[*temps].data[1], 410);
}

TEST_F(TnzWorker, SensorSearchWithoutAnEndIsGivenUpAndAStopEndsItEarly) {
  meter_.search_reads = -1;
  worker_->search_quiet_ms = 200;
  worker_->search_limit_ms = 1500;
  StartAndSettle();
  worker_->tasks.AddFindSensors(0);
  ASSERT_TRUE(WaitResult("Поиск ДТ завершён ..."));
  // The closing text is the same as after a completed search. What tells them apart is that no
  // found codes are read.
  EXPECT_FALSE(recorder_.Has("input"));
  EXPECT_TRUE(recorder_.Has("range", ""));
  const auto reports = recorder_.Reports();
  const auto last_progress = std::find_if(reports.rbegin(), reports.rend(), [](const TnzReport& r) {
    return r.what == "progress";
  });
  ASSERT_NE(last_progress, reports.rend());
  // Progress is counted in milliseconds and ends exactly at the limit.
  EXPECT_EQ(last_progress->number, 1500);

  worker_->search_limit_ms = 60000;
  const size_t from = recorder_.Reports().size();
  worker_->tasks.AddFindSensors(1);
  // The range report shows that the second search is running, so the stop is set inside it and not
  // before it.
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "range" && r.number == 60000; }, 30, from));
  worker_->stop = true;
  // The wait lasts 30 seconds and the limit is 60, so only the stop can bring this report in time.
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "result" && r.text == "Поиск ДТ завершён ..."; },
                                30, from));
}

class TnzUpdate : public TnzWorker {
 protected:
  // Image with data bytes up to `last`, each byte its index's low byte
  // (never 0xFF there).
  void FillImage(int last) {
    // The end of the image is found as its last byte other than 0xFF, so everything past the data
    // has to be blank.
    std::fill(worker_->image.begin(), worker_->image.end(), 0xFF);
    // The remainder is at most 250, which keeps 0xFF out of the data. As 251 is no multiple of 64,
    // neighbouring blocks differ and a swapped block would show.
    for (int i = 0; i <= last; ++i) worker_->image[i] = static_cast<uint8_t>(i % 251);
    worker_->image_length = last + 1;
  }
};

TEST_F(TnzUpdate, BlocksAlternateAndCarryTheHeader) {
  meter_.restart_silence = 2;
  worker_->SetTimeout(200);
  // Byte 1280 is the first of the piece 1280 to 1343, so the end is rounded up to 1343 and the
  // rest of that piece goes out as 0xFF.
  FillImage(1280);
  // Independent arithmetic: end 1343, (1343 - 511) / 64 = 13 blocks, the
  // sum over 516..1343 of the image as filled (0xFF after 1280).
  uint16_t sum = 0;
  // Bytes 512 to 515 are left out because the header, with the sum and the end index, takes their
  // place.
  for (int i = 516; i <= 1343; ++i) sum = static_cast<uint16_t>(sum + (i <= 1280 ? i % 251 : 0xFF));
  StartAndSettle();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  const bool finished = recorder_.WaitFor("update-finished", "ok", 60).has_value();
  if (!finished)
    for (const TnzReport& r : recorder_.Reports()) ADD_FAILURE() << r.what << " " << r.text << " " << r.number;
  ASSERT_TRUE(finished);
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(meter_.blocks.size(), 13u);
  // The two registers lie 32 apart, which is one block: 64 bytes in 32 registers.
  for (size_t i = 0; i < meter_.blocks.size(); ++i) EXPECT_EQ(meter_.blocks[i].reg, i % 2 == 0 ? 32771 : 32803) << i;
  const auto& head = meter_.blocks[0].bytes;
  EXPECT_EQ(head[0] | (head[1] << 8), sum);
  EXPECT_EQ(head[2] | (head[3] << 8), 1343);
  EXPECT_EQ(head[4], 516 % 251);
  EXPECT_EQ(meter_.blocks[12].bytes[63], 0xFF);
  // 1280 - 512 - 12 * 64 = 0, so the last data byte opens block 12 and the other 63 bytes are
  // filling.
  EXPECT_EQ(meter_.blocks[12].bytes[1280 - 512 - 12 * 64], 1280 % 251);
  EXPECT_EQ(meter_.restarts, 1);
  EXPECT_FALSE(meter_.programming);
  EXPECT_TRUE(recorder_.Has("note", "Всего блоков: 13"));
  EXPECT_TRUE(recorder_.Has("result", "Версия ПО: 2.3"));
  EXPECT_TRUE(recorder_.Has("result", "Обновление ПО выполнено"));
}

// The blocks alternate between two registers, and a block's answer names
// only its start register and count. One answer held back (block 3, at
// 32771) comes out over the block after the repeat of its block, whose
// request is lost in the collision: were it taken for that block's answer,
// the controller would take block 5 as a repeat of block 3 and keep an
// image short of a block while the update says it is done. It is refused by
// its start register; the block goes again after the line fell quiet.
TEST_F(TnzUpdate, ALateBlockAnswerDoesNotPassForTheNextBlocks) {
  meter_.restart_silence = 2;
  worker_->SetTimeout(200);
  FillImage(1280);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.late_block = 3;
    meter_.late_block_over = 2;
  }
  StartAndSettle();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor("update-finished", "ok", 60).has_value());
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(meter_.image_blocks.size(), 13u);
  // The blocks the controller kept are compared with the worker's image from 512 on, so for block
  // 0 the header must stand in that image too.
  for (size_t i = 0; i < meter_.image_blocks.size(); ++i)
    EXPECT_TRUE(std::equal(meter_.image_blocks[i].begin(), meter_.image_blocks[i].end(),
                           worker_->image.begin() + 512 + 64 * static_cast<long>(i)))
        << "block " << i;
}

TEST_F(TnzUpdate, TooShortImageFailsBeforeAnythingIsSent) {
  FillImage(1279);
  // FillImage put 1279 % 251 = 24 here; blanking it moves the last data byte to 1278.
  worker_->image[1279] = 0xFF;  // the last data byte below 1280
  StartAndSettle();
  ClearRequests();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor("update-finished", "failed"));
  EXPECT_TRUE(recorder_.Has("result", "Ошибка обновления ПО: 1"));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(TnzUpdate, StopEndsTheTransferAfterTheBlockInProgress) {
  // The end is rounded up to 30015, which makes (30015 - 511) / 64 = 461 blocks. Fewer than 460
  // received blocks therefore prove that the transfer was cut short.
  FillImage(30000);
  StartAndSettle();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "progress" && r.number == 3; }));
  worker_->stop = true;
  ASSERT_TRUE(recorder_.WaitFor("update-finished", "failed"));
  EXPECT_TRUE(recorder_.Has("result", "Обновление прервано...."));
  EXPECT_FALSE(recorder_.Has("result", "Ошибка обновления ПО: 7"));
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_LT(meter_.blocks.size(), 460u);
  // A stopped transfer must not go on to restart the controller with part of an image.
  EXPECT_EQ(meter_.restarts, 0);
}

TEST_F(TnzUpdate, RefusedStartSequenceIsCode6) {
  FillImage(2000);
  worker_->SetTimeout(200);
  worker_->attempts = 1;
  StartAndSettle();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The fault is set only after the link check, which has to succeed for StartAndSettle to pass.
    meter_.fault = TnzController::Fault::kSilent;
  }
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor("update-finished", "failed"));
  EXPECT_TRUE(recorder_.Has("result", "Ошибка обновления ПО: 6"));
}

// Ending the worker in the middle of a long task returns promptly.
TEST_F(TnzWorker, EndsPromptlyDuringSearchAndUpdate) {
  meter_.search_reads = -1;
  StartAndSettle();
  worker_->tasks.AddFindSensors(0);
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "progress" && r.number >= 300; }));
  auto t0 = std::chrono::steady_clock::now();
  worker_->Terminate();
  // No wait stands between the two calls: the thread must have ended by the time Terminate
  // returns.
  EXPECT_TRUE(worker_->Finished());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(700));

  // The new worker is built before the assignment destroys the old one, and both use the same port
  // number, so the first must be terminated by now.
  worker_ = std::make_unique<engineering::ThreadTnz>(400, static_cast<uint8_t>(kTnzWorkerCom), &recorder_,
                                                    recorder_.Poster());
  worker_->SetAddress(1);
  std::fill(worker_->image.begin(), worker_->image.end(), 0x11);
  worker_->image_length = 32768;
  const size_t from = recorder_.Reports().size();
  worker_->Start();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "progress" && r.number == 5; }, 30, from));
  t0 = std::chrono::steady_clock::now();
  worker_->Terminate();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(700));
  // Unlike a stop, ending the worker reports no outcome of the update at all.
  EXPECT_FALSE(recorder_.Has("update-finished"));
}

TEST(TnzImage, LastDataByteAndSum) {
  std::vector<uint8_t> image(4096, 0xFF);
  EXPECT_EQ(LastDataByteIndex(image.data(), 4096), 0);
  image[0] = 1;  // index 0 is never taken
  EXPECT_EQ(LastDataByteIndex(image.data(), 4096), 0);
  // Zero counts as data; only 0xFF is blank.
  image[1280] = 0;
  image[4095] = 7;
  // The second argument is a length: with 4095 the byte at index 4095 is not looked at, with 4096
  // it is.
  EXPECT_EQ(LastDataByteIndex(image.data(), 4095), 1280);
  EXPECT_EQ(LastDataByteIndex(image.data(), 4096), 4095);
  // Both ends of the range belong to the sum: 255 + 7 = 262.
  EXPECT_EQ(SumBytes16(image.data(), 4094, 4095), 0xFF + 7);
  std::vector<uint8_t> full(600, 0xFF);
  // The sum wraps at 16 bits: 600 * 255 = 153000 leaves 21928.
  EXPECT_EQ(SumBytes16(full.data(), 0, 599), static_cast<uint16_t>(600 * 0xFF));
  EXPECT_EQ(SumBytes16(full.data(), 5, 4), 0);
}

}  // namespace
