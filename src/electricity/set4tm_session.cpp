/*
 * Polls, searches for and configures an electricity meter through short binary requests, turning
 * its answers into text for the window's rows, an energy table and the journal. SetupPort opens
 * the channel, OpenChannelLevel2 presents the password, and the read and write helpers pass a
 * command to Send and decode the answer straight afterwards. PollPass fills Values and also leaves
 * Kn, Kt, MeterConstant and NoClock, which the energy table uses later, so a poll belongs before
 * that table. SearchProbe makes one step per call and keeps its position in members between calls.
 */
#include "electricity/set4tm_session.h"

#include <cstdio>

#include "devkit/port_texts.h"
#include "electricity/merc230_texts.h"
#include "link/controller_connection.h"

namespace electricity {

namespace {

// One instantaneous value of request 08 11: the row it goes to, its prefix,
// divisor and unit.
struct AuxRow {
  const char* journal;
  // Third byte of the request, after 08 11; it selects the quantity to read.
  uint8_t bwri;
  int row;
  const char* prefix;
  // The raw integer is divided by this: 22060 with scale 100 is 220.6.
  int scale;
  const char* unit;
};

// Entries that share a row are appended in this order, so their order here is the order on screen.
// The two leading spaces in the later prefixes separate them from the value before.
const AuxRow kAuxRows[] = {
    {"Чтение напряжения 1...", 0x11, 17, "U1=", 100, " В"},
    {"Чтение напряжения 2...", 0x12, 17, "  U2=", 100, " В"},
    {"Чтение напряжения 3...", 0x13, 17, "  U3=", 100, " В"},
    {"Чтение тока 1...", 0x21, 18, "I1=", 1000, " A"},
    {"Чтение тока 2...", 0x22, 18, "  I2=", 1000, " A"},
    {"Чтение тока 3...", 0x23, 18, "  I3=", 1000, " A"},
    {"Чтение мощности 1...", 0x01, 19, "P1=", 100, " Вт"},
    {"Чтение мощности 2...", 0x02, 19, "  P2=", 100, " Вт"},
    {"Чтение мощности 3...", 0x03, 19, "  P3=", 100, " Вт"},
    {"Чтение частоты...", 0x40, 20, "F=", 100, " Гц"},
    {"Чтение коэффициент мощности по сумме фаз...", 0x30, 21, "K=", 1000, ""},
    {"Чтение коэффициент мощности по фазе 1...", 0x31, 22, "K1=", 1000, ""},
    {"Чтение коэффициент мощности по фазе 2...", 0x32, 23, "K2=", 1000, ""},
    {"Чтение коэффициент мощности по фазе 3...", 0x33, 24, "K3=", 1000, ""},
};

// The format must hold exactly three integer conversions, one for each byte, and its result must
// fit 32 characters or snprintf cuts it.
std::string Hex2(const char* format, uint8_t a, uint8_t b, uint8_t c) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

Set4Tm2Session::Set4Tm2Session(TZVDConnection* connection, SERIAL_LOG* log, MercView* view, uint8_t channel)
    : MercExchange(connection, log, "СЭТ-4ТМ02 не отвечает..."), Channel(channel), view_(view) {
  ExchangeTimeOut = 150;
  // The default address and password fill the request, so the session can send before the window
  // supplies its own.
  const Set4Tm2Address a = Set4Tm2DefaultAddress();
  Request.Address = a.address;
  std::copy(a.password.begin(), a.password.end(), Request.Password);
}

// The view may be null here, and the text is then dropped. PollPass and several other methods use
// the view without this test.
void Set4Tm2Session::ReportError(const std::string& text) {
  if (view_) view_->ReportError(text);
}

// Opens the adapter for the given speed and parity indexes without storing them in BaudIndex or
// ParityIndex, which lets the searches try settings freely.
bool Set4Tm2Session::SetupPort(int baud_index, int parity_index) {
  // An index out of range falls back to speed 5, the fastest, or to parity 0, so the lookups below
  // get an index within their range.
  if (baud_index < 0 || baud_index > 5) baud_index = 5;
  if (parity_index < 0 || parity_index > 3) parity_index = 0;
  Journal("Установка посл.интерфейса: скорость=" + std::to_string(Set4Baud(baud_index)) +
          " Четность: " + Set4ParityName(parity_index));
  if (!connection_) {
    ShowError("Ошибка подключения: [0]");
    return false;
  }
  if (connection_->AdapterOpen(Channel, Set4BaudCode(baud_index), 0, Set4ParityCode(parity_index), 0)) return true;
  ShowError(devkit::NamingPort(
      "Ошибка подключения: " + connection_->GetErrorDescription() + " [" + std::to_string(connection_->GetLastError()) + "]",
      connection_));
  return false;
}

// Sends command 01 with the six password bytes. Two things can fail: no valid answer, or an answer
// with a nonzero code, which is stored in AnswerError so that the error text can name it.
bool Set4Tm2Session::OpenChannelLevel2() {
  Journal("Получение доступа...");
  const uint8_t* p = Request.Password;
  if (!Send({0x01, p[0], p[1], p[2], p[3], p[4], p[5]}, 4)) return false;
  if (AnswerCode() == 0) return true;
  Request.AnswerError = AnswerCode();
  ShowError("Канал связи не открыт - получен ответ: " + Merc230ErrorText(Request));
  return false;
}

bool Set4Tm2Session::ReadParam(uint8_t pp, uint8_t length, const std::string& text) {
  if (!text.empty()) Journal(text);
  // The length parameter counts data bytes only. The expected answer is three bytes longer, so 7
  // data bytes mean an answer of 10; the data begins at index 1.
  return Send({0x08, pp}, static_cast<uint8_t>(length + 3));
}

// Reads one instantaneous value as a raw integer; the caller applies the scale. The output is left
// untouched on failure.
bool Set4Tm2Session::ReadAux(uint8_t bwri, uint32_t* value) {
  if (!Send({0x08, 0x11, bwri}, 6)) return false;
  const std::array<uint8_t, 4> b = AnswerHead<4>();
  *value = static_cast<uint32_t>(b[1] & 0x3F) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
  return true;
}

// Fills four big-endian 32-bit counts, 16 data bytes of the 19 expected. EnergyText converts them
// to energy.
bool Set4Tm2Session::ReadEnergy(uint8_t array, uint8_t tariff, uint32_t counts[4]) {
  if (!Send({0x05, array, tariff}, 19)) return false;
  wire::ByteReader reader(AnswerFrom(1));
  for (int i = 0; i < 4; ++i) counts[i] = reader.U32Be();
  return true;
}

bool Set4Tm2Session::WriteParam(uint8_t pp, const std::vector<uint8_t>& data, const std::string& text) {
  if (!text.empty()) Journal(text);
  std::vector<uint8_t> bytes{0x03, pp};
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (!SendBytes(bytes, 4)) return false;
  const uint8_t code = AnswerCode();
  // Code 16 is accepted as success along with 0; any other code is stored and reported as an
  // error.
  if (code == 0 || code == 16) {
    if (view_) view_->SetStatus(0, text + " Успешно...");
    return true;
  }
  Request.AnswerError = code;
  ShowError("Получен ответ: " + Merc230ErrorText(Request));
  return false;
}

std::string Set4Tm2Session::EnergyText(const uint32_t counts[4], int index) const {
  // The mask keeps the index within the four counts. The result depends on Kn, Kt and
  // MeterConstant as last read from the meter, so stale ratios give a wrong energy.
  return Set4EnergyText(Set4EnergyKwh(counts[index & 3], Kn, Kt, MeterConstant), DecimalSeparator);
}

// Clears the flags an earlier operation may have left set: SelectBaudParity returns with
// QuietErrors on, and a poll without a clock answer leaves NoClock on.
void Set4Tm2Session::BeginTick() {
  QuietErrors = false;
  NoClock = false;
  if (view_) view_->SetStatus(2, "Адрес: " + std::to_string(Request.Address));
}

void Set4Tm2Session::ResetRows() {
  for (int row = 1; row <= kSet4Rows; ++row) {
    Names[static_cast<size_t>(row)] = kSet4RowNames[row];
    Values[static_cast<size_t>(row)].clear();
  }
}

void Set4Tm2Session::ClearRows() {
  for (int row = 1; row <= kSet4Rows; ++row) {
    Names[static_cast<size_t>(row)].clear();
    Values[static_cast<size_t>(row)].clear();
  }
  DataFresh = false;
}

bool Set4Tm2Session::ReadAuxRow(uint8_t bwri, int row, const char* prefix, int scale, const char* unit) {
  uint32_t value = 0;
  if (!ReadAux(bwri, &value)) return false;
  // Appends rather than assigns, because three phases share a row. The row must be emptied
  // beforehand, which PollPass does through ResetRows.
  Values[static_cast<size_t>(row)] += prefix + FixedPointText(value, scale) + unit;
  return true;
}

bool Set4Tm2Session::PollPass() {
  ResetRows();
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика...");
  DataFresh = false;
  view_->Refresh();
  // SetupPort also rejects a null connection, so the direct uses of connection_ below depend on
  // this check coming first.
  if (!SetupPort(BaudIndex, ParityIndex)) return false;
  const std::string caption = "СЭТ-4ТМ2 адрес " + std::to_string(Request.Address) + "  [" +
                              connection_->AdapterDescribe(100) + "]";
  view_->SetCaption(caption);
  Journal(caption);
  connection_->AdapterPurge();

  Journal("Запрос на тестирование канала связи...");
  if (!Send({0x00}, 4)) return false;
  view_->SetStatus(0, "ОК");

  Journal("Запрос на открытие канала связи...");
  const uint8_t* p = Request.Password;
  if (!Send({0x01, p[0], p[1], p[2], p[3], p[4], p[5]}, 4)) return false;
  if (AnswerCode() != 0) {
    Request.AnswerError = AnswerCode();
    ShowError("Канал связи не открыт - получен ответ: " + Merc230ErrorText(Request));
    return false;
  }

  Journal("Чтение текущего времени...");
  // A meter without a clock is acceptable, so a failure of this one request is kept quiet and the
  // poll goes on with dashes in both rows.
  QuietErrors = true;
  const bool clock = Send({0x04, 0x00}, 11);
  QuietErrors = false;
  if (clock) {
    const std::array<uint8_t, 8> b = AnswerHead<8>();
    char text[48];
    // The bytes are printed as hex digits, so a byte 0x59 shows as 59. They arrive with seconds
    // first, hence the reversed indexes.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x", b[3], b[2], b[1]);
    Values[1] = text;
    std::snprintf(text, sizeof text, "%02x/%02x/%02x (день-%x)", b[5], b[6], b[7], b[4]);
    Values[2] = text;
  } else {
    // ReadEnergyTable passes this flag on when it chooses which rows to request.
    NoClock = true;
    view_->HideSetTimeButton();
    Journal("Электросчетчик без таймера...");
    Values[1] = "-";
    Values[2] = "-";
  }

  if (!ReadParam(0x00, 7, "Чтение серийного номера счетчика и даты выпуска...")) return false;
  {
    wire::ByteReader reader(AnswerFrom(1));
    Values[3] = std::to_string(reader.U32Be());
    const std::array<uint8_t, 8> b = AnswerHead<8>();
    Values[4] = Hex2("%02X/%02X/%02X", b[5], b[6], b[7]);
  }
  if (!ReadParam(0x02, 10, "Чтение коэффициентов трансформации...")) return false;
  {
    wire::ByteReader reader(AnswerFrom(1));
    Kn = reader.U16Be();
    Kt = reader.U16Be();
    const uint8_t unit = reader.U8();
    Values[5] = "Кн=" + std::to_string(Kn) + "  Кт=" + std::to_string(Kt) + "  Разм: " + (unit ? "мВт" : "кВт");
  }
  if (!ReadParam(0x03, 3, "Чтение версии ПО...")) return false;
  {
    const std::array<uint8_t, 4> b = AnswerHead<4>();
    Values[6] = Hex2("v%02X.%02X.%02X", b[1], b[2], b[3]);
  }
  if (!ReadParam(0x05, 2, "Чтение сетевого адреса...")) return false;
  Values[7] = std::to_string(AnswerHead<3>()[2]);
  if (!ReadParam(0x12, 3, "Чтение варианта исполнения...")) return false;
  {
    const std::array<uint8_t, 4> b = AnswerHead<4>();
    const std::array<uint8_t, 3> variant{b[1], b[2], b[3]};
    // MeterConstant is handed over for filling along with the eight row texts, which go to rows 8
    // to 15; EnergyText needs it later.
    const std::array<std::string, 8> rows = Set4VariantRows(variant, &MeterConstant);
    for (size_t i = 0; i < rows.size(); ++i) Values[8 + i] = rows[i];
  }
  if (!ReadParam(0x01, 2, "Чтение температуры...")) return false;
  Values[16] = std::to_string(AnswerHead<3>()[2]);
  for (const AuxRow& aux : kAuxRows) {
    Journal(aux.journal);
    if (!ReadAuxRow(aux.bwri, aux.row, aux.prefix, aux.scale, aux.unit)) return false;
  }

  // Set only after the last request succeeds, so a poll that breaks off halfway leaves partly
  // filled rows with DataFresh false.
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  Journal("Данные получены...");
  view_->Refresh();
  return true;
}

// Moves to the next combination of parity, speed and address, then sends one test request. A
// negative SearchParity or SearchBaud means that setting is not searched and the current index is
// used. Each way of ending the search puts SavedAddress back into the request.
Set4ProbeResult Set4Tm2Session::SearchProbe(MercFindState* find, std::string* report, bool* settings_changed) {
  if (settings_changed) *settings_changed = false;
  if (!find) {
    Searching = false;
    Request.Address = SavedAddress;
    return Set4ProbeResult::kNoDialog;
  }
  if (find->BreakRequested) {
    Searching = false;
    Request.Address = SavedAddress;
    return Set4ProbeResult::kBroken;
  }
  // Parities turn fastest, then speeds (from 9600 down), then addresses.
  bool changed = false;
  bool next_address = true;
  if (SearchParity >= 0) {
    // A parity above 3 on entry is a starting position: it becomes 0 after the increment below,
    // and the address advances without passing through the address step further down.
    if (SearchParity > 3) {
      SearchParity = -1;
      ++SearchAddress;
    }
    ++SearchParity;
    changed = true;
    // An empty mask becomes 5, bits 0 and 2. Parity 0 is then tried, 1 is skipped to 2, and 3 is
    // skipped to 4, which ends the round and lets the speed change.
    if (ParityMask == 0) ParityMask = 5;
    for (int k = 0; k < 4; ++k)
      if (SearchParity == k && !(ParityMask >> k & 1)) ++SearchParity;
    if (SearchParity < 4) {
      if (SearchBaud > 5) SearchBaud = 5;
      next_address = false;
    } else {
      SearchParity = 0;
    }
  }
  if (next_address && SearchBaud >= 0) {
    // Speed 6 is the matching starting position when only speeds are searched: the address
    // advances here and the decrement gives 5.
    if (SearchParity < 0 && SearchBaud == 6) ++SearchAddress;
    --SearchBaud;
    changed = true;
    // Walks down to the next speed whose mask bit is set. With mask 0x21, stepping from 5 gives 4,
    // which falls through to 0. Below 0 the round is over and the address advances.
    for (int k = 5; k >= 0 && next_address; --k) {
      if (SearchBaud != k) continue;
      if (BaudMask >> k & 1)
        next_address = false;
      else
        --SearchBaud;
    }
    if (next_address) SearchBaud = 5;
  }
  if (next_address) {
    ++SearchAddress;
    // Address 240 is the last one probed.
    if (SearchAddress > 240) {
      Request.Address = SavedAddress;
      const std::string text = FoundCount > 0 ? "Найдены электросчетчики по адресам: " + find->FoundAddresses +
                                                    "  (адреса в буфере обмена)"
                                              : std::string("Электросчетчики СЭТ-4ТМ не найдены...");
      Journal(text);
      if (report) *report = text;
      Searching = false;
      return Set4ProbeResult::kFinished;
    }
    find->CurrentAddress = SearchAddress;
    Journal("Поиск счетчика " + std::to_string(SearchAddress));
    view_->SetStatus(1, "Поиск счетчика " + std::to_string(SearchAddress));
    DataFresh = false;
  }
  const int baud = SearchBaud >= 0 ? SearchBaud : BaudIndex;
  const int parity = SearchParity >= 0 ? SearchParity : ParityIndex;
  const std::string setting = std::to_string(Set4Baud(baud)) + "," + Set4ParityName(parity);
  // The port is reopened only when a speed or parity is being searched; a plain address search
  // keeps the channel as it is.
  if (changed) {
    find->BaudText = "Cкорость:" + setting;
    view_->SetStatus(1, "Поиск счетчика " + std::to_string(SearchAddress) + " (" + setting + ")");
    if (!SetupPort(baud, parity)) {
      Searching = false;
      Request.Address = SavedAddress;
      return Set4ProbeResult::kSetupFailed;
    }
  }
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  if (connection_) connection_->AdapterPurge();
  Request.Address = SearchAddress;
  if (!Send({0x00}, 4)) return Set4ProbeResult::kProbed;
  // The first meter found becomes the address restored when the search ends, and its speed and
  // parity become the session's own. Later finds are only added to the list.
  if (FoundCount == 0) {
    SavedAddress = SearchAddress;
    if (changed) {
      if (SearchBaud >= 0) BaudIndex = SearchBaud;
      if (SearchParity >= 0) ParityIndex = SearchParity;
      if (settings_changed) *settings_changed = true;
    }
  } else {
    find->FoundAddresses += ",";
  }
  find->FoundAddresses += std::to_string(SearchAddress);
  if (changed) {
    find->FoundAddresses += "(" + setting + ")";
    // The next tick moves on to the next address.
    if (SearchBaud >= 0) SearchBaud = 0;
    // Parity 3 and speed 0 are the ends of their rounds. The next call steps them to 4 and -1,
    // wraps them to 0 and 5 and advances the address, so a meter already found is not probed again
    // at other settings.
    if (SearchParity >= 0) SearchParity = 3;
  }
  ++FoundCount;
  return Set4ProbeResult::kProbed;
}

// Tries up to 24 combinations at the current address, from the fastest speed down, and keeps the
// first that answers. False with an empty text means the port could not be set up; false with a
// message means nothing answered.
bool Set4Tm2Session::SelectBaudParity(std::string* text) {
  QuietErrors = true;
  const std::string at = "По адресу " + std::to_string(Request.Address);
  for (int baud = 5; baud >= 0; --baud) {
    for (int parity = 0; parity < 4; ++parity) {
      if (!SetupPort(baud, parity)) {
        if (text) text->clear();
        return false;
      }
      if (Send({0x00}, 4)) {
        BaudIndex = baud;
        ParityIndex = parity;
        if (text)
          *text = at + " удалось найти счетчик :" + std::to_string(Set4Baud(baud)) + "," + Set4ParityName(parity);
        return true;
      }
    }
  }
  if (text) *text = at + " не удалось найти счетчик...";
  return false;
}

bool Set4Tm2Session::ReadEnergyTable(EnergyTableView* table) {
  if (!OpenChannelLevel2()) return false;
  int row = 0;
  for (const Set4EnergyRow& r : Set4EnergyRows(NoClock)) {
    ++row;
    // The name_first flag decides whether the name appears before the request or only after its
    // values have arrived. A false from SetCell stops the reading.
    if (r.name_first && !table->SetCell(row, 0, r.name)) return false;
    uint32_t counts[4] = {};
    if (!ReadEnergy(r.array, r.tariff, counts)) return false;
    for (int column = 1; column <= 4; ++column)
      if (!table->SetCell(row, column, EnergyText(counts, column - 1))) return false;
    if (!r.name_first && !table->SetCell(row, 0, r.name)) return false;
  }
  return true;
}

bool Set4Tm2Session::ReadJournal(uint8_t journal, uint8_t length) {
  if (!OpenChannelLevel2()) return false;
  for (int rr = 0; rr < 10; ++rr) {
    if (!Send({0x09, journal, static_cast<uint8_t>(rr)}, static_cast<uint8_t>(length + 3))) {
      // Row 1 takes the error text, while records occupy rows 2 to 11; those read before the
      // failure stay visible.
      Values[1] = Merc230ErrorText(Request);
      return false;
    }
    const size_t row = static_cast<size_t>(rr + 2);
    Names[row] = "Запись " + std::to_string(rr + 1);
    Values[row] = Set4JournalRecordText(journal, AnswerFrom(1), length);
  }
  view_->SetStatus(0, "Журнал прочитан...");
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  view_->Refresh();
  return true;
}

bool Set4Tm2Session::SetClock() {
  if (!OpenChannelLevel2()) return false;
  std::tm now{};
  // A supplied Now function replaces the system's local time.
  if (Now) {
    now = Now();
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  const std::array<uint8_t, 8> clock = Set4ClockBytes(now);
  if (!WriteParam(0x0C, std::vector<uint8_t>(clock.begin(), clock.end()), "Установка текущего времени..."))
    return false;
  view_->SetStatus(0, "Время установлено...");
  return true;
}

// Sends no access request of its own, unlike SetClock, and leaves Request.Address unchanged.
bool Set4Tm2Session::ChangeAddress(uint8_t new_address) { return WriteParam(0x05, {new_address}, "Смена адреса..."); }

bool Set4Tm2Session::WriteInterface(uint8_t byte) {
  if (!WriteParam(0x15, {byte}, "Настройка интерфейса...")) return false;
  view_->SetStatus(0, "Настройка интерфейса...Успешно...");
  return true;
}

// Refreshes only the two ratios that EnergyText multiplies by, without a full poll; the remaining
// data bytes of the answer are ignored.
bool Set4Tm2Session::ReadRatios() {
  if (!OpenChannelLevel2()) return false;
  if (!ReadParam(0x02, 10, "Чтение коэффициентов трансформации...")) return false;
  wire::ByteReader reader(AnswerFrom(1));
  Kn = reader.U16Be();
  Kt = reader.U16Be();
  return true;
}

bool Set4Tm2Session::WriteRatio(uint8_t pp, uint16_t value, const std::string& text) {
  if (!OpenChannelLevel2()) return false;
  // The high byte goes first, matching how ReadRatios decodes it: 300 is sent as 0x01, 0x2C.
  return WriteParam(pp, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}, text);
}

}  // namespace electricity
