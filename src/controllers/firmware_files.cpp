/*
 * Turns firmware files into memory images and lets an operator choose one. The loaders read a file
 * whole and then parse that copy record by record. HEXFILE stores bytes straight into its own
 * image, while ParseHexImage and ParseSRecordImage pass image data through an ImageSink, which
 * tracks length, overflow and contradictions. SelectFirmwareFile finds the file, picks a parser by
 * the name's ending and reports a refusal in a box. ApplyFirmwareHeader works on that result and
 * relies on the 0xFF fill left behind the data.
 */
#include "controllers/firmware_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/text_hex.h"
#include "platform/safe_file.h"

namespace firmware_files {
namespace {

// One record of a text image file, its bytes decoded: count, address,
// type and data for Intel HEX; count, address and data for S-records.
struct Record {
  uint8_t type = 0;
  uint32_t address = 0;
  // A one-byte count reaches 255 at most, so the data of a record fits. The parsers reuse one
  // Record, so bytes past count may be left from an earlier record.
  uint8_t data[255]{};
  uint32_t count = 0;
};

// Decodes `n` bytes of digit pairs starting at text[pos] into out; false on
// a short text or a character that is not a hexadecimal digit.
bool DecodePairs(std::span<const uint8_t> text, size_t pos, size_t n, uint8_t* out) {
  // The first test keeps the subtraction from wrapping when pos lies past the end. With 7
  // characters left, a request for four bytes (8 digits) is refused before any is decoded.
  if (pos > text.size() || text.size() - pos < 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char high = static_cast<char>(text[pos + 2 * i]);
    const char low = static_cast<char>(text[pos + 2 * i + 1]);
    if (!IsHexDigit(high) || !IsHexDigit(low)) return false;
    out[i] = HexCharsToByte(high, low);
  }
  return true;
}

// Line ends after a record: HEXFILE wants exactly CR LF; the general
// loaders take CR LF or LF, and the end of the bytes after the end record.
enum class LineEnd { kCrLf, kCrLfOrLf };

bool SkipLineEnd(std::span<const uint8_t> text, size_t& pos, LineEnd rule, bool last_record) {
  if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') {
    pos += 2;
    return true;
  }
  if (rule == LineEnd::kCrLf) return false;
  if (pos < text.size() && text[pos] == '\n') {
    ++pos;
    return true;
  }
  // Only a closing record may stop at the last byte. A data record there gets false, because the
  // bytes end before the end record.
  return last_record && pos == text.size();
}

// Reads one Intel HEX record at text[pos] (which must be ':'), checks its
// sum and leaves pos after the record's checksum.
bool ReadHexRecord(std::span<const uint8_t> text, size_t& pos, Record& record) {
  if (pos >= text.size() || text[pos] != ':') return false;
  uint8_t head[4];
  if (!DecodePairs(text, pos + 1, 4, head)) return false;
  record.count = head[0];
  record.address = static_cast<uint32_t>(head[1]) << 8 | head[2];
  record.type = head[3];
  uint8_t sum_byte;
  // The colon and eight header digits put the data at pos + 9, and the checksum pair follows the
  // data. A record of 16 bytes therefore takes 11 + 32 = 43 characters.
  if (!DecodePairs(text, pos + 9, record.count, record.data) ||
      !DecodePairs(text, pos + 9 + 2 * record.count, 1, &sum_byte))
    return false;
  uint8_t sum = 0;
  for (uint8_t b : head) sum = static_cast<uint8_t>(sum + b);
  for (uint32_t i = 0; i < record.count; ++i) sum = static_cast<uint8_t>(sum + record.data[i]);
  // All bytes including the checksum must add up to 0 modulo 256. The end record :00000001FF gives
  // 0x01 + 0xFF = 0x100, whose low byte is 0.
  if (static_cast<uint8_t>(sum + sum_byte) != 0) return false;
  pos += 11 + 2 * record.count;
  return true;
}

// Skips blank lines between records of the general loaders.
void SkipBlankLines(std::span<const uint8_t> text, size_t& pos) {
  while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
}

// Where a data record's bytes go, with the highest address seen. Each byte
// stored is marked: a later record that gives one address other data makes
// the file ambiguous and refuses it (the same data again is harmless).
struct ImageSink {
  uint8_t* image;
  uint32_t limit;
  FirmwareLoad result;
  std::vector<uint8_t> written;  // a bit per image byte

