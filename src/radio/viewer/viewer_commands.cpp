/*
 * Turns the viewer's command buttons into tasks for the radio queue. A ViewerCommands object works
 * on the packet it was given, its reception info and its route; the commands take the target's
 * identifier from the packet bytes. A typical command checks Ready, asks the user for values,
 * checks their range, settles the route and then queues a task. A cancelled question or missing
 * callback usually ends the command before anything is queued. Commands for KIO modules and
 * control devices also hand the queued task to SendNow, which sets its timeout and sends it at
 * once.
 */
#include "radio/viewer/viewer_commands.h"

#include <cstdlib>
#include <cstring>

#include "foundation/typed_number.h"
#include "radio/meter_packets.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace radio_view {

namespace {

// The gas meter's counter: whole litres in 32 bits.
constexpr double kMaxGasLitres = 4294967295.0;

// A gas correction is one signed byte: the percentages its scale can hold.
double CorrectionPercentOf(int scale, int byte) { return byte * 100.0 / (1.2 / scale * 2560); }

}  // namespace

ViewerCommands::ViewerCommands(const ViewerWorkbench& bench, const ViewerAsk& ask, std::span<const uint8_t> packet,
                               const TTDVE& info, const radio::RETRANS_ADDR& route)
    : bench_(bench), ask_(ask), info_(info), route_(route) {
  // Copies no more than the shorter of the two areas, so a short span is not read past its end.
  std::memcpy(packet_.data(), packet.data(), std::min(packet.size(), packet_.size()));
}

// Three bytes, lowest first: 0x11, 0x22, 0x33 in bytes 2 to 4 give 0x332211.
uint32_t ViewerCommands::BlockId() const {
  return packet_[2] | packet_[3] << 8 | static_cast<uint32_t>(packet_[4]) << 16;
}

// Key fobs have a four-byte identifier, so byte 5 becomes its highest byte. The cast before the
// shift by 24 keeps the top bit out of a signed int.
uint32_t ViewerCommands::FobId() const {
  return packet_[2] | packet_[3] << 8 | static_cast<uint32_t>(packet_[4]) << 16 | static_cast<uint32_t>(packet_[5]) << 24;
}

// Scales the percentage, drops the fraction and keeps the low byte as two's complement. With scale
// 12, 10 % gives 25.6 and so 25, while -10 % gives -25 and so 231. A zero scale yields 0 instead
// of a division by zero.
uint8_t ViewerCommands::CorrectionByte(int scale, double percent) {
  if (scale == 0) return 0;
  const double k = 1.2 / scale * 2560;
  const long long value = static_cast<long long>(k * percent / 100);
  return static_cast<uint8_t>(value & 0xFF);
}

// Lets the workbench change a copy of the route, so route_ stays as it was for the next command.
// Without the callback the stored route is used; nullopt means that the question was declined and
// the caller must stop.
std::optional<radio::RETRANS_ADDR> ViewerCommands::AskedRoute() const {
  radio::RETRANS_ADDR r = route_;
  if (bench_.AskRetransIfNeeded && !bench_.AskRetransIfNeeded(r)) return std::nullopt;
  return r;
}

void ViewerCommands::Refuse(const std::string& text) const {
  if (ask_.Refuse) ask_.Refuse(text);
}

// Returns nullopt when there is no input dialog, when the user cancels and when the number is
// refused. Only the last case shows a message, so callers just return.
std::optional<int64_t> ViewerCommands::InputNumber(const std::string& caption, const std::string& prompt,
                                                   const std::string& preset, int64_t min, int64_t max) const {
  if (!ask_.Input) return std::nullopt;
  const auto text = ask_.Input(caption, prompt, preset);
  if (!text) return std::nullopt;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(*text, min, max);
  if (!value) Refuse(foundation::FieldRangeMessage(*text, static_cast<double>(min), static_cast<double>(max)));
  return value;
}

// Works on a task that is already queued, so the timeout settings are written before the packet is
// sent.
void ViewerCommands::SendNow(radio::RF_TASK& task, uint32_t timeout_ms) {
  task.answerTimeout = timeout_ms;
  // The device listens all the time: what it has not answered by then
  // has failed (through a retransmitter the queue tries again).
  task.failOnTimeout = !task.retrans.Enabled;
  bench_.tasks->SendTaskPacket(task, task.route, "");
}

