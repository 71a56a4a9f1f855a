/*
 * Polls one meter and turns its answers into the numbered rows of names and texts that the window
 * shows. PollPass leads: it resets the rows, opens the port and the access channel, then sends the
 * reads one after another and stops at the first that fails, apart from the clock read. What it
 * learns on the way, NoClock and OldProtocol, decides which later reads take place. Names, Values
 * and DataFresh are shared with the other commands of the session, and progress goes to the view.
 */
#include "electricity/merc230_session.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devkit/port_texts.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "electricity/merc230_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"

namespace {

// The index is the row number, and row 0 is an unused blank. The reading code below addresses rows
// by literal numbers, so moving a name means changing those numbers too.
const char* const kRowNames[electricity::kMerc230Rows + 1] = {
    "",
    "Текущее время", "Текущая дата", "Серийный номер", "Дата выпуска", "Коэффициенты трансформации", "Версия ПО",
    "Сетевой адрес",
    "Класс точности (акт. и реакт.)", "Номинальные напряжение и ток", "Постоянная счетчика", "Число направлений",
    "Температурный диапазон", "Учет профиля средних мощностей", "Число фаз", "Номер варианта исполнения",
    "Тип счетчика",
    "Тарификатор", "Суммирование фаз", "Интерфейсы", "Внешнее питание", "Эл. пломба", "Дополнительный интерфейс",
    "Встроенное питание интерфейса 1", "Контроль ПКЭ", "Пофазный учет энергии A+", "Память №3",
    "Напряжения по фазам", "Токи по фазам", "Активная Мощность по фазам", "Реактивная Мощность по фазам",
    "Мощность по фазам", "Мощность акт. по сумме фаз", "Угол между фазными напряжениями", "Частота сети",
    "Коэффициент мощности по сумме фаз", "Коэффициент мощности по фазе 1", "Коэффициент мощности по фазе 2",
    "Коэффициент мощности по фазе 3", "Тарификатор", "Текущий тариф",
    "Накопленная энергия активная прямая", "Накопленная энергия активная обратная",
    "Накопленная энергия реактивная прямая", "Накопленная энергия реактивная обратная",
    "Зафиксированная энергия суммарная", "Дата и время фиксации",
};

// Formats with fewer than four conversions are fine, since printf functions ignore surplus
// arguments. Text beyond 95 characters is cut off.
std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0) {
  char out[96];
  std::snprintf(out, sizeof out, format, a, b, c, d);
  return out;
}

const char* YesNo(bool set, const char* yes = "ЕСТЬ", const char* no = "НЕТ") { return set ? yes : no; }

// One instantaneous value: request 08 11 code, the row it goes to, its
// prefix, scale, mask and unit.
struct InstantValue {
  const char* journal;  // nullptr: no journal line
  // Last byte of the request 08 11 code.
  uint8_t code;
  // Several values may share a row; their texts are joined in table order.
  int row;
  const char* prefix;
  int scale;
  // Handed on to AuxValue, which extracts the number from the answer.
  bool masked;
  const char* unit;
  // Such a value is skipped when ReadVariant has found the old protocol.
  bool new_protocol_only;
  // Marks the values for which the meter may report that there is no angle.
  bool angle;
};

