/*
 * Carries on the conversation with one meter: opens the channel, polls the main table, reads
 * further tables and settings, writes changes and searches for addresses. A question goes through
 * Ask, which builds the request in Record, and Exchange, which sends it, retries and checks the
 * answer; the caller decodes Record before asking again, since both buffers are reused. Group
 * commands go through SendGroup, which collects no answer. Results land in Names, Values and
 * Settings; DataFresh marks a complete table, and Searching silences error boxes and stops
 * retries.
 */
#include "electricity/psch3ta_session.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"

namespace electricity {

namespace {

std::string Psch3taFormat(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
// Meant for short commands and values: the buffer keeps 63 bytes and cuts the rest without notice.
std::string Psch3taFormat(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// How a row of the main read shows its answer.
enum class Psch3taShow {
  // One way of showing can serve several rows: kEnergy rows 5 to 11, kEvent rows 16 to 18. A new
  // value needs its case in PollPass, or its row stays empty.
  kClock, kId, kVersion, kEnergy, kCategory, kPowerLimit, kEnergyLimit, kDst, kEvent, kOutput, kPenalty, kSingle
};

// `row` is the index into Names and Values and also the progress step. Of `command`, the answer
// repeats just the first character, so that is all the check can compare.
struct Psch3taMainRow {
  int row;
  const char* label;
  const char* journal;
  const char* command;
  Psch3taShow show;
};

// Row 2 ("Текущая дата") comes from the answer of row 1.
const Psch3taMainRow kPsch3taMainRowTable[] = {
    {1, "Текущее время", "Чтение даты и времени...", "D", Psch3taShow::kClock},
    {3, "Идентификатор счетчика", "Чтение идентификатора счетчика...", "S", Psch3taShow::kId},
    {4, "Версия ПО", "Чтение версии ПО счетчика...", "R", Psch3taShow::kVersion},
    {5, "Суммарная энергия по основному тарифу", "Чтение суммарной энергии по основному тарифу...", "E",
     Psch3taShow::kEnergy},
    {6, "Суммарная энергия по льготному тарифу", "Чтение суммарной энергии по льготному тарифу...", "W",
     Psch3taShow::kEnergy},
    {7, "Суммарная энергия по основному тарифу с учетом превышения лимита",
     "Чтение суммарной энергии по основному тарифу с учетом превышения лимита...", "X", Psch3taShow::kEnergy},
    {8, "Суммарная энергия по льготному тарифу с учетом превышения лимита",
     "Чтение суммарной энергии по льготному тарифу с учетом превышения лимита...", "Y", Psch3taShow::kEnergy},
    {9, "Суммарная энергия по пиковому тарифу", "Чтение суммарной энергии по пиковому тарифу...", "V",
     Psch3taShow::kEnergy},
    {10, "Суммарная энергия по пиковому тарифу с учетом превышения лимита",
     "Чтение суммарной энергии по пиковому тарифу с учетом превышения лимита...", "O", Psch3taShow::kEnergy},
    {11, "Суммарная энергия по штрафному тарифу", "Чтение суммарной энергии по штрафному тарифу...", "U",
     Psch3taShow::kEnergy},
    {12, "Категория потребителя", "Чтение категории потребителя...", "C", Psch3taShow::kCategory},
    {13, "Лимит мощности", "Чтение лимита мощности...", "L", Psch3taShow::kPowerLimit},
    {14, "Лимит энергии", "Чтение лимита энергии...", "I", Psch3taShow::kEnergyLimit},
    {15, "Сезонное переключение времени", "Чтение сезонного переключения времени...", "Z", Psch3taShow::kDst},
    {16, "Время и дата вскрытия счетчика", "Чтение времени вскрытия счетчика...", "\\T", Psch3taShow::kEvent},
    {17, "Время и дата включения питания", "Чтение времени и даты включения питания...", "\\P",
     Psch3taShow::kEvent},
    {18, "Время и дата отключения питания", "Чтение времени и даты отключения питания...", "\\F",
     Psch3taShow::kEvent},
    {19, "Режим работы выходного устройства", "Чтение режима работы выходного устройства...", "GS",
     Psch3taShow::kOutput},
    // "cтатуса" with a Latin c, as the meter windows have always logged it.
    {20, "Статус разрешения штрафного тарифа", "Чтение cтатуса разрешения штрафного тарифа...", "_S",
     Psch3taShow::kPenalty},
    {21, "Статус разрешения однотарифного режима", "Чтение cтатуса разрешения однотарифного режима...", "<S",
     Psch3taShow::kSingle},
};

const char* const kPsch3taMonthNames[12] = {"Январь ", "Февраль ", "Март ",     "Апрель ",  "Май ",    "Июнь ",
                                            "Июль ",   "Август ",  "Сентябрь ", "Октябрь ", "Ноябрь ", "Декабрь "};

constexpr uint8_t kPsch3taCrByte = 0x0D;

}  // namespace

// The index is the position in "TOFC", the string Psch3taOutputModeLetter reads, so the two
// functions must be changed together. 'T' and any unknown letter give 0.
int Psch3taOutputModeIndex(uint8_t letter) {
  switch (letter) {
    case 'C': return 3;
    case 'F': return 2;
    case 'O': return 1;
    default: return 0;
  }
}

// Position in "YyN", the string of Psch3taDstLetter. Case matters, and 'Y' falls under the default
// together with unknown letters.
int Psch3taDstIndex(uint8_t letter) {
  switch (letter) {
    case 'y': return 1;
    case 'N': return 2;
    default: return 0;
  }
}

// The clamp keeps an index from a dialog inside the string: -1 (nothing selected) gives 'T', and a
// number above 3 gives 'C'.
char Psch3taOutputModeLetter(int index) { return "TOFC"[std::clamp(index, 0, 3)]; }
char Psch3taDstLetter(int index) { return "YyN"[std::clamp(index, 0, 2)]; }

// `log` and `view` may be null, and each use here tests for it. Exchange and SendGroup hand on the
// connection untested.
Psch3taSession::Psch3taSession(TZVDConnection* connection, SERIAL_LOG* log, Psch3taView* view, uint8_t channel)
    : Channel(channel), connection_(connection), log_(log), view_(view) {}

void Psch3taSession::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

// The text is journaled in every case. During a search it stops there, so that a silent address
// neither opens a box nor resets the progress display.
void Psch3taSession::ReportError(const std::string& text) {
  Journal(text);
  if (Searching) return;
  ShowProgress(0, kIdleProgressCaption);
  if (view_) view_->ReportError(text);
}

// Opens the channel at the speed code of BaudRate. ChannelOpen is set only after success; a
// failure is reported and leaves it as it was.
bool Psch3taSession::InitPort() {
  if (!connection_ || !connection_->AdapterOpen(Channel, Psch3taSpeedCode(BaudRate), 0, 0, 0)) {
    ReportError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetErrorDescription() : std::string()), connection_));
    return false;
  }
  ChannelOpen = true;
  const std::string caption = "Электросчетчик ПСЧ-xТА №" + std::to_string(Record.address) + "  [" +
                              connection_->AdapterDescribe(100) + "]";
  if (view_) view_->SetCaption(caption);
  Journal(caption);
  // Old bytes are discarded last, so that the first exchange starts with an empty line.
  connection_->AdapterPurge();
  return true;
}

