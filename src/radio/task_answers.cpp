/*
 * Turns packets heard from radio devices into progress of the queued tasks. OnPacket first lets
 * the queue note that the device spoke, then Handle either completes the task the packet answers
 * or uses the moment the device listens to send its next pending task. Answers are matched by the
 * device number in the packet and, where the protocol echoes them, by the request's own bytes.
 * Retransmitter set-up reads go one step further: the data either open a settings hook or lead to
 * a second read. Completion itself, with its tile texts and handlers, is left to the queue.
 */
#include "radio/task_answers.h"

#include <algorithm>
#include <utility>

#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/receive_path.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace radio {

namespace {

// On a LoRaWAN route a task already tried is not sent again on a 'g' packet until this many
// milliseconds have passed since its last send.
constexpr uint32_t kAnswerLoraWanQuietMs = 60000;

// The device number is three bytes, low byte first: 34 12 01 (hex) at positions 2..4 gives
// 0x011234, or 70196. The area must hold at least five bytes.
uint32_t AnswerId(std::span<const uint8_t> p) {
  return p[2] | p[3] << 8 | static_cast<uint32_t>(p[4]) << 16;
}

// Key fobs have four-byte numbers, so byte 5 becomes the top byte of the same number.
uint32_t AnswerKey(std::span<const uint8_t> p) { return AnswerId(p) | static_cast<uint32_t>(p[5]) << 24; }

std::string TriesText(const RF_TASK& t) { return std::to_string(t.tries); }

}  // namespace

// A task without a route of its own accepts its device through whichever receiver heard it; one
// with a route accepts it through that source alone.
bool RadioTaskAnswers::Belongs(const RF_TASK& task, const BUFFER_PACKET& packet) const {
  if (task.Addressee() != AnswerId(packet.Area())) return false;
  return !HasSendRoute(task.route) || SameRadioSource(task.route, packet.Info);
}

void RadioTaskAnswers::Complete(RF_TASK& task, const BUFFER_PACKET& packet, const std::string& message) {
  tasks_.CompleteTask(task, packet, message, NowMs ? NowMs() : 0);
}

void RadioTaskAnswers::SendClosing(const BUFFER_PACKET& packet) {
  if (!send_end) return;
  auto closing = RadioReceivePath::ClosingPacket(packet.Area());
  sender_.SendPacket(packet.Info, closing, closing[0], GetPacketRetransAddr(packet.Area()));
}

// The sequence matters: the device is noted as heard, the handlers run, and a held write is tried
// last, so that it never competes with something the handlers have just sent.
void RadioTaskAnswers::OnPacket(const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  // A packet of the device's own closes the listening window of its last
  // try before its handlers may send the next one.
  const uint32_t device = AnswerId(packet.Area());
  if (packet.Type() != '+') tasks_.DeviceHeard(device);
  // The queue raises this counter with each counted send. An unchanged value after Handle means
  // the device's listening moment is still unused.
  const uint64_t attempts = tasks_.Attempts();
  Handle(packet, via);
  // Nothing went to the device: a write held from going at once goes now
  // if nothing holds it any more.
  if (tasks_.Attempts() == attempts) tasks_.SendHeldWrite(device, packet.Info);
}

// An 'O' both ends a read and offers the device the next task, while 'A' and 'M' just end theirs.
// The retransmitter is passed on for 'O' because EPROM set-up reads need to know who answered.
void RadioTaskAnswers::Handle(const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  switch (packet.Type()) {
    case 'g':
      AnswerTestMeterPacket(packet);
      break;
    case 'S':
      SendNextPendingTask(packet, via);
      break;
    case 'O':
      OnReadAnswer(packet, via);
      SendNextPendingTask(packet, via);
      break;
    case 'A':
    case 'M':
      OnReadAnswer(packet);
      break;
    case '+':
      OnWriteConfirmation(packet, via);
      break;
    case 'B':
      OnModbusAnswer(packet);
      break;
    case 'H':
      OnArchiveAnswer(packet);
      break;
    default:
      break;
  }
}