  // Stores one record's bytes. The length grows before the limit is tested, so an oversized file
  // is still measured to its end and can be reported with its full size. A record that reaches
  // past the limit stores nothing. The 64-bit end does not wrap, even for a 32-bit address near
  // its top.
  void Put(uint64_t address, const uint8_t* data, uint32_t count) {
    if (count == 0) return;
    const uint64_t end = address + count;
    if (end > result.length) result.length = end;
    if (end > limit) {
      result.oversized = true;
      return;
    }
    // The map is made when the first bytes are stored. A limit of 8192 takes 1024 map bytes, and
    // address 10 is bit 2 of byte 1.
    if (written.empty()) written.assign((uint64_t{limit} + 7) / 8, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t a = address + i;
      uint8_t& bits = written[a / 8];
      const uint8_t bit = static_cast<uint8_t>(1u << (a % 8));
      // A conflict does not stop the parse: the newer byte is stored, and Finish turns the result
      // into a refusal.
      if ((bits & bit) && image[a] != data[i]) result.conflict = true;
      bits |= bit;
      image[a] = data[i];
    }
  }

  // Reached only at a proper end of the file. Parse errors return an empty FirmwareLoad instead,
  // with ok false and length 0.
  FirmwareLoad Finish() {
    result.ok = !result.oversized && !result.conflict;
    return result;
  }
};

}  // namespace
}  // namespace firmware_files

using namespace firmware_files;

int HexPairsToBytes(const char* text, uint8_t* buffer, int maximum) {
  if (!text || !buffer) return 0;
  int count = 0;
  for (const char* p = text; *p && count < maximum; p += 2) {
    // The text "1A3" gives 0x1A and 0x30. The loop must stop at the missing low digit, because
    // another step of two would pass the terminator.
    const char low = p[1];
    buffer[count++] = HexCharsToByte(p[0], low ? low : '0');
    if (!low) break;
  }
  return count;
}

// The first two underscores fix where both numbers must begin, so "a_b_5_7" fails at "b" and later
// numbers are not tried. The outputs are written only after both numbers have parsed.
bool ParseFirmwareFileName(const std::string& file_name, int32_t& identity, int32_t& version) {
  // The number after the n-th underscore, or -1 when there is none.
  auto number_after = [&](size_t underscore, int64_t& value) {
    size_t p = underscore + 1;
    if (p >= file_name.size() || file_name[p] < '0' || file_name[p] > '9') return false;
    value = 0;
    for (; p < file_name.size() && file_name[p] >= '0' && file_name[p] <= '9'; ++p) {
      value = value * 10 + (file_name[p] - '0');
      // Testing after each digit refuses values over 2147483647 and keeps the 64-bit value from
      // overflowing on a long run of digits.
      if (value > INT32_MAX) return false;
    }
    return true;
  };
  const size_t first = file_name.find('_');
  if (first == std::string::npos) return false;
  const size_t second = file_name.find('_', first + 1);
  if (second == std::string::npos) return false;
  int64_t a = 0, b = 0;
  if (!number_after(first, a) || !number_after(second, b)) return false;
  identity = static_cast<int32_t>(a);
  version = static_cast<int32_t>(b);
  return true;
}

// ---------------------------------------------------------------------------
// HEXFILE

namespace {
constexpr uint32_t kHexFileTop = 0x8000;
constexpr uint32_t kHexFileConfigFirst = 0x4000;
}  // namespace

// The bytes start as 0xFF. In an image larger than 0x8000 the part above keeps that value, since
// LoadBytes neither fills nor loads there.
HEXFILE::HEXFILE(uint32_t capacity) : Image(capacity == 0 ? 8192 : capacity, 0xFF) {}

HEXFILE::~HEXFILE() = default;

// An unreadable file leaves the old image bytes in place and clears only Length, whereas a parse
// error comes after the image has been refilled. Image is therefore meaningful for this file only
// when the result is true.
bool HEXFILE::Load(const std::string& file_name) {
  std::vector<uint8_t> bytes;
  bool ok = false;
  if (!controllers::ReadFirmwareFileBytes(file_name, bytes)) {
    Length = 0;
    Error = "файл не читается";
  } else {
    ok = LoadBytes(bytes);
  }
  if (!ok) WriteLog("WARNING\tФайл прошивки \"%s\" не загружен: %s", file_name.c_str(), Error.c_str());
  return ok;
}

