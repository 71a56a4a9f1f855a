// Transfers of the panel's pages on their worker thread against the panel
// simulator, direct and framed, through an in-process transceiver: every
// row read or written once and in order, the status texts of a transfer,
// repeated bad sums, short answers and silence, and "Прекратить" ending a
// transfer after the try in progress without losing what was read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/device_transceiver.h"
#include "panels/uvl_transfer.h"
#include "sim/uvl_panel_sim.h"

namespace {

using panels::UvlPage;
using panels::UvlVariant;

// The panel at the far end of a transceiver: each try sends the request and
// takes what the panel answers.
class SimTransceiver : public device_transceiver {
 public:
  SimTransceiver(sim::UvlPanelSim& panel, std::function<void()> on_exchange)
      : panel_(panel), on_exchange_(std::move(on_exchange)) {}
  int32_t retry(int32_t count, const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected,
                answer_check, int32_t) override {
    if (on_exchange_) on_exchange_();
    int32_t got = 0;
    for (int32_t i = 0; i < count; ++i) {
      const std::vector<uint8_t> reply = panel_.Answer(std::vector<uint8_t>(request, request + length));
      got = static_cast<int32_t>(std::min<size_t>(reply.size(), static_cast<size_t>(expected)));
      std::memcpy(answer, reply.data(), static_cast<size_t>(got));
      if (got == expected) return got;
    }
    error_text = got ? "Неполный ответ прибора" : "Прибор не отвечает";
    return got;
  }

 private:
  sim::UvlPanelSim& panel_;
  std::function<void()> on_exchange_;
};

// Records what the thread hands over (on the worker thread, under a lock).
struct UvlRecorder : panels::UvlTransferSink {
  void Status(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(text);
  }
  void Progress(int position) override {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(position);
  }
  void RowRead(int row, const std::vector<uint8_t>& bytes) override {
    std::lock_guard<std::mutex> lock(mutex);
    rows.emplace_back(row, bytes);
  }
  std::mutex mutex;
  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::vector<std::pair<int, std::vector<uint8_t>>> rows;
};

class UvlTransfers : public ::testing::TestWithParam<bool> {
 protected:
  UvlTransfers() : panel(GetParam()) {
    for (int i = 0; i < 256; ++i) {
      panel.fire[static_cast<size_t>(i)] = {1, static_cast<uint8_t>(i), 0, 1, static_cast<uint8_t>(i), 2, 0x7C, 0};
      panel.guard[static_cast<size_t>(i)] = {2, static_cast<uint8_t>(255 - i), 0, 3, 1, 0, 4, 0};
    }
    for (int i = 0; i < 512; ++i) panel.messages[static_cast<size_t>(i)][0] = static_cast<uint8_t>('A' + i % 26);
  }
  UvlVariant Variant() const { return GetParam() ? UvlVariant::kFramed : UvlVariant::kDirect; }
  panels::TransceiverMaker Maker(std::function<void()> on_exchange = nullptr) {
    return [this, on_exchange](std::string*) -> std::unique_ptr<device_transceiver> {
      return std::make_unique<SimTransceiver>(panel, on_exchange);
    };
  }
  // Runs the job on its thread and waits for its end.
  void Run(const panels::UvlTransferJob& job, const panels::TransceiverMaker& make) {
    std::atomic<bool> finished{false};
    panels::UvlTransferThread thread(job, make, &recorder, [&finished] { finished.store(true); });
    thread.Start();
    thread.Wait();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(thread.Running());
  }
  panels::UvlTransferJob Job(UvlPage page, bool write = false) {
    panels::UvlTransferJob job;
    job.page = page;
    job.variant = Variant();
    job.write = write;
    job.genitive = "списка пожарных датчиков";
    return job;
  }

