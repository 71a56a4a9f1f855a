/*
 * Holds the tasks for radio devices from queueing to their end, together with the tiles that show
 * them. The Queue functions build a packet and pass it to AddTask, which sends it at once when a
 * retransmitter is enabled; otherwise it waits for the device to be heard, for a LoRaWAN send or
 * for an explicit one. Sends go through SendTaskPacket, which counts tries, and CheckTaskTimeouts
 * repeats or fails what got no answer. Since a write confirmation does not say which write it
 * means, a device whose write ended unanswered is kept "unsettled" and its further writes are
 * held. Handlers are called after the queue's own state is updated, as they may queue or delete
 * tasks.
 */
#include "radio/task_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/send_path.h"

namespace radio {

namespace {

constexpr const char* kTaskFailedText = "\nЗакончились попытки...Не удалось...";

std::string TaskAddressHex4(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

}  // namespace

// The send tick starts at creation time, and a task through a retransmitter is by default repeated
// on timeout.
RF_TASK::RF_TASK(const TTDVE& route_in, const RETRANS_ADDR& retrans_in, uint32_t now)
    : lastSendTick(now), route(route_in), retrans(retrans_in), retryOnTimeout(retrans_in.Enabled != 0) {}

// Both the source number and the first seven characters of the name must match; whatever follows
// the prefix is ignored.
bool IsLoraWanRoute(const TTDVE& route) {
  return route.Source == 254 && std::strncmp(route.TdveName, "LoraWan", 7) == 0;
}

// The write types of which one at a time may be open per device. 'F' and 'U' tasks are answered by
// '+' too but do not count here.
bool RadioTaskQueue::IsAcknowledgedWrite(const RF_TASK& task) {
  switch (task.Type()) {
    case 'E': case 'P': case 'C': case 'c': case 'S': case 200: return true;
    default: return false;
  }
}

// A write waits while its device is unsettled or while another write to it has been sent and is
// still pending. With two open, one '+' could complete the wrong one. The task itself is left out
// of the comparison, so its own retry is not blocked.
bool RadioTaskQueue::WriteHeld(const RF_TASK& task) const {
  const uint32_t addressee = task.Addressee();
  if (Unsettled(addressee)) return true;
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) {
    return t.get() != &task && t->tries > 0 && t->Pending() && IsAcknowledgedWrite(*t) && t->Addressee() == addressee;
  });
}

// Each packet of the device uses up one of the expected ones. An entry with 2 left survives the
// first packet and is removed by the second.
void RadioTaskQueue::DeviceHeard(uint32_t addressee) {
  const auto it = unsettled_.find(addressee);
  if (it != unsettled_.end() && --it->second.packets_left <= 0) unsettled_.erase(it);
}

// Called when a write ends without its answer: a late '+' may still arrive and must not confirm
// the device's next write. A task that was never sent leaves nothing behind.
void RadioTaskQueue::Unsettle(const RF_TASK& task) {
  if (!IsAcknowledgedWrite(task) || task.tries == 0) return;
  // Must be asked before the subscript below, which creates the entry.
  const bool fresh = !unsettled_.contains(task.Addressee());
  Unsettling& u = unsettled_[task.Addressee()];
  // A LoRaWAN device has to be heard twice before it counts as settled, another one once. A larger
  // number already noted is kept.
  u.packets_left = std::max(u.packets_left, IsLoraWanRoute(task.route) ? 2 : 1);
  // The stricter of two wins: a device unsettled by a try that only its
  // next packet closes stays so until then.
  const uint32_t quiet_from = Now() + task.answerTimeout;
  if (fresh) {
    u.timed = task.retryOnTimeout || task.failOnTimeout;
    u.quiet_from = quiet_from;
  } else if (u.timed) {
    // An entry may turn from timed to untimed but not back, so a device that must be heard from is
    // not released by the clock.
    u.timed = task.retryOnTimeout || task.failOnTimeout;
    // The signed difference compares ticks correctly across a wrap, and the later moment wins.
    if (static_cast<int32_t>(quiet_from - u.quiet_from) > 0) u.quiet_from = quiet_from;
  }
}

