// The queue of radio commands: sending, attempts, time-outs, tiles and
// deletion, the requests that make tasks and the access check.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kQueueBlock = 300 + (21u << 16);
constexpr uint32_t kQueueRetrans = 5 + (21u << 16);

// Like a radio that can be switched to refusing: with accept false a packet is neither recorded
// nor counted as sent. The clock is moved by hand, so time-outs are exact to the millisecond.
struct QueueBench {
  uint32_t now = 1000;
  bool accept = true;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint32_t> counters_gone;
  int pages_shown = 0;
  radio::RadioTaskQueue q;

  QueueBench() {
    q.Tick = [this] { return now; };
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      if (accept) sent.emplace_back(p.begin(), p.begin() + n);
      return accept;
    };
    q.DefaultSendInfo = [] {
      TTDVE r;
      r.Address = 5;
      return r;
    };
    q.ShowPacketsPage = [this] { ++pages_shown; };
    q.CounterCommandGone = [this](uint32_t id) { counters_gone.push_back(id); };
  }
};

}  // namespace

TEST(RadioTaskQueue, EpromWriteSizesAndTileOfANewTask) {
  QueueBench b;
  // The two sizes lie on either side of the limit: 31 bytes are accepted and give a packet length
  // of 44, 13 more than the data, while 32 bytes give a null result and leave the queue as it was.
  const std::vector<uint8_t> data31(31, 1), data32(32, 1);
  radio::RF_TASK* t = b.q.QueueEpromWrite(TTDVE{}, kQueueBlock, 40, data31, radio::ClearRetransAddr(), "", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->packet[0], 44);
  EXPECT_EQ(t->packet[1], 'E');
  EXPECT_EQ(t->text, "Запись в EPROM...");
  ASSERT_TRUE(t->tile.has_value());
  EXPECT_EQ(t->tile->top, 0);
  EXPECT_EQ(t->tile->block_label, "№: 21-300");
  EXPECT_EQ(b.pages_shown, 1);
  EXPECT_EQ(b.q.QueueEpromWrite(TTDVE{}, kQueueBlock, 40, data32, radio::ClearRetransAddr(), "", 0), nullptr);
  EXPECT_EQ(b.q.Count(), 1);
  radio::RF_TASK* second = b.q.QueueFlashRead(TTDVE{}, kQueueBlock, 0x8000, 8, radio::ClearRetransAddr());
  // Tiles are stacked from the top, 56 apart, in queue order; the refused write took no place.
  EXPECT_EQ(second->tile->top, 56);
  EXPECT_EQ(second->tile->caption, "Чтение архива");
}

TEST(RadioTaskQueue, RetransmitterTaskGoesAtOnceDirectTaskWaits) {
  QueueBench b;
  radio::RF_TASK* direct = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::ClearRetransAddr());
  EXPECT_TRUE(b.sent.empty());
  EXPECT_EQ(direct->state, radio::RF_TASK::kQueued);
  EXPECT_FALSE(direct->retryOnTimeout);
  // A route through a retransmitter makes the queue send during the call and turns on the retry at
  // time-out. The direct read above has neither, as its device is reached when it is next heard.
  radio::RF_TASK* via = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::MakeRetransAddr(kQueueRetrans, 0));
  ASSERT_EQ(b.sent.size(), 1u);
  EXPECT_EQ(via->state, radio::RF_TASK::kSent);
  EXPECT_EQ(via->tries, 1u);
  EXPECT_TRUE(via->retryOnTimeout);
  EXPECT_EQ(via->tile->hint, "Запрос EPROM ...\nПослан пакет...Попытка 1");
  // A refused send counts nothing.
  b.accept = false;
  EXPECT_FALSE(b.q.SendTaskPacket(*direct, TTDVE{}, ""));
  EXPECT_EQ(direct->tries, 0u);
}

TEST(RadioTaskQueue, TheTwentyFirstAttemptFailsTheTask) {
  QueueBench b;
  radio::RF_TASK* t = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::ClearRetransAddr());
  // Attempts are marked without sending, so this tests the counter alone: 20 are allowed and the
  // next one fails the task instead of being counted as a further send.
  for (int i = 0; i < 20; ++i) b.q.MarkTaskAttempt(*t, "");
  EXPECT_EQ(t->state, radio::RF_TASK::kSent);
  b.q.MarkTaskAttempt(*t, "");
  EXPECT_EQ(t->state, radio::RF_TASK::kFailed);
  EXPECT_EQ(t->tile->hint, "Запрос EPROM ...\nЗакончились попытки...Не удалось...");
  EXPECT_EQ(t->tile->picture, radio::TaskPicture::Error);
}

