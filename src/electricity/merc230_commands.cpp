// The Mercury 230 window's commands: the access channel, parameter reads and
// writes, the energy table, the event journals, the clock, the address, the
// transformation ratios, the restart and the address search's step.

#include "electricity/merc230_commands.h"

#include <cstdio>
#include <string>

#include "electricity/merc230_session.h"
#include "electricity/merc230_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"

namespace electricity {

namespace {

// Heading shared by the journals numbered 32 to 47, whose records pair an exit time with a return
// time.
const char* const kSame = "Время выхода  - Время возврата";

}  // namespace

// The array index is not the journal number: the numbers jump from 18 to 21 and from 22 to 32, so
// a request must use the number field. A 12-byte record goes with a heading of two times and a
// 6-byte record with a heading of one. An entry too many fails to compile, but a missing one
// leaves a zeroed entry with null texts at the end.
const Merc230Journal kMerc230Journals[kMerc230JournalCount] = {
    {"mLogOnOff", 1, 12, "Журнал времени включения/выключения прибора", "Включение  -  Выключение", false},
    {"mCorrTime", 2, 12, "Журнал времени коррекции часов прибора", "До коррекции  -  После коррекции", false},
    {"mOnOffFaze1", 3, 12, "Журнал времени включения/ выключения фазы 1 прибора", "Включение  -  Выключение", false},
    {"mOnOffFaze2", 4, 12, "Журнал времени включения/ выключения фазы 2 прибора", "Включение  -  Выключение", false},
    {"mOnOffFaze3", 5, 12, "Журнал времени включения/ выключения фазы 3 прибора", "Включение  -  Выключение", false},
    {"mLimit", 6, 12, "Журнал начала/окончания превышения лимита мощности прибора ",
     "Начало превышения  -  Окончание превышения", false},
    {"mCorrTar", 7, 6, "Журнал времени коррекции тарифного расписания", "Время коррекции", true},
    {"mHolidays", 8, 6, "Журнал времени коррекции расписания праздничных дней", "Время коррекции", false},
    {"mResReg", 9, 6, "Журнал времени сброса регистров накопленной энергии", "Время сброса", false},
    {"mTimeInit", 10, 6, "Журнал времени инициализации массива средних мощностей", "Время инициализации", false},
    {"mUpLim1", 11, 6, "Журнал времени превышения лимита энергии по тарифу 1", "Время превышения лимита", false},
    {"mUpLim2", 12, 6, "Журнал времени превышения лимита энергии по тарифу 2", "Время превышения лимита", false},
    {"mUpLim3", 13, 6, "Журнал времени превышения лимита энергии по тарифу 3", "Время превышения лимита", false},
    {"mUpLim4", 14, 6, "Журнал времени превышения лимита энергии по тарифу 4", "Время превышения лимита", false},
    {"mCorLim", 15, 6, "Журнал времени коррекции параметров контроля за превышением лимита мощности",
     "Время коррекции", false},
    {"mCorLimEn", 16, 6, "Журнал времени коррекции параметров контроля за превышением лимита энергии",
     "Время коррекции", false},
    {"mCorUchPot", 17, 6, "Журнал времени коррекции параметров учета технических потерь", "Время коррекции",
     false},
    {"mOpenClose", 18, 12, "Журнал времени вскрытия/закрытия прибора", "Время вскрытия  -  Время закрытия", false},
    {"mCorMonEv", 21, 6, "Журнал времени коррекции расписания утренних и вечерних максимумов мощности",
     "Время коррекции", false},
    {"mResMasMax", 22, 6, "Журнал времени сброса массива значений максимумов мощности", "Время сброса", false},
    {"mExRetMin", 32, 12,
     "Журнал времени выхода/возврата за мин.  предельно допустимое значение напряжения в фазе 1", kSame, true},
    {"mExRetMinNormDop", 33, 12,
     "Журнал времени выхода/возврата за мин.  нормально допустимое значение напряжения в фазе 1", kSame, false},
    {"mExRetMax1", 34, 12,
     "Журнал времени выхода/возврата за макс. нормально допустимое значение напряжения в фазе 1", kSame, false},
    {"mExRetMaxPred1", 35, 12,
     "Журнал времени выхода/возврата за макс. предельно допустимое значение напряжения в фазе 1", kSame, false},
    {"mExRetMinPred2", 36, 12,
     "Журнал времени выхода/возврата за мин. предельно допустимое значение напряжения в фазе 2", kSame, true},
    {"mExRetMinNorm2", 37, 12,
     "Журнал времени выхода/возврата за мин.  нормально допустимое значение напряжения в фазе 2", kSame, false},
    {"mExRetMaxNorm2", 38, 12,
     "Журнал времени выхода/возврата за макс. нормально допустимое значение напряжения в фазе 2", kSame, false},
    {"mExRetMaxPred2", 39, 12,
     "Журнал времени выхода/возврата за макс. предельно допустимое значение напряжения в фазе 2", kSame, false},
    {"mExRetMinPred3", 40, 12,
     "Журнал времени выхода/возврата за мин. предельно допустимое значение напряжения в фазе 3", kSame, true},
    {"mExRetMinNorm3", 41, 12,
     "Журнал времени выхода/возврата за мин.  нормально допустимое значение напряжения в фазе 3", kSame, false},
    {"mExRetMaxNorm3", 42, 12,
     "Журнал времени выхода/возврата за макс. нормально допустимое значение напряжения в фазе 3", kSame, false},
    {"mExRetMaxPred3", 43, 12,
     "Журнал времени выхода/возврата за макс. предельно допустимое значение напряжения в фазе 3", kSame, false},
    {"mExRetMinDopF", 44, 12, "Журнал времени выхода/возврата за мин. предельно допустимое значение частоты сети",
     kSame, true},
    {"mExRetMinNormF", 45, 12,
     "Журнал времени выхода/возврата за мин.  нормально допустимое значение частоты сети", kSame, false},
    {"mExRetMaxNormF", 46, 12,
     "Журнал времени выхода/возврата за макс. нормально допустимое значение частоты сети", kSame, false},
    {"mExRetMaxPredF", 47, 12,
     "Журнал времени выхода/возврата за макс. предельно допустимое значение частоты сети", kSame, false},
};

// Builds the list that ReadEnergyTable walks, one meter request per row. With a clock the order is
// five periods for each of three tariff choices, then twelve months. Without one, only the totals
// since reset remain, for the sum of tariffs and for tariff 1.
std::vector<EnergyRow> Merc230EnergyRows(bool no_clock) {
  if (no_clock) {
    return {{"От сброса по сумме тарифов (кВт*ч)", 0, 0, 0, false},
            {"От сброса по тарифу 1 (кВт*ч)", 0, 0, 1, true}};
  }
  static const char* const kPeriods[5] = {"От сброса", "За текущий год", "За предыдущий год", "За тек. сутки",
                                          "За пред. сутки"};
  // Array codes in the order of kPeriods. Code 3 is left out because it belongs to the monthly
  // rows, which set it themselves below.
  static const uint8_t kArrays[5] = {0, 1, 2, 4, 5};
  static const char* const kTariffs[3] = {"по сумме тарифов", "по тарифу 1", "по тарифу 2"};
  static const char* const kMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                          "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  // The names live as long as the program: the table is built once.
  static std::vector<std::string> names;
  // EnergyRow keeps bare pointers into these strings, so the vector must not change once it is
  // filled. The loops put the period innermost, which the index arithmetic on i relies on: 3 * 5
  // names, then 12 months, make 27.
  if (names.empty()) {
    for (int t = 0; t < 3; ++t)
      for (int p = 0; p < 5; ++p) names.push_back(std::string(kPeriods[p]) + " " + kTariffs[t] + " (кВт*ч)");
    for (const char* month : kMonths) names.push_back(std::string("От сброса за ") + month + " (кВт*ч)");
  }
  std::vector<EnergyRow> rows;
  for (int i = 0; i < 27; ++i) {
    const int row = i + 1;
    // Table rows count from 1, so rows 2 to 8 get their name before their values are read and the
    // others get it afterwards.
    EnergyRow r{names[static_cast<size_t>(i)].c_str(), 0, 0, 0, row >= 2 && row <= 8};
    if (i < 15) {
      // For i = 7 the array is kArrays[2] = 2 and the tariff is 7 / 5 = 1, matching the name of
      // the previous year by tariff 1.
      r.array = kArrays[i % 5];
      r.tariff = static_cast<uint8_t>(i / 5);
    } else {
      r.array = 3;
      // Months run from 1 to 12: i = 15 gives January and i = 26 gives December. The tariff stays
      // 0, the sum.
      r.month = static_cast<uint8_t>(i - 14);
    }
    rows.push_back(r);
  }
  return rows;
}

// Presents the six password bytes to the meter and takes answer code 0 as consent. The last
// argument of Send is the full expected answer length: 4 is the address, the code and two closing
// bytes. A refusal is shown with its text, while a failed exchange just returns false.
bool Merc230Session::AccessChannel() {
  if (!Send({0x01, 0x02, Request.Password[0], Request.Password[1], Request.Password[2], Request.Password[3],
             Request.Password[4], Request.Password[5]},
            4)) {
    return false;
  }
  if (AnswerCode() != 0) {
    // Merc230ErrorText works from Request, so the code has to be stored there before the text is
    // made.
    Request.AnswerError = AnswerCode();
    ShowError("Канал связи не открыт - получен ответ: " + Merc230ErrorText(Request));
    return false;
  }
  return true;
}

bool Merc230Session::OpenChannelLevel2() { return AccessChannel(); }

// Here n counts only the data bytes; the 3 added are the address in front and the two bytes that
// close an answer. Reading 4 bytes thus expects 7. The data then starts at offset 1 of the answer.
bool Merc230Session::ReadParam(uint8_t p, uint8_t n, const std::string& text) {
  if (!text.empty()) Journal(text);
  return Send({0x08, p}, static_cast<uint8_t>(n + 3));
}

// Sends 03, the parameter number and the data, and expects a 4-byte answer. True means that the
// meter answered, not that it accepted the value: a nonzero code is shown as an error and still
// returns true. Callers that need to know about a refusal must look at AnswerCode().
bool Merc230Session::WriteParam(uint8_t p, const std::vector<uint8_t>& data, const std::string& text) {
  if (!text.empty()) Journal(text);
  std::vector<uint8_t> bytes{0x03, p};
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (!SendBytes(bytes, 4)) return false;
  if (AnswerCode() != 0) {
    Request.AnswerError = AnswerCode();
    ShowError("Получен ответ: " + Merc230ErrorText(Request));
  } else if (view_) {
    view_->SetStatus(0, text + " Успешно...");
  }
  return true;
}

// Reads the four energies of one array. The array sits in the high half of the second byte and the
// month in the low half, so array 3 and month 2 give 0x32. The answer is 1 + 4 * 4 + 2 = 19 bytes,
// with values at offsets 1, 5, 9 and 13. On failure the output stays untouched.
bool Merc230Session::ReadEnergy(uint8_t array, uint8_t month, uint8_t tariff, int32_t values[4]) {
  if (!Send({0x05, static_cast<uint8_t>(array << 4 | (month & 0x0F)), tariff}, 19)) return false;
  for (int i = 0; i < 4; ++i) values[i] = EnergyValue(AnswerFrom(1 + 4 * static_cast<size_t>(i)));
  return true;
}

// Opens the access channel once and then fills the table row by row from row 1. It stops at the
// first failed read or the first SetCell that returns false, so rows already written stay in the
// table. NoClock picks the short or the long list, so it has to be known beforehand.
bool Merc230Session::ReadEnergyTable(EnergyTableView* table) {
  if (!AccessChannel()) return false;
  int row = 0;
  for (const EnergyRow& r : Merc230EnergyRows(NoClock)) {
    ++row;
    if (r.name_first && !table->SetCell(row, 0, r.name)) return false;
    int32_t values[4];
    if (!ReadEnergy(r.array, r.month, r.tariff, values)) return false;
    for (int column = 1; column <= 4; ++column) {
      if (!table->SetCell(row, column, EnergyText(values[column - 1]))) return false;
    }
    if (!r.name_first && !table->SetCell(row, 0, r.name)) return false;
  }
  return true;
}

// Fetches all ten records of journal j in one answer; r is the record size in bytes. The expected
// length is 1 + 10 * r + 2, which is 123 for 12-byte records and 63 for 6-byte ones, so both fit
// in the uint8_t.
bool Merc230Session::ReadJournal(uint8_t j, uint8_t r) {
  if (!AccessChannel()) return false;
  const uint8_t expected = static_cast<uint8_t>(1 + 10 * r + 2);
  if (!Send({0x04, j, 0xFE}, expected)) {
    Values[r == 12 ? 1 : 2] = Merc230ErrorText(Request);
    return false;
  }
  for (int i = 0; i < 10; ++i) {
    // Records fill rows 2 to 11, leaving row 1 to the journal's title and heading. These are the
    // same Names and Values that a poll pass uses, and ResetRows puts the usual names back.
    const size_t row = static_cast<size_t>(i + 2);
    // Record i begins after the address byte: with r = 12 the tenth record starts at 1 + 12 * 9 =
    // 109 and ends at 120, just before the two closing bytes.
    const size_t start = 1 + static_cast<size_t>(r) * static_cast<size_t>(i);
    Names[row] = "Запись " + std::to_string(i + 1);
    Values[row] = JournalRecordText(AnswerFrom(start), r);
  }
  view_->SetStatus(0, "Журнал прочитан...");
  // The flag is raised before Refresh so that the redraw finds the data marked as fresh.
  DataFresh = true;
  view_->SetStatus(1, "Данные получены...");
  view_->Refresh();
  return true;
}

// Writes the current local time to the meter as parameter 0x0C, opening the access channel first.
// Unlike WriteParam, it returns false when the meter refuses.
bool Merc230Session::SetClock() {
  if (!AccessChannel()) return false;
  std::tm now{};
  // Now, when set, replaces the system clock as the source of the time.
  if (Now) {
    now = Now();
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  const std::array<uint8_t, 8> clock = ClockBytes(now);
  std::vector<uint8_t> bytes{0x03, 0x0C};
  bytes.insert(bytes.end(), clock.begin(), clock.end());
  if (!SendBytes(bytes, 4)) return false;
  if (AnswerCode() != 0) {
    Request.AnswerError = AnswerCode();
    ShowError("Получен ответ: " + Merc230ErrorText(Request));
    return false;
  }
  view_->SetStatus(0, "Время установлено...");
  return true;
}

// Sends the new address as parameter 5 and succeeds only on answer code 0. It neither opens the
// access channel nor updates Request.Address, so both are left to the caller.
bool Merc230Session::ChangeAddress(uint8_t new_address) {
  if (!Send({0x03, 0x05, new_address}, 4)) return false;
  return AnswerCode() == 0;
}

// Each ratio goes out high byte first, Kn before Kt, the order in which ReadRatios takes them
// back. A Kt of 300 is 0x012C and is sent as 01 2C.
bool Merc230Session::WriteRatios() {
  if (!OpenChannelLevel2()) return false;
  return WriteParam(0x1B,
                    {static_cast<uint8_t>(Kn >> 8), static_cast<uint8_t>(Kn), static_cast<uint8_t>(Kt >> 8),
                     static_cast<uint8_t>(Kt)},
                    "Запись Кн и Кт...");
}

bool Merc230Session::Restart() {
  if (!OpenChannelLevel2()) return false;
  return WriteParam(0x16, {}, "Перезапуск...");
}

// Merges the dialog's choices into the values read from the meter and notes which group differs,
// so that WriteDisplayParams can skip an unchanged group. It does no exchange itself.
Merc230DisplayEdit EditDisplayParams(const Merc230DisplayParams& read, const std::array<uint8_t, 4>& dialog_masks,
                                     const std::array<int, 4>& dialog_times) {
  Merc230DisplayEdit edit;
  edit.params = read;
  for (size_t i = 0; i < 4; ++i) {
    // The dialog governs only the masks at even positions 0, 2, 4 and 6; the odd ones keep the
    // value read. Just the low six bits count, so a read mask of 0x41 against a dialog value of
    // 0x01 is a change and bit 6 is cleared.
    const uint8_t mask = dialog_masks[i] & 0x3F;
    if (mask != read.masks[2 * i]) {
      edit.params.masks[2 * i] = mask;
      edit.masks_changed = true;
    }
    if (dialog_times[i] != read.times[i]) {
      edit.params.times[i] = static_cast<uint8_t>(dialog_times[i]);
      edit.times_changed = true;
    }
  }
  return edit;
}

// Two reads fill the structure, masks first. If the second one fails, the masks are already
// overwritten while the times keep their old values, so the result is usable only after true.
bool Merc230Session::ReadDisplayParams(Merc230DisplayParams* params) {
  if (!OpenChannelLevel2()) return false;
  if (!ReadParam(0x1B, 8, "Чтение параметров индикации...")) return false;
  const std::array<uint8_t, 9> masks = AnswerHead<9>();
  // Element 0 of the answer head is the address, so the copy starts one byte later.
  std::copy(masks.begin() + 1, masks.end(), params->masks.begin());
  if (!ReadParam(0x1C, 4, "Чтение времён индикации...")) return false;
  const std::array<uint8_t, 5> times = AnswerHead<5>();
  std::copy(times.begin() + 1, times.end(), params->times.begin());
  return true;
}

// Sends whole groups, all the masks or all the times, even when a single element changed. With
// nothing changed it succeeds without any exchange. As with WriteParam, true does not rule out a
// refusal by the meter.
bool Merc230Session::WriteDisplayParams(const Merc230DisplayEdit& edit) {
  if (!edit.masks_changed && !edit.times_changed) return true;
  // The dialog may have been open longer than the meter keeps the channel.
  if (!OpenChannelLevel2()) return false;
  if (edit.masks_changed) {
    const std::vector<uint8_t> masks(edit.params.masks.begin(), edit.params.masks.end());
    if (!WriteParam(0x01, masks, "Запись параметров индикации...")) return false;
  }
  if (edit.times_changed) {
    const std::vector<uint8_t> times(edit.params.times.begin(), edit.params.times.end());
    if (!WriteParam(0x02, times, "Запись времён индикации...")) return false;
  }
  return true;
}

// Clears the flags that a pass may set. PollPass raises NoClock but does not lower it, so without
// this a meter once found clockless would stay so.
void Merc230Session::BeginTick() {
  QuietErrors = false;
  NoClock = false;
  view_->SetStatus(2, "Адрес: " + std::to_string(Request.Address));
}

// The first step increments before it probes, so a start from address 1 needs before_first = 0.
void Merc230Session::StartSearch(uint8_t before_first) {
  SavedAddress = Request.Address;
  SearchAddress = before_first;
  FoundCount = 0;
  Searching = true;
}

// Does one step of the search per call, so the caller can run it from a timer and let the user
// break in between. Each call ends the search or probes exactly one address, and the result tells
// which.
SearchStepResult Merc230Session::SearchStep(MercFindState* find, std::string* report) {
  if (!find) {
    Searching = false;
    return SearchStepResult::kNoDialog;
  }
  if (find->BreakRequested) {
    Searching = false;
    Request.Address = SavedAddress;
    return SearchStepResult::kBroken;
  }
  ++SearchAddress;
  // Address 240 is still probed; the next step ends the search, reports the list and restores the
  // address.
  if (SearchAddress > 240) {
    const std::string text = FoundCount > 0 ? "Найдены электросчетчики: " + find->FoundAddresses
                                            : std::string("Электросчетчики Меркурий-230 не найдены...");
    Journal(text);
    if (report) *report = text;
    Request.Address = SavedAddress;
    Searching = false;
    return SearchStepResult::kFinished;
  }
  find->CurrentAddress = SearchAddress;
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика " + std::to_string(SearchAddress));
  Journal("Поиск: Запрос параметров счетчика " + std::to_string(SearchAddress));
  DataFresh = false;
  view_->Refresh();
  if (connection_) connection_->AdapterPurge();
  Request.Address = SearchAddress;
  // An answer to the 4-byte link test counts as a meter found. The first one found replaces
  // SavedAddress, so the session moves to that meter when the search finishes or is broken off. If
  // none answers, the earlier address comes back.
  if (Send({0x00}, 4)) {
    if (FoundCount == 0) SavedAddress = SearchAddress;
    if (FoundCount > 0) find->FoundAddresses += ",";
    find->FoundAddresses += std::to_string(SearchAddress);
    ++FoundCount;
  }
  return SearchStepResult::kProbed;
}

}  // namespace electricity
