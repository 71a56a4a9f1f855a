/*
 * Polls a lighting cabinet with Modbus TCP frames, turns its registers into table rows and writes
 * its clock, scenario block and contactor modes. Poll reopens the port, fills the register image
 * through ReadRegisters and formats rows from that image. The dialog writes start with
 * ReopenAndInit, because WriteRegisters expects an open port, and close the port when done. Both
 * directions meet in Exchange, which carries one request and sorts the outcome of the transfer;
 * its callers then check the Modbus content. The image is the shared state: the getters for the
 * dialogs decode whatever it holds at that moment.
 */
#include "lighting/ahp_cabinet.h"

#include <cstdio>
#include <cstring>

#include "devkit/mbap_transact.h"
#include "devkit/port_texts.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "modbus/modbus_tcp_frames.h"
#include "services/current_connection.h"

namespace lighting {
namespace {

// Columns are register, row name and display kind, the kind being the case AhpFormatValue takes.
// Poll formats these rows right after reading registers 1..93, so a row beyond that range would be
// formatted from zeros. Kind 11 takes two registers, hence the step of 2 from 50 to 90.
constexpr AhpParam kTable[] = {
    {1, "ID пункта питания", 2},
    {3, "Идентификатор производителя ШУАХП", 1},
    {4, "Дата и время", 3},
    {7, "Номер конфигурации ПО", 1},
    {8, "Серийный номер контроллера", 4},
    {11, "ICCID SIM-карты 1", 5},
    {16, "Оператор SIM-карты 1", 6},
    {17, "ICCID SIM-карты 2", 5},
    {22, "Оператор SIM-карты 2", 6},
    {23, "Активная SIM-карта", 1},
    {24, "Уровень сигнала GSM", 1},
    {31, "Дверь ШУАХП-С закрыта", 7},
    {32, "Код пожарного шлейфа", 8},
    {33, "Авария питания контроллера", 1},
    {34, "Связь с электросчётчиком", 9},
    {41, "Наличие напряжения на вводе, фаза А", 10},
    {42, "Наличие напряжения на вводе, фаза B", 10},
    {43, "Наличие напряжения на вводе, фаза C", 10},
    {50, "Напряжение на вводе (В), фаза А", 11},
    {52, "Напряжение на вводе (В), фаза B", 11},
    {54, "Напряжение на вводе (В), фаза C", 11},
    {56, "Ток потребления (А), фаза А", 11},
    {58, "Ток потребления (А), фаза B", 11},
    {60, "Ток потребления (А), фаза C", 11},
    {62, "Активная прямая мощность (кВт), фаза А", 11},
    {64, "Активная прямая мощность (кВт), фаза B", 11},
    {66, "Активная прямая мощность (кВт), фаза C", 11},
    {68, "Активная прямая мощность (кВт), суммарная", 11},
    {70, "Суммарная энергия активная прямая (кВт*ч)", 11},
    {72, "Реактивная прямая мощность (кВАр), фаза А", 11},
    {74, "Реактивная прямая мощность (кВАр), фаза B", 11},
    {76, "Реактивная прямая мощность (кВАр), фаза C", 11},
    {78, "Реактивная прямая мощность (кВАр), суммарная", 11},
    {80, "Коэффициент мощности, фаза А", 11},
    {82, "Коэффициент мощности, фаза B", 11},
    {84, "Коэффициент мощности, фаза C", 11},
    {86, "Коэффициент мощности, общий", 11},
    {88, "Частота (Гц)", 11},
    {90, "Суммарная энергия реактивная прямая (кВАр*ч)", 11},
    {92, "Количество контакторов", 1},
    {93, "Номер расписания", 1},
};

// Formats may take ints only; arguments a format does not use are ignored. snprintf cuts text
// beyond 63 characters.
std::string Printf(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
  return text;
}

// A register past the end of the image reads as 0, so a kind that takes several registers can be
// formatted at the image's edge.
uint16_t At(std::span<const uint16_t> image, size_t reg) { return reg < image.size() ? image[reg] : 0; }

// The first matching pair wins. For a value in no pair, number_else picks between the raw number
// and an empty text.
std::string Choice(uint16_t value, std::initializer_list<std::pair<int, const char*>> texts, bool number_else) {
  for (const auto& [known, text] : texts)
    if (known == value) return text;
  return number_else ? std::to_string(value) : std::string();
}

// Bit 0 comes first, the reverse of ordinary binary notation: 5 gives "1010000000000000".
std::string Bits16(uint16_t value) {
  std::string text;
  for (int bit = 0; bit < 16; ++bit) text += (value >> bit) & 1 ? '1' : '0';
  return text;
}

struct ContactorRow {
  const char* name;
  std::initializer_list<std::pair<int, const char*>> texts;
};

}  // namespace

std::span<const AhpParam> AhpParamTable() { return kTable; }

// Decodes the registers from r on in the layout of the kind. Kind 11 also looks up register 34 by
// its absolute number, so the image must be passed whole, not as a slice starting at r. An unknown
// kind gives an empty text.
std::string AhpFormatValue(std::span<const uint16_t> image, int kind, uint16_t r) {
  const uint16_t v = At(image, r);
  switch (kind) {
    case 1: return std::to_string(v);
    // The lower register holds the low word: 1 followed by 1 gives 65537. The signed cast makes
    // 0xFFFF, 0xFFFF show as -1.
    case 2: return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v) | (uint32_t{At(image, r + 1)} << 16)));
    case 3: {
      const uint16_t w1 = At(image, r + 1), w2 = At(image, r + 2);
      // Two fields are packed per register, the first in the high byte: year and month, day and
      // hour, minute and second. Words 0x1305, 0x0E0A, 0x1E0F give 14/05/2019 10:30:15.
      return Printf("%02d/%02d/%04d %02d:%02d:%02d", w1 >> 8, v & 0xFF, (v >> 8) + 2000, w1 & 0xFF, w2 >> 8, w2 & 0xFF);
    }
    // Each register stands for four decimal digits, and the padding keeps their leading zeros: 12,
    // 345, 6789 gives 001203456789.
    case 4: return Printf("%04d%04d%04d", v, At(image, r + 1), At(image, r + 2));
    case 5:
      // Digit groups as in kind 4, but the fifth register has three digits, so the text is 4 * 4 +
      // 3 = 19 long.
      return Printf("%04d%04d%04d%04d%03d", v, At(image, r + 1), At(image, r + 2), At(image, r + 3), At(image, r + 4));
    case 6: return Choice(v, {{0, "Нет (0)"}, {1, "Билайн (1)"}, {2, "МТС (2)"}, {3, "Мегафон (3)"}}, true);
    case 7: return v ? "Закрыта" : "Открыта";
    case 8:
      return Choice(v, {{0, "Норма (0)"}, {1, "Обрыв (1)"}, {2, "Тепловой датчик (2)"}, {3, "Дымовой датчик (3)"},
                        {4, "КЗ на шлейфе (4)"}},
                    true);
    case 9: return v ? "Есть" : "Нет";
    case 10: return Choice(v, {{0, "Отсутствует"}, {1, "Есть"}, {3, "Превышение"}}, true);
    case 11: {
      // Register 34 is the meter link row of the table; while it is 0, meter values show as a
      // dash.
      if (At(image, 34) == 0) return "-";
      // The float comes as two words, low word first: 0x0000 and 0x4366 make 0x43660000, which is
      // 230.0. memcpy carries the bits over without a numeric conversion.
      const uint32_t bits = static_cast<uint32_t>(v) | (uint32_t{At(image, r + 1)} << 16);
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return foundation::FormatFloatPattern("0.0", value);
    }
    default: return "";
  }
}