// Sends the first pending task of the meter that may go, whatever its type, or the closing packet
// if there is none. Unlike SendNextPendingTask it does not look at whether the packet came through
// a retransmitter.
void RadioTaskAnswers::AnswerTestMeterPacket(const BUFFER_PACKET& packet) {
  RF_TASK* found = nullptr;
  for (const auto& t : tasks_.Tasks())
    if (t->Pending() && Belongs(*t, packet) && tasks_.MaySend(*t)) {
      found = t.get();
      break;
    }
  if (!found) {
    SendClosing(packet);
    return;
  }
  RF_TASK& t = *found;
  // A task without a route goes back the way the meter was just heard.
  const TTDVE route = HasSendRoute(t.route) ? t.route : packet.Info;
  if (t.Type() == 'F' || t.Type() == 'U') {
    if (ProgramBlockStep) ProgramBlockStep(t, route);
    return;
  }
  const uint32_t now = tasks_.Tick ? tasks_.Tick() : 0;
  // The first try goes at once. After a send at tick 100000, a packet at 130000 is passed over
  // (30000 < 60000) and one at 160000 triggers the next try. The unsigned difference stays right
  // when the tick counter wraps.
  if (IsLoraWanRoute(route) && t.tries > 0 && now - t.lastSendTick < kAnswerLoraWanQuietMs) return;
  if (t.beforeSend) t.beforeSend(t);
  // A packet the receiver did not take is no try and no "sent": the task
  // waits for the meter's next message.
  if (!sender_.SendPacket(route, t.packet, t.packet[0], t.retrans)) return;
  // A doneWhenSent task awaits no answer, so the accepted packet completes it; others count a try
  // and stay open.
  if (!t.doneWhenSent)
    tasks_.MarkTaskAttempt(t, "");
  else
    Complete(t, packet, "\nПослано...");
}

// Gives a listening device one task: the first that is pending, belongs to it and may be sent. A
// device heard through a retransmitter gets nothing from here. Types the switch does not name are
// passed over and the search goes on; if it finds nothing, the closing packet follows.
void RadioTaskAnswers::SendNextPendingTask(const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  if (via.Enabled) return;
  for (const auto& owned : tasks_.Tasks()) {
    RF_TASK& t = *owned;
    if (!t.Pending() || !Belongs(t, packet) || !tasks_.MaySend(t)) continue;
    const TTDVE route = HasSendRoute(t.route) ? t.route : packet.Info;
    const std::string tries = TriesText(t);
    switch (t.Type()) {
      case 'F':
      case 'U':
        if (ProgramBlockStep) ProgramBlockStep(t, route);
        return;
      case 'E':
      case 'P':
        tasks_.SendTaskPacket(t, route, "");
        return;
      case 'e':
        tasks_.SendTaskPacket(t, route, "\nПослан пакет чтения EPROM...Попытка " + tries);
        return;
      case 'a':
        tasks_.SendTaskPacket(t, route, "\nПослан пакет чтения RAM...Попытка " + tries);
        return;
      case 'm':
        tasks_.SendTaskPacket(t, route, "\nПослан пакет чтения FLASH...Попытка " + tries);
        return;
      case 'h':
        tasks_.SendTaskPacket(t, route, "\nПослан пакет запроса архива...Попытка " + tries);
        return;
      case 'b':
        tasks_.SendTaskPacket(t, route, "\nПослан пакет операции NODBUS...Попытка " + tries);
        return;
      default:
        break;
    }
  }
  SendClosing(packet);
}

void RadioTaskAnswers::AppendHint(RF_TASK& task, const std::string& line) {
  if (!task.tile) return;
  task.tile->hint += "\n" + line;
  tasks_.LayoutTaskTiles();
}