TEST(RadioTaskQueue, RetryingTaskResendsAfterItsTimeoutAndCountsTwice) {
  QueueBench b;
  // The task is for the retransmitter but its route is clear, so it is not sent on queuing and the
  // test makes the first try itself.
  radio::RF_TASK* t = b.q.QueueRetransParamWrite(TTDVE{}, kQueueRetrans, 3, 7, radio::ClearRetransAddr());
  b.q.SendTaskPacket(*t, t->route, "");
  ASSERT_EQ(t->tries, 1u);
  EXPECT_EQ(t->answerTimeout, 20000u);
  b.now += 19999;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(t->tries, 1u);
  b.now += 1;
  b.q.CheckTaskTimeouts();
  // The resend and the time-out handling both count an attempt, so one retry takes the tries from
  // 1 to 3. It also leaves the state at kQueued although the packet has gone.
  EXPECT_EQ(t->tries, 3u);
  EXPECT_EQ(b.sent.size(), 2u);
  EXPECT_EQ(t->state, radio::RF_TASK::kQueued);
  EXPECT_EQ(t->tile->hint, t->text + "\nПовторная попытка 3 ...");
  // A direct task that does not retry waits for its addressee without end.
  radio::RF_TASK* direct = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::ClearRetransAddr());
  b.q.SendTaskPacket(*direct, TTDVE{}, "");
  b.now += 100000;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(direct->tries, 1u);
  EXPECT_EQ(direct->state, radio::RF_TASK::kSent);
}

TEST(RadioTaskQueue, ATaskThatFailsOnTimeoutEndsUnansweredAndIsNotSentAgain) {
  QueueBench b;
  radio::RF_TASK* t = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 1, radio::ClearRetransAddr());
  // Both fields are set before the sending that starts the answer time. With failOnTimeout the
  // task ends at 2000 ms instead of being resent or waiting for its device.
  t->answerTimeout = 2000;
  t->failOnTimeout = true;
  b.q.SendTaskPacket(*t, TTDVE{}, "");
  ASSERT_EQ(b.sent.size(), 1u);
  b.now += 1999;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(t->state, radio::RF_TASK::kSent);
  b.now += 1;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(t->state, radio::RF_TASK::kFailed);
  EXPECT_EQ(t->tile->picture, radio::TaskPicture::Error);
  EXPECT_EQ(t->tile->hint, "Запрос EPROM ...\nЗакончились попытки...Не удалось...");
  b.now += 100000;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(b.sent.size(), 1u);
  EXPECT_EQ(t->tries, 1u);
}

// A task sent at once whose packet the receiver did not take (its periodic
// packet ran) is not told sent; when its answer time has passed it goes
// again (a device that listens all the time and is retried) or fails (one
// that fails on time-out), and a battery meter's task waits for its next
// packet.
TEST(RadioTaskQueue, ARefusedSendIsNoTryYetIsRetriedOrFailedOnTime) {
  QueueBench b;
  b.accept = false;
  // Three tasks are refused alike and differ in what the time-out does: this one retries after its
  // 20000 ms, the next fails after 2000 ms, and the third has neither rule and waits.
  radio::RF_TASK* retried = b.q.QueueRetransParamWrite(TTDVE{}, kQueueRetrans, 3, 7, radio::ClearRetransAddr());
  radio::RF_TASK* failing = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 1, radio::ClearRetransAddr());
  failing->answerTimeout = 2000;
  failing->failOnTimeout = true;
  // Another block number keeps this read apart from the failing one, which is for a different
  // device.
  radio::RF_TASK* waiting = b.q.QueueEpromRead(TTDVE{}, kQueueBlock + 1, 6, 1, radio::ClearRetransAddr());
  for (radio::RF_TASK* t : {retried, failing, waiting}) {
    EXPECT_FALSE(b.q.SendTaskPacket(*t, t->route, ""));
    EXPECT_EQ(t->tries, 0u);
    EXPECT_EQ(t->state, radio::RF_TASK::kQueued);
    EXPECT_EQ(t->tile->hint, t->text + "\nНе удается послать пакет...");
  }
  b.accept = true;
  b.now += 2000;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(failing->state, radio::RF_TASK::kFailed) << "its answer time passed with nothing sent";
  EXPECT_TRUE(b.sent.empty());
  // Together with the 2000 ms above this makes 20000 since the refused send, the answer time of
  // the retransmitter's write.
  b.now += 18000;
  b.q.CheckTaskTimeouts();
  ASSERT_EQ(b.sent.size(), 1u) << "the retransmitter's write went on its retry";
  EXPECT_EQ(b.sent[0][1], retried->packet[1]);
  EXPECT_EQ(retried->state, radio::RF_TASK::kQueued);
  EXPECT_FALSE(retried->refused);
  b.now += 100000;
  b.q.CheckTaskTimeouts();
  EXPECT_EQ(waiting->tries, 0u);
  EXPECT_TRUE(waiting->Pending());
}