bool HEXFILE::LoadBytes(std::span<const uint8_t> bytes) {
  // The pairs 0xFF, 0x3F are an erased program word of the lift
  // controllers; only the part of 0x8000 the image holds is filled.
  const uint32_t fill = std::min<uint32_t>(Capacity(), kHexFileTop);
  for (uint32_t i = 0; i < fill; ++i) Image[i] = (i & 1) ? 0x3F : 0xFF;
  Length = 0;
  Error.clear();
  char text[160];
  uint32_t highest_end = 0;
  uint32_t base = 0;
  bool segmented = false;
  unsigned line = 0;
  Record record;
  size_t pos = 0;
  while (true) {
    ++line;
    if (pos >= bytes.size()) {
      Error = "нет записи конца файла";
      return false;
    }
    // The end record needs its CR LF too, since last_record is passed as false. The number in the
    // message counts records from 1, address records included.
    if (!ReadHexRecord(bytes, pos, record) || !SkipLineEnd(bytes, pos, LineEnd::kCrLf, false)) {
      std::snprintf(text, sizeof text, "ошибка в записи %u", line);
      Error = text;
      return false;
    }
    // Length is set only here, so a failed parse leaves it 0 although bytes stored before the
    // error stay in Image. Image addresses stay below 0x8000, so highest_end fits 16 bits.
    if (record.type == 1) {
      Length = static_cast<uint16_t>(highest_end);
      return true;
    }
    if (record.type == 2 || record.type == 4) {
      if (record.count != 2) {
        std::snprintf(text, sizeof text, "ошибка в записи %u", line);
        Error = text;
        return false;
      }
      const uint32_t value = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]);
      segmented = record.type == 2;
      // Type 02 with value 0x0100 gives base 0x1000, and type 04 with 0x0001 gives 0x10000. The
      // base holds until the next such record.
      base = segmented ? value << 4 : value << 16;
      continue;
    }
    if (record.type != 0) continue;
    for (uint32_t i = 0; i < record.count; ++i) {
      const uint32_t offset = record.address + i;
      // In a segment, a record at 0xFFFF with two bytes puts the second one at the base itself.
      const uint32_t address = base + (segmented ? offset & 0xFFFF : offset);
      // This window is tested before the capacity, so configuration bytes are taken even by an
      // image of 8192 bytes. They do not raise Length.
      if (address >= kHexFileConfigFirst && address < kHexFileConfigFirst + kHexConfigSize) {
        ConfigArea[address - kHexFileConfigFirst] = record.data[i];
        continue;
      }
      if (address >= kHexFileTop || address >= Capacity()) {
        std::snprintf(text, sizeof text, "данные по адресу 0x%X (запись %u) вне образа 0x%X байт", address, line,
                      std::min<uint32_t>(Capacity(), kHexFileTop));
        Error = text;
        return false;
      }
      Image[address] = record.data[i];
      highest_end = std::max(highest_end, address + 1);
    }
  }
}

uint16_t HEXFILE::Word(uint32_t n) const {
  // The 64-bit product keeps a large n from wrapping back into the image. An erased word reads as
  // 0x3FFF, which differs from the 0xFFFF returned past the end.
  const uint64_t low = 2ull * n;
  if (low + 1 >= Image.size()) return 0xFFFF;
  return static_cast<uint16_t>(Image[low] | Image[low + 1] << 8);
}

// ---------------------------------------------------------------------------
// General image loaders