// Refused text gives an empty optional rather than 0, because 0 lies inside the accepted range and
// a caller could not tell the two apart.
std::optional<uint8_t> AhpSlaveOfText(const std::string& text) {
  const std::optional<int64_t> slave = foundation::ReadFieldInteger(text, 0, 255);
  if (!slave) return std::nullopt;
  return static_cast<uint8_t>(*slave);
}

// AhpSlaveOfText makes the decision; the range in the message has to be kept equal to the range
// there.
std::string AhpSlaveRefusal(const std::string& text) {
  if (AhpSlaveOfText(text)) return std::string();
  return "Адрес шкафа АХП: " + foundation::FieldRangeMessage(text, 0, 255);
}

// The sum is cut to 16 bits, which removes the century: 2000 * 256 + 0x3000 is 0x80000, whose low
// word is 0. May 2019 gives 0x81305 and so 0x1305.
uint16_t AhpYearMonthWord(int year, int month) {
  return static_cast<uint16_t>(static_cast<uint32_t>(year) * 256u + 0x3000u + static_cast<uint32_t>(month));
}

// Looked up at each call, so a session without a connection of its own follows a change of the
// current one. The result may be null, which callers have to handle.
TZVDConnection* AhpSession::link() const { return connection ? connection : CurrentConnection; }