  sim::UvlPanelSim panel;
  UvlRecorder recorder;
};

TEST_P(UvlTransfers, ReadingEveryFireRowHandsEachRowOverOnceInOrder) {
  Run(Job(UvlPage::kFire), Maker());
  ASSERT_EQ(recorder.rows.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(recorder.rows[static_cast<size_t>(i)].first, i);
    const auto& bytes = recorder.rows[static_cast<size_t>(i)].second;
    ASSERT_EQ(bytes.size(), 7u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), panel.fire[static_cast<size_t>(i)].data(), 7));
  }
  EXPECT_EQ(recorder.statuses.front(), "Чтение 256 строк из списка пожарных датчиков");
  EXPECT_EQ(recorder.statuses.back(), "Успешно считано 256 строк");
  EXPECT_EQ(recorder.progress.back(), 255);
  const auto requests = panel.Requests();
  ASSERT_EQ(requests.size(), 256u);
  EXPECT_EQ(requests[3], (std::vector<uint8_t>{static_cast<uint8_t>(GetParam() ? 0x82 : 0x81), 3, 0}));
}

TEST_P(UvlTransfers, SelectedMessageRowsWithTheirRequests) {
  auto job = Job(UvlPage::kMessages);
  job.rows = {5, 300};
  Run(job, Maker());
  ASSERT_EQ(recorder.rows.size(), 2u);
  EXPECT_EQ(recorder.rows[1].first, 300);
  EXPECT_EQ(recorder.rows[1].second.size(), 32u);
  EXPECT_EQ(recorder.rows[1].second[0], panel.messages[300][0]);
  const auto requests = panel.Requests();
  const std::vector<uint8_t> expected = GetParam() ? std::vector<uint8_t>{0x84, 0x01, 0x2C}
                                                   : std::vector<uint8_t>{0x86, 0x01, 0x2C};
  EXPECT_EQ(requests[1], expected);
  EXPECT_EQ(recorder.statuses.back(), "Успешно считаны 2 строки");
}

TEST_P(UvlTransfers, WritesReachThePanel) {
  auto job = Job(UvlPage::kGuard, true);
  job.store.assign(256 * 7, 0);
  job.rows = {0, 7};
  const uint8_t row7[7] = {2, 99, 0x28, 5, 0x41, 3, 8};
  std::memcpy(job.store.data() + 7 * 7, row7, 7);
  Run(job, Maker());
  EXPECT_EQ(0, std::memcmp(panel.guard[7].data(), row7, 7));
  EXPECT_EQ(panel.guard[0][0], 0);
  EXPECT_EQ(recorder.statuses.back(), "Успешно записаны 2 строки");
  EXPECT_EQ(recorder.progress, (std::vector<int>{1, 2}));
  EXPECT_TRUE(recorder.rows.empty());
}

TEST_P(UvlTransfers, RepeatedBadSumsEndTheReadWithTheirText) {
  auto job = Job(UvlPage::kFire);
  job.rows = {5, 9};
  // Row 5 reads at once; every answer for row 9 has a bad sum.
  panel.SetFault(sim::UvlPanelSim::Fault::kNone, 0);
  std::atomic<int> exchanges{0};
  Run(job, Maker([this, &exchanges] {
        if (++exchanges == 2) panel.SetFault(sim::UvlPanelSim::Fault::kBadSum, -1);
      }));
  ASSERT_EQ(recorder.rows.size(), 1u);
  EXPECT_EQ(recorder.rows[0].first, 5);
  EXPECT_EQ(recorder.statuses.back(), "Слишком много ошибок при чтении записи 9: неверная контрольная сумма");
  EXPECT_EQ(recorder.statuses[recorder.statuses.size() - 2],
            "Чтение строки 9: ошибка: неверная контрольная сумма (попытка 8 из 8)");
  EXPECT_EQ(exchanges.load(), 1 + panels::kUvlTries);
}