// Order matters: entries of one row are appended to the same cell, so phase 1 must come before
// phases 2 and 3. The leading blanks in the prefixes separate the parts.
const InstantValue kInstantValues[] = {
    {"Чтение напряжения 1...", 0x11, 27, "U1=", 100, false, " В", false, false},
    {"Чтение напряжения 2...", 0x12, 27, "  U2=", 100, false, " В", false, false},
    {"Чтение напряжения 3...", 0x13, 27, "  U3=", 100, false, " В", false, false},
    {"Чтение тока 1...", 0x21, 28, "I1=", 1000, false, " A", false, false},
    {"Чтение тока 2...", 0x22, 28, "  I2=", 1000, false, " A", false, false},
    {"Чтение тока 3...", 0x23, 28, "  I3=", 1000, false, " A", false, false},
    {"Чтение акт. мощности 1...", 0x01, 29, "P1=", 100, true, " Вт", false, false},
    {"Чтение акт. мощности 2...", 0x02, 29, "  P2=", 100, true, " Вт", false, false},
    {"Чтение акт. мощности 3...", 0x03, 29, "  P3=", 100, true, " Вт", false, false},
    {"Чтение реакт. мощности 1...", 0x05, 30, "Q1=", 100, true, " вар", false, false},
    {"Чтение реакт. мощности 2...", 0x06, 30, " Q2=", 100, true, " вар", false, false},
    {"Чтение реакт. мощности 3...", 0x07, 30, "Q3=", 100, true, " вар", false, false},
    {"Чтение мощности 1...", 0x09, 31, "S1=", 100, true, " ВА", false, false},
    {"Чтение мощности 2...", 0x0A, 31, " S2=", 100, true, " ВА", false, false},
    {"Чтение мощности 3...", 0x0B, 31, "S3=", 100, true, " ВА", false, false},
    {"Мощность по сумме фаз...", 0x00, 32, "P=", 100, true, " Вт", false, false},
    {nullptr, 0x51, 33, "FU12=", 100, false, " °", true, true},
    {nullptr, 0x52, 33, "  FU13=", 100, false, " °", true, true},
    {nullptr, 0x53, 33, "  FU23=", 100, false, " °", true, true},
    {"Чтение частоты...", 0x40, 34, "F=", 100, false, " Гц", false, false},
    {"Чтение коэффициент мощности по сумме фаз...", 0x30, 35, "K=", 1000, true, "", false, false},
    {"Чтение коэффициент мощности по фазе 1...", 0x31, 36, "K1=", 1000, true, "", false, false},
    {"Чтение коэффициент мощности по фазе 2...", 0x32, 37, "K2=", 1000, true, "", false, false},
    {"Чтение коэффициент мощности по фазе 3...", 0x33, 38, "K3=", 1000, true, "", false, false},
};

// The "no angle" texts of the three phase angles.
const char* const kNoAngle[3] = {"FU12=НЕТ ", " FU13=НЕТ ", " FU23=НЕТ "};

}  // namespace

