/*
 * Answers questions about lift types from an ini file laid over a built-in table, and writes names
 * and settings back to that file. A question for one key goes through ReadKey and SigNamesFile,
 * which keep the parsed file between calls, and falls back to kBuiltIn when the key is not there.
 * ReadAlarmSettings goes round that cache and reads the bytes itself, so its three settings come
 * from one state of the file. The writers change their keys in memory, save once and then drop the
 * cached copy. SigNamesFilePath and LiftTypeCount are globals and may change between calls.
 */
#include "lift/sig_names.h"

#include <array>
#include <filesystem>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

std::string SigNamesFilePath = "SigNames.ini";
int32_t LiftTypeCount = 6;

namespace {

// The position is the signal index that kBuiltIn and the index parameters use; moving an entry
// would pair the keys in existing files with other signals.
constexpr std::array<const char*, kSignalCount> kKeys = {"TO",   "DO",   "SIG0", "SIG1",    "SIG2",
                                                         "SIG3", "SIG4", "FS",   "LiftName"};

struct BuiltInType {
  std::array<const char*, kSignalCount> names;
  int32_t norm_mask;
  int32_t time_mask;
  int32_t delay;
};

const std::array<BuiltInType, 6> kBuiltIn = {{
    {{"Вне зоны точной остановки (303)", "Неисправность привода закр. дверей (59)", "Состояние блокировки (249)",
      "Контроль состояния ДШ (241)", "-", "Наличие пассажира (179)", "Кнопка СТОП",
      "Автомат защиты привода дверей (С3)", "Тип 0.65 и 0.71 м/c"},
     0xCC, 0xF0, 300},
    {{"Вне зоны точной остановки (260)", "Неисправность привода закр. дверей (86)", "Состояние блокировки (34,35)",
      "Контроль состояния ДШ (38,389А)", "Питание цепей управления (01,101)", "Наличие пассажира (97)",
      "Кнопка СТОП", "Автомат защиты привода дверей (С3)", "Тип 1.0 м/c 143,144"},
     0xDC, 0xF0, 300},
    {{"Вне зоны точной остановки (260)", "Неисправность привода откр. дверей (105)",
      "Контроль ДК-блокировки (21-25 0.56)", "Контроль проникновения,блокировки ДШ (350)",
      "Питание цепей управления (01)", "Напряжение 03", "Кнопка СТОП", "Автомат защиты привода дверей (С3)",
      "Тип 1.0 м/c 366"},
     0xFC, 0xF0, 300},
    {{"-", "-", "Контроль ДК,ДШ (218-219)", "Контроль ДК-блокировки (L123-L124)", "-",
      "Контроль Реле диспетчеризации(131-132)", "Кнопка СТОП", "-", "Тип УЛЖ 10,17"},
     0x6C, 0xF3, 300},
    {{"-", "-", "Контроль ДК,ДШ (611,612)", "Блокировка, РКФ (420,421)", "-",
      "Контроль Реле диспетчеризации(422,423)", "-", "-", "Тип ШУЛК"},
     0x04, 0xD3, 300},
    {{"-", "-", "-", "Контроль Реле диспетчеризации", "-", "-", "-", "-", "Тип УЛ"}, 0x00, 0xF7, 300},
}};

// A type outside 0..5 takes the row of type 0, so 7 and -1 both give row 0. The literal bounds
// must follow the table's size.
const BuiltInType& BuiltIn(int type) { return kBuiltIn[type >= 0 && type <= 5 ? type : 0]; }

std::string Section(int type) { return "Type" + std::to_string(type); }

// The first 127 bytes of a UTF-8 text, not cutting a character in two.
std::string CutSigName(std::string text) {
  if (text.size() <= 127) return text;
  // text[127] is the first byte to drop. While it is a continuation byte (10xxxxxx) the cut moves
  // back: a two-byte letter at bytes 126 and 127 moves it to 126, and the whole letter goes.
  size_t n = 127;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

// The file as last read, kept while its path, size and modification time
// stay: the type list asks for every name of every type, and reading the
// file again for each would take a second for 255 types. An edit by hand
// changes the time and is read at the next question; our own writes drop it.
struct ReadFile {
  std::string path;
  std::filesystem::file_time_type time{};
  uintmax_t size = 0;
  std::unique_ptr<TFastIniFile> ini;
};

ReadFile& Cache() {
  static ReadFile cache;
  return cache;
}

// Time and size alone may not show a write: a delay changed from 300 to 310 keeps the size, and
// the new time may equal the old one on a file system with coarse times.
void ForgetReadFile() { Cache().ini.reset(); }

// Gives null when the file cannot be found. The cache owns the result, which holds only until the
// next call here or to ForgetReadFile, so use it at once.
const TFastIniFile* SigNamesFile() {
  ReadFile& cache = Cache();
  std::error_code error;
  const auto time = std::filesystem::last_write_time(SigNamesFilePath, error);
  // file_size reports through the same `error`, so the one test below covers a failure of either
  // call.
  const uintmax_t size = error ? 0 : std::filesystem::file_size(SigNamesFilePath, error);
  if (error || !sys::FileExists(SigNamesFilePath)) {
    cache.ini.reset();
    return nullptr;
  }
  // The path is compared too, because SigNamesFilePath can be switched to a file that happens to
  // have the same time and size.
  if (!cache.ini || cache.path != SigNamesFilePath || cache.time != time || cache.size != size) {
    cache.ini = std::make_unique<TFastIniFile>(SigNamesFilePath);
    cache.path = SigNamesFilePath;
    cache.time = time;
    cache.size = size;
  }
  return cache.ini.get();
}

// The key's text when the file and the key are there.
bool ReadKey(int type, const char* key, std::string* value) {
  const TFastIniFile* ini = SigNamesFile();
  // On false `value` is left as it was, and the caller supplies the built-in value.
  if (ini == nullptr || !ini->ValueExists(Section(type), key)) return false;
  *value = ini->ReadString(Section(type), key, "");
  return true;
}

}  // namespace

const char* SignalKey(int index) { return index >= 0 && index < kSignalCount ? kKeys[index] : nullptr; }

std::string DefaultSignalName(int type, int index) {
  if (index < 0 || index >= kSignalCount) return "???";
  return BuiltIn(type).names[index];
}
int32_t DefaultAlarmNormMask(int type) { return BuiltIn(type).norm_mask; }
int32_t DefaultAlarmTimeMask(int type) { return BuiltIn(type).time_mask; }
int32_t DefaultTimeDelay(int type) { return BuiltIn(type).delay; }

std::string GetSignalName(int type, int index) {
  if (index < 0 || index >= kSignalCount) return "???";
  std::string text;
  // The type is not bounded before the file is asked: type 7 looks in section Type7 first and only
  // without the key there takes the name of type 0.
  if (!ReadKey(type, kKeys[index], &text)) text = DefaultSignalName(type, index);
  return CutSigName(std::move(text));
}

namespace {

// One of the three alarm settings, read as ReadAlarmSettings reads it: the
// built-in value without the key, the whole number 0..max of the key, or
// nothing for a key that holds none.
std::optional<int32_t> AlarmSetting(int type, const char* key, int32_t built_in, int32_t max) {
  std::string text;
  if (!ReadKey(type, key, &text)) return built_in;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, max);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace

std::optional<int32_t> GetAlarmNormMask(int type) {
  return AlarmSetting(type, "AlarmNormMask", DefaultAlarmNormMask(type), 255);
}
std::optional<int32_t> GetAlarmTimeMask(int type) {
  return AlarmSetting(type, "AlarmTimeMask", DefaultAlarmTimeMask(type), 255);
}
std::optional<int32_t> GetTimeDelay(int type) { return AlarmSetting(type, "TimeDelay", DefaultTimeDelay(type), kMaxAlarmDelay); }

// The values collect in locals and reach the caller's variables after the last check, so a damaged
// delay does not leave the masks changed.
bool ReadAlarmSettings(int type, int32_t* norm_mask, int32_t* time_mask, int32_t* delay, std::string* error) {
  int32_t norm = DefaultAlarmNormMask(type), time = DefaultAlarmTimeMask(type), seconds = DefaultTimeDelay(type);
  if (sys::FileExists(SigNamesFilePath)) {
    std::string bytes;
    if (!foundation::ReadSavedFile(SigNamesFilePath, sys::kSettingsFileLimit, bytes, error)) return false;
    TFastIniFile ini("", true);
    ini.LoadFromBytes(bytes);
    // The parser and the check work on the same bytes, so an edit of the file in between cannot
    // make them disagree.
    foundation::SavedFileCheck check(SigNamesFilePath, bytes);
    const std::string section = Section(type);
    const auto number = [&](const char* key, int32_t& value, int32_t max) {
      if (ini.ValueExists(section, key))
        if (const auto read = check.IniInteger(section, key, ini.ReadString(section, key, ""), 0, max))
          value = static_cast<int32_t>(*read);
    };
    number("AlarmNormMask", norm, 255);
    number("AlarmTimeMask", time, 255);
    number("TimeDelay", seconds, kMaxAlarmDelay);
    ini.LoadFromBytes("");
    if (!check.ok()) {
      if (error) *error = check.error();
      return false;
    }
  }
  *norm_mask = norm;
  *time_mask = time;
  *delay = seconds;
  return true;
}

bool SetSignalName(int type, int index, const std::string& name) {
  // An index out of range counts as success, and the file is not opened.
  if (index < 0 || index >= kSignalCount) return true;
  TFastIniFile ini(SigNamesFilePath, !sys::FileExists(SigNamesFilePath));
  ini.WriteString(Section(type), kKeys[index], name);
  const bool saved = ini.Save();
  ForgetReadFile();
  return saved;
}

// The value is stored as given. The limits, 0..255 for masks and 0..kMaxAlarmDelay for the delay,
// are applied on reading, so the caller has to keep to them.
bool WriteLiftTypeInteger(int type, int32_t value, const char* key) {
  TFastIniFile ini(SigNamesFilePath, !sys::FileExists(SigNamesFilePath));
  ini.WriteInteger(Section(type), key, value);
  const bool saved = ini.Save();
  ForgetReadFile();
  return saved;
}

bool WriteDefaultSignalNames(bool fresh) {
  // One rewrite of the file for all types. A missing file is not made
  // empty first: it appears whole or not at all.
  TFastIniFile ini(SigNamesFilePath, fresh || !sys::FileExists(SigNamesFilePath));
  for (int t = 0; t < LiftTypeCount; ++t) {
    const BuiltInType& b = BuiltIn(t);
    // Nine names and three numbers make 12 keys a type, 72 for six types; they are set in memory
    // and reach the disk with the single Save below.
    for (int i = 0; i < kSignalCount; ++i) ini.WriteString(Section(t), kKeys[i], b.names[i]);
    ini.WriteInteger(Section(t), "AlarmNormMask", b.norm_mask);
    ini.WriteInteger(Section(t), "AlarmTimeMask", b.time_mask);
    ini.WriteInteger(Section(t), "TimeDelay", b.delay);
  }
  const bool saved = ini.Save();
  ForgetReadFile();
  return saved;
}

void LoadLiftTypeCount() {
  if (!sys::FileExists(SigNamesFilePath)) return;
  TFastIniFile ini(SigNamesFilePath);
  // Counting stops at the first gap: Type0, Type1 and Type3 give 2. Without Type0 the count is 0
  // and LiftTypeCount keeps its earlier value.
  int count = 0;
  while (count < 255 && ini.SectionExists(Section(count))) ++count;
  if (count >= 1) LiftTypeCount = count;
}
