// The firmware update of the modules with the 4087..4089 flashing protocol,
// one table for the LRG-DIN and ZB-BUS windows (timer steps) and the R-DMX
// window (worker thread), against a simulated module on a pseudo-terminal
// that rebuilds its flash from the data writes: the end of the data, the
// block count, the header the program fills in, the refusals made before
// anything is sent, Esc, a module that does not come back and line faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controllers/firmware_files.h"
#include "devkit/fw4087_update.h"
#include "engineering/lrg_io_module.h"
#include "engineering/zbbus_io_module.h"
#include "lighting/rdmx_session.h"
#include "lighting/rdmx_update.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"

namespace {

using devkit::Fw4087Image;
using devkit::Fw4087Update;
using Outcome = Fw4087Update::Outcome;

enum class FlashKind { kLrg, kZbBus, kZbDo3, kRdmx };

struct FlashCase {
  const char* name;
  FlashKind kind;
  int32_t last_data;       // index of the image's last data byte
  uint16_t second_half;    // register 4096 (LRG, ZB)
  int32_t expected_end;
  int32_t expected_blocks;
  uint16_t data_address;   // what 4087 gets
  int no_answer_error;
};

const FlashCase kCases[] = {
    {"Lrg", FlashKind::kLrg, 0x1F80, 0x2000, 0x1FBF, 119, 0x2200, 11},
    {"ZbBus", FlashKind::kZbBus, 0x1234, 0x2000, 0x123F, 65, 0x2200, 11},
    {"Rdmx", FlashKind::kRdmx, 0x1FC5, 0, 0x1FFF, 120, 0x2200, 13},
};

constexpr int kFlashCom = 93;
constexpr uint16_t kHwid = 0x0D12;
constexpr uint16_t kModuleVersion = 0x0203;

// An image as the HEX loader leaves it: 0xFF, then data from 0x204 up to
// `last` (a pattern that no two blocks share), the version and identifier
// in the header.
Fw4087Image MakeFlashImage(int32_t last, uint8_t major, uint8_t minor, uint16_t hwid) {
  Fw4087Image image;
  image.fill(0xFF);
  for (int32_t i = 0x208; i <= last; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + (i >> 8)) & 0x7F);
  image[0x204] = minor;
  image[0x205] = major;
  image[0x206] = static_cast<uint8_t>(hwid);
  image[0x207] = static_cast<uint8_t>(hwid >> 8);
  return image;
}