namespace electricity {

// The text given to the base class is the message for a meter that does not answer. ReportError
// tolerates a null view, but PollPass uses the view directly and needs one.
Merc230Session::Merc230Session(TZVDConnection* connection, SERIAL_LOG* log, Merc230View* view, uint8_t channel)
    : MercExchange(connection, log, "Меркурий-230 не отвечает..."), Channel(channel), view_(view) {}

void Merc230Session::ReportError(const std::string& text) {
  if (view_) view_->ReportError(text);
}

// Reads one value with request 08 11. The 6 bytes expected are the address, three data bytes and
// two closing bytes. On failure *value is left as it was.
bool Merc230Session::ReadAux(uint8_t bwri, uint32_t* value, bool masked) {
  if (!Send({0x08, 0x11, bwri}, 6)) return false;
  *value = AuxValue(Answer(), masked);
  return true;
}

// Reads Kn and Kt alone, without a full poll pass, and opens the access channel for itself. Both
// stay unchanged when the read fails.
bool Merc230Session::ReadRatios() {
  if (!OpenChannelLevel2()) return false;
  if (!ReadParam(0x02, 4, "Чтение коэффициента трансформации...")) return false;
  wire::ByteReader reader(Answer());
  reader.Skip(1);  // the address
  Kn = reader.U16Be();
  Kt = reader.U16Be();
  return true;
}

// A port that is still held is used again, so each pass may call this without reopening it. Code 6
// is the one that Merc225Session uses for 9600 baud.
bool Merc230Session::OpenChannel() {
  if (link_layer::AdapterPortHeld(ChannelOpen, connection_)) return true;
  if (!connection_) {
    // Without a current connection nothing can be sent.
    ShowError(devkit::NamingPort("Не удалось послать запрос...", connection_));
    return false;
  }
  if (!connection_->AdapterOpen(Channel, 6, 0, 0, 0)) {
    ShowError(devkit::NamingPort("Ошибка подключения: " + connection_->GetErrorDescription() + " [" +
                                     std::to_string(connection_->GetLastError()) + "]",
                                 connection_));
    return false;
  }
  ChannelOpen = true;
  return true;
}

// Blanks names as well as values and marks the data stale; ResetRows instead restores the standard
// names and leaves DataFresh alone.
void Merc230Session::ClearRows() {
  for (int row = 1; row <= kMerc230Rows; ++row) {
    Names[static_cast<size_t>(row)].clear();
    Values[static_cast<size_t>(row)].clear();
  }
  DataFresh = false;
}

// Emptying the values matters to ReadInstantValues, which appends to its cells: without it each
// pass would add to the text of the last one.
void Merc230Session::ResetRows() {
  for (int row = 1; row <= kMerc230Rows; ++row) {
    Names[static_cast<size_t>(row)] = kRowNames[row];
    Values[static_cast<size_t>(row)].clear();
  }
}

// Decodes the packed variant bytes into rows 8 to 26 and finds out which protocol the meter
// speaks. It asks for the 9-byte answer first; a sound 6-byte one marks the old protocol instead.
bool Merc230Session::ReadVariant() {
  Journal("Чтение варианта исполнения...");
  // The flag is settled anew on each pass, because a different meter may be answering now.
  OldProtocol = false;
  if (!Send({0x08, 0x12}, 9, true)) {
    // The old protocol answers 6 bytes, checked as any answer; any other
    // failure ends the pass.
    if (Request.AnswerLength != 6 || !AnswerIntact(false)) return false;
    Journal("Обнаружен \"старый\" протокол обмена...");
    OldProtocol = true;
  }
  const std::array<uint8_t, 6> b = AnswerHead<6>();
  auto& v = Values;
  static const char* const kClassA[4] = {"Cl A - 0,2 %", "Cl A - 0,5 %", "Cl A - 1,0 %", "Cl A - 2,0 %"};
  static const char* const kClassR[4] = {"  Cl R - 0,2 %", "  Cl R - 0,5 %", "  Cl R - 1,0 %", "  Cl R - 2,0 %"};
  static const char* const kVoltage[4] = {"Uн = 57,7 В", "Uн = 220 В", "Uн = ?", "Uн = ?"};
  static const char* const kCurrent[4] = {"  Iн = 5 A", "  Iн = 1 A", "  Iн = 10 A", "  Iн = ?"};
  static const char* const kConstant[6] = {"5000 имп/квт ч", "25000 имп/квт ч", "1250 имп/квт ч",
                                           "500 имп/квт ч",  "1000 имп/квт ч",  "250 имп/квт ч"};
  // Byte 1 packs four two-bit fields, highest first. For 0xB4 they are 2, 3, 1 and 0: class 1,0 %
  // active, 2,0 % reactive, 220 V and 5 A.
  v[8] = std::string(kClassA[b[1] >> 6 & 3]) + kClassR[b[1] >> 4 & 3];
  v[9] = std::string(kVoltage[b[1] >> 2 & 3]) + kCurrent[b[1] & 3];
  // Codes 6 to 15 have no text, so the row keeps the blank that ResetRows left.
  if ((b[2] & 0x0F) < 6) v[10] = kConstant[b[2] & 0x0F];
  v[11].assign(1, (b[2] & 0x80) ? '1' : '2');
  v[12] = (b[2] & 0x40) ? "40 °C" : "20 °C";
  v[13] = (b[2] & 0x20) ? "Да" : "Нет";
  v[14] = (b[2] & 0x10) ? "Одна" : "Три";
  v[15] = std::to_string(b[3] & 0x0F);
  v[16] = (b[3] & 0x10) ? "A" : "AR";
  v[17] = (b[3] & 0x40) ? "Внутренний" : "Внешний";
  v[18] = (b[3] & 0x80) ? "По модулю" : "С учетом знака";
  // An old answer carries only three data bytes, so b[4] and b[5] are its closing bytes and must
  // not be decoded. Rows 19 to 26 then stay empty.
  if (!OldProtocol) {
    std::string interfaces = std::string("Модем PLM - ") + YesNo(b[4] & 0x40) + "  Модем GSM - " +
                             YesNo(b[4] & 0x20) + "  IRDA - " + YesNo(b[4] & 0x10);
    // Codes 2 and 3 name no bus and add nothing to the text.
    const int bus = b[4] >> 2 & 3;
    if (bus == 0) interfaces += "  CAN - ЕСТЬ";
    if (bus == 1) interfaces += "  RS485 - ЕСТЬ";
    v[19] = interfaces;
    v[20] = YesNo(b[4] & 0x02);
    v[21] = YesNo(b[4] & 0x01);
    v[22] = (b[5] & 0x08) ? "RS-485" : "НЕТ";
    v[23] = YesNo(b[5] & 0x04);
    v[24] = YesNo(b[5] & 0x02, "ДА", "НЕТ");
    v[25] = YesNo(b[5] & 0x01, "ДА", "НЕТ");
    v[26] = (b[4] & 0x80) ? "131x8" : "65,5x8";
  }
  return true;
}

// Walks kInstantValues with one exchange per entry and appends each result to its row. A failed
// read ends the walk, leaving the cells filled so far.
bool Merc230Session::ReadInstantValues() {
  int angle = 0;
  for (const InstantValue& iv : kInstantValues) {
    if (iv.new_protocol_only && OldProtocol) continue;
    if (iv.journal) Journal(iv.journal);
    uint32_t value = 0;
    if (!ReadAux(iv.code, &value, iv.masked)) return false;
    std::string& cell = Values[static_cast<size_t>(iv.row)];
    // All 22 low bits set is the mark for an absent angle; the test ignores the bits above them.
    if (iv.angle && (value & 0x3FFFFF) == 0x3FFFFF) {
      cell += kNoAngle[angle];
    } else {
      cell += iv.prefix + FixedPointText(value, iv.scale) + iv.unit;
    }
    // Counts angle entries only, so that kNoAngle[angle] names the same pair as the prefix.
    if (iv.angle) ++angle;
  }
  return true;
}

// Fills rows 41 to 46: the four energies, the fixed total and the moment of fixing. PollPass calls
// it only for a meter with a clock and the new protocol.
bool Merc230Session::ReadFixedEnergy() {
  Journal("Чтение зафиксированной энергии...");
  if (!Send({0x05, 0x00, 0x00}, 19)) return false;
  for (int i = 0; i < 4; ++i) {
    // An exact half of the last decimal rounds away from zero; the user's
    // decimal separator, as the window's other numbers.
    std::string text =
        foundation::FormatFixedPoint(EnergyValue(AnswerFrom(1 + 4 * static_cast<size_t>(i))) * 0.001, 3);
    std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
    Values[static_cast<size_t>(41 + i)] = std::move(text);
  }
  if (!Send({0x08, 0x14, 0xF0}, 19)) return false;
  Values[45] = LimitText(AnswerFrom(1));
  Journal("Чтение даты и времени фиксации...");
  if (!Send({0x08, 0x14, 0xE0}, 11)) return false;
  const std::array<uint8_t, 7> b = AnswerHead<7>();
  char text[48];
  // The bytes are printed in hexadecimal because each holds two decimal digits: 0x23 shows as 23.
  // Seconds come first in the answer, hence the reversed order b[3], b[2], b[1].
  std::snprintf(text, sizeof text, "%02x:%02x:%02x  %02x/%02x/%02x", b[3], b[2], b[1], b[4], b[5], b[6]);
  Values[46] = text;
  return true;
}

// The order of requests is fixed: the link test comes before the access channel, and the clock and
// variant reads come before the steps that depend on them. An early false leaves the rows read so
// far in place with DataFresh still false.
bool Merc230Session::PollPass() {
  ResetRows();
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика...");
  DataFresh = false;
  view_->Refresh();
  if (!OpenChannel()) return false;
  const std::string channel_name = connection_->AdapterDescribe(100);
  const std::string caption = "Меркурий-230 адрес " + std::to_string(Request.Address) + "  [" + channel_name + "]";
  view_->SetCaption(caption);
  Journal(caption);
  connection_->AdapterPurge();

  Journal("Запрос на тестирование канала связи...");
  if (!Send({0x00}, 4)) return false;
  view_->SetStatus(0, "ОК");

  Journal("Запросы на открытие канала связи (Уровень 2)...");
  if (!AccessChannel()) return false;

  Journal("Чтение текущего времени...");
  // A failure here is an expected outcome, a meter without a clock, so errors are quieted for this
  // one request and the pass goes on.
  QuietErrors = true;
  const bool clock = Send({0x04, 0x00}, 11);
  QuietErrors = false;
  if (!clock) {
    NoClock = true;
    view_->HideSetTimeButton();
    Journal("Электросчетчик без таймера...");
    Values[1].assign(1, '-');
    Values[2].assign(1, '-');
  } else {
    const std::array<uint8_t, 8> b = AnswerHead<8>();
    char text[48];
    // Bytes 09 45 13 from offset 1 give 13:45:09. Byte 4 is the day of the week, shown after the
    // date.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x", b[3], b[2], b[1]);
    Values[1] = text;
    std::snprintf(text, sizeof text, "%02x/%02x/%02x (день-%x)", b[5], b[6], b[7], b[4]);
    Values[2] = text;
  }

  Journal("Чтение серийного номера счетчика и даты выпуска...");
  if (!Send({0x08, 0x00}, 10)) return false;
  {
    const std::array<uint8_t, 8> b = AnswerHead<8>();
    // Unlike the clock, these bytes are plain binary and print in decimal: 5, 12, 34 and 7 give
    // 05123407.
    Values[3] = Format("%02d%02d%02d%02d ", b[1], b[2], b[3], b[4]);
    Values[4] = Format("%02d/%02d/%02d", b[5], b[6], b[7]);
  }
  Journal("Чтение коэффициента трансформации...");
  if (!Send({0x08, 0x02}, 7)) return false;
  {
    // High byte first, as in ReadRatios, but the access channel is already open at this point.
    wire::ByteReader reader(Answer());
    reader.Skip(1);  // the address
    Kn = reader.U16Be();
    Kt = reader.U16Be();
  }
  Values[5] = Format("Кн=%d  Кт=%d", Kn, Kt);
  Journal("Чтение версии ПО...");
  if (!Send({0x08, 0x03}, 6)) return false;
  {
    const std::array<uint8_t, 4> b = AnswerHead<4>();
    Values[6] = Format("%02d.%02d.%02d", b[1], b[2], b[3]);
  }
  Journal("Чтение сетевого адреса...");
  if (!Send({0x08, 0x05}, 5)) return false;
  // The address is the second of the two data bytes; the first is not used.
  Values[7] = std::to_string(AnswerHead<3>()[2]);

  if (!ReadVariant()) return false;
  if (!ReadInstantValues()) return false;

  Journal("Чтение байта состояния тарификатора...");
  if (!Send({0x08, 0x17}, 5)) return false;
  {
    // Bit 0 tells a single-tariff meter, and the bits above it hold the current tariff counted
    // from 0. A state of 4 means several tariffs with number 3 in force.
    const uint8_t state = AnswerHead<3>()[2];
    Values[39] = (state & 1) ? "Однотарифный" : "Многотарифный";
    Values[40] = std::to_string((state >> 1) + 1);
  }

  if (!OldProtocol && !NoClock) {
    if (!ReadFixedEnergy()) return false;
  } else {
    // Without these reads the values are blank, so the names are removed too and no row is left
    // with a name alone.
    for (int row = 41; row <= 46; ++row) Names[static_cast<size_t>(row)].clear();
  }

  // Reached only when every required read has succeeded, so DataFresh vouches for the whole pass.
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  Journal("Данные получены...");
  view_->Refresh();
  return true;
}

}  // namespace electricity
