// Answers of radio devices completing the queued tasks, and a device that
// listens getting its next pending task or the closing packet.

#include "radio/task_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "radio/meter_packets.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "support/idle_tdve_sender.h"

namespace {

// Identifiers pack the number in the low word and the year-like prefix of the label in the high
// one: 21 and 300 give 1376556, shown on tiles as 21-300.
constexpr uint32_t kAnswerBlock = 300 + (21u << 16);

// Joins a queue, a send path and the answers under test. The members are built in the order
// written, so q and path must stay above answers, which is constructed from them. The hooks
// capture this, so a bench must not be copied or moved once made.
struct AnswerBench {
  uint32_t now = 1000;
  std::vector<std::vector<uint8_t>> sent;
  radio::RadioTaskQueue q;
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers{q, path};

  AnswerBench() {
    q.Tick = [this] { return now; };
    // Keeps a copy of the first n bytes and reports the packet as taken. The true result is what
    // makes the queue count a try; without it no task here would become one that an answer can
    // complete.
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      sent.emplace_back(p.begin(), p.begin() + n);
      return true;
    };
    path.busy_countdown = 0;
    path.FindReceiver = [](uint8_t) -> radio::TdveSender* { return nullptr; };
  }
  // Tasks sent once, so that an answer may complete them.
  void TryAll() {
    // A pending task is offered for sending, not necessarily sent: the queue holds back a second
    // write to a device whose first is unconfirmed. Tests with two writes therefore call this
    // again after the first OK.
    for (const auto& t : q.Tasks())
      if (t->Pending()) q.SendTaskPacket(*t, TTDVE{}, "");
  }
};

// Builds an answer from device 21-300. The number goes low byte first into bytes 2 and 3 (300 is
// 44 and 1) and 21 into byte 4. The tail starts at byte 6, so {0x34, 0x12, 8} fills bytes 6 to 8;
// byte 5 is left alone for AnswerEprom to use as the version.
BUFFER_PACKET AnswerPacket(uint8_t type, std::vector<uint8_t> tail = {}) {
  BUFFER_PACKET p;
  p.Packet[0] = 16;
  p.Packet[1] = type;
  p.Packet[2] = 300 & 0xFF;
  p.Packet[3] = 300 >> 8;
  p.Packet[4] = 21;
  for (size_t i = 0; i < tail.size(); ++i) p.Packet[6 + i] = tail[i];
  return p;
}

}  // namespace