// Keeps the order of writes: the search stops at the device's first pending write even if that one
// may not go, so a later write never overtakes it.
void RadioTaskQueue::SendHeldWrite(uint32_t addressee, const TTDVE& heard_through) {
  for (auto& t : tasks_) {
    if (!t->Pending() || t->Addressee() != addressee || !IsAcknowledgedWrite(*t)) continue;
    // Only the first pending write of the device may go, and only when
    // it was held from going at once.
    if (t->tries == 0 && t->sendWhenFree && !WriteHeld(*t)) {
      SendTaskPacket(*t, HasSendRoute(t->route) ? t->route : heard_through, "");
    }
    return;
  }
}

// Puts the task at the end of the queue and gives it a tile. The packet must be complete before
// the call, because the tile's caption and number come from it and it may be sent here. The
// returned reference stays valid when the list grows, as the list holds pointers.
RF_TASK& RadioTaskQueue::AddTask(std::unique_ptr<RF_TASK> owned) {
  tasks_.push_back(std::move(owned));
  RF_TASK& task = *tasks_.back();
  for (auto& t : tasks_) {
    if (t->tile) continue;
    // A new tile goes one step below the lowest existing one, or to 0 when there is none.
    int top = 0;
    for (auto& o : tasks_)
      if (o->tile) top = std::max(top, o->tile->top + kTileStep);
    TaskTile tile;
    tile.top = top;
    // The position is part of the name so that tiles made within one tick still get different
    // names.
    tile.name = "FrameTask" + std::to_string(Now() & 0x1FFFFFFF) + std::to_string(top);
    tile.hint = t->text;
    switch (t->Type()) {
      case 'F':
        tile.caption = "Программирование";
        tile.picture = TaskPicture::Programming;
        break;
      case 'c': tile.caption = "Калибровка"; break;
      case 'a': tile.caption = "Чтение RAM"; break;
      // The start address picks the caption: 0x7FFF still reads as FLASH, 0x8000 and above as
      // archive.
      case 'm': tile.caption = (t->packet[10] | t->packet[11] << 8) < 0x8000 ? "Чтение FLASH" : "Чтение архива"; break;
      default: break;
    }
    tile.block_label = "№: " + BlockIdToText(BLOCK_ID::FromValue(t->Addressee()));
    t->tile = tile;
  }
  Changed();
  if (ShowPacketsPage) ShowPacketsPage();
  // A retransmitter need not be waited for, so the first send happens here. Fields a caller sets
  // after AddTask returns come too late for it.
  if (task.retrans.Enabled) {
    if (task.Type() == 'F') {
      if (ProgramBlockStep) ProgramBlockStep(task, task.route);
    } else {
      SendTaskPacket(task, task.route, "");
    }
  }
  return task;
}

// Returns true when the packet was accepted and counted as a try. A held write is marked for
// SendHeldWrite, and a refused packet is marked for the timeout check; neither counts as a try.
bool RadioTaskQueue::SendTaskPacket(RF_TASK& task, const TTDVE& route, const std::string& hint) {
  if (!SendPacket) return false;
  if (!MaySend(task)) {
    task.sendWhenFree = true;
    return false;
  }
  // Runs right before the send, so changes it makes to the packet still go out.
  if (task.beforeSend) task.beforeSend(task);
  if (!SendPacket(route, task.packet, task.packet[0], task.retrans)) {
    // Together with the new send tick this lets CheckTaskTimeouts pick up a task whose tries are
    // still 0, once answerTimeout has passed.
    task.refused = true;
    task.lastSendTick = Now();
    if (task.tile) task.tile->hint = task.text + "\nНе удается послать пакет...";
    Changed();
    return false;
  }
  task.refused = false;
  MarkTaskAttempt(task, hint);
  return true;
}

void RadioTaskQueue::MarkTaskAttempt(RF_TASK& task, const std::string& hint) {
  const uint32_t now = Now();
  task.state = RF_TASK::kSent;
  // Set by the first send alone, since the total time of a programming is measured from it.
  if (task.firstSendTick == 0) task.firstSendTick = now;
  task.lastSendTick = now;
  ++task.tries;
  // Counts sends over the whole queue; the answer handling compares it to learn whether a packet
  // led to a send.
  ++attempts_;
  if (task.tries <= kMaxTries && task.tile) {
    task.tile->picture = TaskPicture::Working;
    task.tile->hint =
        task.text + (hint.empty() ? "\nПослан пакет...Попытка " + std::to_string(task.tries) : hint);
  }
  // The task fails when its count passes kMaxTries, even though this last packet has already gone
  // out.
  if (task.tries > kMaxTries) FailTask(task);
  Changed();
}