class FlashTest : public testsupport::MeterWindowTest<sim::IoModuleLine, kFlashCom>,
                  public ::testing::WithParamInterface<FlashCase> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    const FlashCase& c = GetParam();
    meter_.address = 5;
    meter_.SetHolding(4096, c.second_half);
    if (c.kind == FlashKind::kRdmx) {
      for (uint16_t r = 1024; r <= 1033; ++r) meter_.SetHolding(r, 0);
      meter_.SetHolding(1024, 5);
      meter_.SetHolding(1025, kModuleVersion);
      meter_.SetHolding(1027, kHwid);
    } else {
      for (uint16_t r = 0; r < 32; ++r) meter_.SetHolding(r, 0);
      meter_.SetHolding(0, 5);
      meter_.SetHolding(8, kModuleVersion);
      meter_.SetHolding(10, kHwid);
    }
    lrg_.connection = zb_.connection = zb_do3_.connection = rdmx_.connection = &connection_;
    lrg_.port = zb_.port = zb_do3_.port = rdmx_.port = kFlashCom;
    lrg_.address = zb_.address = zb_do3_.address = rdmx_.address = 5;
    lrg_.timeout = zb_.timeout = zb_do3_.timeout = rdmx_.timeout =
        static_cast<int32_t>(sim::kLoadedMachineAnswerMs / 4);
    lrg_.message_panel = zb_.message_panel = zb_do3_.message_panel = true;
    ASSERT_TRUE(connection_.AdapterOpen(kFlashCom, 7, 0, 0, 0));
    lrg_.port_open = zb_.port_open = zb_do3_.port_open = rdmx_.port_ready = true;
    reports_.message = [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(report_mutex_);
      messages_.push_back(text);
    };
    reports_.show_progress = [this](int32_t maximum, const std::string&) {
      std::lock_guard<std::mutex> lock(report_mutex_);
      progress_max_.push_back(maximum);
    };
    reports_.progress = [this](int32_t) { return ++progress_calls_ == esc_at_; };
  }

  // Reads the module as the window's last poll did (identifier, version).
  void ReadModule() {
    const FlashCase& c = GetParam();
    if (c.kind == FlashKind::kLrg) ASSERT_TRUE(lrg_.Poll());
    if (c.kind == FlashKind::kZbBus) ASSERT_TRUE(zb_.ReadModule());
    if (c.kind == FlashKind::kRdmx) ASSERT_TRUE(rdmx_.ReadParameters());
  }

  devkit::Fw4087Verdict Check(const Fw4087Image& image, int32_t length) {
    switch (GetParam().kind) {
      case FlashKind::kLrg: return lrg_.CheckImage(image, length);
      case FlashKind::kZbBus: return zb_.CheckImage(image, length);
      default: return lighting::CheckRdmxImage(image, length, rdmx_);
    }
  }

  // Runs the whole update as its driver does: timer steps with a clock that
  // moves 250 ms a step (the restart wait and the search then take a few
  // steps), or the worker thread.
  // An update still running after three minutes hangs: it is stopped (and
  // fails the test).
  Outcome RunUpdate(const Fw4087Image& image, int32_t length, int stop_at_block = 0) {
    const std::chrono::seconds limit = std::chrono::minutes(3);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    const FlashCase& c = GetParam();
    if (c.kind == FlashKind::kRdmx) {
      auto reports = reports_;
      lighting::RdmxUpdate* self = nullptr;
      reports.progress = [&self, stop_at_block](int32_t position) {
        if (stop_at_block && position + 1 == stop_at_block && self) self->Stop();
        return false;
      };
      lighting::RdmxUpdate update(rdmx_, image, length, reports);
      self = &update;
      update.Start();
      while (!update.Done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(update.Done());
      error_ = update.error();
      plan_ = update.engine().plan();
      return update.outcome();
    }
    esc_at_ = stop_at_block;
    int64_t clock = 0;
    const auto& profile = c.kind == FlashKind::kLrg     ? devkit::LrgDinFw4087Profile()
                          : c.kind == FlashKind::kZbDo3 ? devkit::ZbDo3Fw4087Profile()
                                                        : devkit::ZbBusFw4087Profile();
    const devkit::Fw4087Port port = c.kind == FlashKind::kLrg     ? lrg_.UpdatePort()
                                    : c.kind == FlashKind::kZbDo3 ? zb_do3_.UpdatePort()
                                                                  : zb_.UpdatePort();
    Fw4087Update update(profile, image, length, port, reports_, [&clock] { return clock += 250; });
    Outcome o = Outcome::kRunning;
    for (int step = 0; step < 10000 && o == Outcome::kRunning; ++step) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the update still runs after " << limit.count() << " s";
        break;
      }
      o = update.Step();
    }
    error_ = update.error();
    plan_ = update.plan();
    return o;
  }

  bool Said(const std::string& text) {
    std::lock_guard<std::mutex> lock(report_mutex_);
    return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
  }
  bool SaidError() {
    std::lock_guard<std::mutex> lock(report_mutex_);
    return std::any_of(messages_.begin(), messages_.end(),
                       [](const std::string& m) { return m.rfind("Ошибка обновления ПО: ", 0) == 0; });
  }
  size_t Writes(uint16_t reg, int64_t value = -1) {
    size_t n = 0;
    for (const auto& r : meter_.Requests())
      if (r.function == 6 && r.start == reg && (value < 0 || r.value == value)) ++n;
    return n;
  }

  engineering::LrgSession lrg_;
  engineering::ZbSession zb_{engineering::ZbBusMap()};
  engineering::ZbSession zb_do3_{engineering::ZbDo3Map()};
  lighting::RdmxSession rdmx_;
  devkit::Fw4087Reports reports_;
  std::mutex report_mutex_;
  std::vector<std::string> messages_;
  std::vector<int32_t> progress_max_;
  std::atomic<int> progress_calls_{0};
  int esc_at_ = 0;
  int error_ = 0;
  devkit::Fw4087Plan plan_;
};