TEST(RadioTaskQueue, DeletionByHandTimerAndClose) {
  QueueBench b;
  radio::RF_TASK* a = b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::ClearRetransAddr());
  radio::RF_TASK* c = b.q.QueueRamRead(TTDVE{}, kQueueBlock, 0x10, 4, radio::ClearRetransAddr());
  radio::RF_TASK* f = b.q.QueueRamRead(TTDVE{}, kQueueBlock + 1, 0x10, 4, radio::ClearRetransAddr());
  EXPECT_EQ(c->text, "Запрос RAM ...0010");
  // The completion time is the clock's 1000, from which the three minutes below are counted.
  b.q.CompleteTask(*a, BUFFER_PACKET{}, "\nПрочитано...", 0);
  f->state = radio::RF_TASK::kFailed;
  // Off, so that the completed task is removed by its age and not at once.
  b.q.auto_delete_done = false;
  b.q.auto_delete_after_3min = true;
  b.now += 180000;
  b.q.Timer2Tick();
  EXPECT_EQ(b.q.Count(), 3);  // exactly 180000 ms: kept
  b.now += 1;
  b.q.Timer2Tick();
  EXPECT_EQ(b.q.Count(), 2);  // the done one went; the failed one stays
  // The remaining tiles move up when one is removed, so the new first task is back at the top.
  EXPECT_EQ(b.q.Tasks()[0]->tile->top, 0);
  // Removes the RAM reads of this block; the failed read of the neighbouring block stays.
  b.q.DeleteRamReadTasks(kQueueBlock);
  ASSERT_EQ(b.q.Count(), 1);
  EXPECT_EQ(b.q.Tasks()[0].get(), f);
  b.q.QueueEpromRead(TTDVE{}, kQueueBlock, 6, 10, radio::ClearRetransAddr());
  b.q.ClearTasks();
  EXPECT_EQ(b.q.Count(), 0);
  // The id is reported for the read still pending when the queue was cleared. Neither the failed
  // task nor the ones removed earlier add an entry.
  EXPECT_EQ(b.counters_gone, std::vector<uint32_t>{kQueueBlock});  // only the pending one
}

