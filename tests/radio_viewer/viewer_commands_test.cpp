// The viewer's command buttons against the workbench's task queue: what
// each one asks, what it queues and what Cancel, an unchanged number or a
// wrong packet type leave alone.

#include "radio/viewer/viewer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"

namespace {

// The bench drives the commands against a real task queue and replaces the outside world with
// recorders: Input pops scripted answers, Refuse collects refusal texts and SendPacket keeps the
// bytes sent. The clock stands still at 1000, so no task times out by itself. The lambdas capture
// this and the workbench points at queue, so a bench has to stay where it was built and must not
// be copied.
struct ViewerCommandsBench {
  ViewerCommandsBench() {
    queue.Tick = [] { return 1000u; };
    // Only the first n bytes are kept, and true reports the send as done. sent.size() therefore
    // counts transmissions, while queue.Count() counts tasks whether or not they have gone out.
    queue.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      sent.emplace_back(p.begin(), p.begin() + n);
      return true;
    };
    queue.DefaultSendInfo = [] { return TTDVE{}; };
    bench.tasks = &queue;
    bench.NowMs = [] { return int64_t{0}; };
    ask.Refuse = [this](const std::string& text) { refused.push_back(text); };
    ask.Input = [this](const std::string& caption, const std::string& prompt, const std::string& preset)
        -> std::optional<std::string> {
      // The question is recorded before the script is looked at, so it is seen even when no answer
      // is left. Joining the three parts with '|' lets one string comparison check them all.
      asked.push_back(caption + "|" + prompt + "|" + preset);
      // An exhausted script gives the same nullopt as Cancel, so an unexpected extra question ends
      // the command instead of reading an empty deque.
      if (answers.empty()) return std::nullopt;
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
    // Bytes 2 to 4 hold the identifier, low byte first: 0x34, 0x12 and 21 (0x15) make 0x151234,
    // the addressee the tests expect. Byte 5 does not enter into it.
    packet[0] = 12;
    packet[1] = 'B';
    packet[2] = 0x34;
    packet[3] = 0x12;
    packet[4] = 21;
    packet[5] = 0x07;
  }
  // info is filled before the object is built from it; source 3 and address 9 are what the tests
  // look for in a task's route.
  radio_view::ViewerCommands Commands(const radio::RETRANS_ADDR& route = {}) {
    info.Source = 3;
    info.Address = 9;
    return radio_view::ViewerCommands(bench, ask, packet, info, route);
  }
  // Must not be called on an empty queue, so the tests assert Count() before their first use of
  // it.
  const radio::RF_TASK& Last() const { return *queue.Tasks().back(); }