TEST(RadioTaskAnswers, ReadsModbusAndArchiveAnswersCompleteTheirTasks) {
  AnswerBench b;
  // Queued before TryAll, so this read has one try when the 'O' answer comes, and the hint's "1-й
  // попытки" reports that count.
  auto* untried = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 6, 10, radio::ClearRetransAddr());
  b.TryAll();
  // An identical read queued after TryAll has no try yet. Both match the answer by device and
  // kind, so it is the try that decides which one is completed.
  auto* tried = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 6, 10, radio::ClearRetransAddr());
  (void)tried;
  b.answers.OnPacket(AnswerPacket('O'), radio::ClearRetransAddr());
  EXPECT_EQ(untried->state, radio::RF_TASK::kDone) << "the first tried 'e' is completed";
  EXPECT_TRUE(untried->tile->hint.ends_with("\nEPROM прочитано с 1-й попытки..."));

  const uint16_t words[] = {0};
  // The operation word holds the function in its low byte, the register address in the next two
  // and the count in the top one: function 3, address 100, count 2. Two equal operations are
  // queued to see what a single answer does to both.
  auto* m1 = b.q.QueueModbusOperation(TTDVE{}, kAnswerBlock, 3 | (100u << 8) | (2u << 24), words, radio::ClearRetransAddr());
  auto* m2 = b.q.QueueModbusOperation(TTDVE{}, kAnswerBlock, 3 | (100u << 8) | (2u << 24), words, radio::ClearRetransAddr());
  b.TryAll();
  BUFFER_PACKET modbus = AnswerPacket('B');
  // Bytes 10 to 13 follow the layout of the operation word. 0x83 is function 3 with the high bit
  // set, the MODBUS mark of an exception, and byte 14 then carries the exception code shown in the
  // hint.
  modbus.Packet[10] = 0x83;
  modbus.Packet[11] = 100;
  modbus.Packet[13] = 2;
  modbus.Packet[14] = 2;
  b.answers.OnPacket(modbus, radio::ClearRetransAddr());
  EXPECT_EQ(m1->state, radio::RF_TASK::kDone);
  // One answer completes both equal operations, not just the first in the queue.
  EXPECT_EQ(m2->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(m1->tile->hint.ends_with("\nИсключительная ошибка MODBUS=2"));

  auto* ram = b.q.QueueRamRead(TTDVE{}, kAnswerBlock, 0x1234, 8, radio::ClearRetransAddr());
  auto* archive = b.q.QueueArchiveRead(TTDVE{}, kAnswerBlock, 3, radio::ClearRetransAddr());
  b.TryAll();
  // A RAM answer is matched by address, low byte first in bytes 6 and 7, and by the count in byte
  // 8. Here the address 0x1234 fits but 7 bytes are not the 8 asked for.
  b.answers.OnPacket(AnswerPacket('A', {0x34, 0x12, 7}), radio::ClearRetransAddr());
  EXPECT_TRUE(ram->Pending()) << "another byte count leaves the read pending";
  b.answers.OnPacket(AnswerPacket('A', {0x34, 0x12, 8}), radio::ClearRetransAddr());
  EXPECT_EQ(ram->state, radio::RF_TASK::kDone);
  // Byte 6 of an archive answer is compared with the number requested: 2 leaves the request for 3
  // pending, and the next packet with 3 completes it.
  b.answers.OnPacket(AnswerPacket('H', {2}), radio::ClearRetransAddr());
  EXPECT_TRUE(archive->Pending());
  b.answers.OnPacket(AnswerPacket('H', {3}), radio::ClearRetransAddr());
  EXPECT_EQ(archive->state, radio::RF_TASK::kDone);
}

// Two writes to one device are confirmed in turn. An OK completes a write that has been tried, so
// the second write stays pending through the first OK and needs its own sending and its own OK.
TEST(RadioTaskAnswers, WriteConfirmations) {
  AnswerBench b;
  auto* fob = b.q.QueueKeyFobNumber(TTDVE{}, kAnswerBlock, 777);
  const uint32_t new_id = 5 + (22u << 16);
  auto* renumber = b.q.QueueTdvkIdWrite(TTDVE{}, kAnswerBlock, new_id, radio::ClearRetransAddr());
  b.TryAll();
  EXPECT_EQ(renumber->tries, 0u) << "one write to a device at a time: the second waits for the first's OK";
  b.answers.OnPacket(AnswerPacket('+'), radio::ClearRetransAddr());
  EXPECT_EQ(fob->state, radio::RF_TASK::kDone) << "the OK carrying the old fob number";
  EXPECT_EQ(fob->tile->block_label, "Брелок: 777");
  EXPECT_TRUE(renumber->Pending());
  // The first write is confirmed by now, so the device is free and this call really sends the
  // identifier change.
  b.TryAll();
  BUFFER_PACKET under_new = AnswerPacket('+');
  // The device answers under its new number, 22-5, which is 5, 0 and 22 in bytes 2 to 4. The task
  // was queued for 21-300, so it has to be found by the identifier it writes and not by its
  // addressee.
  under_new.Packet[2] = 5;
  under_new.Packet[3] = 0;
  under_new.Packet[4] = 22;
  b.answers.OnPacket(under_new, radio::ClearRetransAddr());
  EXPECT_EQ(renumber->state, radio::RF_TASK::kDone);
  EXPECT_EQ(renumber->tile->block_label, "№: 22-5");
}