void AhpSession::Status(int panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

void AhpSession::Log(const std::string& text) {
  if (journal && journal->on()) journal->write_text(text);
}

// Marks the row as read, which sets it apart from the blank rows of ResetRows. meter stays false
// here; Poll sets it afterwards for kind 11.
void AhpSession::AddRow(const std::string& reg, const std::string& name, const std::string& value,
                        const std::string& note) {
  AhpRow row;
  row.reg = reg;
  row.name = name;
  row.value = value;
  row.note = note;
  row.read = true;
  rows.push_back(std::move(row));
}

void AhpSession::ResetRows() {
  rows.clear();
  for (const AhpParam& p : kTable) {
    AhpRow row;
    row.reg = std::to_string(p.reg);
    row.name = p.name;
    row.meter = p.kind == 11;
    rows.push_back(std::move(row));
  }
}

// A null link, or a connection of another type, fails the cast and nothing is closed.
void AhpSession::ClosePortObject() {
  auto* raw = dynamic_cast<TRawRS232Connection*>(link());
  if (raw) {
    raw->Close();
    if (raw->port()) raw->port()->Close();
  }
}

// Returns at once when AdapterPortHeld reports the port as held, which lets WriteRegister call
// this in the middle of a sequence.
bool AhpSession::InitPort() {
  TZVDConnection* c = link();
  if (link_layer::AdapterPortHeld(port_ready, c)) return true;
  // 38400 baud (speed index 8), one stop bit, no parity, no flow control.
  if (c && c->AdapterOpen(port, 8, 0, 0, 0)) {
    port_ready = true;
    if (on_port_open) on_port_open(c->AdapterDescribe(100));
    return true;
  }
  ReportError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (c ? c->GetLastErrorText() : std::string()), c));
  return false;
}

void AhpSession::ReportError(const std::string& text) {
  Log(text);
  Status(1, text);
  if (on_error) on_error(text, message_box);
}

// Sends one request and waits for the expected number of bytes. True means that the transfer
// succeeded, not that the Modbus content is right. On false the callers add a report of their own,
// so NoAnswer needs no text here.
bool AhpSession::Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected) {
  if (!slave_refusal.empty()) {
    ReportError(slave_refusal);
    return false;
  }
  // The raised value stays in the field, so it holds for later requests too.
  if (timeout < 5) timeout = 5;
  if (journal && journal->on()) {
    journal->write_text(" Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " +
                        std::to_string(expected) + " байт");
    journal->write_out_bytes(request.data(), request.size());
  }
  TZVDConnection* c = link();
  if (!c) {
    ReportError("Не удалось послать запрос...");
    return false;
  }
  const devkit::MbapResult result = devkit::MbapTransact(*c, request, answer, expected, timeout);
  // The received count may be larger than the buffer when too much arrived; the journal must not
  // read past the end of answer.
  const size_t logged = std::min(result.received, answer.size());
  switch (result.fault) {
    case devkit::MbapFault::None:
      if (journal && journal->on()) journal->write_in_bytes(answer.data(), logged);
      return true;
    case devkit::MbapFault::NoAnswer: return false;
    case devkit::MbapFault::Short:
      Log("Получено данных меньше, чем ожидали...");
      if (journal && journal->on()) journal->write_in_bytes(answer.data(), logged);
      return false;
    case devkit::MbapFault::TooMany:
      if (journal && journal->on()) journal->write_in_bytes(answer.data(), logged);
      ReportError(devkit::MbapFaultText(result, expected, c));
      return false;
    default: ReportError(devkit::MbapFaultText(result, expected, c)); return false;
  }
}