TEST_P(FlashTest, ModuleRebuildsTheImageFromTheDataWrites) {
  const FlashCase& c = GetParam();
  // The write counts below hold only when no answer came late: a late one
  // re-points the module and sends its pair again (the next test). The
  // whole answer time of a loaded machine keeps a slow answer in time.
  lrg_.timeout = zb_.timeout = zb_do3_.timeout = rdmx_.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  ReadModule();
  const Fw4087Image image = MakeFlashImage(c.last_data, 2, 3, kHwid);
  const int32_t length = c.last_data + 1;
  ASSERT_EQ(Check(image, length).check, devkit::Fw4087Check::kOk);
  meter_.ClearRequests();
  ASSERT_EQ(RunUpdate(image, length), Outcome::kDone) << error_;
  EXPECT_EQ(plan_.end, c.expected_end);
  EXPECT_EQ(plan_.blocks, c.expected_blocks);
  EXPECT_EQ(Writes(4088), static_cast<size_t>(16 * c.expected_blocks));
  EXPECT_EQ(Writes(4089), static_cast<size_t>(16 * c.expected_blocks));
  EXPECT_EQ(Writes(4087, c.data_address), 1u);
  EXPECT_EQ(Writes(4095, sim::IoModuleLine::kStartKey), 1u);
  EXPECT_EQ(Writes(4095, sim::IoModuleLine::kFinishKey), 1u);
  EXPECT_EQ(meter_.Launches(), 1);
  EXPECT_FALSE(meter_.Programming());
  // The header as the module received it: the sum of 0x208..E and E, both
  // little-endian, computed here byte by byte.
  uint16_t sum = 0;
  for (int32_t i = 0x208; i <= c.expected_end; ++i) sum = static_cast<uint16_t>(sum + image[static_cast<size_t>(i)]);
  const uint32_t base = c.data_address;
  EXPECT_EQ(meter_.Flash(base) | (meter_.Flash(base + 1) << 8), sum);
  EXPECT_EQ(meter_.Flash(base + 2) | (meter_.Flash(base + 3) << 8), c.expected_end);
  for (int32_t i = 0x204; i <= c.expected_end; ++i)
    ASSERT_EQ(meter_.Flash(base + static_cast<uint32_t>(i - 0x200)), image[static_cast<size_t>(i)]) << std::hex << i;
  // Nothing beyond E.
  EXPECT_EQ(meter_.Flash(base + static_cast<uint32_t>(c.expected_end - 0x200 + 1)), 0xFF);
  EXPECT_TRUE(Said(c.kind == FlashKind::kRdmx ? "Обновление ПО выполнено" : "Обновление завершено..."));
  EXPECT_FALSE(SaidError());
}