FirmwareLoad controllers::ParseHexImage(std::span<const uint8_t> bytes, uint8_t* image, uint8_t* config, uint32_t limit) {
  if (image && limit) std::memset(image, 0xFF, limit);
  if (config) std::memset(config, 0, kHexConfigSize);
  // Without an image the limit becomes 0, so any data byte marks the file oversized and nothing is
  // written through the null pointer. Configuration bytes bypass the sink and do not count in its
  // length.
  ImageSink sink{image, image ? limit : 0, {}, {}};
  uint32_t base = 0;
  // Under a segment address (type 02) the offset wraps inside its 64 KiB
  // segment; under a linear one (type 04) it runs on.
  bool segmented = false;
  bool to_config = false;
  uint32_t config_written = 0;  // a bit per configuration byte
  // A copy of its own lets conflicting configuration data be found even when the caller passes no
  // config buffer.
  uint8_t config_bytes[kHexConfigSize]{};
  Record record;
  size_t pos = 0;
  while (true) {
    SkipBlankLines(bytes, pos);
    if (!ReadHexRecord(bytes, pos, record)) return {};
    const bool end = record.type == 1;
    if (!SkipLineEnd(bytes, pos, LineEnd::kCrLfOrLf, end)) return {};
    switch (record.type) {
      case 0:
        if (to_config) {
          // This bound also keeps the shifts by a below 32, the width of config_written.
          if (record.address + record.count > kHexConfigSize) return {};
          for (uint32_t i = 0; i < record.count; ++i) {
            const uint32_t a = record.address + i;
            if ((config_written >> a & 1) && config_bytes[a] != record.data[i]) return {};
            config_written |= 1u << a;
            config_bytes[a] = record.data[i];
          }
          if (config) std::memcpy(config + record.address, record.data, record.count);
        } else if (segmented && record.address + record.count > 0x10000) {
          // Of 16 bytes at offset 0xFFF8, the first 8 reach the segment's end and the other 8 go
          // to the base.
          const uint32_t first = 0x10000 - record.address;
          sink.Put(uint64_t{base} + record.address, record.data, first);
          sink.Put(base, record.data + first, record.count - first);
        } else {
          sink.Put(uint64_t{base} + record.address, record.data, record.count);
        }
        break;
      case 1:
        return sink.Finish();
      case 2:
      case 4: {
        if (record.count != 2) return {};
        const uint16_t value = static_cast<uint16_t>(record.data[0] << 8 | record.data[1]);
        // Only another type 02 or 04 record can end the configuration mode, and it then sets a new
        // base. Leaving base unchanged here therefore has no effect on later data.
        to_config = record.type == 4 && value == 0x0030;
        segmented = record.type == 2;
        if (!to_config) base = record.type == 4 ? uint32_t{value} << 16 : uint32_t{value} << 4;
        break;
      }
      default:  // start addresses: nothing to place
        break;
    }
  }
}

FirmwareLoad controllers::ParseSRecordImage(std::span<const uint8_t> bytes, uint8_t* image, uint32_t limit) {
  if (image && limit) std::memset(image, 0xFF, limit);
  ImageSink sink{image, image ? limit : 0, {}, {}};
  uint8_t record[256];
  size_t pos = 0;
  // Writers without a start address (srec_cat among them) end the file with
  // a count record instead of S7/S8/S9: the file may end right after an
  // S5/S6 whose count matches the data records read.
  uint32_t data_records = 0;
  bool counted = false;
  while (true) {
    SkipBlankLines(bytes, pos);
    if (pos == bytes.size() && counted) return sink.Finish();
    if (pos + 4 > bytes.size() || bytes[pos] != 'S') return {};
    const uint8_t kind = bytes[pos + 1];
    if (!DecodePairs(bytes, pos + 2, 1, record)) return {};
    const uint32_t count = record[0];  // address, data and checksum
    // At most 255 bytes follow the count byte, so together they fit the 256-byte record.
    if (!DecodePairs(bytes, pos + 4, count, record + 1)) return {};
    uint8_t sum = 0;
    // Count, address, data and checksum must add up to 0xFF in the low byte: S9030000FC gives 0x03
    // + 0x00 + 0x00 + 0xFC.
    for (uint32_t i = 0; i <= count; ++i) sum = static_cast<uint8_t>(sum + record[i]);
    if (sum != 0xFF) return {};
    pos += 4 + 2 * count;
    const bool end = kind == '7' || kind == '8' || kind == '9';
    const bool count_record = kind == '5' || kind == '6';
    if (!SkipLineEnd(bytes, pos, LineEnd::kCrLfOrLf, end || count_record)) return {};
    uint32_t address_size = 0;
    switch (kind) {
      case '0': continue;
      case '1': case '9': case '5': address_size = 2; break;
      case '2': case '8': case '6': address_size = 3; break;
      case '3': case '7': address_size = 4; break;
      default: return {};
    }
    // The extra byte is the checksum. This test keeps the data size passed to Put from wrapping:
    // an S1 record with count 19 holds 19 - 2 - 1 = 16 data bytes.
    if (count < address_size + 1) return {};
    if (end) return sink.Finish();
    uint32_t address = 0;
    for (uint32_t i = 0; i < address_size; ++i) address = address << 8 | record[1 + i];
    // A count record carries the number of data records in its address field. A match lets the
    // file end here, until another data record clears it.
    if (count_record) {
      counted = address == data_records;
      continue;
    }
    ++data_records;
    counted = false;
    sink.Put(address, record + 1 + address_size, count - address_size - 1);
  }
}