// Reads with function 3 and stores the values in the image under their own register numbers. The
// image is touched after the answer has passed its check, so a failed read leaves the old values
// in place.
bool AhpSession::ReadRegisters(uint16_t start, uint16_t count) {
  // The sum is formed as size_t and cannot wrap at 65536. The highest read in Poll, 11 registers
  // from 9001, gives 9012 against the limit of 9016.
  if (count == 0 || count > 255 || size_t{start} + count >= kAhpRegisters) return false;
  TZVDConnection* c = link();
  if (c) c->AdapterPurge();
  uint8_t request[12];
  BuildModbusTcpRequest(request, 3, start, count);
  // Byte 6 is the unit address of the MBAP header; it is set after the builder has filled the
  // frame.
  request[6] = slave;
  // Nine bytes come before the data: seven of MBAP header, the function code and the byte count.
  // For 93 registers the answer is 195 bytes.
  std::vector<uint8_t> answer(2u * count + 9u);
  if (!Exchange(request, answer, answer.size())) {
    ReportError("Нет ответа от контроллера ...");
    return false;
  }
  if (!CheckModbusTcpAnswer(answer.data(), 3)) {
    ReportError("Ошибка в данных MODBUS ответа...");
    return false;
  }
  // Modbus sends the high byte of a register first: 0x13, 0x05 becomes 0x1305.
  for (uint16_t k = 0; k < count; ++k)
    image[start + k] = static_cast<uint16_t>((answer[9 + 2 * k] << 8) | answer[10 + 2 * k]);
  return true;
}

// The expected answer is an echo of the 12-byte request. The port is opened here if needed but
// left open, so closing it falls to the caller.
bool AhpSession::WriteRegister(uint16_t reg, uint16_t value) {
  Status(0, "Запись");
  Status(1, "Запись регистра " + std::to_string(reg));
  Status(2, "Slave: " + std::to_string(slave));
  if (!InitPort()) return false;
  if (TZVDConnection* c = link()) c->AdapterPurge();
  uint8_t request[12];
  BuildModbusTcpWriteRegister(request, reg, value);
  request[6] = slave;
  uint8_t answer[12] = {};
  if (!Exchange(request, answer, sizeof answer)) {
    ReportError("Нет ответа от контроллера ...");
    return false;
  }
  if (!CheckModbusTcpEchoAnswer(answer, request, sizeof answer)) {
    ReportError("Ошибка в данных MODBUS ответа...");
    return false;
  }
  return true;
}

// Writes consecutive registers with function 16 in one request. InitPort is not called here:
// WriteClock and WriteScenario have opened the port through ReopenAndInit before.
bool AhpSession::WriteRegisters(uint16_t start, std::span<const uint16_t> values) {
  const size_t n = values.size();
  // An empty span has to be refused before values[0] is read below.
  if (n == 0 || n > 123) return false;
  Status(0, "Запись");
  Status(1, "Запись регистров " + std::to_string(start) + "..." + std::to_string(start + n - 1));
  uint8_t request[256] = {};
  // The builder gets the first value alone; length, register count, byte count and data are then
  // overwritten for n registers.
  BuildModbusTcpWriteRegisters(request, start, values[0]);
  request[4] = 0;
  // The length field counts the bytes after it: unit, function, start, count and byte count make
  // 7, plus two per register. Three registers give 13, in a frame of 19 bytes.
  request[5] = static_cast<uint8_t>(2 * n + 7);
  request[6] = slave;
  request[10] = 0;
  request[11] = static_cast<uint8_t>(n);
  request[12] = static_cast<uint8_t>(2 * n);
  for (size_t k = 0; k < n; ++k) {
    request[13 + 2 * k] = static_cast<uint8_t>(values[k] >> 8);
    request[14 + 2 * k] = static_cast<uint8_t>(values[k]);
  }
  uint8_t answer[12] = {};
  if (!Exchange(std::span<const uint8_t>(request, 2 * n + 13), answer, sizeof answer)) {
    ReportError("Не удалось записать командой 16...");
    return false;
  }
  if (!CheckModbusTcpWriteAnswer(answer, start, static_cast<uint8_t>(n))) {
    ReportError("Ошибка в данных MODBUS ответа...");
    return false;
  }
  return true;
}