// Each data write moves the module's flash pointer, and a module that took
// a write whose answer came late or garbled has moved it already: the pair
// goes again only after 4087 was set again, and the flash ends byte for
// byte the image.
TEST_P(FlashTest, ALateAndAGarbledAnswerLeaveTheFlashByteExact) {
  const FlashCase& c = GetParam();
  ReadModule();
  const Fw4087Image image = MakeFlashImage(c.last_data, 2, 3, kHwid);
  const int32_t length = c.last_data + 1;
  meter_.ClearRequests();
  // Late by more than one answer time-out and less than two.
  const int late_ms = static_cast<int>(lrg_.timeout) * 8 / 5;
  meter_.FaultOnce(4088, 37, sim::IoModuleLine::Fault::kLate, late_ms);
  meter_.FaultOnce(4089, 300, sim::IoModuleLine::Fault::kGarbled);
  ASSERT_EQ(RunUpdate(image, length), Outcome::kDone) << error_;
  EXPECT_GE(Writes(4087), 3u);
  const uint32_t base = c.data_address;
  for (int32_t i = 0x204; i <= c.expected_end; ++i)
    ASSERT_EQ(meter_.Flash(base + static_cast<uint32_t>(i - 0x200)), image[static_cast<size_t>(i)]) << std::hex << i;
  EXPECT_EQ(meter_.Flash(base + static_cast<uint32_t>(c.expected_end - 0x200 + 1)), 0xFF);
  EXPECT_FALSE(SaidError());
}

// A module that garbles every answer to a data word: the update ends with
// the word's error number, never with success.
TEST_P(FlashTest, AWordNeverAnsweredRightEndsWithItsError) {
  const FlashCase& c = GetParam();
  ReadModule();
  lrg_.attempts = zb_.attempts = rdmx_.attempts = 2;
  for (int n = 1; n <= 4; ++n) meter_.FaultOnce(4089, n, sim::IoModuleLine::Fault::kGarbled);
  EXPECT_EQ(RunUpdate(MakeFlashImage(c.last_data, 2, 3, kHwid), c.last_data + 1), Outcome::kFailed);
  EXPECT_EQ(error_, 8);
  EXPECT_TRUE(Said("Ошибка обновления ПО: 8"));
  EXPECT_FALSE(Said("Обновление завершено...") || Said("Обновление ПО выполнено"));
  EXPECT_EQ(meter_.Launches(), 0);
}

TEST_P(FlashTest, RefusalsComeBeforeAnyRequest) {
  const FlashCase& c = GetParam();
  ReadModule();
  meter_.ClearRequests();
  const int32_t length = c.last_data + 1;
  const auto wrong = Check(MakeFlashImage(c.last_data, 2, 3, 0x0D13), length);
  EXPECT_EQ(wrong.check, devkit::Fw4087Check::kWrongHwid);
  const std::string phrase = c.kind == FlashKind::kRdmx ? "датчика" : "модуля";
  EXPECT_EQ(wrong.text, "Аппаратный идентификатор " + phrase + " - 3346 не совпадает с \nидентификатором прошивки - 3347"
                        "\nОбновление невозможно...!");
  const auto older = Check(MakeFlashImage(c.last_data, 2, 2, kHwid), length);
  EXPECT_EQ(older.check, devkit::Fw4087Check::kAskOlder);
  EXPECT_EQ(older.text, "Записать версию 2.2 вместо текущей 2.3 ?");
  EXPECT_EQ(Check(MakeFlashImage(c.last_data, 2, 3, kHwid), length).check, devkit::Fw4087Check::kOk);
  EXPECT_EQ(Check(MakeFlashImage(c.last_data, 3, 0, kHwid), length).check, devkit::Fw4087Check::kOk);

  // A damaged HEX file loads as length 0 and is refused by its length.
  const std::string path = dir_.File("broken.hex");
  {
    std::ofstream out(path);
    out << ":10020000FFFFFFFF0302120D0001020304050607\n:10021000000102030405";
  }
  Fw4087Image loaded;
  loaded.fill(0xFF);
  uint8_t config[32] = {};
  const int32_t broken = LoadHexImage(loaded.data(), config, path, devkit::kFw4087ImageSize);
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(Check(loaded, broken).check, devkit::Fw4087Check::kBadLength);
  EXPECT_TRUE(meter_.Requests().empty());
}