// Ends the task for good. The device is marked unsettled before the finished handler runs, so a
// write queued by that handler is already held.
void RadioTaskQueue::FailTask(RF_TASK& task) {
  task.state = RF_TASK::kFailed;
  task.endTick = task.lastSendTick = Now();
  if (task.tile) {
    task.tile->picture = TaskPicture::Error;
    task.tile->hint = task.text + kTaskFailedText;
  }
  // A failed task reports through finished, so its dropped handler must not fire when it is
  // deleted later.
  task.dropped = nullptr;
  // Copied because the handler may delete the task.
  const uint32_t addressee = task.Addressee();
  Unsettle(task);
  // The exchange empties the slot first, so the handler runs once even if it comes back into the
  // queue.
  if (auto finished = std::exchange(task.finished, nullptr)) finished(task);
  TellWhenNoneLeft(addressee);
}

// Counts a try here and, if the packet goes out, another one in MarkTaskAttempt: a task at 1 try
// stands at 3 after one successful resend. A held or refused resend adds just one.
void RadioTaskQueue::RetryTask(RF_TASK& task, uint32_t max_tries) {
  ++task.tries;
  if (task.tries > max_tries) {
    FailTask(task);
  } else {
    const TTDVE route = HasSendRoute(task.route) || !DefaultSendInfo ? task.route : DefaultSendInfo();
    SendTaskPacket(task, route, "");
    // A resend that went out has been counted twice by now.
    if (task.state != RF_TASK::kFailed) {
      task.state = RF_TASK::kQueued;
      if (task.tile) task.tile->hint = task.text + "\nПовторная попытка " + std::to_string(task.tries) + " ...";
    }
  }
  // Restarts the wait even when nothing could be sent, otherwise the next check would retry
  // immediately.
  task.lastSendTick = Now();
  Changed();
}

// Stores the answer and closes the task before its finished handler is called, so the handler sees
// the final state. The device stays settled, because its answer did come.
void RadioTaskQueue::CompleteTask(RF_TASK& task, const BUFFER_PACKET& answer, const std::string& message,
                                  int64_t now_ms) {
  task.state = RF_TASK::kDone;
  task.endTick = Now();
  task.answer = answer;
  task.answerTime = now_ms;
  if (task.tile) {
    task.tile->result_visible = true;
    task.tile->picture = TaskPicture::Ok;
    task.tile->hint = task.text + message;
  }
  task.lastSendTick = Now();
  Changed();
  task.dropped = nullptr;
  const uint32_t addressee = task.Addressee();
  if (auto finished = std::exchange(task.finished, nullptr)) finished(task);
  TellWhenNoneLeft(addressee);
}

// First releases devices whose quiet time is over, then looks at each sent or refused pending task
// that has waited its answerTimeout. What happens next depends on the task: a program block is
// repeated, failOnTimeout ends it, and others are resent or left waiting for the device.
void RadioTaskQueue::CheckTaskTimeouts() {
  // Collected first and served after the loop, since sending a held write can change the map being
  // walked.
  std::vector<uint32_t> settled;
  for (auto it = unsettled_.begin(); it != unsettled_.end();) {
    if (it->second.timed && static_cast<int32_t>(Now() - it->second.quiet_from) >= 0) {
      settled.push_back(it->first);
      it = unsettled_.erase(it);
    } else {
      ++it;
    }
  }
  for (const uint32_t addressee : settled) SendHeldWrite(addressee, DefaultSendInfo ? DefaultSendInfo() : TTDVE{});
  // Walked by index because handlers called below may add tasks, which would invalidate iterators.
  for (size_t i = 0; i < tasks_.size(); ++i) {
    RF_TASK& t = *tasks_[i];
    if ((t.tries == 0 && !t.refused) || !t.Pending()) continue;
    const uint32_t now = Now();
    if (now - t.lastSendTick < t.answerTimeout) continue;
    if (t.Type() == 'F' || t.Type() == 'U') {
      // The count starts again with each confirmed block, so this limit applies to one block and
      // not to the whole program.
      if (t.tries <= kMaxProgramTries) {
        t.state = RF_TASK::kQueued;
        if (t.Type() == 'F' && t.tile) {
          t.tile->picture = TaskPicture::Error;
          t.tile->hint = t.text + "\nПовторная попытка ...Блок номер: " + std::to_string(t.programStep) + "...";
        }
        t.lastSendTick = now;
        // Without a route of its own the block goes by the one used last.
        if (ProgramBlockStep) ProgramBlockStep(t, HasSendRoute(t.route) ? t.route : t.lastRoute);
      } else {
        FailTask(t);
      }
      Changed();
      continue;
    }
    if (t.failOnTimeout) {
      FailTask(t);
      Changed();
      continue;
    }
    bool listening = t.retryOnTimeout;
    // For 'E' and 'P' writes through a retransmitter this replaces retryOnTimeout: the write is
    // repeated on timeout when the retransmitter itself is the addressee, not when it merely
    // passes the packet on to another device.
    if ((t.Type() == 'E' || t.Type() == 'P') && t.retrans.Enabled)
      listening = t.retrans.Id.Value() == t.Addressee();
    if (listening) RetryTask(t, kMaxTries);
  }
}