bool controllers::ReadFirmwareFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string read;
  if (!sys::ReadWholeFile(path, kMaxFirmwareFileSize, read)) return false;
  bytes.assign(read.begin(), read.end());
  return true;
}

namespace {
// Refusal and length share one number, so a valid file without image data also gives 0.
int32_t LengthOrZero(const FirmwareLoad& load) {
  return load.ok && load.length <= INT32_MAX ? static_cast<int32_t>(load.length) : 0;
}
}  // namespace

int32_t LoadHexImage(uint8_t* image, uint8_t* config, const std::string& path, uint32_t limit) {
  // The parser fills the buffers as well, but it is not reached when the file cannot be read; this
  // leaves them erased in that case too.
  if (image && limit) std::memset(image, 0xFF, limit);
  if (config) std::memset(config, 0, kHexConfigSize);
  std::vector<uint8_t> bytes;
  if (!controllers::ReadFirmwareFileBytes(path, bytes)) return 0;
  return LengthOrZero(controllers::ParseHexImage(bytes, image, config, limit));
}

int32_t controllers::LoadSRecordImage(uint8_t* image, const std::string& path, uint32_t limit) {
  if (image && limit) std::memset(image, 0xFF, limit);
  std::vector<uint8_t> bytes;
  if (!controllers::ReadFirmwareFileBytes(path, bytes)) return 0;
  return LengthOrZero(controllers::ParseSRecordImage(bytes, image, limit));
}

// ---------------------------------------------------------------------------
// Choosing a file

std::string controllers::FirmwareFolder() { return DataFolder + "firmware/"; }

// The folder must end in a slash, since names are appended to it directly. Only regular files are
// listed, and a folder that cannot be opened gives an empty list. Sorting is needed because
// readdir promises no order.
std::vector<std::string> controllers::FirmwareFilesOfType(const std::string& folder, int32_t type) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    int32_t identity = 0, version = 0;
    struct stat st{};
    if (ParseFirmwareFileName(name, identity, version) && identity == type &&
        stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only the text is folded to lower case, so the tail must already be lower case.
bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The chooser: a list of the type's files ("choice": the answer's value is
// the chosen name; an empty value asks to browse) and the open-file dialog
// ("openfile": the answer's value is the path). Empty on cancel.
std::string ChooseFirmwareFile(int32_t type, const std::string& start_path) {
  const std::string folder = controllers::FirmwareFolder();
  const std::vector<std::string> names = controllers::FirmwareFilesOfType(folder, type);
  if (names.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, "Файлы прошивки для типа устройства %d не найдены в папке прошивок.", type);
    foundation::MessageBoxText(text, MB_OK | MB_ICONWARNING);
  } else {
    DialogRequest choice;
    choice.kind = "choice";
    choice.caption = "Выбор файла прошивки";
    for (const std::string& name : names) choice.text += name + "\n";
    const size_t slash = start_path.rfind('/');
    // The list holds bare names, so the folder part is cut from the preset value.
    choice.value = slash == std::string::npos ? start_path : start_path.substr(slash + 1);
    const DialogAnswer answer = foundation::RunDialog(choice);
    if (answer.button != IDOK) return {};
    // A bare name is completed with the firmware folder, while an answer with a slash is used as a
    // path. An empty value falls through to the open-file dialog.
    if (!answer.value.empty()) return answer.value.find('/') == std::string::npos ? folder + answer.value : answer.value;
  }
  DialogRequest browse;
  browse.kind = "openfile";
  browse.caption = "Выбор файла прошивки";
  browse.text = "Файлы прошивки (*.hex *.s19 *.bin)|*.hex;*.s19;*.bin|Все файлы (*.*)|*.*";
  browse.value = start_path.empty() ? folder : start_path;
  const DialogAnswer answer = foundation::RunDialog(browse);
  return answer.button == IDOK ? answer.value : std::string();
}