// Every byte of every answer damaged (the sum too): no row of any page is
// handed over, and a framed write, whose answer echoes the request, is not
// reported written. (A direct message row and a direct write's answer
// carry no check.)
TEST_P(UvlTransfers, GarbledAnswersAreNotTaken) {
  struct Case {
    UvlPage page;
    bool framed_only;
  };
  const Case reads[] = {
      {UvlPage::kFire, false},
      {UvlPage::kGuard, false},
      {UvlPage::kJournal, false},
      {UvlPage::kMessages, true},
  };
  for (const Case& c : reads) {
    if (c.framed_only && Variant() != UvlVariant::kFramed) continue;
    SCOPED_TRACE(static_cast<int>(c.page));
    recorder.statuses.clear();
    panel.SetFault(sim::UvlPanelSim::Fault::kGarbled, -1);
    auto job = Job(c.page);
    job.rows = {5};
    Run(job, Maker());
    EXPECT_TRUE(recorder.rows.empty());
    ASSERT_FALSE(recorder.statuses.empty());
    EXPECT_EQ(recorder.statuses.back().rfind("Слишком много ошибок при чтении записи 5: ", 0), 0u)
        << recorder.statuses.back();
  }
  if (Variant() != UvlVariant::kFramed) return;
  recorder.statuses.clear();
  panel.SetFault(sim::UvlPanelSim::Fault::kGarbled, -1);
  auto job = Job(UvlPage::kGuard, true);
  job.store.assign(256 * 7, 0);
  job.rows = {7};
  Run(job, Maker());
  EXPECT_EQ(recorder.statuses.back(), "неправильно переданы данные");
  EXPECT_TRUE(recorder.progress.empty());
}

TEST_P(UvlTransfers, ShortAnswersAndSilenceEndTheTransfer) {
  for (auto fault : {sim::UvlPanelSim::Fault::kShort, sim::UvlPanelSim::Fault::kSilent}) {
    recorder.statuses.clear();
    recorder.rows.clear();
    panel.SetFault(fault, -1);
    Run(Job(UvlPage::kGuard), Maker());
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(recorder.statuses.back(), fault == sim::UvlPanelSim::Fault::kShort
                                            ? "Ошибка обмена с УВЛ: Неполный ответ прибора"
                                            : "Ошибка обмена с УВЛ: Прибор не отвечает");
  }
  panel.SetFault(sim::UvlPanelSim::Fault::kNone, 0);
  // A write shows the transceiver's text alone.
  recorder.statuses.clear();
  panel.SetFault(sim::UvlPanelSim::Fault::kSilent, -1);
  auto job = Job(UvlPage::kFire, true);
  job.store.assign(256 * 7, 0);
  Run(job, Maker());
  EXPECT_EQ(recorder.statuses.back(), "Прибор не отвечает");
}

TEST_P(UvlTransfers, StopEndsAfterTheCurrentTryWithoutLosingRows) {
  // The stop request arrives during the exchange of the 41st row.
  std::atomic<int> exchanges{0};
  panels::UvlTransferThread* running = nullptr;
  auto job = Job(UvlPage::kFire);
  panels::UvlTransferThread thread(job, Maker([&] {
                                     if (++exchanges == 41) running->RequestStop();
                                   }),
                                   &recorder, nullptr);
  running = &thread;
  thread.Start();
  thread.Wait();
  // The row in progress was finished and handed over; nothing after it.
  ASSERT_EQ(recorder.rows.size(), 41u);
  for (size_t i = 0; i < recorder.rows.size(); ++i) EXPECT_EQ(recorder.rows[i].first, static_cast<int>(i));
  EXPECT_EQ(exchanges.load(), 41);
  EXPECT_EQ(recorder.statuses.back(), "Успешно считана 41 строка");

  // A write stopped the same way reports what was written.
  recorder.statuses.clear();
  exchanges = 0;
  auto write = Job(UvlPage::kGuard, true);
  write.store.assign(256 * 7, 1);
  panels::UvlTransferThread writer(write, Maker([&] {
                                     if (++exchanges == 3) running->RequestStop();
                                   }),
                                   &recorder, nullptr);
  running = &writer;
  writer.Start();
  writer.Wait();
  EXPECT_EQ(recorder.statuses.back(), "Успешно записаны 3 строки");
}

TEST_P(UvlTransfers, NoTransceiverShowsItsReason) {
  Run(Job(UvlPage::kFire), [](std::string* text) -> std::unique_ptr<device_transceiver> {
    *text = "Нет подключения к прибору";
    return nullptr;
  });
  EXPECT_EQ(recorder.statuses.back(), "Нет подключения к прибору");
  EXPECT_TRUE(panel.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothVariants, UvlTransfers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Framed") : std::string("Direct"); });

}  // namespace