  radio::RadioTaskQueue queue;
  radio_view::ViewerWorkbench bench;
  radio_view::ViewerAsk ask;
  std::array<uint8_t, 128> packet{};
  TTDVE info;
  // Consumed from the front in the order of the questions; an element holding nullopt is a pressed
  // Cancel, a string is what was typed.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;
  std::vector<std::string> refused;
  std::vector<std::vector<uint8_t>> sent;
};

TEST(ViewerCommands, FobSleepWritesAllOrNothingAtAddressSeven) {
  struct Case {
    const char* typed;
    uint8_t written;
  };
  // The typed 1 is stored as 255 and not as 1, and blanks round the digit do no harm.
  const Case cases[] = {{"1", 255}, {"0", 0}, {" 1 ", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new bench for each case keeps the recorded questions and the task count from adding up
    // across the rows.
    ViewerCommandsBench b;
    b.answers.push_back(c.typed);
    b.Commands().FobSleep();
    ASSERT_EQ(b.asked, (std::vector<std::string>{"Засыпание|1-Разрешить 0-запретить|0"}));
    ASSERT_EQ(b.queue.Count(), 1);
    const auto& t = b.Last();
    EXPECT_EQ(t.Type(), 'E');
    // The fob's low three bytes address it.
    EXPECT_EQ(t.Addressee(), 0x151234u);
    // The request's own data starts at byte 10: the EPROM address, then the number of bytes (one),
    // then the value itself.
    EXPECT_EQ(t.packet[10], 7);
    EXPECT_EQ(t.packet[11], 1);
    EXPECT_EQ(t.packet[12], c.written);
    EXPECT_EQ(t.route.Source, 3);
    EXPECT_EQ(t.route.Address, 9);
    // The tile names it as a key fob's write.
    EXPECT_EQ(t.text, "Запись в EPROM брелка ...");
  }
  ViewerCommandsBench cancelled;
  cancelled.answers.push_back(std::nullopt);
  cancelled.Commands().FobSleep();
  EXPECT_EQ(cancelled.queue.Count(), 0);
}

TEST(ViewerCommands, FobEpromReadAsksAddressThenCountAndQueuesAFobRead) {
  ViewerCommandsBench b;
  // The address is asked first and the count second. The two values differ, so swapping bytes 10
  // and 11 of the request would be noticed.
  b.answers = {"9", "16"};
  b.Commands().FobEpromRead();
  EXPECT_EQ(b.asked, (std::vector<std::string>{"Чтение EPROM|Введите адрес в EPROM|0",
                                               "Чтение EPROM|Введите количество байт 1..48|32"}));
  ASSERT_EQ(b.queue.Count(), 1);
  const auto& t = b.Last();
  EXPECT_EQ(t.Type(), 'e');
  EXPECT_EQ(t.Addressee(), 0x151234u);
  EXPECT_EQ(t.packet[10], 9);
  EXPECT_EQ(t.packet[11], 16);
  // Commands() was called with its default route, so the task must not go through a retransmitter.
  EXPECT_FALSE(t.retrans.Enabled);
  EXPECT_EQ(t.text, "Запрос в EPROM брелка ...");
}

// A typed number that is not one number of its field alone is refused with
// the field's range and nothing is queued: 256 is no EPROM address 0, 65536
// no switch-off time 0, "24,7x" no 24,7 litres.
TEST(ViewerCommands, TypedNumbersOutsideTheirFieldAreRefusedWithTheRange) {
  using Run = void (radio_view::ViewerCommands::*)();
  using radio_view::ViewerCommands;
  // The expected text comes from FieldRangeMessage itself, so the rows pin down the typed text,
  // the bounds and the decimals but leave the wording free.
  const auto range = [](const char* text, double min, double max, int decimals) {
    return foundation::FieldRangeMessage(text, min, max, decimals);
  };
  // At scale 2 a correction is percent * 1536 / 100 held in a signed byte. The limits -128 and 127
  // turned back into percent are about -8.33 and 8.27.
  const double gas_low = -128 * 100.0 / 1536, gas_high = 127 * 100.0 / 1536;  // scale 2
  // The refusal names the entry at fault, which need not be the last one: {"256", "1"} fails at
  // its address, {"0", "49"} at its count.
  const struct {
    Run run;
    std::vector<std::string> typed;
    std::string refusal;  // empty: queued
  } cases[] = {
      {&ViewerCommands::FobSleep, {"256"}, range("256", 0, 1, 0)},
      {&ViewerCommands::FobSleep, {"abc"}, range("abc", 0, 1, 0)},
      {&ViewerCommands::FobPeriod, {" 24 "}, ""},
      {&ViewerCommands::FobPeriod, {"24,7"}, range("24,7", 1, 254, 0)},
      {&ViewerCommands::FobPeriod, {"24.7"}, range("24.7", 1, 254, 0)},
      {&ViewerCommands::FobPeriod, {"255"}, range("255", 1, 254, 0)},
      {&ViewerCommands::FobNumber, {"4294967296"}, range("4294967296", 0, 4294967295.0, 0)},
      {&ViewerCommands::FobEpromRead, {"0", "49"}, range("49", 1, 48, 0)},
      {&ViewerCommands::FobEpromRead, {"0", "0"}, range("0", 1, 48, 0)},
      {&ViewerCommands::EpromWrite, {"256", "1"}, range("256", 0, 255, 0)},
      {&ViewerCommands::EpromWrite, {"16", "0x10"}, range("0x10", 0, 255, 0)},
      {&ViewerCommands::EpromWrite, {"16", "255"}, ""},
      {&ViewerCommands::CtrlPeriodWrite, {"4"}, range("4", 5, 255, 0)},
      {&ViewerCommands::CtrlAutoOffWrite, {"65536"}, range("65536", 10, 65535, 0)},
      {&ViewerCommands::CtrlAutoOffWrite, {"65535"}, ""},
      {&ViewerCommands::GasValueWrite, {"24,7"}, ""},
      {&ViewerCommands::GasValueWrite, {"24.7"}, ""},
      {&ViewerCommands::GasValueWrite, {"24,7x"}, range("24,7x", 0, 4294967295.0, 2)},
      {&ViewerCommands::GasValueWrite, {"-1"}, range("-1", 0, 4294967295.0, 2)},
      {&ViewerCommands::GasCorrection, {"1,5", "-2.5", "8"}, ""},
      // 100 % would be 1536, written as its low byte 0.
      {&ViewerCommands::GasCorrection, {"1,5", "-2.5", "100"}, range("100", gas_low, gas_high, 2)},
      {&ViewerCommands::GasCorrection, {"1,5x", "0", "0"}, range("1,5x", gas_low, gas_high, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.back());
    ViewerCommandsBench b;
    // GasCorrection opens its dialog only for a packet of type 'g'; the other commands run on the
    // bench's usual 'B'.
    b.packet[1] = c.run == &ViewerCommands::GasCorrection ? 'g' : 'B';
    for (const auto& t : c.typed) b.answers.push_back(t);
    // The correction dialog returns three fields at once instead of going through Input. The
    // lambda reads typed[0] to typed[2], which only the GasCorrection rows provide, so it must not
    // be reached from the shorter ones.
    b.ask.Correction = [&c]() -> std::optional<std::array<std::string, 3>> {
      return std::array<std::string, 3>{c.typed[0], c.typed[1], c.typed[2]};
    };
    (b.Commands().*c.run)();
    if (c.refusal.empty()) {
      // The streamed front() is evaluated only when the check fails, and then refused has an
      // element.
      EXPECT_TRUE(b.refused.empty()) << b.refused.front();
      EXPECT_EQ(b.queue.Count(), 1);
    } else {
      // Comparing the whole vector also checks that there was one refusal and no second one.
      EXPECT_EQ(b.refused, std::vector<std::string>{c.refusal});
      EXPECT_EQ(b.queue.Count(), 0);
    }
  }
  // The comma and the point give the same litres and the same bytes.
  ViewerCommandsBench comma, point;
  comma.answers.push_back("24,7");
  point.answers.push_back("24.7");
  comma.Commands().GasValueWrite();
  point.Commands().GasValueWrite();
  ASSERT_EQ(comma.queue.Count(), 1);
  ASSERT_EQ(point.queue.Count(), 1);
  // Bytes 10..14: the whole litres and the hundredths code.
  for (size_t i = 10; i <= 14; ++i) EXPECT_EQ(comma.Last().packet[i], point.Last().packet[i]) << i;
  // Without this the loop above would pass for two equally wrong packets; 24 is the whole-litre
  // part of 24,7.
  EXPECT_EQ(comma.Last().packet[10], 24);
}

TEST(ViewerCommands, MemoryRequestsPresetTheirStartAndQueueWhatTheDialogGives) {
  ViewerCommandsBench b;
  std::vector<std::pair<std::string, long>> dialogs;
  int count = 32;
  // The stub answers with the preset start plus 0x101, so a task built from the preset instead of
  // the answer would be noticed. count is captured by reference and is set to 0 further down.
  b.ask.Memory = [&](const std::string& caption, long start, const radio::RETRANS_ADDR& route)
      -> std::optional<radio_view::MemoryRequest> {
    dialogs.emplace_back(caption, start);
    return radio_view::MemoryRequest{start + 0x101, count, route};
  };
  auto commands = b.Commands(radio::MakeRetransAddr(77, 4));
  commands.EpromRead();
  commands.RamRead();
  commands.FlashRead();
  EXPECT_EQ(dialogs, (std::vector<std::pair<std::string, long>>{
                         {"Запрос EPROM", 0}, {"Запрос RAM", 0}, {"Запрос FLASH", 16640}}));
  ASSERT_EQ(b.queue.Count(), 3);
  // Start 0x101 does not fit the single address byte of an 'e' request, so 0x01 goes out, followed
  // by the count. The 'm' request for FLASH has two address bytes and keeps 16640 + 0x101 = 0x4201
  // whole.
  const auto& eprom = *b.queue.Tasks()[0];
  EXPECT_EQ(eprom.Type(), 'e');
  EXPECT_EQ(eprom.packet[10], 0x01);  // the start address's low byte
  EXPECT_EQ(eprom.packet[11], 32);
  EXPECT_EQ(eprom.retrans.Zone, 4);
  const auto& flash = *b.queue.Tasks()[2];
  EXPECT_EQ(flash.Type(), 'm');
  EXPECT_EQ(flash.packet[10] | flash.packet[11] << 8, 16640 + 0x101);
  // No bytes: nothing.
  count = 0;
  // The dialog is answered here, not cancelled, so the zero count alone holds the task back.
  commands.FlashRead();
  EXPECT_EQ(b.queue.Count(), 3);
}

TEST(ViewerCommands, RamReadWithCtrlQueuesEightReadsWithoutAsking) {
  ViewerCommandsBench b;
  bool dialog = false;
  b.ask.Memory = [&](const std::string&, long, const radio::RETRANS_ADDR&) -> std::optional<radio_view::MemoryRequest> {
    dialog = true;
    return std::nullopt;
  };
  b.ask.CtrlHeld = [] { return true; };
  b.Commands().RamRead();
  EXPECT_FALSE(dialog);
  ASSERT_EQ(b.queue.Count(), 8);
  // Eight blocks of 0x20 bytes follow each other without a gap: the last starts at 0x200 + 7 *
  // 0x20 = 0x2E0, so together they cover 0x200 to 0x2FF.
  for (int i = 0; i < 8; ++i) {
    const auto& t = *b.queue.Tasks()[static_cast<size_t>(i)];
    EXPECT_EQ(t.Type(), 'a');
    EXPECT_EQ(t.packet[10] | t.packet[11] << 8, 0x200 + 0x20 * i);
    EXPECT_EQ(t.packet[12], 32);
    EXPECT_EQ(t.retrans.Enabled, 0);
  }
}

TEST(ViewerCommands, SerialNumberChangesOnlyWhenTheNumberChanged) {
  ViewerCommandsBench b;
  // Starts equal to the identifier in the bench's packet, so the first three calls confirm the
  // dialog without changing anything. The lambda holds it by reference and sees the later value.
  uint32_t answer = 0x151234;
  b.ask.SerialNumber = [&](uint32_t id, const radio::RETRANS_ADDR& route)
      -> std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>> {
    EXPECT_EQ(id, 0x151234u);
    return std::make_pair(answer, route);
  };
  auto commands = b.Commands();
  commands.GasSerialChange();
  commands.TdvkSerialChange();
  commands.KioSerialChange();
  EXPECT_EQ(b.queue.Count(), 0);
  answer = 0x160001;
  commands.KioSerialChange();
  ASSERT_EQ(b.queue.Count(), 1);
  EXPECT_EQ(b.Last().text, "Изменение идентификатора КИО ...");
  EXPECT_EQ(b.Last().answerTimeout, 5000u);
  // Sent at once.
  EXPECT_EQ(b.sent.size(), 1u);
}

TEST(ViewerCommands, CorrectionOnlyForCalibrationPacketsWithTruncatedBytes) {
  EXPECT_EQ(radio_view::ViewerCommands::CorrectionByte(2, 100), 0);  // 1536 -> low byte 0
  // The fraction is dropped: 10 % of 1536 is 153.6 and gives 153. Twice the scale halves the steps
  // per percent, so 20 % at scale 4 gives the same byte, and scale 0 has the fixed result 0.
  EXPECT_EQ(radio_view::ViewerCommands::CorrectionByte(2, 10), 153);
  EXPECT_EQ(radio_view::ViewerCommands::CorrectionByte(4, 20), 153);  // 153.6
  EXPECT_EQ(radio_view::ViewerCommands::CorrectionByte(0, 20), 0);

  ViewerCommandsBench b;
  int opened = 0;
  b.ask.Correction = [&]() -> std::optional<std::array<std::string, 3>> {
    ++opened;
    return std::array<std::string, 3>{"0.0", "10", "100"};
  };
  b.Commands().GasCorrection();  // not a calibration packet
  // Counting the openings shows that the packet type is checked before the dialog appears, not
  // after it was filled in.
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(b.queue.Count(), 0);
}

TEST(ViewerCommands, ControlChannelsSendAtOnceWithTheirCodesAndTexts) {
  ViewerCommandsBench b;
  auto commands = b.Commands();
  using Ch = radio_view::ViewerCommands::Channel;
  commands.ChannelCommand(5, Ch::kOn);
  commands.ChannelCommand(31, Ch::kLocalOff);
  ASSERT_EQ(b.queue.Count(), 2);
  EXPECT_EQ(b.queue.Tasks()[0]->text, "Включение канала 5");
  EXPECT_EQ(b.queue.Tasks()[1]->text, "Запретить местное. Канал 31");
  EXPECT_EQ(b.queue.Tasks()[0]->answerTimeout, 2000u);
  // The device listens all the time: unanswered by then, a command has
  // failed.
  EXPECT_TRUE(b.queue.Tasks()[0]->failOnTimeout);
  // One write to the block at a time: the second goes once the first is
  // confirmed (an OK echoing the control request).
  EXPECT_EQ(b.sent.size(), 1u);
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers(b.queue, path);
  BUFFER_PACKET ok;
  // Bytes 2 to 5 repeat those of the bench's packet, so the confirmation belongs to the device the
  // commands went to; byte 0 is the packet's length, 11.
  const uint8_t ok_bytes[] = {11, '+', 0x34, 0x12, 21, 0x07, 200, 0, 0, 0, 0};
  std::copy(std::begin(ok_bytes), std::end(ok_bytes), ok.Packet);
  answers.OnPacket(ok, radio::ClearRetransAddr());
  // Both effects come from the one OnPacket call: it finishes the first task and the queue sends
  // the second, with no timer tick in between.
  EXPECT_EQ(b.queue.Tasks()[0]->state, radio::RF_TASK::kDone);
  EXPECT_EQ(b.sent.size(), 2u);
  // 300 s and 70000 s are refused, not written as their low bits.
  b.answers.push_back("300");
  commands.CtrlPeriodWrite();
  b.answers.push_back("70000");
  commands.CtrlAutoOffWrite();
  ASSERT_EQ(b.queue.Count(), 2);
  // Cut to their fields the two entries would have become 44 and 4464, both within the allowed
  // ranges, so nothing later would have caught them.
  EXPECT_EQ(b.refused.size(), 2u);
  b.answers.push_back("200");
  commands.CtrlPeriodWrite();
  ASSERT_EQ(b.queue.Count(), 3);
  // Byte 10 tells the two parameters apart, 6 for the period and 8 for the switch-off time. The
  // value starts at byte 12: one byte for the period, two with the low one first for the time.
  EXPECT_EQ(b.Last().packet[10], 6);
  EXPECT_EQ(b.Last().packet[12], 200);
  b.answers.push_back("65535");
  commands.CtrlAutoOffWrite();
  EXPECT_EQ(b.Last().packet[10], 8);
  EXPECT_EQ(b.Last().packet[12] | b.Last().packet[13] << 8, 65535);
  commands.CtrlPeriodRead();
  EXPECT_EQ(b.Last().paramName, "Период сообщений [с]");
  EXPECT_EQ(b.Last().text, "Чтение периода");
}

TEST(ViewerCommands, RouteQuestionCancelledSendsNothingAndATableRowNeedsIdAndZone) {
  ViewerCommandsBench b;
  b.bench.AskRetransIfNeeded = [](radio::RETRANS_ADDR&) { return false; };
  auto commands = b.Commands();
  commands.GasValve(true);
  commands.CalibrationExtend();
  EXPECT_EQ(b.queue.Count(), 0);
  // The callback fills the route in place, and the task must carry that route, not the empty one
  // given to Commands(). commands was built before this assignment, so it has to look the callback
  // up at the time of the call.
  b.bench.AskRetransIfNeeded = [](radio::RETRANS_ADDR& r) {
    r = radio::MakeRetransAddr(5, 2);
    return true;
  };
  commands.GasValve(false);
  ASSERT_EQ(b.queue.Count(), 1);
  EXPECT_EQ(b.Last().retrans.Enabled, 1);
  EXPECT_EQ(b.Last().retrans.Zone, 2);

  std::vector<radio::RETRANS_ADDR> tables;
  b.bench.AskRetransTable = [&](const TTDVE&, const radio::RETRANS_ADDR& r) { tables.push_back(r); };
  // Of the three calls only the last gets through: the first has no identifier, the second a zone
  // past 255. The identifier packs the number into the low 16 bits and the year above them, here 5
  // and 21.
  commands.RetransTable(0, "3");
  commands.RetransTable(5 + (21u << 16), "256");
  commands.RetransTable(5 + (21u << 16), "3");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].Id.Number, 5);
  EXPECT_EQ(tables[0].Id.Year, 21);
  EXPECT_EQ(tables[0].Zone, 3);
}

TEST(ViewerCommands, WithoutAWorkbenchNothingIsAskedOrSent) {
  ViewerCommandsBench b;
  b.bench.tasks = nullptr;
  // With an answer ready, a command that did ask would go on towards the absent queue, so the
  // check for it has to come before the first question.
  b.answers.push_back("1");
  auto commands = b.Commands();
  commands.FobSleep();
  commands.EpromWrite();
  EXPECT_TRUE(b.asked.empty());
}

}  // namespace