// Reads the base table, the module links, the scenario block and then one block per contactor. A
// failure after the open ends the poll at that step: rows added so far stay, while data_valid
// remains false and contactors 0.
AhpSession::PollResult AhpSession::Poll() {
  if (!slave_refusal.empty()) {
    // A stored address that is no slave address: nothing is asked of any
    // cabinet (slave 0 would be the broadcast).
    ReportError(slave_refusal);
    return PollResult::kPortFailed;
  }
  // Closing and clearing port_ready first keeps InitPort from relying on an earlier open.
  ClosePortObject();
  port_ready = false;
  ++polls;
  Status(0, "Чтение номер " + std::to_string(polls));
  Status(1, "Запрос параметров шкафа...");
  Status(2, "Slave: " + std::to_string(slave));
  // Withdrawn before the first request, so an exit further down cannot leave the previous poll
  // marked as valid.
  data_valid = false;
  ResetRows();
  contactors = 0;
  if (!InitPort()) return PollResult::kPortFailed;
  // Set after InitPort, so a failure of the very first open is still reported with the flag false.
  message_box = true;
  if (TZVDConnection* c = link()) c->AdapterPurge();
  // Cleared so that registers this poll does not reach cannot show values of an earlier one.
  std::fill(image.begin(), image.end(), 0);

  // Exits after a successful open go through this, so the port is closed on failure as well as on
  // success.
  const auto finish = [this](PollResult result) {
    ClosePortObject();
    port_ready = false;
    return result;
  };
  // Registers 1..93 cover the whole table, including 34 and 92, which the meter rows and the
  // contactor loop depend on.
  if (!ReadRegisters(1, 93)) return finish(PollResult::kFailed);
  rows.clear();
  for (const AhpParam& p : kTable) {
    AddRow(std::to_string(p.reg), p.name, AhpFormatValue(image, p.kind, p.reg),
           p.reg >= 50 && p.reg <= 90 ? "Эс." : "");
    rows.back().meter = p.kind == 11;
  }
  if (!ReadRegisters(8108, 2)) return finish(PollResult::kFailed);
  AddRow("8108", "Связь с модулями ввода сигналов +24В", Bits16(image[8108]), "");
  AddRow("8109", "Связь с модулями ввода сигналов ~220В", Bits16(image[8109]), "");
  if (!ReadRegisters(9001, 11)) return finish(PollResult::kFailed);
  AddRow("9001", "Связь с DMX-контроллером", image[9001] ? "Есть" : "Нет", "");
  AddRow("9002", "Разблокировка регистров на запись", image[9002] ? "Разблокировано" : "Заблокировано", "");
  AddRow("9003", "Номер отложенного сценария", std::to_string(image[9003] & 0x0F), "");
  AddRow("9004", "Состояние отложенного сценария", image[9004] & 1 ? "Активирован" : "Дезактивирован", "");
  // Same packing as the clock in 4..6, except that the low byte of the third word is not shown.
  AddRow("9005", "Время и дата активации отложенного сценария",
         Printf("%02d/%02d/%04d  %02d:%02d", image[9006] >> 8, image[9005] & 0xFF, (image[9005] >> 8) + 2000,
                image[9006] & 0xFF, image[9007] >> 8),
         "");
  AddRow("9008", "Номер текущего сценария", std::to_string(image[9008] & 0x0F), "");
  AddRow("9009", "Статус отложенного сценария", image[9009] & 1 ? "Cинхронизирован" : "Не синхронизирован", "");
  AddRow("9010", "Статус приемника ГЛОНАСС", image[9010] ? "Есть связь" : "Нет связи", "");

  const int n = image[92];
  // The count comes from the cabinet, so it is bounded before it steers further reads; the block
  // of contactor 32 is 3200..3208. Zero is accepted and adds no rows.
  if (n > kAhpMaxContactors) {
    ReportError("Ошибочное количество контакторов...");
    return finish(PollResult::kFailed);
  }
  for (int k = 1; k <= n; ++k) {
    // Contactor k has its block at 100 * k, so the first one is read from registers 100..108.
    const uint16_t b = static_cast<uint16_t>(100 * k);
    if (!ReadRegisters(b, 9)) return finish(PollResult::kFailed);
    // A heading row without register or value, which is why its read flag stays false.
    rows.push_back(AhpRow{"", "Контактор " + std::to_string(k), "", "", false, false});
    const std::string note = "Конт." + std::to_string(k);
    const auto add = [&](int offset, const char* name, std::string value) {
      AddRow(std::to_string(b + offset), name, std::move(value), note);
    };
    add(0, "Количество отходящих направлений", std::to_string(image[b]));
    // An unknown code leaves the cell empty in the contactor rows, whereas table kinds 6, 8 and 10
    // show its number.
    add(1, "Конфигурация",
        Choice(image[b + 1], {{1, "Автомат"}, {2, "Автомат+Контактор"}, {3, "Контактор+Автомат(ы)"}}, false));
    add(2, "Текущий режим управления",
        Choice(image[b + 2], {{0, "Местный ВЫКЛ"}, {1, "Местный ВКЛ"}, {2, "Автоматический"}}, false));
    add(3, "Текущий режим работы",
        Choice(image[b + 3], {{1, "ТА - Откл"}, {2, "ТА - Вкл"}, {3, "Автоматический"}, {4, "Блокировка включения"}},
               false));
    add(4, "Состояние", Choice(image[b + 4], {{0, "Отключён"}, {1, "Включён"}}, false));
    std::string phases;
    // One bit per phase: 5 lists phases А and C.
    if (image[b + 5] & 1) phases += "Фаза А ";
    if (image[b + 5] & 2) phases += "Фаза B ";
    if (image[b + 5] & 4) phases += "Фаза C ";
    add(5, "Подключение фаз направления 1", phases);
    add(6, "Наличие напряжения на выходе 1, фаза А", Choice(image[b + 6], {{0, "Отсутствует"}, {1, "Наличие"}}, false));
    add(7, "Наличие напряжения на выходе 1, фаза B", Choice(image[b + 7], {{0, "Отсутствует"}, {1, "Наличие"}}, false));
    add(8, "Наличие напряжения на выходе 1, фаза C", Choice(image[b + 8], {{0, "Отсутствует"}, {1, "Наличие"}}, false));
  }
  // Set after the last block, so a poll that broke off leaves no contactors to choose from.
  contactors = n;
  data_valid = true;
  Status(1, "Данные получены...");
  Log("Данные получены...");
  return finish(PollResult::kOk);
}