void ViewerCommands::GasValueWrite() {
  if (!Ready()) return;
  // The password comes before the value question, so a user without it is not asked for anything
  // more.
  if (bench_.CheckAccessPassword && !bench_.CheckAccessPassword()) return;
  if (!ask_.Input) return;
  const auto text = ask_.Input("Счетчик газа", "Введите значение счетчика в литрах", "0.0");
  if (!text) return;
  // The meter keeps whole litres in 32 bits.
  const std::optional<double> litres = foundation::ReadFieldDecimal(*text, 0, kMaxGasLitres);
  if (!litres) {
    Refuse(foundation::FieldRangeMessage(*text, 0, kMaxGasLitres, 2));
    return;
  }
  // The route is asked after the value has passed its check, so a refused value costs no further
  // question.
  const auto route = AskedRoute();
  if (!route) return;
  bench_.tasks->QueueIrbasValueWrite(info_, BlockId(), *litres, false, *route);
}

// Shared by the serial number changes; irbas selects the queue call. The dialog returns both the
// new identifier and the route, so AskedRoute is not needed. With at_once false the timeout has no
// effect.
void ViewerCommands::SerialChange(bool irbas, const char* text, uint32_t timeout_ms, bool at_once) {
  if (!Ready() || !ask_.SerialNumber) return;
  const uint32_t old_id = BlockId();
  const auto answer = ask_.SerialNumber(old_id, route_);
  // Entering the present number again changes nothing, so no task is made.
  if (!answer || answer->first == old_id) return;
  radio::RF_TASK* task = irbas ? bench_.tasks->QueueIrbasSerialChange(info_, old_id, answer->first, answer->second)
                               : bench_.tasks->QueueTdvkIdWrite(info_, old_id, answer->first, answer->second);
  if (!task) return;
  // A null text leaves the text that the queue gave the task.
  if (text) task->text = text;
  if (at_once) SendNow(*task, timeout_ms);
}

void ViewerCommands::GasSerialChange() { SerialChange(true, nullptr, 0, false); }

void ViewerCommands::GasProgramming() {
  if (!Ready()) return;
  // Cancelling the file choice ends the command before the route question.
  if (bench_.ChooseFirmwareFile && !bench_.ChooseFirmwareFile()) return;
  const auto route = AskedRoute();
  if (!route) return;
  if (bench_.QueueProgramming) bench_.QueueProgramming(info_, BlockId(), *route, "Программирование Ирбас-УВ...");
}

void ViewerCommands::GasValve(bool close) {
  if (!Ready()) return;
  const auto route = AskedRoute();
  if (!route) return;
  bench_.tasks->QueueGasValve(info_, BlockId(), close, 0, 0, *route);
}

// Only a packet of type 'g' will do, because the scale that turns percentages into bytes is read
// from it. All three values are checked before the task is queued, so one bad value stops the
// whole correction.
void ViewerCommands::GasCorrection() {
  if (!Ready() || packet_[1] != 'g' || !ask_.Correction) return;
  const int scale = radio::GasCalibrationScale(packet_);
  const auto typed = ask_.Correction();
  if (!typed) return;
  // CorrectionPercentOf divides by the scale, so a zero must leave before the limits are computed.
  if (scale == 0) return;
  // Each percentage must fit the signed byte of its flow point.
  const double low = CorrectionPercentOf(scale, -128), high = CorrectionPercentOf(scale, 127);
  std::array<uint8_t, 3> bytes{};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& text = (*typed)[i];
    const std::optional<double> percent = foundation::ReadFieldDecimal(text, low, high);
    if (!percent) {
      Refuse(foundation::FieldRangeMessage(text, low, high, 2));
      return;
    }
    bytes[i] = CorrectionByte(scale, *percent);
  }
  const auto route = AskedRoute();
  if (!route) return;
  bench_.tasks->QueueCounterCorrection(info_, BlockId(), bytes[0], bytes[1], bytes[2], *route);
}

// The kind is the request type: 'e' for EPROM, 'a' for RAM, anything else for FLASH. The dialog
// supplies address, count and route together.
void ViewerCommands::MemoryRead(char kind) {
  if (!Ready()) return;
  if (kind == 'a' && ask_.CtrlHeld && ask_.CtrlHeld()) {
    // Holding Ctrl skips the dialog and queues eight reads of 32 bytes, from 0x200 to 0x2E0, which
    // cover the 256 bytes 0x200 to 0x2FF over the stored route.
    for (uint16_t at = 0x200; at <= 0x2E0; at = static_cast<uint16_t>(at + 0x20))
      bench_.tasks->QueueRamRead(info_, BlockId(), at, 32, route_);
    return;
  }
  if (!ask_.Memory) return;
  const char* caption = kind == 'e' ? "Запрос EPROM" : kind == 'a' ? "Запрос RAM" : "Запрос FLASH";
  const long start = kind == 'm' ? 16640 : 0;
  const auto answer = ask_.Memory(caption, start, route_);
  // A count of zero or less asks for nothing, so no task is queued.
  if (!answer || answer->count <= 0) return;
  const auto count = static_cast<uint8_t>(answer->count);
  if (kind == 'e') {
    bench_.tasks->QueueEpromRead(info_, BlockId(), static_cast<uint8_t>(answer->address), count, answer->route);
  } else if (kind == 'a') {
    bench_.tasks->QueueRamRead(info_, BlockId(), static_cast<uint16_t>(answer->address), count, answer->route);
  } else {
    bench_.tasks->QueueFlashRead(info_, BlockId(), static_cast<uint16_t>(answer->address), count, answer->route);
  }
}