// An identifier change confirmed under the new number tells the counters
// window (old and new number); the retransmitter tile changes its number only
// when the OK came through the retransmitter that now bears that number.
TEST(RadioTaskAnswers, AConfirmedNewIdentifierRenumbersTheCounterTileAndARetransmittersOwnTile) {
  const uint32_t new_id = 5 + (22u << 16);
  // The rows differ in the route of the OK alone. The counter hook must fire in all three, the
  // retransmitter hook just where the route's identifier equals the new number.
  struct Case {
    const char* name;
    radio::RETRANS_ADDR via;
    bool retrans_renumbered;
  } cases[] = {
      {"heard directly", radio::ClearRetransAddr(), false},
      {"through the renumbered retransmitter itself", radio::MakeRetransAddr(new_id, 1), true},
      {"through another retransmitter", radio::MakeRetransAddr(7 + (23u << 16), 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bench for each row keeps a task or an unconfirmed write of one case from affecting
    // the next.
    AnswerBench b;
    std::vector<std::pair<uint32_t, uint32_t>> counters, retransmitters;
    b.answers.BlockRenumbered = [&](uint32_t o, uint32_t n) { counters.emplace_back(o, n); };
    b.answers.RetransRenumbered = [&](uint32_t o, uint32_t n) { retransmitters.emplace_back(o, n); };
    auto* renumber = b.q.QueueTdvkIdWrite(TTDVE{}, kAnswerBlock, new_id, radio::ClearRetransAddr());
    b.TryAll();
    BUFFER_PACKET under_new = AnswerPacket('+');
    under_new.Packet[2] = 5;
    under_new.Packet[3] = 0;
    under_new.Packet[4] = 22;
    b.answers.OnWriteConfirmation(under_new, c.via);
    ASSERT_EQ(renumber->state, radio::RF_TASK::kDone);
    ASSERT_EQ(counters.size(), 1u);
    // Both hooks receive the old number first and the new one second; swapping them would rename
    // the wrong tile.
    EXPECT_EQ(counters[0], std::make_pair(kAnswerBlock, new_id));
    if (c.retrans_renumbered) {
      ASSERT_EQ(retransmitters.size(), 1u);
      EXPECT_EQ(retransmitters[0], std::make_pair(kAnswerBlock, new_id));
    } else {
      EXPECT_TRUE(retransmitters.empty());
    }
  }
  // An OK under the old number completes the change as an ordinary write:
  // nothing is renumbered.
  AnswerBench b;
  // One counter serves both hooks, so a zero at the end shows that neither was called.
  int told = 0;
  b.answers.BlockRenumbered = [&](uint32_t, uint32_t) { ++told; };
  b.answers.RetransRenumbered = [&](uint32_t, uint32_t) { ++told; };
  auto* renumber = b.q.QueueTdvkIdWrite(TTDVE{}, kAnswerBlock, new_id, radio::ClearRetransAddr());
  b.TryAll();
  // The OK comes from the old number and by a route bearing that same number. Even so it counts as
  // an ordinary write, because renumbering depends on the sender having the new number.
  b.answers.OnWriteConfirmation(AnswerPacket('+'), radio::MakeRetransAddr(kAnswerBlock, 1));
  EXPECT_EQ(renumber->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(renumber->tile->hint.ends_with("\nПараметры записаны с 1-й попытки...")) << renumber->tile->hint;
  EXPECT_EQ(told, 0);
}

// Follows the answer to a 'g' packet through three outcomes: the closing packet when nothing is
// pending, a pending task that is refused and then taken, and a LoRaWAN task held back by its last
// sending time.
TEST(RadioTaskAnswers, ListeningDevicesGetTheirTaskOrTheClosingPacket) {
  AnswerBench b;
  BUFFER_PACKET g = AnswerPacket('g');
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_TRUE(b.sent.empty()) << "no closing packet unless asked for";
  // The closing packet goes through the send path: a fake receiver takes it.
  struct ClosingReceiver : testsupport::IdleTdveSender {
    std::vector<uint8_t> got;
    bool Send(std::span<const uint8_t> p, uint8_t) override {
      // The span belongs to the caller, so the bytes are copied for checking after the call has
      // returned.
      got.assign(p.begin(), p.end());
      return true;
    }
  } receiver;
  b.path.FindReceiver = [&receiver](uint8_t) -> radio::TdveSender* { return &receiver; };
  // Replaces the send path's waiting so that the test takes no real time.
  b.path.Sleep = [](int) {};
  b.answers.send_end = true;
  g.Info.Address = 5;
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  // Six bytes are compared below and at least one more must follow them for the checksum; the
  // assertion also keeps begin() + 6 within the vector.
  ASSERT_GE(receiver.got.size(), 7u);
  // The closing packet is addressed to the device that was heard: its length 7, the type 0xFF,
  // then 300 low byte first, 21 and a zero.
  EXPECT_EQ(std::vector<uint8_t>(receiver.got.begin(), receiver.got.begin() + 6),
            (std::vector<uint8_t>{7, 0xFF, 300 & 0xFF, 300 >> 8, 21, 0}));
  EXPECT_TRUE(radio::CheckPacketCrc(receiver.got));

  // A packet the receiver does not take (its periodic packet runs) is no
  // try, and a task done once sent is not told done.
  struct RefusingReceiver : testsupport::IdleTdveSender {
  } refusing;
  // The reply to a listening device goes out by the send path, not by q.SendPacket, which takes
  // everything in this bench. A refusal therefore has to come from the receiver found here.
  b.path.FindReceiver = [&refusing](uint8_t) -> radio::TdveSender* { return &refusing; };
  auto* extend = b.q.QueueCalibrationExtend(TTDVE{}, kAnswerBlock, radio::ClearRetransAddr(), 0);
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_EQ(extend->tries, 0u);
  EXPECT_TRUE(extend->Pending()) << "not told sent over a packet that never left";
  b.path.FindReceiver = [&receiver](uint8_t) -> radio::TdveSender* { return &receiver; };
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  // The same pending task goes with the next 'g' packet. Its kind expects no answer, so being
  // taken by the receiver is enough to complete it.
  EXPECT_EQ(extend->state, radio::RF_TASK::kDone);
  b.q.DeleteTask(extend);

  // A LoRaWAN route is not repeated within a minute.
  struct ServerClient : radio::RadioClientSender {
    std::string EntryName() const override { return "srv"; }
    bool HasFullAccess() const override { return true; }
    bool QueueSend(std::string_view) override { return true; }
  } client;
  b.path.FindClient = [&client](std::string_view) -> radio::RadioClientSender* { return &client; };
  TTDVE lora;
  lora.Source = radio::kServerSource;
  std::strcpy(lora.TdveName, "LoraWan1");
  auto* t = b.q.QueueControlWrite(lora, kAnswerBlock, 1, 0, radio::ClearRetransAddr(), "", 0);
  b.q.SendTaskPacket(*t, lora, "");
  // The count is read back instead of being assumed to be 1, since a task on a LoRaWAN route may
  // already be sent while it is queued.
  const uint32_t tries = t->tries;
  g.Info = lora;  // the meter heard through the same server
  // The limit is tested on both sides: 59999 ms after the last sending the task is not repeated,
  // and one millisecond later, at 60000, it is.
  b.now += 59999;
  receiver.got.clear();
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_EQ(t->tries, tries);
  b.now += 1;
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_EQ(t->tries, tries + 1);
}

namespace {

// An EPROM answer of the retransmitter 21-300 itself: address, count, data
// from byte 8, its firmware version in byte 5.
BUFFER_PACKET AnswerEprom(uint8_t address, std::vector<uint8_t> data, uint8_t version = 0) {
  BUFFER_PACKET p = AnswerPacket('O');
  // The 9 covers the eight bytes before the data and one after it, so six data bytes give a length
  // of 15.
  p.Packet[0] = static_cast<uint8_t>(9 + data.size());
  p.Packet[5] = version;
  p.Packet[6] = address;
  p.Packet[7] = static_cast<uint8_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) p.Packet[8 + i] = data[i];
  return p;
}

// Records what the retransmitter hooks receive. Clearing calls does not clear kept, bytes or
// version, which hold the values of the last hook that set them, so check calls before trusting
// the rest.
struct AnswerHookLog {
  std::vector<std::string> calls;
  std::vector<uint8_t> kept, bytes;
  uint8_t version = 0;
};

// Fills the hooks with recorders. They hold log by reference, so it must outlive any packet given
// to answers. The name pushed into calls tells which editor was chosen, and the order of calls is
// kept.
void HookAnswers(radio::RadioTaskAnswers& answers, AnswerHookLog& log) {
  auto& h = answers.retrans;
  h.EditRetransRadio = [&log](const radio::RETRANS_ADDR&, std::span<const uint8_t> b) {
    log.calls.push_back("radio");
    log.bytes.assign(b.begin(), b.end());
  };
  h.EditRetransRadio105 = [&log](const radio::RETRANS_ADDR& r, std::span<const uint8_t> k, std::span<const uint8_t> b) {
    log.calls.push_back("radio105");
    log.kept.assign(k.begin(), k.end());
    log.bytes.assign(b.begin(), b.end());
    log.version = r.Version;
  };
  h.EditRetransParamsTail = [&log](const radio::RETRANS_ADDR&, std::span<const uint8_t> k, std::span<const uint8_t> b) {
    log.calls.push_back("params tail");
    log.kept.assign(k.begin(), k.end());
    log.bytes.assign(b.begin(), b.end());
  };
  h.MercurySettings = [&log](const radio::RETRANS_ADDR&, std::span<const uint8_t> b) {
    log.calls.push_back("mercury");
    log.bytes.assign(b.begin(), b.end());
  };
  h.ShowMessage = [&log](const std::string& text, const std::string& caption) {
    log.calls.push_back(caption + ": " + text);
  };
  h.UpdateDgbFirmware = [&log](const radio::RETRANS_ADDR& r) {
    log.calls.push_back("dgb " + std::to_string(r.Id.Value()) + " zone " + std::to_string(r.Zone));
  };
}

}  // namespace

TEST(RadioTaskAnswers, RetransmitterSetUpReadsGoOnToTheirSecondReadAndTheirEditors) {
  AnswerBench b;
  AnswerHookLog log;
  HookAnswers(b.answers, log);
  // The route bears the same identifier as the packets' sender, which marks the answer as coming
  // through the retransmitter itself. The follow-up read and the editors depend on this match, as
  // the last part of the test shows.
  const radio::RETRANS_ADDR via = radio::MakeRetransAddr(kAnswerBlock, 1);
  // Kind 1: bytes 36..41 are kept and 42..49 read next; both reach the
  // TRC105 editor with the retransmitter's version.
  auto* first = b.q.QueueRetransRequestKind1(TTDVE{}, via);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(36, {1, 2, 3, 4, 5, 6}), via);
  EXPECT_EQ(first->state, radio::RF_TASK::kDone);
  // The completed first read stays in the queue and the second was added while its answer was
  // handled, which makes two.
  ASSERT_EQ(b.q.Count(), 2);
  radio::RF_TASK& second = *b.q.Tasks()[1];
  // The first read covered six bytes from 36, so the second starts at 36 + 6 = 42 and takes 8, up
  // to byte 49.
  EXPECT_EQ(second.packet[10], 42);
  EXPECT_EQ(second.packet[11], 8);
  EXPECT_EQ(second.replyKind, 2);
  EXPECT_TRUE(second.retryOnTimeout);
  EXPECT_EQ(second.answerTimeout, 20000u);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(42, {11, 12, 13, 14, 15, 16, 17, 18}, 61), via);
  EXPECT_EQ(log.calls, std::vector<std::string>{"radio105"});
  EXPECT_EQ(log.kept, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(log.bytes, (std::vector<uint8_t>{11, 12, 13, 14, 15, 16, 17, 18}));
  // The route was made without a version. The 61 comes from byte 5 of the second answer and is put
  // into the address given to the editor.
  EXPECT_EQ(log.version, 61);

  // Kind 3 then 2: the parameters' tail with the first ten bytes.
  log.calls.clear();
  // This pair reads ten bytes from 15 and then seven from 25. Its second read has kind 2 like the
  // one above yet ends in another editor, so the kind alone does not decide where the bytes go.
  b.q.QueueRetransRequestKind3(TTDVE{}, via);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), via);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(25, {21, 22, 23, 24, 25, 26, 27}), via);
  EXPECT_EQ(log.calls, std::vector<std::string>{"params tail"});
  EXPECT_EQ(log.kept.size(), 10u);
  EXPECT_EQ(log.bytes.size(), 7u);

  // An answer that did not come through the retransmitter itself completes
  // the read and goes no further.
  log.calls.clear();
  // Tasks completed earlier are still in the queue, so the check below compares with this count:
  // one more is the read itself, and a follow-up read would make it two.
  const int before = b.q.Count();
  auto* direct = b.q.QueueRetransRequestKind1(TTDVE{}, via);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(36, {1, 2, 3, 4, 5, 6}), radio::ClearRetransAddr());
  EXPECT_EQ(direct->state, radio::RF_TASK::kDone);
  EXPECT_EQ(b.q.Count(), before + 1);
  EXPECT_TRUE(log.calls.empty());
}

