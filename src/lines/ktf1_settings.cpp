/*
 * Keeps an editable copy of the lift board's 100 EPROM cells and moves it between the board, a
 * settings file and the operator. ShowImage copies the board's loaded image into values_; Edit and
 * Load then change cells and set edited_, which limits what Program may write, while marks_ plays
 * no part in that choice and is also set by Compare. Program reads the board again, writes the
 * edited cells that differ, reloads the EPROM and compares once more. Results are appended to
 * messages_ as text for the operator.
 */
#include "lines/ktf1_settings.h"

#include <cstdio>
#include <memory>

#include "foundation/param_sets.h"
#include "foundation/typed_number.h"

namespace lines {

namespace {

// Save and ReadFile must use the same section: under another name the keys of an existing file
// would count as absent.
constexpr const char* kKtf1SettingsSection = "Ktf1Setup";

// A run of neighbouring cells, first..last inclusive, sharing a range and a unit. The mnemonics
// are indexed by the distance from first, so at most seven cells of a run can be named; entries
// left out are null.
struct Ktf1CellRow {
  int first, last, min, max;
  const char* unit;
  const char* mnemonics[7];
};

// The runs cover 0..99 without gap or overlap, so exactly one row matches a valid cell.
const Ktf1CellRow kKtf1CellRows[] = {
    {0, 0, 2, 45, "с/10", {"TIG"}},
    {1, 3, 2, 45, "с", {"TMA", "TAP", "TCH"}},
    {4, 4, 2, 45, "с/10", {"TRA"}},
    {5, 7, 10, 99, "с", {"TMP", "TMC", "CHF"}},
    {8, 8, 0, 99, "с/10", {"PCPV"}},
    {9, 9, 0, 99, "с", {"TOC"}},
    {10, 10, 0, 99, "с/10", {"TST"}},
    {11, 11, 0, 99, "с/100", {"RIF"}},
    {12, 12, 0, 99, "с", {"APS"}},
    {13, 13, 0, 99, "мин", {"BAT"}},
    {14, 15, 0, 99, "с/10", {"T1UG", "T2UG"}},
    {16, 33, 0, 3, "", {}},
    {34, 34, 0, 1, "", {}},
    {35, 35, 0, 0, "", {}},
    {36, 37, 2, 32, "", {"NP", "NF"}},
    {38, 38, 0, 19, "", {"NS"}},
    {39, 39, 0, 31, "", {"FPM"}},
    {40, 42, 0, 30, "", {"PB1", "PB2", "PB3"}},
    {43, 43, 0, 15, "", {"EIS"}},
    {44, 44, 0, 0, "", {"SBL"}},
    {45, 49, 0, 99, "", {"CDm", "MC", "DU", "CDAC1", "CDAC2"}},
    {50, 81, 1, 39, "", {}},
    {82, 82, 0, 32, "", {"NFZ"}},
    {83, 83, 0, 31, "", {"FST"}},
    {84, 84, 0, 32, "", {"PEM"}},
    {85, 86, 0, 31, "", {"FPAC1", "FPAC2"}},
    {87, 93, 0, 99, "", {"MCR", "DUR", "SMT", "DIS0", "DIS1", "DIS2", "DIS3"}},
    {94, 96, 0, 63, "", {"FUN1", "FUN2", "FUN3"}},
    {97, 99, 0, 99, "", {"CI12", "CI34", "CI56"}},
};

struct Ktf1CellText {
  int cell;
  const char* text;
};

// These texts take precedence over the ones Ktf1Cell builds: an entry added for cell 60 would
// replace its generated text about doors.
const Ktf1CellText kKtf1CellTexts[] = {
    {0, "Время звучания сигнала ГОНГ (см. пункт . 3.11)"},
    {1, "Максимальное время открытия дверей (см. пункт. 4.1)"},
    {6, "Максимальное время движения, если  установить '99'= без ограничения (см. п. 2.12)"},
    {13, "Время отключения батареи с момента начала аварийной ситуации. Если = 99, то ограничений времени нет. (см. п.6.2)"},
    {24, "0-1 или 2 скорости (см. п. 3.1)@1-3 скорости@2-4 скорости@3-5 скоростей"},
    {34, "0-Не используйте (установите значение0)@1-Для домашнего лифта"},
    {36, "Количество этажей"},
    {37, "Количество остановок"},
    {43, "Датчики, исключенные из последовательности контроля:@0=нет ни одного; 1=IRU; 2=IRD; 4=ICV; 8=IF; сумма цифр, если > одного"},
    {44, "Постоянная неисправность.  0= сброс неисправности."},
    {48, "1й пароль. (п.2.2)"},
    {49, "2й пароль. (п.2.2)"},
    {82, "Количество подвальных этажей"},
    {83, "Этаж стоянки, если >31 - то нет этажа для стоянки. (см. п.5.9)"},
    {97, "Не используется"},
    {98, "Не используется"},
    {99, "Не используется"},
};

// The caller's texts give the two values their meaning: for a write `value` is the one sent, for a
// failed check it is the one the board holds.
std::string Ktf1CellMessage(const char* head, int cell, const char* middle, int value, const char* tail, int other) {
  return head + std::to_string(cell) + middle + std::to_string(value) + tail + std::to_string(other);
}

}  // namespace

// Looks up the run first, since the generated descriptions below need its limits and mnemonic. A
// cell outside 0..99 matches no row and keeps the limits 0..0.
Ktf1CellInfo Ktf1Cell(int cell) {
  Ktf1CellInfo info;
  for (const Ktf1CellRow& row : kKtf1CellRows) {
    if (cell < row.first || cell > row.last) continue;
    info.min = row.min;
    info.max = row.max;
    info.unit = row.unit;
    // Cells 50..81 count their mnemonics from zero: 50 gives PF0, 81 gives PF31. Elsewhere the
    // distance from first is checked against 7 before indexing, because the run 16..33 is longer
    // than the array.
    if (cell >= 50 && cell <= 81)
      info.mnemonic = "PF" + std::to_string(cell - 50);
    else if (cell - row.first < 7 && row.mnemonics[cell - row.first])
      info.mnemonic = row.mnemonics[cell - row.first];
  }
  for (const Ktf1CellText& text : kKtf1CellTexts)
    if (text.cell == cell) info.description = text.text;
  if (info.description.empty()) {
    if (cell >= 50 && cell <= 81) {
      info.description = "Открытие дверей на остановке " + std::to_string(cell - 50);
    } else if (cell >= 16 && cell <= 35) {
      // One line per allowed value, with the separator before all but the first: limits 0..1 would
      // give "0-вариант 0@1-вариант 1".
      for (int v = info.min; v <= info.max; ++v)
        info.description += (v > info.min ? "@" : "") + std::to_string(v) + "-вариант " + std::to_string(v);
    } else {
      info.description = "Параметр " + info.mnemonic;
    }
  }
  return info;
}

// Forgets what was edited, so Program has nothing to write until the next Edit or Load. The marks
// are left alone; Renew clears them itself.
void Ktf1Settings::ShowImage(const Ktf1Board& board) {
  edited_.fill(false);
  for (int i = 0; i < kKtf1EpromCells; ++i)
    values_[static_cast<size_t>(i)] =
        board.eprom_loaded() ? std::optional<int>(board.eprom()[static_cast<size_t>(i)]) : std::nullopt;
}

// The image is shown after a failed read too: the cells then follow eprom_loaded(), empty if the
// board has no image.
bool Ktf1Settings::Renew(Ktf1Board& board) {
  values_.fill(std::nullopt);
  marks_.fill(false);
  refused_.fill(false);
  const bool ok = board.BeginLink();
  messages_.push_back(ok ? "Успешно прочитано из платы KTF1..." : "Не удалось прочитать из платы KTF1...");
  ShowImage(board);
  return ok;
}

bool Ktf1Settings::Edit(int cell, int value) {
  if (cell < 0 || cell >= kKtf1EpromCells || value < 0 || value > 255) return false;
  const size_t i = static_cast<size_t>(cell);
  const int old = values_[i].value_or(0);
  // An empty cell accepts any byte, even 0, though the message reports its old value as 0.
  if (values_[i] && *values_[i] == value) return false;
  marks_[i] = true;
  edited_[i] = true;
  values_[i] = value;
  messages_.push_back(Ktf1CellMessage("Изменен адрес: ", cell, "  Значение: ", value, "  Вместо: ", old));
  return true;
}

bool Ktf1Settings::Save(const std::string& path, std::string* reason) {
  // The store starts empty and replaces the file as a whole.
  TSaveParamsINI file(path, true);
  for (int i = 0; i < kKtf1EpromCells; ++i)
    file.WriteInteger(kKtf1SettingsSection, "Eprom" + std::to_string(i), values_[static_cast<size_t>(i)].value_or(0));
  if (!file.Flush()) {
    if (reason) *reason = "Ошибка записи файла: " + path;
    return false;
  }
  messages_.push_back("Записано в файл: " + path);
  return true;
}

// Fills file_values from the file without touching values_. An absent key and a refused value both
// come back empty; only the second sets refused_ and adds a message. The refusals of the previous
// file are dropped first.
bool Ktf1Settings::ReadFile(const std::string& path, std::array<std::optional<int>, kKtf1EpromCells>* file_values) {
  TSaveParamsINI file(path, false);
  refused_.fill(false);
  for (int i = 0; i < kKtf1EpromCells; ++i) {
    const std::string key = "Eprom" + std::to_string(i);
    std::optional<int>& value = (*file_values)[static_cast<size_t>(i)];
    value = std::nullopt;
    if (!file.ValueExists(kKtf1SettingsSection, key)) continue;
    const std::string text = file.ReadString(kKtf1SettingsSection, key, std::string());
    const std::optional<int64_t> byte = foundation::ReadFieldInteger(text, 0, 255);
    if (byte) {
      value = static_cast<int>(*byte);
      continue;
    }
    // A value the cell cannot hold keeps the cell as it is; the row says so.
    refused_[static_cast<size_t>(i)] = true;
    messages_.push_back("Ячейка " + std::to_string(i) + " в файле: " + foundation::FieldRangeMessage(text, 0, 255));
  }
  return true;
}

// Takes over the file's values and marks the cells they changed. With 20 shown and 25 in the file,
// the cell becomes 25, marked and edited. A cell the file does not supply keeps its value.
bool Ktf1Settings::Load(const std::string& path) {
  messages_.push_back("Загрузка из файла: " + path);
  std::array<std::optional<int>, kKtf1EpromCells> file_values{};
  if (!ReadFile(path, &file_values)) return false;
  for (int i = 0; i < kKtf1EpromCells; ++i) {
    const size_t n = static_cast<size_t>(i);
    const int current = values_[n].value_or(0);
    const int wanted = file_values[n].value_or(current);
    // An equal value removes the mark but not edited_, so a value typed earlier and confirmed by
    // the file can still be programmed.
    if (values_[n] && wanted == current) {
      marks_[n] = false;
      continue;
    }
    // Empty on both sides: without this test the cell would be set to a 0 that nobody entered, and
    // Program could write it.
    if (!values_[n] && !file_values[n]) continue;
    marks_[n] = true;
    edited_[n] = true;
    values_[n] = wanted;
    messages_.push_back(Ktf1CellMessage("Несовпадение адрес: ", i, "  Значение: ", wanted, "  Вместо: ", current));
  }
  return true;
}

// Changes marks_ but neither values_ nor edited_, so comparing never adds to what Program writes.
bool Ktf1Settings::Compare(const std::string& path, int* differing) {
  messages_.push_back("Сравнение с  файлом: " + path);
  std::array<std::optional<int>, kKtf1EpromCells> file_values{};
  if (!ReadFile(path, &file_values)) return false;
  int count = 0;
  for (int i = 0; i < kKtf1EpromCells; ++i) {
    const size_t n = static_cast<size_t>(i);
    const int current = values_[n].value_or(0);
    const int wanted = file_values[n].value_or(current);
    if (wanted == current) {
      marks_[n] = false;
      continue;
    }
    marks_[n] = true;
    ++count;
    messages_.push_back(Ktf1CellMessage("Несовпадение адрес: ", i, "  В файле: ", wanted, "  В плате: ", current));
  }
  messages_.push_back("Всего несовпадениий : " + std::to_string(count));
  if (differing) *differing = count;
  return true;
}

// BeginLink comes first so that differs() works on a fresh image. ShowImage is not called here, as
// it would clear edited_ and with it the choice of cells to write.
Ktf1Settings::ProgramResult Ktf1Settings::Program(Ktf1Board& board) {
  messages_.push_back("Программирование:");
  if (!board.BeginLink()) {
    messages_.push_back("Чтение EPROM 0-99... не удалось ...");
    return ProgramResult::kReadFailed;
  }
  // Only the cells typed or loaded from a file since the board was last
  // shown, where the board (read just before) holds another value: a cell
  // that changed on the board meanwhile and was not edited here stays.
  auto differs = [&](int i) {
    const size_t n = static_cast<size_t>(i);
    return edited_[n] && values_[n] && *values_[n] != board.eprom()[n];
  };
  bool any = false;
  for (int i = 0; i < kKtf1EpromCells; ++i) any = any || differs(i);
  if (!any) {
    messages_.push_back("Настройки совпадают - программирование не требуется...");
    return ProgramResult::kSame;
  }
  int written = 0;
  for (int i = 0; i < kKtf1EpromCells; ++i) {
    if (!differs(i)) continue;
    const size_t n = static_cast<size_t>(i);
    const int value = *values_[n];
    if (value < 0 || value > 255) continue;  // never cut to a byte
    // Taken before the write, so the message names the value the board's image held until then.
    const int old = board.eprom()[n];
    const bool ok = board.WriteEpromCell(static_cast<uint8_t>(i), static_cast<uint8_t>(value & 0xFF));
    messages_.push_back(Ktf1CellMessage("Запись в адрес: ", i, "  Значение: ", value, "  Вместо: ", old) +
                        (ok ? " OK..." : " НЕ УДАЛОСЬ..."));
    // The first failed write ends the run. Cells already written have lost their marks; this one
    // and the later ones keep theirs.
    if (!ok) return ProgramResult::kWriteFailed;
    marks_[n] = false;
    ++written;
  }
  messages_.push_back("Запрограммировано  " + std::to_string(written) + " ячеек EPROM ...");
  messages_.push_back("Проверка ...");
  // The check needs the EPROM read anew; the same differs() then finds the edited cells whose
  // value did not arrive.
  if (!board.ReloadEprom()) {
    messages_.push_back("Чтение EPROM 0-99 ... не удалось ...");
    return ProgramResult::kReloadFailed;
  }
  bool mismatch = false;
  for (int i = 0; i < kKtf1EpromCells; ++i) {
    if (!differs(i)) continue;
    mismatch = true;
    messages_.push_back(Ktf1CellMessage("Несовпадение адрес: ", i, "  Значение: ", board.eprom()[static_cast<size_t>(i)],
                                        "  Вместо: ", *values_[static_cast<size_t>(i)]) +
                        " НЕ УДАЛОСЬ ЗАПИСАТЬ...");
  }
  // The restart comes after the check and is made even when cells mismatch; its result does not
  // affect the one returned.
  board.RestartQuiet();
  if (mismatch) return ProgramResult::kMismatch;
  messages_.push_back("Успешно записано ...");
  return ProgramResult::kDone;
}

}  // namespace lines