TEST(RadioTaskQueue, PasswordAndRetransmitterQuestions) {
  QueueBench b;
  // Captured by reference, so assigning it changes the next reply. Four characters give no task,
  // eight are accepted.
  std::optional<std::string> answer = "1234";
  b.q.AskPassword = [&](const std::string&) { return answer; };
  EXPECT_EQ(b.q.QueuePasswordWrite(TTDVE{}, kQueueBlock, false, "12", radio::ClearRetransAddr()), nullptr);
  answer = "12345678";
  radio::RF_TASK* t = b.q.QueuePasswordWrite(TTDVE{}, kQueueBlock, true, "12", radio::ClearRetransAddr());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, "Запись нового пароля в ИРБАС-УВ...");
  EXPECT_EQ(t->packet[10], 246);

  bool asked = false;
  b.q.ChooseRetransmitter = [&](const radio::RETRANS_ADDR&) -> std::optional<radio::RETRANS_ADDR> {
    asked = true;
    // An empty choice means that the question was cancelled, and the request then gives null
    // without queuing a task.
    return std::nullopt;
  };
  EXPECT_EQ(b.q.QueueRetransEpromRequest(TTDVE{}, radio::ClearRetransAddr(), 6, 10), nullptr);
  EXPECT_TRUE(asked);
  // The top byte asks for 14 registers, which is refused with null; the same function with 2
  // registers is accepted below.
  EXPECT_EQ(b.q.QueueModbusOperation(TTDVE{}, kQueueBlock, 3 | (14u << 24), {}, radio::ClearRetransAddr()), nullptr);
  radio::RF_TASK* m =
      b.q.QueueModbusOperation(TTDVE{}, kQueueBlock, 3 | (100u << 8) | (2u << 24), {}, radio::ClearRetransAddr());
  EXPECT_EQ(m->text, "Операция с MODBUS регистром\n(функ. 3 Адр.=100 Кол.=2");
  // Zeros for the last two numbers are not sent as zeros: the packet carries 15 and 90 in their
  // place.
  radio::RF_TASK* valve = b.q.QueueGasValve(TTDVE{}, kQueueBlock, true, 0, 0, radio::ClearRetransAddr());
  EXPECT_EQ(valve->packet[10], 15);
  EXPECT_EQ(valve->packet[12], 90);
}

TEST(RadioTaskQueue, LoraWanRoutesSendAtOnce) {
  QueueBench b;
  TTDVE lora;
  lora.Source = 254;
  std::strcpy(lora.TdveName, "LoraWan-1");
  EXPECT_TRUE(radio::IsLoraWanRoute(lora));
  // Two rules meet here: a LoRaWAN route sends while queuing, and this kind is done once sent, so
  // the task is already complete on return. By a plain route it keeps doneWhenSent and waits.
  radio::RF_TASK* k = b.q.QueueCalibrationExtend(lora, kQueueBlock, radio::ClearRetransAddr(), 5);
  EXPECT_EQ(k->state, radio::RF_TASK::kDone);
  EXPECT_EQ(k->tile->hint, "Продление калибровочного режима...\nПослано...");
  radio::RF_TASK* plain = b.q.QueueCalibrationExtend(TTDVE{}, kQueueBlock, radio::ClearRetransAddr(), 5);
  EXPECT_EQ(plain->state, radio::RF_TASK::kQueued);
  EXPECT_TRUE(plain->doneWhenSent);
}

TEST(RadioTaskQueue, AccessCheckKeepsTheLastEntry) {
  std::string kept;
  int asked = 0;
  std::optional<std::string> entry = "wrong";
  // Stands in for the entry window. It checks that the last entry is offered as the starting text
  // and counts how often it was opened.
  auto ask = [&](const std::string& initial) {
    ++asked;
    EXPECT_EQ(initial, kept);
    return entry;
  };
  EXPECT_FALSE(radio::CheckAccessPassword(kept, ask));
  EXPECT_EQ(kept, "wrong");
  entry = std::nullopt;
  EXPECT_FALSE(radio::CheckAccessPassword(kept, ask));
  entry = "53170482";
  EXPECT_TRUE(radio::CheckAccessPassword(kept, ask));
  // The kept entry is already right, so no question is asked. The count stays at three: the wrong
  // entry, the cancelled one and the right one.
  EXPECT_TRUE(radio::CheckAccessPassword(kept, ask));
  EXPECT_EQ(asked, 3);

  // The code is a setting: params.ini's [Access] ServiceCode replaces the
  // default, which then no longer opens the menus.
  testsupport::TempDir dir;
  // ParamsIni is global and will point to a local object, so the old pointer must be put back
  // before ini goes out of scope, or later tests would use a destroyed file.
  TFastIniFile* saved = ParamsIni;
  TFastIniFile ini(dir.File("params.ini"));
  ParamsIni = &ini;
  ini.WriteString("Access", "ServiceCode", "1234");
  // Both the kept entry and the one given now are the default code, which no longer matches once
  // the setting holds another.
  EXPECT_FALSE(radio::CheckAccessPassword(kept, ask));
  entry = "1234";
  EXPECT_TRUE(radio::CheckAccessPassword(kept, ask));
  ParamsIni = saved;
}