// Common start of the dialog writes. The callers close the port themselves, also when this returns
// false.
bool AhpSession::ReopenAndInit() {
  ClosePortObject();
  port_ready = false;
  if (!InitPort()) return false;
  message_box = true;
  if (TZVDConnection* c = link()) c->AdapterPurge();
  return true;
}

// Undoes the packing of WriteClock. A year byte of 0 counts as no clock, so the year 2000 looks
// the same as an image not yet read; *out is then left as it was.
bool AhpSession::ClockInImage(AhpDateTime* out) const {
  if ((image[4] >> 8) == 0) return false;
  out->year = (image[4] >> 8) + 2000;
  out->month = image[4] & 0xFF;
  out->day = image[5] >> 8;
  out->hour = image[5] & 0xFF;
  out->minute = image[6] >> 8;
  out->second = image[6] & 0xFF;
  return true;
}

// Packs the fields without range checks and sends registers 4..6 in one request. Day 14 and hour
// 10 give 14 * 256 + 10 = 3594, or 0x0E0A. The image keeps the new values even if the write fails,
// until a poll replaces them.
bool AhpSession::WriteClock(const AhpDateTime& t) {
  image[4] = AhpYearMonthWord(t.year, t.month);
  image[5] = static_cast<uint16_t>(t.day * 256 + t.hour);
  image[6] = static_cast<uint16_t>(t.minute * 256 + t.second);
  bool ok = false;
  if (ReopenAndInit()) {
    ok = WriteRegisters(4, std::span<const uint16_t>(&image[4], 3));
    if (!ok) ReportError("Не удалось записать регистры времени ...");
  }
  ClosePortObject();
  port_ready = false;
  return ok;
}