// Loads the chosen file into the buffer by its kind of name.
FirmwareLoad LoadFirmwareFile(const std::string& path, uint8_t* image, uint32_t room, bool& readable) {
  std::vector<uint8_t> bytes;
  readable = controllers::ReadFirmwareFileBytes(path, bytes);
  std::memset(image, 0xFF, room);
  if (!readable) return {};
  if (EndsWithNoCase(path, ".hex")) {
    // The caller takes no configuration bytes, so they are parsed into a local area and dropped.
    uint8_t config[kHexConfigSize];
    return controllers::ParseHexImage(bytes, image, config, room);
  }
  if (EndsWithNoCase(path, ".s19")) return controllers::ParseSRecordImage(bytes, image, room);
  FirmwareLoad load;
  load.length = bytes.size();
  // A raw file has no addresses: its bytes start at 0 and its size is the length. A file too big
  // for the room reports its size but is not copied.
  load.oversized = bytes.size() > room;
  load.ok = !load.oversized;
  if (load.ok) std::memcpy(image, bytes.data(), bytes.size());
  return load;
}

void ShowTooBig(uint64_t size) {
  char text[128];
  std::snprintf(text, sizeof text, kFirmwareTooBigText, static_cast<unsigned long>(size));
  foundation::MessageBoxText(text, MB_OK | MB_ICONERROR);
}

}  // namespace

bool SelectFirmwareFile(int32_t type, std::string& path, uint8_t* image, uint32_t& length, bool use_given) {
  if (!image) return false;
  // On entry length is the buffer's room, on success the image's length. Both path and length
  // change only after the checks have passed, but the buffer may already be overwritten when a
  // file is refused.
  const uint32_t room = length;
  std::string chosen = use_given && FileExists(path) ? path : ChooseFirmwareFile(type, path);
  if (chosen.empty()) return false;
  bool readable = false;
  const FirmwareLoad load = LoadFirmwareFile(chosen, image, room, readable);
  // An oversized load also has ok false, so it must be tested first to get its own message.
  // Unreadable, malformed and conflicting files share the second box.
  if (load.oversized) {
    ShowTooBig(load.length);
    return false;
  }
  if (!load.ok || load.length == 0) {
    foundation::MessageBoxText(kFirmwareEmptyText, MB_OK | MB_ICONERROR);
    return false;
  }
  path = chosen;
  length = static_cast<uint32_t>(load.length);
  return true;
}

bool controllers::ApplyFirmwareHeader(uint8_t* image, uint32_t room, uint32_t& length) {
  constexpr uint32_t kHeader = 512;
  if (!image || length < kHeader + 4) {
    foundation::MessageBoxText(kFirmwareEmptyText, MB_OK | MB_ICONERROR);
    return false;
  }
  // A length of 1000 rounds up to 1024, so last is 1023 and 1023 - 512 + 1 = 512 bytes remain
  // after the move.
  const uint64_t last = (uint64_t{length} + 63) / 64 * 64 - 1;
  if (last >= room) {
    ShowTooBig(last + 1);
    return false;
  }
  uint16_t sum = 0;
  // The sum skips the four header bytes, which are written afterwards, and includes the padding up
  // to last. The bytes past length must therefore hold a known value; SelectFirmwareFile leaves
  // 0xFF there.
  for (uint64_t i = kHeader + 4; i <= last; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  image[kHeader] = static_cast<uint8_t>(sum);
  image[kHeader + 1] = static_cast<uint8_t>(sum >> 8);
  image[kHeader + 2] = static_cast<uint8_t>(last);
  image[kHeader + 3] = static_cast<uint8_t>(last >> 8);
  // Source and target overlap once more than 512 bytes move, which memmove allows and memcpy does
  // not.
  std::memmove(image, image + kHeader, last - kHeader + 1);
  length = static_cast<uint32_t>(last - kHeader + 1);
  return true;
}