void ViewerCommands::EpromRead() { MemoryRead('e'); }
void ViewerCommands::RamRead() { MemoryRead('a'); }
void ViewerCommands::FlashRead() { MemoryRead('m'); }

// Writes a single byte. Both ranges end at 255 because address and data each travel as one byte.
void ViewerCommands::EpromWrite() {
  if (!Ready()) return;
  const auto address = InputNumber("Адрес", "Введите адрес", "0", 0, 255);
  if (!address) return;
  const auto data = InputNumber("Данные", "Введите данные", "0", 0, 255);
  if (!data) return;
  const uint8_t byte = static_cast<uint8_t>(*data);
  bench_.tasks->QueueEpromWrite(info_, BlockId(), static_cast<uint8_t>(*address), std::span<const uint8_t>(&byte, 1),
                                route_, "Запись в EPROM...", 0);
}

void ViewerCommands::CalibrationExtend() {
  if (!Ready()) return;
  const auto route = AskedRoute();
  if (!route) return;
  // Without a clock callback the time passed on is 0.
  bench_.tasks->QueueCalibrationExtend(info_, BlockId(), *route, bench_.NowMs ? bench_.NowMs() : 0);
}

void ViewerCommands::TdvkParams() {
  if (!Ready() || !bench_.AddTaskFromPacket) return;
  bench_.AddTaskFromPacket(info_, packet_, route_);
}

void ViewerCommands::TdvkSerialChange() { SerialChange(false, nullptr, 0, false); }

void ViewerCommands::TdvkProgramming() {
  // Programming starts only from a packet of type 'S'; for other types the button does nothing.
  if (!Ready() || packet_[1] != 'S') return;
  const auto route = AskedRoute();
  if (!route) return;
  if (bench_.QueueProgramming) bench_.QueueProgramming(info_, BlockId(), *route, "");
}

void ViewerCommands::FobNumber() {
  if (!Ready()) return;
  // The present number is offered as the preset. The limit is the full 32 bits, which the int64_t
  // result holds without a sign problem.
  const auto number = InputNumber("Номер брелка", "Введите номер брелка", std::to_string(FobId()), 0, UINT32_MAX);
  if (!number) return;
  bench_.tasks->QueueKeyFobNumber(info_, FobId(), static_cast<uint32_t>(*number));
}

void ViewerCommands::FobPeriod() {
  if (!Ready()) return;
  const auto period = InputNumber("Период", "Введите период сообщения в секундах (1..254)", "5", 1, 254);
  if (!period) return;
  bench_.tasks->QueueKeyFobPeriod(info_, FobId(), static_cast<uint8_t>(*period));
}

void ViewerCommands::FobEpromRead() {
  if (!Ready()) return;
  const auto address = InputNumber("Чтение EPROM", "Введите адрес в EPROM", "0", 0, 255);
  if (!address) return;
  const auto count = InputNumber("Чтение EPROM", "Введите количество байт 1..48", "32", 1, 48);
  if (!count) return;
  bench_.tasks->QueueKeyFobEpromRead(info_, FobId(), static_cast<uint8_t>(*address), static_cast<uint8_t>(*count));
}

void ViewerCommands::FobSleep() {
  if (!Ready()) return;
  const auto value = InputNumber("Засыпание", "1-Разрешить 0-запретить", "0", 0, 1);
  if (!value) return;
  // The answer 1 is written as 255 and 0 as 0, into the byte at EPROM address 7.
  const uint8_t byte = *value != 0 ? 255 : 0;
  bench_.tasks->QueueKeyFobEpromWrite(info_, FobId(), 7, std::span<const uint8_t>(&byte, 1));
}

void ViewerCommands::FobCalibration() {
  if (!Ready()) return;
  bench_.tasks->QueueKeyFobCalibration(info_, FobId(), 4);
}