// Names are given anew at each layout, so a name kept from before finds nothing.
RF_TASK* RadioTaskQueue::FindTaskOfTile(const std::string& tile_name) {
  for (auto& t : tasks_)
    if (t->tile && t->tile->name == tile_name) return t.get();
  return nullptr;
}

// Closes the gaps left by deleted tasks: tiles are stacked again from 0 in queue order, one step
// apart.
void RadioTaskQueue::LayoutTaskTiles() {
  int y = 0;
  for (auto& t : tasks_) {
    if (!t->tile) continue;
    t->tile->name = "FrameTask" + std::to_string(Now() & 0x1FFFFFFF) + std::to_string(y);
    t->tile->top = y;
    y += kTileStep;
  }
  Changed();
}

// Moves the matching tasks out and keeps the order of both groups. The result owns them, so they
// stay alive for the handlers told afterwards, until the caller's vector is destroyed.
std::vector<std::unique_ptr<RF_TASK>> RadioTaskQueue::TakeTasks(const std::function<bool(const RF_TASK&)>& which) {
  std::vector<std::unique_ptr<RF_TASK>> gone;
  auto kept = std::stable_partition(tasks_.begin(), tasks_.end(), [&](const auto& t) { return !which(*t); });
  std::move(kept, tasks_.end(), std::back_inserter(gone));
  tasks_.erase(kept, tasks_.end());
  return gone;
}

// After the queue is whole again: a handler may queue or delete tasks.
void RadioTaskQueue::TellDropped(const std::vector<std::unique_ptr<RF_TASK>>& gone) {
  for (const auto& t : gone) {
    // Tasks that are no longer pending have no unfinished work to report as dropped.
    if (!t->Pending()) continue;
    if (auto dropped = std::exchange(t->dropped, nullptr)) dropped(*t);
  }
}

// Follows up tasks already taken from the queue. Their devices are marked unsettled before any
// handler runs, and each device is listed once, so its end of commands is checked a single time
// however many tasks it lost.
void RadioTaskQueue::TellGone(const std::vector<std::unique_ptr<RF_TASK>>& gone) {
  std::vector<uint32_t> addressees;
  for (const auto& t : gone) {
    if (!t->Pending()) continue;
    Unsettle(*t);
    if (std::find(addressees.begin(), addressees.end(), t->Addressee()) == addressees.end())
      addressees.push_back(t->Addressee());
  }
  TellDropped(gone);
  for (const uint32_t addressee : addressees) TellWhenNoneLeft(addressee);
}

// Reports the device when it has no pending task left; finished ones still in the list do not
// count.
void RadioTaskQueue::TellWhenNoneLeft(uint32_t addressee) {
  if (!CounterCommandsEnded) return;
  const bool left = std::any_of(tasks_.begin(), tasks_.end(),
                                [addressee](const auto& t) { return t->Pending() && t->Addressee() == addressee; });
  if (!left) CounterCommandsEnded(addressee);
}

void RadioTaskQueue::DeleteTask(RF_TASK* task) {
  // The pointer is looked up by address before it is used, so one that is not in the queue is
  // ignored.
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](auto& t) { return t.get() == task; });
  if (it == tasks_.end()) return;
  if ((*it)->Pending() && CounterCommandGone) CounterCommandGone((*it)->Addressee());
  const auto gone = TakeTasks([task](const RF_TASK& t) { return &t == task; });
  LayoutTaskTiles();
  TellGone(gone);
}