TEST(RadioTaskAnswers, RestartsMeterSettingsAndParameterAnswersAreShown) {
  AnswerBench b;
  AnswerHookLog log;
  HookAnswers(b.answers, log);
  const radio::RETRANS_ADDR via = radio::MakeRetransAddr(kAnswerBlock, 1);
  // Kind 4: the restart count, or the old firmware's word.
  auto* restarts = b.q.QueueRetransRestartsRequest(TTDVE{}, via);
  b.TryAll();
  // The count is two bytes, low first: 5 + 1 * 256 = 261. Both bytes 0xFF, as in the next answer,
  // are not shown as 65535 but as firmware without a restart counter.
  b.answers.OnPacket(AnswerEprom(33, {5, 1}), via);
  EXPECT_EQ(log.calls, std::vector<std::string>{"Сообщение: Количество перезапуcков: 261"});
  EXPECT_TRUE(restarts->tile->hint.ends_with("\nКоличество перезапуcков: 261"));
  log.calls.clear();
  b.q.QueueRetransRestartsRequest(TTDVE{}, via);
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(33, {0xFF, 0xFF}), via);
  EXPECT_EQ(log.calls, std::vector<std::string>{"Сообщение: Версия ПО не поддерживает счетчик перезапуска..."});

  // Kind 5: the meters' addresses in the hint, the settings to their editor.
  log.calls.clear();
  auto* meters = b.q.QueueRetransMercuryRequest(TTDVE{}, via);
  b.TryAll();
  std::vector<uint8_t> settings(19, 0);
  // Bytes 3 to 6 are the first meter's address. The next four are filled with 0xFF, which stands
  // for no meter and must add no line to the hint.
  settings[3] = 0x12;
  settings[4] = 0x34;
  settings[5] = 0x56;
  settings[6] = 0x78;
  std::fill(settings.begin() + 7, settings.begin() + 11, 0xFF);
  b.answers.OnPacket(AnswerEprom(35, settings), via);
  EXPECT_EQ(log.calls, std::vector<std::string>{"mercury"});
  EXPECT_EQ(log.bytes, settings);
  const std::string& hint = meters->tile->hint;
  // One valid meter: its address after the read's own two lines.
  EXPECT_EQ(std::count(hint.begin(), hint.end(), '\n'), 2) << hint;
  // The expected text is made by the same MercAddressToText, so this checks which bytes are taken
  // and not how an address is formatted.
  EXPECT_TRUE(hint.ends_with("\n" + radio::MercAddressToText(std::span<const uint8_t>(settings).subspan(3, 4))));

  // Kind 6: a parameter of any block, 1..4 bytes low first.
  log.calls.clear();
  auto* param = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 40, 2, radio::ClearRetransAddr());
  // The kind and the name are set after queuing, which works because a direct read is not sent at
  // once and both are used when the answer arrives.
  param->replyKind = 6;
  param->paramName = "Период";
  b.TryAll();
  // Low byte first, 0x34 and 0x12 make 0x1234, which is 4660.
  b.answers.OnPacket(AnswerEprom(40, {0x34, 0x12}), radio::ClearRetransAddr());
  EXPECT_EQ(log.calls, std::vector<std::string>{"Получен параметр: Период: 4660\nСерийный номер: 21-300"});
  EXPECT_TRUE(param->tile->hint.ends_with("\nПериод: 4660"));
  log.calls.clear();
  // Five bytes are too wide for a parameter value, so the read is completed but no message is
  // shown.
  auto* wide = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 40, 5, radio::ClearRetransAddr());
  wide->replyKind = 6;
  b.TryAll();
  b.answers.OnPacket(AnswerEprom(40, {1, 2, 3, 4, 5}), radio::ClearRetransAddr());
  EXPECT_EQ(wide->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(log.calls.empty());
}