// Sends the addressed request already in Record until an answer is accepted or the attempts are
// used up. With `check` false any bytes ending in CR will do. True means that Record holds the
// answer; false means that an error was reported, or that the window is closing or a search is on,
// when nothing is shown.
bool Psch3taSession::Exchange(int step, bool check, bool check_address) {
  // Step n shows n - 1 rows as done, because row n is only being asked now; 0 leaves the progress
  // alone.
  if (step != 0) SetProgress(step - 1);
  // This is a view into Record.request, so each attempt sends the same bytes as long as nobody
  // builds a new frame meanwhile.
  const std::span<const uint8_t> request = Psch3taRequestBytes(Record);
  // The answer must repeat this character. It is found at the addressed frame's index, so a group
  // frame must not be sent through here.
  const char command = request.size() > kPsch3taCommandAt ? static_cast<char>(request[kPsch3taCommandAt]) : 0;
  devkit::ByteExchange exchange(connection_, &kPsch3taProtocol);
  devkit::ExchangeOptions options;
  options.timeout_ms = ExchangeTimeOut;
  options.settle_ms = 5;
  options.pump = pump_;
  options.cancel = cancel_;
  for (int attempt = 0;;) {
    // A window that closes meanwhile ends the exchange: no further try,
    // nothing reported.
    if (Cancelled()) return false;
    // Each attempt starts with no bytes; otherwise the rest of a failed one could be taken for
    // part of the new answer.
    Record.received = 0;
    if (attempt > 0) Journal(" Повторная попытка номер: " + std::to_string(attempt));
    Journal(" Посылаем всего байт : " + std::to_string(request.size()));
    if (log_) log_->write_out_bytes(request.data(), request.size());
    // A failed send is not repeated: it ends the exchange at once, whereas a missing or bad answer
    // leads to another attempt.
    if (!exchange.Send(request, options)) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::Cancelled:
          break;
        case devkit::ExchangeFault::OutQueue:
          ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          break;
        case devkit::ExchangeFault::Drain:
          ReportError(exchange.NamingPort("Передатчику не удается послать байты ..."));
          break;
        default:
          ReportError(exchange.NamingPort("Не удалось послать запрос..."));
          break;
      }
      return false;
    }
    // The callback gets all bytes of this attempt so far and the number of new ones at their end.
    // Returning true ends the wait with `complete` set, returning false goes on waiting.
    const devkit::ByteExchange::Collected got = exchange.Collect(
        std::span<uint8_t>(Record.answer), options, [&](std::span<const uint8_t> so_far, size_t fresh) {
          // Psch3taCheckAnswer reads the count from Record, so it must be set before the check.
          // The cast loses nothing while the answer buffer is 128 bytes; one above 255 would need
          // a wider `received`.
          Record.received = static_cast<uint8_t>(so_far.size());
          // Only the new bytes at the end are journaled, so that none appears twice.
          if (log_) log_->write_in_bytes(so_far.data() + so_far.size() - fresh, fresh);
          // An answer is judged only when the last byte received is a CR; until then it is still
          // arriving.
          if (so_far.back() != kPsch3taCrByte) return false;
          if (!check) {
            Journal("Получен ответ ...");
            return true;
          }
          if (Psch3taCheckAnswer(Record, command, check_address)) {
            Journal("Получен правильный ответ ...");
            return true;
          }
          // Later bytes are appended after the rejected ones; the attempt
          // waits out its time-out.
          Journal("Получен ошибочный ответ !...");
          return false;
        });
    if (exchange.fault() == devkit::ExchangeFault::Cancelled) return false;
    // A negative count is a fault of the port and not of the meter, so there is no further
    // attempt.
    if (got.count < 0) {
      ReportError(exchange.fault() == devkit::ExchangeFault::Read ? "Не удается выбрать байты из буфера..."
                                                                 : exchange.NamingPort("Не удается определить количество принятых байт..."));
      return false;
    }
    if (got.complete) return true;
    // From here `attempt` is the number of attempts that failed; the loop's next round journals it
    // as the number of the repeat.
    ++attempt;
    const std::string text = got.count > 0
                                 ? "Получено байт: " + std::to_string(got.count) + " без символа CR в конце..."
                                 : std::string("Электросчетчик ПСЧ-3ТА.04.1 не отвечает...");
    // Only the last failure is reported to the window; earlier ones are just journaled.
    if (attempt >= kPsch3taAttempts) {
      ReportError(text);
      return false;
    }
    Journal(text);
    // One attempt per address during a search.
    if (Searching) return false;
    sys::Sleep(10);
  }
}