// Runs after the read task is completed and acts on its replyKind. Kinds 1 and 3 keep the first
// part of a two-part read and queue the second as kind 2; kind 2 hands over settings; 4 to 6 show
// values. An answer whose address and count do not fit its kind is dropped.
void RadioTaskAnswers::ContinueEpromRead(RF_TASK& task, const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  const auto a = packet.Area();
  const uint8_t address = a[6], count = a[7];
  // The data never reach past the packet's area.
  const size_t available = a.size() > 8 ? a.size() - 8 : 0;
  // The count comes from the packet and may exceed what arrived: a count of 10 in a 14-byte area
  // yields 6 bytes. The size checks below then reject the short data.
  const std::span<const uint8_t> data = a.subspan(8, std::min<size_t>(count, available));
  const uint8_t kind = task.replyKind;
  if (kind >= 1 && kind <= 5) {
    // The retransmitter answered for itself.
    if (!via.Enabled || via.Id.Value() != AnswerId(a)) return;
  }
  const TTDVE route = task.route;
  switch (kind) {
    case 1:
      if (address != 36 || count != 6 || data.size() < 6) return;
      kept_radio_.assign(data.begin(), data.begin() + 6);
      // With an enabled retransmitter the request is sent inside the queueing call, before the
      // pointer returns. Setting the kind and timeout afterwards still works because they are
      // consulted when an answer or a timeout comes.
      if (RF_TASK* next = tasks_.QueueRetransEpromRequest(route, via, 42, 8)) {
        next->replyKind = 2;
        next->retryOnTimeout = true;
        next->answerTimeout = 20000;
      }
      return;
    case 3:
      if (address != 15 || count != 10 || data.size() < 10) return;
      kept_params_.assign(data.begin(), data.begin() + 10);
      if (RF_TASK* next = tasks_.QueueRetransEpromRequest(route, via, 25, 7)) {
        next->replyKind = 2;
        next->retryOnTimeout = true;
        next->answerTimeout = 20000;
      }
      return;
    // Address and count tell the four possible reads apart: 6/10 and 15/17 are whole by
    // themselves, 42/8 and 25/7 complete a part kept earlier.
    case 2: {
      if (data.size() != count) return;
      if (address == 6 && count == 10) {
        if (retrans.EditRetransRadio) retrans.EditRetransRadio(via, data);
      } else if (address == 42 && count == 8) {
        // The retransmitter's firmware version travels in the address.
        RETRANS_ADDR versioned = via;
        versioned.Version = a[5];
        // Taking the kept bytes empties the store, so a repeated second part finds no first part
        // and opens nothing.
        const std::vector<uint8_t> kept = std::exchange(kept_radio_, {});
        if (kept.size() == 6 && retrans.EditRetransRadio105) retrans.EditRetransRadio105(versioned, kept, data);
      } else if (address == 15 && count == 17) {
        if (retrans.EditRetransParams) retrans.EditRetransParams(via, data);
      } else if (address == 25 && count == 7) {
        const std::vector<uint8_t> kept = std::exchange(kept_params_, {});
        if (kept.size() == 10 && retrans.EditRetransParamsTail) retrans.EditRetransParamsTail(via, kept, data);
      }
      return;
    }
    case 4: {
      if (address != 33 || count != 2 || data.size() < 2) return;
      // The counter is two bytes, low byte first: 05 00 is 5 restarts, while FF FF selects the
      // text for firmware without this counter.
      const unsigned value = data[0] | data[1] << 8;
      const std::string text = value == 0xFFFF ? "Версия ПО не поддерживает счетчик перезапуска..."
                                               : "Количество перезапуcков: " + std::to_string(value);
      if (retrans.ShowMessage) retrans.ShowMessage(text, "Сообщение");
      AppendHint(task, text);
      return;
    }
    case 5: {
      if (address != 35 || count != 19 || data.size() < 19) return;
      // Four meter addresses of four bytes start at offsets 3, 7, 11 and 15. Those filled with 00
      // or with FF are taken as empty slots and not listed.
      for (size_t at = 3; at + 4 <= 19; at += 4) {
        const auto meter = data.subspan(at, 4);
        const bool zero = std::all_of(meter.begin(), meter.end(), [](uint8_t b) { return b == 0; });
        const bool ones = std::all_of(meter.begin(), meter.end(), [](uint8_t b) { return b == 0xFF; });
        if (!zero && !ones) AppendHint(task, MercAddressToText(meter));
      }
      if (retrans.MercurySettings) retrans.MercurySettings(via, data);
      return;
    }
    case 6: {
      if (count < 1 || count > 4 || data.size() < count) return;
      uint32_t value = 0;
      // Builds the value from the highest byte down: count 2 with bytes 2C 01 gives 1, then
      // 0x012C, which is 300.
      for (size_t i = count; i-- > 0;) value = value << 8 | data[i];
      const std::string text = task.paramName + ": " + std::to_string(value);
      AppendHint(task, text);
      if (retrans.ShowMessage)
        retrans.ShowMessage(text + "\nСерийный номер: " + BlockIdToText(BLOCK_ID::FromValue(AnswerId(a))),
                            "Получен параметр");
      return;
    }
    default:
      return;
  }
}