TEST(RadioTaskAnswers, ParameterTwoFortyNineStartsTheDgbUpdateOfANewRetransmitter) {
  AnswerBench b;
  AnswerHookLog log;
  HookAnswers(b.answers, log);
  radio::RETRANS_ADDR via = radio::MakeRetransAddr(kAnswerBlock, 2);
  // Queues a parameter write with the given firmware version in its route, sends it and confirms
  // it. The OK arrives by via, which has no version set, so the version that counts is the one
  // kept in the task's route. Confirming before returning leaves the device free for the next
  // write.
  const auto write = [&](uint8_t param, uint8_t version) {
    radio::RETRANS_ADDR route = via;
    route.Version = version;
    auto* task = b.q.QueueRetransParamWrite(TTDVE{}, kAnswerBlock, param, 1, route);
    b.TryAll();
    b.answers.OnPacket(AnswerPacket('+'), via);
    return task;
  };
  auto* old_firmware = write(249, 59);
  EXPECT_EQ(old_firmware->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(log.calls.empty());
  write(248, 60);
  EXPECT_TRUE(log.calls.empty());
  write(249, 60);
  // Both conditions are needed: 249 with version 59 and 248 with version 60 started nothing, and
  // 249 with version 60 did. The zone comes from the route.
  EXPECT_EQ(log.calls, std::vector<std::string>{"dgb " + std::to_string(kAnswerBlock) + " zone 2"});
}

// A write try that ended unconfirmed leaves its device unsettled: an OK from
// it then confirms no write, and the next write, even one sent at once, is
// held. A battery device settles with its next packet of its own (over a
// LoRaWAN server, the second: the server delivers at the next contact),
// however long that takes; a device that always listens (a retransmitter's
// own write, resent on time-out) settles also once its answer time has
// passed again. Then the held write goes.
TEST(RadioTaskAnswers, AnUnsettledDeviceSettlesByItsOwnPacketOrItsAnswerTime) {
  enum class Device { kBattery, kBatteryOverLoraWan, kRetransmitter };
  struct Row {
    const char* name;
    Device device;
    int packets;  // of its own, before the held write goes
  };
  const Row rows[] = {
      {"battery meter, its write deleted after its try", Device::kBattery, 1},
      {"battery meter over a LoRaWAN server", Device::kBatteryOverLoraWan, 2},
      {"retransmitter, its own write out of tries", Device::kRetransmitter, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AnswerBench b;
    TTDVE route{};
    if (row.device == Device::kBatteryOverLoraWan) {
      route.Source = radio::kServerSource;
      std::strcpy(route.TdveName, "LoraWan1");
    }
    radio::RF_TASK* next = nullptr;
    if (row.device == Device::kRetransmitter) {
      const radio::RETRANS_ADDR itself = radio::MakeRetransAddr(kAnswerBlock, 1);
      radio::RF_TASK* first = b.q.QueueRetransParamWrite(route, kAnswerBlock, 5, 1, itself);
      ASSERT_EQ(b.sent.size(), 1u);
      // Lets the answer time pass again and again until the tries run out. The loop ends because
      // each time-out adds to the tries and the queue fails a task past its limit.
      while (first->Pending()) {
        b.now += first->answerTimeout;
        b.q.CheckTaskTimeouts();
      }
      ASSERT_EQ(first->state, radio::RF_TASK::kFailed);
      const size_t sent = b.sent.size();
      next = b.q.QueueRetransParamWrite(route, kAnswerBlock, 6, 2, itself);
      EXPECT_EQ(b.sent.size(), sent) << "held, not sent at once";
      // The held write has not been sent, so this OK can belong just to the failed one and must
      // not complete it.
      b.answers.OnPacket(AnswerPacket('+', {'P'}), itself);
      EXPECT_TRUE(next->Pending());
      // The wait is counted anew from the clock as it stands here: one millisecond short of the
      // answer time the write is still held, and at the full time it goes.
      b.now += next->answerTimeout - 1;
      b.q.CheckTaskTimeouts();
      EXPECT_EQ(b.sent.size(), sent) << "within the answer time a late OK may still come";
      b.now += 1;
      b.q.CheckTaskTimeouts();
      EXPECT_EQ(b.sent.size(), sent + 1);
      EXPECT_EQ(next->tries, 1u);
      continue;
    }
    const uint8_t one[1] = {1};
    radio::RF_TASK* first = b.q.QueueEpromWrite(route, kAnswerBlock, 33, one, radio::ClearRetransAddr(), "", 0);
    ASSERT_TRUE(b.q.SendTaskPacket(*first, route, ""));
    // Deleting the task does not free the device. The try was sent and may still take effect, so
    // the next write is held although the queue no longer has the first one.
    b.q.DeleteTask(first);
    const uint8_t two[1] = {2};
    next = b.q.QueueEpromWrite(route, kAnswerBlock, 34, two, radio::ClearRetransAddr(), "", 0);
    EXPECT_FALSE(b.q.SendTaskPacket(*next, route, "")) << "held";
    EXPECT_EQ(b.sent.size(), 1u);
    b.answers.OnPacket(AnswerPacket('+', {'E'}), radio::ClearRetransAddr());
    EXPECT_TRUE(next->Pending()) << "the OK may be the deleted write's";
    b.now += 3600000;
    b.q.CheckTaskTimeouts();
    EXPECT_EQ(b.sent.size(), 1u) << "a battery device settles only by its own packet";
    BUFFER_PACKET report = AnswerPacket('S');
    report.Info = route;
    // Runs packets - 1 times: not at all for the meter heard directly, once over the LoRaWAN
    // server. The packet after the loop is then the one that settles the device.
    for (int i = 1; i < row.packets; ++i) {
      b.now += 60000;
      b.answers.OnPacket(report, radio::ClearRetransAddr());
      EXPECT_EQ(b.sent.size(), 1u) << "the server delivers the old try at this contact";
    }
    b.now += 60000;
    // The packet that settles the device also releases the held write within the same call, since
    // the meter is listening now. An OK from here on can confirm it.
    b.answers.OnPacket(report, radio::ClearRetransAddr());
    EXPECT_EQ(b.sent.size(), 2u);
    EXPECT_EQ(next->tries, 1u);
    b.answers.OnPacket(AnswerPacket('+', {'E'}), radio::ClearRetransAddr());
    EXPECT_EQ(next->state, radio::RF_TASK::kDone);
  }
}