// The identity an image is checked against is that of the window's last
// read, and only when that read succeeded: a module never read (identifier
// 0, which an image may carry too) or a read that failed after an earlier
// one (the address changed to a module that does not answer) refuses the
// image before anything is sent.
TEST_P(FlashTest, AnImageIsRefusedWithoutASucceededRead) {
  const FlashCase& c = GetParam();
  const int32_t length = c.last_data + 1;
  const std::string phrase = c.kind == FlashKind::kRdmx ? "датчика" : "модуля";
  const std::string refusal = "Аппаратный идентификатор " + phrase + " не прочитан...\nОбновление невозможно...!";
  const auto never = Check(MakeFlashImage(c.last_data, 2, 3, 0), length);
  EXPECT_EQ(never.check, devkit::Fw4087Check::kNotRead);
  EXPECT_EQ(never.text, refusal);

  ReadModule();
  const Fw4087Image image = MakeFlashImage(c.last_data, 2, 3, kHwid);
  EXPECT_EQ(Check(image, length).check, devkit::Fw4087Check::kOk);
  lrg_.address = zb_.address = rdmx_.address = 9;
  lrg_.attempts = zb_.attempts = rdmx_.attempts = 1;
  switch (c.kind) {
    case FlashKind::kLrg: EXPECT_FALSE(lrg_.Poll()); break;
    case FlashKind::kRdmx: EXPECT_FALSE(rdmx_.ReadParameters()); break;
    default: EXPECT_FALSE(zb_.ReadModule()); break;
  }
  meter_.ClearRequests();
  const auto stale = Check(image, length);
  EXPECT_EQ(stale.check, devkit::Fw4087Check::kNotRead);
  EXPECT_EQ(stale.text, refusal);
  // A length refusal still comes first.
  EXPECT_EQ(Check(image, 0).check, devkit::Fw4087Check::kBadLength);
  EXPECT_TRUE(meter_.Requests().empty());
}

TEST_P(FlashTest, EscDuringTheTransferStopsWithoutAnErrorBox) {
  const FlashCase& c = GetParam();
  ReadModule();
  meter_.ClearRequests();
  EXPECT_EQ(RunUpdate(MakeFlashImage(c.last_data, 2, 3, kHwid), c.last_data + 1, 3), Outcome::kCancelled);
  EXPECT_TRUE(Said("Обновление прервано...."));
  EXPECT_FALSE(SaidError());
  EXPECT_EQ(Writes(4095, sim::IoModuleLine::kFinishKey), 0u);
  EXPECT_EQ(meter_.Launches(), 0);
  EXPECT_GT(Writes(4088), 0u);
  EXPECT_LT(Writes(4088), static_cast<size_t>(16 * c.expected_blocks));
}

TEST_P(FlashTest, AModuleThatDoesNotComeBackFails) {
  const FlashCase& c = GetParam();
  ReadModule();
  meter_.restart_silent = -1;
  // One try a step, with an answer time a loaded machine keeps: only the
  // module's silence after its restart may end the update.
  lrg_.timeout = zb_.timeout = rdmx_.timeout = 1000;
  lrg_.attempts = zb_.attempts = 1;
  EXPECT_EQ(RunUpdate(MakeFlashImage(c.last_data, 2, 3, kHwid), c.last_data + 1), Outcome::kFailed);
  EXPECT_EQ(error_, c.no_answer_error);
  EXPECT_TRUE(Said("Ошибка обновления ПО: " + std::to_string(c.no_answer_error)));
  EXPECT_FALSE(Said("Обновление завершено...") || Said("Обновление ПО выполнено"));
}