// Finds the task the data answer. A task that was never sent cannot be answered, hence the check
// of tries.
void RadioTaskAnswers::OnReadAnswer(const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  const auto a = packet.Area();
  for (const auto& owned : tasks_.Tasks()) {
    RF_TASK& t = *owned;
    if (t.tries == 0 || !t.Pending() || t.Addressee() != AnswerId(a)) continue;
    const uint8_t type = packet.Type();
    // The answer's bytes 6..8 repeat bytes 10..12 of the request, so a RAM or FLASH read is not
    // completed by data of another area.
    const bool same_area = a[6] == t.packet[10] && a[7] == t.packet[11] && a[8] == t.packet[12];
    if (type == 'O' && t.Type() == 'e' && (t.readBeforeWrite || t.replyKind != 0)) {
      // A set-up step, or the read a write is built on, takes only the
      // bytes it asked for, whole (a late answer to an earlier read is not
      // its answer); the latter only from the device asked.
      const bool same_bytes = a[6] == t.packet[10] && a[7] == t.packet[11] && a[0] >= 9u + a[7];
      const bool itself = !t.retrans.Enabled || (via.Enabled && via.Id.Value() == AnswerId(a));
      if (!same_bytes || (t.readBeforeWrite && !itself)) continue;
    }
    if (type == 'O' && t.Type() == 'e') {
      Complete(t, packet, "\nEPROM прочитано с " + TriesText(t) + "-й попытки...");
      ContinueEpromRead(t, packet, via);
      // The search has to end here: completion handlers and the follow-up read may change the list
      // being walked.
      return;
    }
    if (type == 'A' && t.Type() == 'a' && same_area) {
      Complete(t, packet, "\nRAM прочитана с " + TriesText(t) + "-й попытки...");
      return;
    }
    if (type == 'M' && t.Type() == 'm' && same_area) {
      Complete(t, packet, "\nFLASH прочитана с " + TriesText(t) + "-й попытки...");
      return;
    }
  }
}