// Takes finished tasks of this type as well as pending ones.
void RadioTaskQueue::DeleteBlockTasks(uint32_t addressee, uint8_t type) {
  const auto gone =
      TakeTasks([&](const RF_TASK& t) { return t.Type() == type && t.Addressee() == addressee; });
  LayoutTaskTiles();
  TellGone(gone);
}

// Sends one task per call, the first pending one of that type, even if later ones wait behind it.
void RadioTaskQueue::SendNextBlockTask(uint32_t addressee, uint8_t type) {
  for (auto& t : tasks_) {
    if (!t->Pending() || t->Type() != type || t->Addressee() != addressee) continue;
    const TTDVE route = HasSendRoute(t->route) || !DefaultSendInfo ? t->route : DefaultSendInfo();
    SendTaskPacket(*t, route, "");
    return;
  }
}

// With enabled at 0 a pending write by whichever way counts; otherwise it has to go through the
// given retransmitter.
bool RadioTaskQueue::FindEpromWriteTask(uint32_t addressee, uint32_t retrans_id, uint8_t, uint8_t enabled) const {
  for (auto& t : tasks_) {
    if (!t->Pending() || t->Type() != 'E' || t->Addressee() != addressee) continue;
    if (enabled == 0) return true;
    if (t->retrans.Enabled && t->retrans.Id.Value() == retrans_id) return true;
  }
  return false;
}

// Removes the first pending EPROM write of the device and leaves later ones; false means there was
// none.
bool RadioTaskQueue::DeleteEpromWriteTask(uint32_t addressee) {
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](auto& t) {
    return t->Pending() && t->Type() == 'E' && t->Addressee() == addressee;
  });
  if (it == tasks_.end()) return false;
  const RF_TASK* task = it->get();
  const auto gone = TakeTasks([task](const RF_TASK& t) { return &t == task; });
  LayoutTaskTiles();
  TellGone(gone);
  return true;
}

void RadioTaskQueue::DeleteEpromWriteTasks(uint32_t addressee) {
  // Those pending now; what their handlers queue stays.
  const auto gone =
      TakeTasks([&](const RF_TASK& t) { return t.Pending() && t.Type() == 'E' && t.Addressee() == addressee; });
  if (gone.empty()) return;
  LayoutTaskTiles();
  TellGone(gone);
}

// No tile layout is needed, as no tile remains; the handlers are called with the queue already
// empty.
void RadioTaskQueue::ClearTasks() {
  const auto gone = TakeTasks([](const RF_TASK&) { return true; });
  for (const auto& t : gone)
    if (t->Pending() && CounterCommandGone) CounterCommandGone(t->Addressee());
  Changed();
  TellGone(gone);
}

void RadioTaskQueue::DeleteFinishedTasks() {
  const auto gone = TakeTasks([](const RF_TASK& t) { return t.Finished(); });
  LayoutTaskTiles();
  TellGone(gone);
}

// Removes tasks completed with success, at once or after three minutes depending on the settings.
// A task exactly 180000 ms old still stays. Failed ones are kept for the user to see.
void RadioTaskQueue::Timer2Tick() {
  const uint32_t now = Now();
  const auto gone = TakeTasks([&](const RF_TASK& t) {
    if (t.state != RF_TASK::kDone) return false;
    return static_cast<bool>(auto_delete_done) || (auto_delete_after_3min && now - t.endTick > 180000);
  });
  if (gone.empty()) return;
  LayoutTaskTiles();
  TellGone(gone);
}

bool RadioTaskQueue::HasPendingFrequencyRestore() const {
  return std::any_of(tasks_.begin(), tasks_.end(), [](auto& t) { return t->Pending() && t->restoresFrequency; });
}

// Falls back to the default route when the given one cannot send; without a default it is returned
// as it is.
TTDVE RadioTaskQueue::RouteFilled(const TTDVE& route) const {
  return HasSendRoute(route) || !DefaultSendInfo ? route : DefaultSendInfo();
}

// Makes a task outside the queue, with its text cut to 127 bytes. The caller fills in the packet
// before handing it to AddTask.
std::unique_ptr<RF_TASK> RadioTaskQueue::NewTask(const TTDVE& route, const RETRANS_ADDR& retrans,
                                                 const std::string& text) const {
  auto task = std::make_unique<RF_TASK>(route, retrans, Now());
  task->text = text.substr(0, 127);
  return task;
}

void RadioTaskQueue::SendAtOnceOverLoraWan(RF_TASK& task) {
  if (IsLoraWanRoute(task.route)) SendTaskPacket(task, task.route, "");
}