INSTANTIATE_TEST_SUITE_P(Modules, FlashTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One answer late by a second and a half, at the answer time-out each
// window uses (five tries of it pass well within the delay): the module was
// busy with that data word and answers what it heard meanwhile afterwards.
// The line is let fall quiet before the pointer is set again, so the update
// goes on, and the flash is the image byte for byte. Words 37 and 500 are a
// 4088 and a 4089 write.
class FlashLateWordTest : public FlashTest {};

TEST_P(FlashLateWordTest, OneAnswerLateByASecondAndAHalfDoesNotFailTheUpdate) {
  const FlashCase& c = GetParam();
  lrg_.timeout = engineering::LrgSession{}.timeout;
  zb_.timeout = zb_do3_.timeout = engineering::ZbSession{engineering::ZbBusMap()}.timeout;
  rdmx_.timeout = lighting::RdmxSession{}.timeout;
  ReadModule();
  const Fw4087Image image = MakeFlashImage(c.last_data, 2, 3, kHwid);
  for (const int word : {37, 500}) {
    SCOPED_TRACE(word);
    meter_.ClearRequests();
    meter_.LateAtWord(word, static_cast<int>(devkit::kLateAnswerMs));
    ASSERT_EQ(RunUpdate(image, c.last_data + 1), Outcome::kDone) << error_;
    const uint32_t base = c.data_address;
    for (int32_t i = 0x204; i <= c.expected_end; ++i)
      ASSERT_EQ(meter_.Flash(base + static_cast<uint32_t>(i - 0x200)), image[static_cast<size_t>(i)]) << std::hex << i;
    EXPECT_FALSE(SaidError());
    EXPECT_GE(Writes(4087), 2u);
  }
}

const FlashCase kLateWordCases[] = {
    kCases[0],
    kCases[1],
    {"ZbDo3", FlashKind::kZbDo3, 0x1234, 0x2000, 0x123F, 65, 0x2200, 11},
    kCases[2],
};

INSTANTIATE_TEST_SUITE_P(Modules, FlashLateWordTest, ::testing::ValuesIn(kLateWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys and the first pointer go to a module busy with its flash, which
// may answer one of them a second and a half late, after the time-out of
// every try at the window's own answer time: the start key, the first
// pointer, the finish key (all data words sent: failing there would leave
// the module programmed without its launch key) and the launch key. The
// late answer is taken, the update ends done and the module is launched
// once with the image byte for byte.
class FlashLateKeyTest : public FlashTest {};

TEST_P(FlashLateKeyTest, OneKeyAnsweredASecondAndAHalfLateDoesNotFailTheUpdate) {
  const FlashCase& c = GetParam();
  lrg_.timeout = engineering::LrgSession{}.timeout;
  rdmx_.timeout = lighting::RdmxSession{}.timeout;
  ReadModule();
  // The smallest image the modules take: 57 blocks.
  const int32_t last = 0x1000;
  const Fw4087Image image = MakeFlashImage(last, 2, 3, kHwid);
  const struct {
    const char* what;
    uint16_t reg;
    int nth;
  } rows[] = {
      {"start key", 4095, 1},
      {"first pointer", 4087, 1},
      {"finish key", 4095, 2},
      {"launch key", 4093, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    {
      std::lock_guard<std::mutex> lock(report_mutex_);
      messages_.clear();
    }
    meter_.ClearRequests();
    const int launches = meter_.Launches();
    meter_.FaultOnce(row.reg, row.nth, sim::IoModuleLine::Fault::kLate, static_cast<int>(devkit::kLateAnswerMs));
    ASSERT_EQ(RunUpdate(image, last + 1), Outcome::kDone) << error_;
    EXPECT_FALSE(SaidError());
    EXPECT_EQ(meter_.Launches(), launches + 1);
    EXPECT_FALSE(meter_.Programming());
    const uint32_t base = c.data_address;
    for (int32_t i = 0x204; i <= 0x103F; ++i)
      ASSERT_EQ(meter_.Flash(base + static_cast<uint32_t>(i - 0x200)), image[static_cast<size_t>(i)]) << std::hex << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, FlashLateKeyTest, ::testing::Values(kCases[0], kCases[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that loses every seventh request (not heard, not carried out):
// each loss costs the try's time-out and no wait for a late answer that a
// lost request never gets, and the update ends done with the image byte
// for byte.
class FlashLossyLineTest : public FlashTest {};

TEST_P(FlashLossyLineTest, OneRequestInSevenLostCostsOneTimeOutEach) {
  const FlashCase& c = GetParam();
  // The module's read before the update must come whole: it keeps the
  // session's time-out. Then a short time-out keeps the test short: a loss
  // costs one of them. An answer slower than it on a loaded machine is a
  // late answer, which the update takes in its stride. (The R-DMX update
  // keeps the time-out of the module's read.)
  ASSERT_NO_FATAL_FAILURE(ReadModule());
  lrg_.timeout = rdmx_.timeout = 60;
  const int32_t last = 0x1000;
  const Fw4087Image image = MakeFlashImage(last, 2, 3, kHwid);
  meter_.ClearRequests();
  meter_.lose_every = 7;
  const Outcome outcome = RunUpdate(image, last + 1);
  meter_.lose_every = 0;
  ASSERT_EQ(outcome, Outcome::kDone) << error_;
  EXPECT_FALSE(SaidError());
  EXPECT_GE(meter_.Lost(), 250);
  // The line stands one time-out after a lost request (and a little for a
  // loaded machine), not the second and a half a late answer may take.
  const std::vector<double> gaps = meter_.GapsAfterLoss();
  ASSERT_FALSE(gaps.empty());
  EXPECT_LT(*std::max_element(gaps.begin(), gaps.end()), 1.0);
  const uint32_t base = c.data_address;
  for (int32_t i = 0x204; i <= 0x103F; ++i)
    ASSERT_EQ(meter_.Flash(base + static_cast<uint32_t>(i - 0x200)), image[static_cast<size_t>(i)]) << std::hex << i;
  EXPECT_EQ(meter_.Flash(base + 0x103F - 0x200 + 1), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Modules, FlashLossyLineTest, ::testing::Values(kCases[0], kCases[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// Line faults on the first write of the update: the start key is not taken
// and the update ends with its number before any data goes out.
struct FaultCase {
  const char* name;
  sim::IoModuleLine::Fault fault;
};

class FlashFaultTest : public testsupport::MeterWindowTest<sim::IoModuleLine, kFlashCom>,
                       public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FlashFaultTest, StartKeyNotTakenEndsWithErrorFour) {
  meter_.address = 5;
  meter_.SetHolding(4096, 0x2000);
  engineering::LrgSession lrg;
  lrg.connection = &connection_;
  lrg.port = kFlashCom;
  lrg.address = 5;
  lrg.timeout = 150;
  lrg.attempts = 2;
  ASSERT_TRUE(connection_.AdapterOpen(kFlashCom, 7, 0, 0, 0));
  // The second half's start is read on a sound line; then the fault.
  bool faulted = false;
  devkit::Fw4087Port port = lrg.UpdatePort();
  auto write = port.write;
  port.write = [&](uint16_t reg, uint16_t value) {
    if (!faulted) {
      meter_.fault = GetParam().fault;
      faulted = true;
    }
    return write(reg, value);
  };
  std::vector<std::string> messages;
  devkit::Fw4087Reports reports;
  reports.message = [&](const std::string& m) { messages.push_back(m); };
  int64_t clock = 0;
  Fw4087Update update(devkit::LrgDinFw4087Profile(), MakeFlashImage(0x1F80, 2, 3, kHwid), 0x1F81, port, reports,
                      [&clock] { return clock += 250; });
  EXPECT_EQ(update.Step(), Outcome::kFailed);
  EXPECT_EQ(update.error(), 4);
  EXPECT_EQ(messages.back(), "Ошибка обновления ПО: 4");
  for (const auto& r : meter_.Requests()) EXPECT_NE(r.start, 4088);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFaultTest,
    ::testing::Values(FaultCase{"Silent", sim::IoModuleLine::Fault::kSilent},
                      FaultCase{"WrongChecksum", sim::IoModuleLine::Fault::kWrongChecksum},
                      FaultCase{"WrongAddress", sim::IoModuleLine::Fault::kWrongAddress},
                      FaultCase{"Short", sim::IoModuleLine::Fault::kShort},
                      FaultCase{"Garbled", sim::IoModuleLine::Fault::kGarbled}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
