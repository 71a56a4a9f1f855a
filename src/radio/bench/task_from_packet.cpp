/*
 * Turns a service packet into queued tasks for the block that sent it. A sender without a valid
 * serial number gets only the number dialog; otherwise the parameter record and then the password
 * are handled, each with its own question and its own share of the returned count. Packet bytes
 * are read through a bounds check, so whatever a short packet lacks counts as 0. An empty dialog
 * hook ends or skips its step instead of being called.
 */
#include "radio/bench/task_from_packet.h"

#include "foundation/dialog_seam.h"
#include "radio/meter_packets.h"
#include "radio/radio_requests.h"
#include "radio/task_queue.h"

namespace radio {

namespace {

uint8_t TaskPacketByte(std::span<const uint8_t> p, size_t i) { return i < p.size() ? p[i] : 0; }

// Low byte first: bytes 2, 3, 4 of 0x34, 0x12, 0x05 give 0x051234, year 5 and number 0x1234.
uint32_t TaskPacketSender(std::span<const uint8_t> p) {
  return TaskPacketByte(p, 2) | TaskPacketByte(p, 3) << 8 | static_cast<uint32_t>(TaskPacketByte(p, 4)) << 16;
}

int TaskFromPacketAsk(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest request;
  request.caption = caption;
  request.text = text;
  request.flags = flags;
  return foundation::RunDialog(request).button;
}

bool IsIrbasModel(uint8_t model) { return model == 4 || (model >= 20 && model <= 23); }

// A new serial number for a block that has none; the number of tasks queued.
int QueueNewSerialNumber(RadioTaskQueue& queue, const TTDVE& route, uint32_t current, const RETRANS_ADDR& retrans,
                         const TaskFromPacketDialogs& dialogs) {
  const int answer = TaskFromPacketAsk("Получить очередной номер с FTP ?", "Запрос", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return 0;
  // Year 10, number 0 is proposed when the operator answers No or the list yields no number.
  uint32_t proposed = 10u << 16;
  if (answer == IDYES && dialogs.NextSerialFromFtp) {
    if (const auto next = dialogs.NextSerialFromFtp()) proposed = *next;
  }
  const auto choice = dialogs.AskNewId ? dialogs.AskNewId(proposed, retrans) : std::nullopt;
  if (!choice) return 0;
  if (choice->new_id == current) {
    TaskFromPacketAsk("Задан недопустимый номер...", "Сообщение", MB_OK | MB_ICONWARNING);
    return 0;
  }
  return queue.QueueTdvkIdWrite(route, current, choice->new_id, choice->retrans) ? 1 : 0;
}

}  // namespace

// A packet too short to hold bytes 2..4 reads as 0-0 and therefore also counts as having no
// number.
bool HasNoSerialNumber(std::span<const uint8_t> packet) {
  const uint8_t year = TaskPacketByte(packet, 4);
  const uint16_t number = static_cast<uint16_t>(TaskPacketByte(packet, 2) | TaskPacketByte(packet, 3) << 8);
  if (year == 0xFF && number == 0xFFFF) return true;
  return number == 0 && (year == 0 || year == 1 || year == 2);
}

int AddTaskFromPacket(RadioTaskQueue& queue, const TTDVE& route, std::span<const uint8_t> packet,
                      const RETRANS_ADDR& retrans, const TaskFromPacketDialogs& dialogs) {
  const uint32_t sender = TaskPacketSender(packet);
  if (HasNoSerialNumber(packet)) return QueueNewSerialNumber(queue, route, sender, retrans, dialogs);

  const auto choice = dialogs.AskParams ? dialogs.AskParams(packet, queue.password, retrans) : std::nullopt;
  if (!choice) return 0;
  // Bytes the dialog did not return are taken from the packet, so the indexes up to 15 below are
  // valid whatever the size of params.
  std::vector<uint8_t> edited(20, 0);
  for (size_t i = 0; i < edited.size(); ++i)
    edited[i] = i < choice->params.size() ? choice->params[i] : TaskPacketByte(packet, i);
  const uint8_t model = TaskPacketByte(packet, 17);
  int queued = 0;

  TdvkParams params;
  params.AnswerWait = edited[10];
  params.Attempts = edited[11];
  // The period is stored low byte first: 0x2C, 0x01 is 300.
  params.Period = static_cast<uint16_t>(edited[12] | edited[13] << 8);
  params.Inputs = edited[14];
  params.ServicePeriod = edited[15];
  bool write = true;
  if (!TdvkParamsChanged(packet, params))
    write = TaskFromPacketAsk("Параметры не изменены! Действительно записать ?...", "ВНИМАНИЕ",
                              MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (write && dialogs.WriteParams) {
    // The record as the dialog showed it, and as the operator left it.
    std::vector<uint8_t> shown(20, 0);
    // The fallback works byte by byte, so an empty shown gives the packet's own record.
    for (size_t i = 0; i < shown.size(); ++i)
      shown[i] = i < choice->shown.size() ? choice->shown[i] : TaskPacketByte(packet, i);
    const auto record = [](const std::vector<uint8_t>& p) {
      return ParamSetRecord(p[10], p[11], static_cast<uint16_t>(p[12] | p[13] << 8), p[14], p[15]);
    };
    TaskParamsWrite w;
    w.route = route;
    w.id = sender;
    w.retrans = choice->retrans;
    w.address = IsIrbasModel(model) ? 59 : 25;
    w.shown = record(shown);
    w.edited = record(edited);
    w.text = IsIrbasModel(model) ? "Запись параметров в ИРБАС-УВ..." : "Запись параметров ТДВ-К...";
    if (dialogs.WriteParams(w)) ++queued;
  }

  // Asked independently of the parameter answer: declining that write still lets a changed
  // password through. The comparison comes first, so an unchanged password raises no question.
  if (choice->password != queue.password &&
      TaskFromPacketAsk("Изменен пароль! Действительно записать в радиоблок?...", "ВНИМАНИЕ",
                        MB_YESNO | MB_ICONQUESTION) == IDYES) {
    if (queue.QueuePasswordWrite(route, sender, model == 4, choice->password, choice->retrans)) ++queued;
  }
  return queued;
}

}  // namespace radio