bool AhpSession::ScenarioInImage(AhpScenario* out) const {
  // Up to 255 the high byte, which is the year, is 0.
  if (image[9005] <= 255) return false;
  out->at.year = (image[9005] >> 8) + 2000;
  out->at.month = image[9005] & 0xFF;
  out->at.day = image[9006] >> 8;
  out->at.hour = image[9006] & 0xFF;
  out->at.minute = image[9007] >> 8;
  out->active = image[9004] & 1;
  out->current = image[9008] & 0x0F;
  out->delayed = image[9003] & 0x0F;
  return true;
}

// Merges the edit into a fresh read, unlocks through register 9002, writes 9003..9008 in one
// request and locks again. The lock is sent even when the block write failed.
bool AhpSession::WriteScenario(const AhpScenario& shown, const AhpScenario& edited) {
  bool ok = false;
  if (ReopenAndInit() && ReadRegisters(9003, 6)) {
    // The block as the cabinet holds it now, each field the operator
    // changed put over it.
    const auto pick = [](int present, int shown_value, int edited_value) {
      return edited_value != shown_value ? edited_value : present;
    };
    // Year and month share a word, so each half is picked by itself. If 05/2019 was shown, the
    // cabinet now holds 06/2019 and the operator changed the year to 2020, the result is 06/2020,
    // or 0x1406.
    if (edited.at.year != shown.at.year || edited.at.month != shown.at.month)
      image[9005] = AhpYearMonthWord(pick((image[9005] >> 8) + 2000, shown.at.year, edited.at.year),
                                     pick(image[9005] & 0xFF, shown.at.month, edited.at.month));
    if (edited.at.day != shown.at.day || edited.at.hour != shown.at.hour)
      image[9006] = static_cast<uint16_t>(pick(image[9006] >> 8, shown.at.day, edited.at.day) * 256 +
                                          pick(image[9006] & 0xFF, shown.at.hour, edited.at.hour));
    if (edited.at.minute != shown.at.minute) image[9007] = static_cast<uint16_t>(edited.at.minute * 256);
    if (edited.active != shown.active) image[9004] = edited.active ? 1 : 0;
    if (edited.delayed != shown.delayed) image[9003] = static_cast<uint16_t>(edited.delayed);
    if (edited.current != shown.current) image[9008] = static_cast<uint16_t>(edited.current);
    if (!WriteRegister(9002, kAhpUnlockValue)) {
      ReportError("Не удалось записать регистр 9002 ...");
    } else {
      ok = WriteRegisters(9003, std::span<const uint16_t>(&image[9003], 6));
      if (!ok) ReportError("Не удалось записать регистры сценария ...");
      // A cabinet left unlocked takes any later write into its scenario:
      // the operator is told, and the write does not count as done.
      if (!WriteRegister(9002, kAhpLockValue)) {
        ReportError("Не удалось записать регистр 9002 ...");
        ok = false;
      }
    }
  }
  ClosePortObject();
  return ok;
}

// Index 0 reads register 103, index 1 register 203. A negative index can wrap reg to a huge
// number, so the index is tested before reg is used.
int AhpSession::ContactorMode(int index) const {
  const size_t reg = 100u * static_cast<size_t>(index + 1) + 3;
  if (index < 0 || reg >= image.size()) return 0;
  const int mode = image[reg];
  return mode >= 1 && mode <= 4 ? mode : 0;
}

// The mode is read from the contactor's block but written to 8001 + index: index 2 with item 1
// puts 2 into 8003. The image is not changed, so ContactorMode gives the old mode until the next
// poll.
bool AhpSession::WriteContactor(int index, int selected) {
  if (index < 0 || index >= kAhpMaxContactors) return false;
  // Items 0..3 become modes 1..4; any other number, not just -1, becomes 3, the automatic mode.
  const uint16_t value = selected >= 0 && selected <= 3 ? static_cast<uint16_t>(selected + 1) : 3;
  bool ok = false;
  if (ReopenAndInit()) {
    ok = WriteRegister(static_cast<uint16_t>(8001 + index), value);
    if (!ok) ReportError("Не удалось записать регистр ...");
  }
  ClosePortObject();
  return ok;
}

}  // namespace lighting