// A '+' carries no task number, so the match goes from special to general. Number changes are
// checked first, because a renumbered device already answers under its new number and would fail
// the addressee check further down.
void RadioTaskAnswers::OnWriteConfirmation(const BUFFER_PACKET& packet, const RETRANS_ADDR& via) {
  const auto a = packet.Area();
  // From an unsettled device the OK may be that of a try whose task has
  // ended: it confirms no write.
  const bool stale = tasks_.Unsettled(AnswerId(a));
  for (const auto& owned : tasks_.Tasks()) {
    RF_TASK& t = *owned;
    if (t.tries == 0 || !t.Pending()) continue;
    if (stale && RadioTaskQueue::IsAcknowledgedWrite(t)) continue;
    const std::string tries = TriesText(t);
    if (t.Type() == 'E' && t.newIdWrite) {
      // The new number is read from the data bytes of the write itself, in the same low-byte-first
      // order as AnswerId.
      const uint32_t new_id = t.packet[12] | t.packet[13] << 8 | static_cast<uint32_t>(t.packet[14]) << 16;
      if (AnswerId(a) == new_id) {
        const uint32_t old_id = t.Addressee();
        Complete(t, packet, "\nЗаписано с " + tries + "-й попытки...");
        if (t.tile) t.tile->block_label = "№: " + BlockIdToText(BLOCK_ID::FromValue(new_id));
        if (BlockRenumbered) BlockRenumbered(old_id, new_id);
        // A retransmitter that took the new number itself answers through
        // itself under it.
        if (via.Enabled && via.Id.Value() == new_id && RetransRenumbered) RetransRenumbered(old_id, new_id);
        return;
      }
    }
    // A fob confirms under its old number, all four bytes of which are compared; its new number is
    // taken from the written data.
    if (t.Type() == 'E' && t.fobNumberWrite && AnswerKey(a) == AnswerKey(t.packet)) {
      const uint32_t number = t.packet[12] | t.packet[13] << 8 | static_cast<uint32_t>(t.packet[14]) << 16 |
                              static_cast<uint32_t>(t.packet[15]) << 24;
      Complete(t, packet, "\nЗаписано с " + tries + "-й попытки...");
      if (t.tile) t.tile->block_label = "Брелок: " + std::to_string(number);
      if (KeyFobRenumbered) KeyFobRenumbered(AnswerKey(t.packet), number);
      return;
    }
    if (t.Addressee() != AnswerId(a)) continue;
    switch (t.Type()) {
      case 'E':
        Complete(t, packet, "\nПараметры записаны с " + tries + "-й попытки...");
        // The device has just been heard, so its next pending task can follow the confirmation
        // directly.
        SendNextPendingTask(packet, via);
        return;
      case 'c':
        Complete(t, packet, "\nКалибровка выполнена с " + tries + "-й попытки...");
        return;
      case 'S':
        Complete(t, packet, "\nПараметры записаны с " + tries + "-й попытки...");
        return;
      case 'C':
        Complete(t, packet, "\nЗначение записано с " + tries + "-й попытки...");
        return;
      case 200:
        // A '+' without the echoed 200 leaves the control write open for a later confirmation.
        if (a[6] == 200) Complete(t, packet, "\nУправление записано с " + tries + "-й попытки...");
        return;
      case 'P': {
        Complete(t, packet, "\nПараметр записан с " + tries + "-й попытки...");
        // Parameter 249 written into a retransmitter of firmware 60 or later
        // starts the update of its DGB device.
        const bool own = t.retrans.Enabled && t.retrans.Id.Value() == t.Addressee();
        const bool from_it = via.Enabled && via.Id.Value() == t.Addressee();
        if (own && from_it && t.retrans.Version > 59 && t.packet[10] == 249 && retrans.UpdateDgbFirmware)
          retrans.UpdateDgbFirmware(MakeRetransAddr(t.retrans.Id.Value(), t.retrans.Zone));
        return;
      }
      case 'F': {
        // A block confirmed by its number: the next one goes at once.
        if (HasSendRoute(t.route) && t.route.Source != packet.Info.Source) return;
        if (via.Enabled && !t.retrans.Enabled) return;
        // Just the low byte of the block number is echoed: step 259 is confirmed by 3. A late
        // confirmation of the previous block does not match and cannot advance the step.
        if (a[5] != static_cast<uint8_t>(t.programStep & 0xFF)) return;
        ++t.programStep;
        // Each block gets a fresh allowance of tries.
        t.tries = 0;
        if (ProgramBlockStep) ProgramBlockStep(t, HasSendRoute(t.route) ? t.route : packet.Info);
        return;
      }
      case 'U': {
        if (a[6] != 'U') return;
        const uint32_t end = tasks_.Tick ? tasks_.Tick() : 0;
        const uint32_t d = end - t.firstSendTick;
        // For 754000 ms this gives 12 minutes and 754 % 60 = 34 seconds.
        const std::string took = std::to_string(d / 60000) + " мин " + std::to_string(d / 1000 % 60) + " сек...";
        Complete(t, packet, "\nПрограмма записана...\nЗаняло времени: " + took);
        if (Log) Log("Программа записана...Заняло времени: " + took);
        // The route the programming went by (and set to 20 ms).
        if (RestoreReceiverPeriod) RestoreReceiverPeriod(t.lastRoute);
        return;
      }
      default:
        break;
    }
  }
}

void RadioTaskAnswers::OnModbusAnswer(const BUFFER_PACKET& packet) {
  const auto a = packet.Area();
  for (const auto& owned : tasks_.Tasks()) {
    RF_TASK& t = *owned;
    if (t.tries == 0 || !t.Pending() || t.Type() != 'b' || t.Addressee() != AnswerId(a)) continue;
    // The answer repeats the request's bytes 10..13. The top bit of the function is masked off
    // first, since an exception returns function 3 as 0x83; byte 14 then holds the exception code.
    if (t.packet[10] != (a[10] & 0x7F) || t.packet[11] != a[11] || t.packet[12] != a[12] || t.packet[13] != a[13])
      continue;
    std::string message = "\nПолучено с " + TriesText(t) + "-й попытки...";
    if (a[10] & 0x80) message += "\nИсключительная ошибка MODBUS=" + std::to_string(a[14]);
    Complete(t, packet, message);
  }
}

void RadioTaskAnswers::OnArchiveAnswer(const BUFFER_PACKET& packet) {
  const auto a = packet.Area();
  for (const auto& owned : tasks_.Tasks()) {
    RF_TASK& t = *owned;
    // Byte 6 of the answer repeats byte 10 of the request, which keeps requests for different
    // archive records of one device apart.
    if (t.tries == 0 || !t.Pending() || t.Type() != 'h' || t.Addressee() != AnswerId(a) || t.packet[10] != a[6])
      continue;
    Complete(t, packet, "\nПолучено с " + TriesText(t) + "-й попытки...");
  }
}

}  // namespace radio