// Accepts up to 31 data bytes; 32 or more give null and nothing is queued, so callers have to
// check the result.
RF_TASK* RadioTaskQueue::QueueEpromWrite(const TTDVE& route, uint32_t id, uint8_t address,
                                         std::span<const uint8_t> data, const RETRANS_ADDR& retrans,
                                         const std::string& text, uint8_t option) {
  if (data.size() >= 32) return nullptr;
  auto task = NewTask(route, retrans, text.empty() ? "Запись в EPROM..." : text);
  BuildEpromWritePacket(task->packet, id, address, data, option, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueEpromRead(const TTDVE& route, uint32_t id, uint8_t address, uint8_t count,
                                        const RETRANS_ADDR& retrans) {
  auto task = NewTask(route, retrans, "Запрос EPROM ...");
  BuildEpromReadPacket(task->packet, id, address, count, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueRamRead(const TTDVE& route, uint32_t id, uint16_t address, uint8_t count,
                                      const RETRANS_ADDR& retrans) {
  auto task = NewTask(route, retrans, "Запрос RAM ..." + TaskAddressHex4(address));
  BuildRamReadPacket(task->packet, id, address, count, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueFlashRead(const TTDVE& route, uint32_t id, uint16_t address, uint8_t count,
                                        const RETRANS_ADDR& retrans) {
  auto task = NewTask(route, retrans, "Запрос FLASH ...");
  BuildFlashReadPacket(task->packet, id, address, count, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueArchiveRead(const TTDVE& route, uint32_t id, uint8_t days_back,
                                          const RETRANS_ADDR& retrans) {
  auto task = NewTask(route, retrans, "Запрос архивной записи\n" + std::to_string(days_back) + " дней назад...");
  BuildArchiveRequestPacket(task->packet, id, days_back, password);
  return &AddTask(std::move(task));
}

// The operation packs the function in the low byte, the register address in the next two and the
// count in the top one: 0x02010003 is function 3, address 256, count 2.
RF_TASK* RadioTaskQueue::QueueModbusOperation(const TTDVE& route, uint32_t id, uint32_t operation,
                                              std::span<const uint16_t> words, const RETRANS_ADDR& retrans) {
  // Built in a spare area first, so a request that cannot be encoded leaves no task behind.
  RequestArea probe{};
  if (!BuildModbusRequestPacket(probe, id, operation, words, password)) return nullptr;
  auto task = NewTask(route, retrans,
                      "Операция с MODBUS регистром\n(функ. " + std::to_string(operation & 0xFF) +
                          " Адр.=" + std::to_string((operation >> 8) & 0xFFFF) +
                          " Кол.=" + std::to_string(operation >> 24));
  task->packet = probe;
  return &AddTask(std::move(task));
}

// The route is filled in here because a LoRaWAN default has to be known for the immediate send
// below.
RF_TASK* RadioTaskQueue::QueueParamWrite(const TTDVE& route, uint32_t id, uint8_t param, uint32_t value,
                                         const RETRANS_ADDR& retrans) {
  auto task = NewTask(RouteFilled(route), retrans,
                      "Запись параметра в радиоустройство...\nПараметр " + std::to_string(param) +
                          " Значение:" + std::to_string(value));
  BuildParamWritePacket(task->packet, id, param, value, password);
  RF_TASK& t = AddTask(std::move(task));
  SendAtOnceOverLoraWan(t);
  return &t;
}

RF_TASK* RadioTaskQueue::QueueRetransParamWrite(const TTDVE& route, uint32_t retrans_id, uint8_t param,
                                                uint32_t value, const RETRANS_ADDR& retrans) {
  auto task = NewTask(RouteFilled(route), retrans,
                      "Запись параметра в радиоретранслятор...\nПараметр " + std::to_string(param) +
                          " Значение:" + std::to_string(value));
  BuildParamWritePacket(task->packet, retrans_id, param, value, password);
  // Set before AddTask, so the longer wait of 20 seconds already applies to the send made there.
  task->retryOnTimeout = true;
  task->answerTimeout = 20000;
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueControlWrite(const TTDVE& route, uint32_t id, uint8_t value, uint8_t second,
                                           const RETRANS_ADDR& retrans, const std::string& text, uint8_t option) {
  auto task = NewTask(route, retrans, text.empty() ? "Запись управления..." : text);
  BuildControlPacket(task->packet, id, value, second, option, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueIrbasValueWrite(const TTDVE& route, uint32_t id, double reading, bool at_once,
                                              const RETRANS_ADDR& retrans) {
  auto task = NewTask(route, retrans, "Запись значения в счетчик Ирбас-УВ...");
  BuildIrbasValuePacket(task->packet, id, reading, password);
  RF_TASK& t = AddTask(std::move(task));
  // With a retransmitter AddTask has already sent the packet; a second send here would count
  // another try.
  if ((IsLoraWanRoute(route) || at_once) && !retrans.Enabled) SendTaskPacket(t, t.route, "");
  return &t;
}

RF_TASK* RadioTaskQueue::QueueCounterCorrection(const TTDVE& route, uint32_t id, uint8_t a, uint8_t b, uint8_t c,
                                                const RETRANS_ADDR& retrans) {
  const auto record = CounterCorrectionRecord(a, b, c);
  auto task = NewTask(route, retrans, "Запись коррекции счетчика...");
  BuildEpromWritePacket(task->packet, id, 20, record, 0, password);
  RF_TASK& t = AddTask(std::move(task));
  SendAtOnceOverLoraWan(t);
  return &t;
}

// Writes one byte at EPROM address 15: 90 closes the valve, 0 opens it. A timeout of 0 keeps the
// task's own default.
RF_TASK* RadioTaskQueue::QueueGasValve(const TTDVE& route, uint32_t id, bool close, uint32_t timeout_ms,
                                       uint8_t option, const RETRANS_ADDR& retrans) {
  const uint8_t value = close ? 90 : 0;
  RF_TASK* t = QueueEpromWrite(route, id, 15, std::span<const uint8_t>(&value, 1), retrans,
                               close ? "Прекратить подачу газа..." : "Разрешить подачу газа...", option);
  if (!t) return nullptr;
  if (timeout_ms != 0) t->answerTimeout = timeout_ms;
  SendAtOnceOverLoraWan(*t);
  return t;
}

// No answer is awaited. Over LoRaWAN the task is closed right here once the packet is accepted; by
// radio it stays queued and is closed when the meter is next heard and the packet goes out.
RF_TASK* RadioTaskQueue::QueueCalibrationExtend(const TTDVE& route, uint32_t id, const RETRANS_ADDR& retrans,
                                                int64_t now_ms) {
  auto task = NewTask(route, retrans, "Продление калибровочного режима...");
  BuildCalibrationExtendPacket(task->packet, id, password);
  task->doneWhenSent = true;
  RF_TASK& t = AddTask(std::move(task));
  if (IsLoraWanRoute(route) && SendTaskPacket(t, t.route, "")) {
    t.state = RF_TASK::kDone;
    t.endTick = Now();
    t.answerTime = now_ms;
    if (t.tile) {
      t.tile->picture = TaskPicture::Ok;
      t.tile->hint = t.text + "\nПослано...";
    }
    t.lastSendTick = Now();
    Changed();
  }
  return &t;
}

RF_TASK* RadioTaskQueue::QueueIrbasParamsWrite(const TTDVE& route, uint32_t id, uint8_t answer_wait, uint8_t attempts,
                                               int period, uint8_t inputs, uint8_t service_period,
                                               const RETRANS_ADDR& retrans) {
  const auto record = IrbasParamSetRecord(answer_wait, attempts, period, inputs, service_period);
  return QueueEpromWrite(route, id, 59, record, retrans, "Запись параметров в ИРБАС-УВ...", 0);
}

// The password must be exactly 8 bytes. A different length is asked for again once, and a
// cancelled or still wrong entry queues nothing.
RF_TASK* RadioTaskQueue::QueuePasswordWrite(const TTDVE& route, uint32_t id, bool irbas,
                                            const std::string& password_text, const RETRANS_ADDR& retrans) {
  std::string text = password_text;
  if (text.size() != 8) {
    const auto again = AskPassword ? AskPassword(text) : std::nullopt;
    if (!again || again->size() != 8) return nullptr;
    text = *again;
  }
  const auto record = PasswordRecord(text);
  RF_TASK* t = QueueEpromWrite(route, id, irbas ? 246 : 16, record, retrans, "", 0);
  if (!t) return nullptr;
  t->text = irbas ? "Запись нового пароля в ИРБАС-УВ..." : "Запись нового пароля в ТДВ-К...";
  // The tile already shows the general EPROM text. It is replaced while the task is still queued,
  // but a hint about a packet already sent is left alone.
  if (t->tile && t->state == RF_TASK::kQueued) t->tile->hint = t->text;
  Changed();
  return t;
}

RF_TASK* RadioTaskQueue::QueueIrbasSerialChange(const TTDVE& route, uint32_t id, uint32_t new_id,
                                                const RETRANS_ADDR& retrans) {
  const auto record = IrbasIdRecord(new_id);
  auto task = NewTask(route, retrans, "Изменение серийного номера  Ирбас-УВ...");
  BuildEpromWritePacket(task->packet, id, 36, record, 0, password);
  // Tells the confirmation handling to expect the '+' under the new number and not under the
  // addressee's.
  task->newIdWrite = true;
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueTdvkIdWrite(const TTDVE& route, uint32_t id, uint32_t new_id,
                                          const RETRANS_ADDR& retrans) {
  const auto record = TdvkIdRecord(new_id);
  auto task = NewTask(route, retrans, "Запись идентификатора ТДВ-К...");
  BuildEpromWritePacket(task->packet, id, 2, record, 0, password);
  task->newIdWrite = true;
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueCarrierFrequencyWrite(const TTDVE& route, uint32_t id, uint16_t word, uint8_t option,
                                                    const RETRANS_ADDR& retrans) {
  const auto record = CarrierFrequencyRecord(word);
  return QueueEpromWrite(route, id, 8, record, retrans, "Запись значения несущей частоты...", option);
}

// Reads the EPROM of the retransmitter itself. When none is given the user's choice is asked for,
// and null is returned if no choice is made.
RF_TASK* RadioTaskQueue::QueueRetransEpromRequest(const TTDVE& route, const RETRANS_ADDR& retrans_in, uint8_t address,
                                                  uint8_t count) {
  RETRANS_ADDR retrans = retrans_in;
  if (!retrans.Enabled) {
    const auto chosen = ChooseRetransmitter ? ChooseRetransmitter(retrans) : std::nullopt;
    if (!chosen) return nullptr;
    retrans = *chosen;
  }
  auto task = NewTask(RouteFilled(route), retrans, "Запрос EPROM ретранслятора...");
  BuildEpromReadPacket(task->packet, retrans.Id.Value(), address, count, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueKeyFobNumber(const TTDVE& route, uint32_t fob, uint32_t number) {
  const auto record = KeyFobNumberRecord(number);
  auto task = NewTask(route, ClearRetransAddr(), "Изменение номера брелка ...");
  BuildEpromWritePacket(task->packet, fob, 1, record, 0, password);
  // Has the confirmation compared by the fob's full four-byte number, after which the new one is
  // reported.
  task->fobNumberWrite = true;
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueKeyFobPeriod(const TTDVE& route, uint32_t fob, uint8_t period) {
  auto task = NewTask(route, ClearRetransAddr(), "Изменение периода сообщений брелка ...");
  BuildEpromWritePacket(task->packet, fob, 5, std::span<const uint8_t>(&period, 1), 0, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueKeyFobCalibration(const TTDVE& route, uint32_t fob, uint8_t value) {
  auto task = NewTask(route, ClearRetransAddr(), "Калибровка акселерометра брелка ...");
  BuildKeyFobCalibrationPacket(task->packet, fob, value);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueKeyFobEpromWrite(const TTDVE& route, uint32_t fob, uint8_t address,
                                               std::span<const uint8_t> data) {
  // Empty data are refused as well as data longer than one write can carry.
  if (data.empty() || data.size() > static_cast<size_t>(kMaxEpromWriteBytes)) return nullptr;
  auto task = NewTask(route, ClearRetransAddr(), "Запись в EPROM брелка ...");
  BuildEpromWritePacket(task->packet, fob, address, data, 0, password);
  return &AddTask(std::move(task));
}

RF_TASK* RadioTaskQueue::QueueKeyFobEpromRead(const TTDVE& route, uint32_t fob, uint8_t address, uint8_t count) {
  // The fob answers with at most 48 bytes in one 'O'.
  if (count < 1 || count > 48) return nullptr;
  auto task = NewTask(route, ClearRetransAddr(), "Запрос в EPROM брелка ...");
  BuildEpromReadPacket(task->packet, fob, address, count, password);
  return &AddTask(std::move(task));
}

}  // namespace radio