void ViewerCommands::RetransSerial() {
  if (!Ready() || !bench_.ChangeRetransSerial) return;
  // The route comes from the shown packet itself and not from route_, because the retransmitter is
  // the target here. RetransParams does the same.
  bench_.ChangeRetransSerial(info_, radio::GetPacketRetransAddr(packet_));
}

void ViewerCommands::RetransParams() {
  if (!Ready()) return;
  bench_.tasks->QueueRetransParamsRequest(info_, radio::GetPacketRetransAddr(packet_));
}

// Takes the identifier and zone of a table row. An identifier whose low 24 bits are zero marks a
// row without a retransmitter and asks nothing.
void ViewerCommands::RetransTable(uint32_t id, const std::string& zone_text) {
  if (!Ready() || !bench_.AskRetransTable) return;
  if ((id & 0xFFFFFF) == 0) return;
  // A zone is 1..255; a cell that holds anything else asks nothing.
  const std::optional<int64_t> zone_number = foundation::ReadFieldInteger(zone_text, 1, 255);
  if (!zone_number) return;
  const auto zone = static_cast<uint8_t>(*zone_number);
  bench_.AskRetransTable(info_, radio::MakeRetransAddr(id, zone));
}

void ViewerCommands::KioSerialChange() { SerialChange(false, "Изменение идентификатора КИО ...", 5000, true); }

// The enumerator's own value is sent as the command byte, so the numbers of Channel are part of
// the radio protocol. The switch chooses just the task's text, for example "Включение канала 2"
// for kOn on channel 2.
void ViewerCommands::ChannelCommand(int channel, Channel what) {
  if (!Ready()) return;
  const uint8_t ch = static_cast<uint8_t>(channel);
  std::string text;
  switch (what) {
    case Channel::kOn: text = "Включение канала "; break;
    case Channel::kOff: text = "Выключение канала "; break;
    case Channel::kLocalOn: text = "Разрешить местное. Канал "; break;
    case Channel::kLocalOff: text = "Запретить местное. Канал "; break;
  }
  text += std::to_string(channel);
  radio::RF_TASK* task =
      bench_.tasks->QueueControlWrite(info_, BlockId(), ch, static_cast<uint8_t>(what), route_, text, 0);
  // The queue may return no task, and then there is nothing to send.
  if (task) SendNow(*task, 2000);
}

void ViewerCommands::CtrlSerialChange() { SerialChange(false, "Изменение идентификатора УУ ...", 2000, true); }

void ViewerCommands::CtrlPeriodWrite() {
  if (!Ready()) return;
  const auto period = InputNumber("Период сообщений", "Введите период 5..255 с", "30", 5, 255);
  if (!period) return;
  const uint8_t byte = static_cast<uint8_t>(*period);
  // The period is one byte at EPROM address 6, the same place CtrlPeriodRead reads, so the two
  // must change together.
  radio::RF_TASK* task = bench_.tasks->QueueEpromWrite(info_, BlockId(), 6, std::span<const uint8_t>(&byte, 1),
                                                       route_, "Запись периода сообщения...", 0);
  if (task) SendNow(*task, 2000);
}

void ViewerCommands::CtrlAutoOffWrite() {
  if (!Ready()) return;
  const auto seconds = InputNumber("Время автовыключения", "Введите время 10..65535 с", "120", 10, 65535);
  if (!seconds) return;
  // The low byte goes first: 300 s is 0x012C and is written as 0x2C, 0x01.
  const uint8_t bytes[2] = {static_cast<uint8_t>(*seconds), static_cast<uint8_t>(*seconds >> 8)};
  radio::RF_TASK* task =
      bench_.tasks->QueueEpromWrite(info_, BlockId(), 8, bytes, route_, "Запись времени автовыключения...", 0);
  if (task) SendNow(*task, 2000);
}

void ViewerCommands::CtrlPeriodRead() {
  if (!Ready()) return;
  radio::RF_TASK* task = bench_.tasks->QueueEpromRead(info_, BlockId(), 6, 1, route_);
  if (!task) return;
  task->text = "Чтение периода";
  task->paramName = "Период сообщений [с]";
  SendNow(*task, 2000);
}

void ViewerCommands::CtrlAutoOffRead() {
  if (!Ready()) return;
  // Reads the two bytes at address 8 that CtrlAutoOffWrite writes.
  radio::RF_TASK* task = bench_.tasks->QueueEpromRead(info_, BlockId(), 8, 2, route_);
  if (!task) return;
  // Text and parameter name are set before SendNow, so the task already carries them when it goes
  // out.
  task->text = "Чтение времени автовыключения";
  task->paramName = "Время автовыключения [с]";
  SendNow(*task, 2000);
}

}  // namespace radio_view