// Sends the group frame in Record and collects no answer. True therefore says that the bytes have
// left, not that a meter has carried out the command.
bool Psch3taSession::SendGroup() {
  const std::span<const uint8_t> request = Psch3taRequestBytes(Record);
  Journal(" Посылаем всего байт : " + std::to_string(request.size()));
  if (log_) log_->write_out_bytes(request.data(), request.size());
  devkit::ByteExchange exchange(connection_, &kPsch3taProtocol);
  devkit::ExchangeOptions options;
  if (exchange.Send(request, options)) return true;
  switch (exchange.fault()) {
    case devkit::ExchangeFault::Drain:
      // Bytes still pending after 100 asks: the caller sees false, no box.
      break;
    case devkit::ExchangeFault::OutQueue:
      ReportError(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
      break;
    default:
      ReportError(exchange.NamingPort("Не удалось послать запрос..."));
      break;
  }
  return false;
}

// Builds the addressed request and runs the full check, address included. An empty `journal`
// writes no heading line. After true, the answer has to be decoded before the next Ask, which
// overwrites it.
bool Psch3taSession::Ask(const std::string& journal, const std::string& command, int step) {
  if (!journal.empty()) Journal(journal);
  Psch3taBuildRequest(Record, command);
  return Exchange(step, true);
}

void Psch3taSession::ClearRows() {
  // Row 0 is not touched. Values is indexed by the size of Names, so it must have at least as many
  // rows.
  for (size_t row = 1; row < Names.size(); ++row) {
    Names[row].clear();
    Values[row].clear();
  }
  DataFresh = false;
}

// The labels are put back before the first question, so that the window shows the whole table
// while its values are still arriving.
void Psch3taSession::ResetRows() {
  ClearRows();
  for (const Psch3taMainRow& r : kPsch3taMainRowTable) Names[static_cast<size_t>(r.row)] = r.label;
  Names[2] = "Текущая дата";
}

// Asks for each row of the table in turn and stops at the first failure. The rows read until then
// keep their values, the later ones stay empty, and DataFresh stays false.
bool Psch3taSession::PollPass() {
  ResetRows();
  ++ReadCount;
  if (view_) {
    view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
    view_->SetStatus(1, "Запрос параметров счетчика...");
  }
  DataFresh = false;
  ShowProgress(kPsch3taMainRows, kPsch3taReadCaption);
  if (view_) view_->Refresh();
  for (const Psch3taMainRow& r : kPsch3taMainRowTable) {
    if (!Ask(r.journal, r.command, r.row)) return false;
    std::string& value = Values[static_cast<size_t>(r.row)];
    switch (r.show) {
      // One answer fills rows 1 and 2, so that time and date belong to the same moment.
      case Psch3taShow::kClock:
        value = Psch3taFormat("%02d:%02d:%02d", Psch3taHour(Record), Psch3taMinute(Record), Psch3taSecond(Record));
        Values[2] = Psch3taFormat("%02d/%02d/%02d - ", Psch3taDay(Record), Psch3taMonth(Record),
                                  Psch3taYear(Record)) +
                    Psch3taWeekdayName(Record);
        break;
      case Psch3taShow::kId: value = Psch3taMeterId(Record); break;
      case Psch3taShow::kVersion: value = Psch3taVersion(Record); break;
      case Psch3taShow::kEnergy: value = Psch3taEnergyText(Psch3taEnergy(Record), DecimalSeparator); break;
      case Psch3taShow::kCategory: value = std::to_string(Psch3taCategory(Record)); break;
      // The meter counts the limit in tenths of a kW: "055" is 55 and shows as 5.5.
      case Psch3taShow::kPowerLimit:
        value = Psch3taFixedText(Psch3taNumber3(Record) * 0.1, 1, 1, DecimalSeparator) + " кВт";
        break;
      case Psch3taShow::kEnergyLimit: value = std::to_string(Psch3taNumber4(Record)) + " кВт*ч"; break;
      case Psch3taShow::kDst: value = Psch3taDstModeText(Record); break;
      case Psch3taShow::kEvent: value = Psch3taEventTimeText(Record); break;
      case Psch3taShow::kOutput: value = Psch3taOutputModeText(Record); break;
      case Psch3taShow::kPenalty: value = Psch3taPenaltyTariffText(Record); break;
      case Psch3taShow::kSingle: value = Psch3taSingleTariffText(Record); break;
    }
  }
  ShowProgress(0, kIdleProgressCaption);
  // Set only after the last row, so DataFresh never marks a half-read table.
  DataFresh = true;
  if (view_) view_->SetStatus(1, "Данные получены...");
  Journal("Данные получены...");
  return true;
}

void Psch3taSession::FinishTable() {
  ShowProgress(0, kIdleProgressCaption);
  if (view_) {
    view_->SetStatus(0, "Данные получены...");
    view_->SetStatus(1, "Данные получены...");
  }
  DataFresh = true;
}

// Replaces the rows of the main read with another table: the title in row 1, the entries from row
// 2. During a search it refuses, since the search uses Record and its address for the probes.
bool Psch3taSession::ReadTable(Psch3taTable table) {
  if (Searching) return false;
  ClearRows();
  // Asks letter and day type, "B0" to "B7" for the main tariff, and puts them into rows 2 to 9.
  // Day type 7 is the holiday.
  const auto tariff_starts = [&](const char* title, char letter) {
    Names[1] = title;
    ShowProgress(7, kPsch3taReadCaption);
    for (int day = 0; day < 8; ++day) {
      Names[static_cast<size_t>(day + 2)] = Psch3taDayTypeName(day);
      // The row's name is set before the question, so after a failure the table ends with a name
      // that has no value.
      if (!Ask("", Psch3taFormat("%c%01d", letter, day))) return false;
      Values[static_cast<size_t>(day + 2)] =
          Psch3taFormat("%02d:%02d", Psch3taStartHour(Record), Psch3taStartMinute(Record));
      SetProgress(day);
    }
    return true;
  };
  // Asks "[B01" to "[B12" for the main tariff, with another letter for each of the other tariffs.
  // Month 1 goes to row 2, month 12 to row 13.
  const auto months = [&](const char* title, char letter) {
    Names[1] = title;
    ShowProgress(11, kPsch3taReadCaption);
    for (int month = 1; month <= 12; ++month) {
      Names[static_cast<size_t>(month + 1)] = kPsch3taMonthNames[month - 1];
      if (!Ask("", Psch3taFormat("[%c%02d", letter, month))) return false;
      Values[static_cast<size_t>(month + 1)] = Psch3taEnergyText(Psch3taEnergy(Record), DecimalSeparator);
      SetProgress(month - 1);
    }
    return true;
  };
  bool done = false;
  switch (table) {
    case Psch3taTable::kMainTariffStarts: done = tariff_starts("Начало основного тарифа", 'B'); break;
    case Psch3taTable::kReducedTariffStarts: done = tariff_starts("Начало льготного тарифа", 'F'); break;
    case Psch3taTable::kPeakSchedule: {
      Names[1] = "Пиковое расписание";
      ShowProgress(23, kPsch3taReadCaption);
      done = true;
      for (int day = 0; day < 8 && done; ++day) {
        for (int zone = 1; zone <= 3; ++zone) {
          const size_t row = static_cast<size_t>(3 * day + zone + 1);
          Names[row] = std::string(Psch3taDayTypeName(day)) + " - Тариф " + std::to_string(zone);
          if (!Ask("", Psch3taFormat(">%01d", zone))) {
            done = false;
            break;
          }
          Values[row] = Psch3taPeakZoneText(Record);
          SetProgress(static_cast<int>(row));
        }
      }
      break;
    }
    case Psch3taTable::kMainMonths: done = months("Показания основного тарифа по месяцам", 'B'); break;
    case Psch3taTable::kReducedMonths: done = months("Показания льготного тарифа по месяцам", 'F'); break;
    case Psch3taTable::kPeakMonths: done = months("Показания пикового тарифа по месяцам", 'L'); break;
    case Psch3taTable::kPenaltyMonths: done = months("Показания штрафного тарифа по месяцам", 'P'); break;
    // Sixteen numbered entries, "]R01" to "]R16", go to rows 2 to 17. The loop stops at the first
    // entry that cannot be read.
    case Psch3taTable::kHolidays: {
      Names[1] = "Таблица праздничных дней";
      ShowProgress(15, kPsch3taReadCaption);
      done = true;
      for (int n = 1; n <= 16; ++n) {
        Names[static_cast<size_t>(n + 1)] = "День номер " + std::to_string(n);
        if (!Ask("", Psch3taFormat("]R%02d", n))) {
          done = false;
          break;
        }
        Values[static_cast<size_t>(n + 1)] = Psch3taHolidayText(Record);
        SetProgress(n - 1);
      }
      break;
    }
  }
  // After a failure the rows already read stay visible, but DataFresh keeps the false that
  // ClearRows gave it.
  if (done) FinishTable();
  return done;
}

// `before_first` is one less than the first address to try, because SearchStep counts up before it
// asks: -1 starts at address 0. The address is saved because the probes overwrite Record.address.
void Psch3taSession::StartSearch(int before_first) {
  SavedAddress = Record.address;
  SearchAddress = before_first;
  FoundCount = 0;
  Searching = true;
}

// Probes one address per call, so that the caller can keep its window alive in between; it calls
// again as long as the result is kProbed. That result does not tell whether a meter answered:
// FoundCount and the dialog's list do.
Psch3taSearchResult Psch3taSession::SearchStep(MercFindState* find, std::string* report) {
  if (!find) {
    Searching = false;
    return Psch3taSearchResult::kNoDialog;
  }
  // A break keeps what was found so far: SavedAddress is by then the first meter found, or the
  // address from before the search if there was none.
  if (find->BreakRequested) {
    Searching = false;
    Record.address = SavedAddress;
    return Psch3taSearchResult::kBroken;
  }
  ++SearchAddress;
  Record.address = SearchAddress;
  // Address 999 is still probed; the call after it ends the search. Record.address is 1000 for a
  // moment here and is put back before the return.
  if (SearchAddress > kPsch3taLastAddress) {
    const std::string text = FoundCount > 0 ? "Найдены электросчетчики: " + find->FoundAddresses
                                            : std::string("Электросчетчики ПСЧ-3ТА не найдены...");
    Journal(text);
    if (report) *report = text;
    Record.address = SavedAddress;
    Searching = false;
    return Psch3taSearchResult::kFinished;
  }
  const std::string address = std::to_string(SearchAddress);
  find->CurrentAddress = SearchAddress;
  ++ReadCount;
  if (view_) {
    view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
    view_->SetStatus(1, "Запрос параметров счетчика " + address);
  }
  Journal("Поиск: Запрос параметров счетчика " + address);
  DataFresh = false;
  if (view_) view_->Refresh();
  // Bytes still coming from the address before are discarded, so that they do not spoil this
  // probe's answer.
  if (connection_) connection_->AdapterPurge();
  // The clock question serves as the probe. The check compares the address digits, so an answer
  // carrying another address does not count.
  const bool answered = Ask("", "D");
  // A window closed during the probe has taken the search dialog with it.
  if (Cancelled()) {
    Searching = false;
    Record.address = SavedAddress;
    return Psch3taSearchResult::kNoDialog;
  }
  if (answered) {
    // The first meter found is where the window stays after the search.
    if (FoundCount == 0) SavedAddress = SearchAddress;
    // The comma goes before each address but the first, giving a list such as "5,12".
    find->FoundAddresses += (FoundCount > 0 ? "," : "") + address;
    ++FoundCount;
  }
  return Psch3taSearchResult::kProbed;
}

// Address 45 is sent as "A045", still under the old address. True means that the meter answered,
// even if it refused; `report` tells which. After a failed exchange `report` is left untouched,
// because Exchange has dealt with the error.
bool Psch3taSession::ChangeAddress(int new_address, std::string* report) {
  Psch3taBuildRequest(Record, Psch3taFormat("A%03d", new_address));
  // The meter may answer under its new address: that alone is not
  // compared. A garbled 'Y' (its sum wrong) changes no address.
  if (!Exchange(0, true, false)) return false;
  if (Psch3taIsYes(Record)) {
    // Changed only after the meter's 'Y': from now on it answers to the new address, and a refusal
    // must leave the old one in use.
    Record.address = new_address;
    *report = "Установлен новый адрес " + std::to_string(new_address);
  } else {
    *report = "Не удается установить новый адрес " + std::to_string(new_address);
  }
  return true;
}

// Returns false with `report` filled when the typed text is refused, and false without touching it
// when the exchange fails. True means that the meter answered, with `report` saying whether it
// accepted.
bool Psch3taSession::ChangePassword(const std::string& typed, std::string* report) {
  const std::optional<std::string> taken = Psch3taPasswordFromText(typed);
  if (!taken) {
    *report = "Пароль: " + Psch3taPasswordRefusal(typed);
    return false;
  }
  std::string password = *taken;
  // Small letters may be typed, but the meter is sent capitals: "ab3cd" becomes "AB3CD".
  for (char& c : password)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The frame still carries the old password.
  Psch3taBuildRequest(Record, "P" + password);
  if (!Exchange(0, true)) return false;
  if (Psch3taIsYes(Record)) {
    // Later frames need the new password. Exactly five characters are copied, so the NUL at the
    // end of Record.password stays.
    std::copy(password.begin(), password.end(), Record.password);
    *report = "Установлен новый пароль: " + password;
  } else {
    *report = "Не удается установить новый пароль: " + typed;
  }
  return true;
}

// Two group frames, time first: 14:05:30 goes out as "C140530" and Friday, 8 March 2024 as
// "D5080324". If the time cannot be sent, the date is not tried. True says that both frames have
// left, since no answer is awaited.
bool Psch3taSession::SetClock(const std::tm& now) {
  Journal("Установка времени групповой командой...");
  Psch3taBuildGroupRequest(Record, Psch3taFormat("C%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec));
  if (!SendGroup()) return false;
  Journal("Установка даты групповой командой...");
  // Weekday 0 = Sunday, the year in two digits.
  Psch3taBuildGroupRequest(Record, Psch3taFormat("D%01d%02d%02d%02d", now.tm_wday, now.tm_mday, now.tm_mon + 1,
                                                 now.tm_year + 1900 - 2000));
  return SendGroup();
}

// 9600 is sent as "S09600". BaudRate and the open channel are not changed here, so they keep the
// old speed until the caller changes them.
bool Psch3taSession::SetMeterBaud(int baud) {
  Journal("Установка скорости " + std::to_string(baud));
  Psch3taBuildGroupRequest(Record, Psch3taFormat("S%05d", baud));
  return SendGroup();
}

// Asks eight questions and stores each result at once. After a failure Settings is therefore
// mixed: the fields before it are new, the later ones keep their earlier values.
bool Psch3taSession::ReadSettings() {
  Psch3taSettings& s = Settings;
  if (!Ask("Чтение категории потребителя...", "C")) return false;
  s.category = Psch3taCategory(Record);
  if (!Ask("Чтение лимита энергии...", "I")) return false;
  s.energy_limit = Psch3taNumber4(Record);
  if (!Ask("Чтение режима индикации...", "^S")) return false;
  s.indication = Psch3taIndication(Record);
  if (!Ask("Чтение режима работы выходного устройства...", "GS")) return false;
  // Settings holds the dialog's list position and not the letter; WriteSettings turns it back.
  s.output_mode = Psch3taOutputModeIndex(Psch3taData(Record, 0));
  if (!Ask("Чтение cтатуса разрешения штрафного тарифа...", "_S")) return false;
  // Only 'O' means allowed; 'F' and any other letter count as forbidden.
  s.penalty_allowed = Psch3taData(Record, 0) == 'O';
  if (!Ask("Чтение cтатуса разрешения однотарифного режима...", "<S")) return false;
  s.single_tariff_allowed = Psch3taData(Record, 0) == 'O';
  if (!Ask("Чтение лимита мощности...", "L")) return false;
  // Kept as the meter's whole number in tenths of a kW, the form in which WriteSettings sends it
  // back; no rounding can creep in.
  s.power_limit = Psch3taNumber3(Record);
  if (!Ask("Чтение сезонного переключения времени...", "Z")) return false;
  s.dst_mode = Psch3taDstIndex(Psch3taData(Record, 0));
  return true;
}

// Refreshes Settings.category just before a write that carries it. It uses Record for its own
// question, so the frame to be written must be built afterwards.
bool Psch3taSession::ReadCategory() {
  if (!Ask("Чтение категории потребителя...", "C")) return false;
  Settings.category = Psch3taCategory(Record);
  return true;
}

// False means only that the exchange failed. A refusal by the meter is journaled with `not_done`
// and still returns true, so that WriteSettings goes on with the next setting.
bool Psch3taSession::CheckedWrite(const char* before, const std::string& command, const char* done,
                                  const char* not_done) {
  Journal(before);
  Psch3taBuildRequest(Record, command);
  if (!Exchange(0, true)) return false;
  Journal(Psch3taIsYes(Record) ? done : not_done);
  return true;
}

// `done` is journaled as soon as the frame has left, because a group request has no 'Y' to wait
// for.
bool Psch3taSession::GroupWrite(const char* before, const std::string& command, const char* done,
                                const char* not_done) {
  Journal(before);
  Psch3taBuildGroupRequest(Record, command);
  const bool sent = SendGroup();
  Journal(sent ? done : not_done);
  return sent;
}

// Sends the settings one after another and stops at the first failed exchange, so the settings
// before it may already be in the meter. `shown` has to be a copy: `s` refers to Settings and
// changes on the way.
void Psch3taSession::WriteSettings(const Psch3taSettings& edited) {
  Psch3taSettings& s = Settings;
  // What the dialog showed: only the settings changed against it go out.
  const Psch3taSettings shown = s;
  // The limits carry the category: an unchanged one is read again, so that
  // they go out for the category the meter holds now, or not at all.
  const bool limits = edited.energy_limit != shown.energy_limit || edited.power_limit != shown.power_limit;
  // If the dialog showed category 3 and the meter now holds 5, an energy limit of 250 goes out as
  // "J050250".
  if (limits && edited.category == shown.category && !ReadCategory()) return;
  // The category goes first, because the frames of both limits below carry s.category.
  if (edited.category != shown.category) {
    s.category = std::clamp(edited.category, 0, 99);
    if (!CheckedWrite("Запись категории потребителя...", Psch3taFormat("K%02d", s.category),
                      "Категория установлена...", "Категория не установлена..."))
      return;
  }
  if (edited.energy_limit != shown.energy_limit) {
    // The clamp keeps the number to its four digits; a fifth would make the frame longer than the
    // meter's format.
    s.energy_limit = std::clamp(edited.energy_limit, 0, 9999);
    if (!CheckedWrite("Запись лимита энергии категории потребителя...",
                      Psch3taFormat("J%02d%04d", s.category, s.energy_limit), "Лимит энергии записан...",
                      "Лимит энергии не записан..."))
      return;
  }
  // Flags and time are compared together, so a change in either sends both frames, for example
  // "^WYYNNNNNN" and then "^T05".
  if (!(edited.indication == shown.indication)) {
    s.indication = edited.indication;
    s.indication.time = std::clamp(s.indication.time, 0, 99);
    std::string letters = "^W";
    // The letters follow the order of `show`, the same order in which Psch3taIndication reads
    // them.
    for (const bool on : s.indication.show) letters += on ? 'Y' : 'N';
    if (!CheckedWrite("Запись настроек индикации...", letters, "Настройки индикации записаны...",
                      "Настройки индикации не записаны..."))
      return;
    if (!CheckedWrite("Запись времени индикации...", Psch3taFormat("^T%02d", s.indication.time),
                      "Время индикации записано...", "Время индикации не записано..."))
      return;
  }
  // The list position becomes its letter again: 3 is sent as "GC".
  if (edited.output_mode != shown.output_mode) {
    s.output_mode = std::clamp(edited.output_mode, 0, 3);
    if (!CheckedWrite("Запись режима выходного устройства...",
                      std::string("G") + Psch3taOutputModeLetter(s.output_mode),
                      "Режим выходного устройства записан...", "Режим выходного устройства не записан..."))
      return;
  }
  if (edited.penalty_allowed != shown.penalty_allowed) {
    s.penalty_allowed = edited.penalty_allowed;
    if (!CheckedWrite("Запись разрешения штрафного тарифа...", s.penalty_allowed ? "_O" : "_F",
                      "Разрешение штрафного тарифа записано...", "Разрешение штрафного тарифа не записано..."))
      return;
  }
  if (edited.single_tariff_allowed != shown.single_tariff_allowed) {
    s.single_tariff_allowed = edited.single_tariff_allowed;
    if (!CheckedWrite("Запись разрешения однотарифного режима...", s.single_tariff_allowed ? "<O" : "<F",
                      "Разрешение однотарифного режима записано...",
                      "Разрешение однотарифного режима не записано..."))
      return;
  }
  // Sent as a group request, so a failure here does not hold back the clock setting below.
  // Category 3 with 5.5 kW, held as 55, gives "L03055".
  if (edited.power_limit != shown.power_limit) {
    s.power_limit = std::clamp(edited.power_limit, 0, 511);
    GroupWrite("Запись лимита мощности категории потребителя...",
               Psch3taFormat("L%02d%03d", s.category, s.power_limit), "Лимит мощности записан...",
               "Лимит мощности не записан...");
  }
  if (edited.dst_mode != shown.dst_mode) {
    // Position 1 is sent as "Zy", the mode that starts on the first Sunday of April.
    s.dst_mode = std::clamp(edited.dst_mode, 0, 2);
    GroupWrite("Запись сезонного перехода времени...", std::string("Z") + Psch3taDstLetter(s.dst_mode),
               "Перход записан...", "Перход не записан...");
  }
}

bool Psch3taSession::ReadHoliday(int number, int* day, int* month) {
  *day = 0;
  *month = 0;
  // Day and month are already 0 here, so a number outside 1..16 or a failed question leaves zeros
  // and not old values.
  if (number < 1 || number > 16) return false;
  if (!Ask("Чтение праздничного дня...", Psch3taFormat("]R%02d", number))) return false;
  *day = Psch3taDecimalPair(Psch3taData(Record, 0), Psch3taData(Record, 1));
  *month = Psch3taDecimalPair(Psch3taData(Record, 2), Psch3taData(Record, 3));
  return true;
}

// 8 March as entry 5 is sent as "]W050803". Day 0 and month 0 are let through. Unlike
// CheckedWrite, false here also covers a refusal by the meter.
bool Psch3taSession::WriteHoliday(int number, int day, int month) {
  // Values that do not fit their two digits would shift the frame.
  if (number < 1 || number > 16 || day < 0 || day > 31 || month < 0 || month > 12) return false;
  if (!Ask("Запись праздничного дня...", Psch3taFormat("]W%02d%02d%02d", number, day, month))) return false;
  return Psch3taIsYes(Record);
}

// Tariff 0 is the main one ('B'), 1 the reduced one ('F'). With category 3, day type 1, 07:30 and
// month 2 the main tariff's command is "B031073002". The ranges are tested before anything is
// sent, as each number must fit its fixed width.
bool Psch3taSession::WriteTariffStart(int tariff_index, int month, int day_index, int hour, int minute) {
  Journal("Запись начала тарифа...");
  if (tariff_index != 0 && tariff_index != 1) return false;
  if (month < 1 || month > 12 || day_index < 0 || day_index > 7 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59)
    return false;
  // The start is written for the category the meter holds now.
  if (!ReadCategory()) return false;
  // Built only now, because ReadCategory has used the request buffer for its own question.
  Psch3taBuildGroupRequest(Record, Psch3taFormat("%c%02d%01d%02d%02d%02d", tariff_index == 0 ? 'B' : 'F',
                                                 Settings.category, day_index, hour, minute, month));
  return SendGroup();
}

// With category 3, day type 1, zone 2, 17:00, 120 minutes, peak and month 12 the command is
// "A03121700120L12". The fields have no separators, so the range tests are what keeps each in its
// place. True says only that the frame was sent.
bool Psch3taSession::WritePeakZone(int zone, int month, int day_index, int hour, int minute, int length, bool peak) {
  Journal("Установка времени действия пикового тарифа...");
  if (zone < 1 || zone > 3 || month < 1 || month > 12 || day_index < 0 || day_index > 7 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || length < 0 || length > 255)
    return false;
  // The zone is written for the category the meter holds now.
  if (!ReadCategory()) return false;
  // Half-peak is written as 'B'; Psch3taPeakZoneText shows any letter but 'L' as half-peak.
  Psch3taBuildGroupRequest(Record, Psch3taFormat("A%02d%01d%01d%02d%02d%03d%c%02d", Settings.category, day_index,
                                                 zone, hour, minute, length, peak ? 'L' : 'B', month));
  return SendGroup();
}

}  // namespace electricity
