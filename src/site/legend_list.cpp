#include "site/legend_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/saved_file_check.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/record_array.h"
#include "site/equipment_table.h"
#include "site/site_text_lines.h"

namespace {

// Lines of "object.leg" are read in pieces of this many characters.
constexpr size_t kLegendPiece = 199;
// A line is looked at up to this many characters.
constexpr size_t kLegendLineLimit = 199;

// Byte tables between the Windows (1251) and the OEM (866) code pages, built
// once through the platform's converter (one character at a time).
struct CodePageTables {
  std::array<uint8_t, 256> to_oem{};
  std::array<uint8_t, 256> from_oem{};
  CodePageTables() {
    for (int b = 0; b < 256; ++b) {
      if (b < 128) {
        to_oem[b] = from_oem[b] = static_cast<uint8_t>(b);
        continue;
      }
      const char c = static_cast<char>(b);
      std::string oem = cp::Utf8ToCp866(cp::Cp1251ToUtf8(std::string_view(&c, 1)));
      to_oem[b] = oem.size() == 1 ? static_cast<uint8_t>(oem[0]) : static_cast<uint8_t>('?');
      std::string win = cp::Utf8ToCp1251(cp::Cp866ToUtf8(std::string_view(&c, 1)));
      from_oem[b] = win.size() == 1 ? static_cast<uint8_t>(win[0]) : static_cast<uint8_t>('?');
    }
  }
};

const CodePageTables& Tables() {
  static const CodePageTables tables;
  return tables;
}

bool LegendListIsBlank(char c) { return c == ' ' || c == '\t'; }

// The record's text as the controller holds it: in the OEM code page, every
// "$nnn" escape the one byte it stands for. The controller computes its
// legend checksum over these bytes, so the program's side does too.
std::string ControllerText(const SLegend& legend) {
  SLegend converted(legend.row, legend.channel,
                    site::LegendTextToOem(std::string_view(legend.text, legend.TextLength())));
  return DecodeLegendEscapes(converted);
}

}  // namespace

TLegendList* CurrentLegendList = nullptr;

namespace {
// The legend unit's global list lives from program start to program end.
struct LegendListStatic {
  TLegendList list{300};
  LegendListStatic() { CurrentLegendList = &list; }
  ~LegendListStatic() { CurrentLegendList = nullptr; }
} legend_list_static;
}  // namespace

std::string site::LegendTextToOem(std::string_view cp1251) {
  const auto& t = Tables();
  std::string out(cp1251.size(), '\0');
  for (size_t i = 0; i < cp1251.size(); ++i) out[i] = static_cast<char>(t.to_oem[static_cast<uint8_t>(cp1251[i])]);
  return out;
}

std::string site::LegendTextFromOem(std::string_view oem) {
  const auto& t = Tables();
  std::string out(oem.size(), '\0');
  for (size_t i = 0; i < oem.size(); ++i) out[i] = static_cast<char>(t.from_oem[static_cast<uint8_t>(oem[i])]);
  return out;
}

// ---------------------------------------------------------------------------
// SLegend line form and checksum

std::string SLegend::Format() const {
  char head[16];
  std::snprintf(head, sizeof head, "%u,%u,", static_cast<unsigned>(row), static_cast<unsigned>(channel));
  return std::string(head) + std::string(text, TextLength());
}

bool SLegend::Parse(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  if (line.size() > kLegendLineLimit) line = line.substr(0, kLegendLineLimit);
  // A 0 byte ends the line as it ends a C text.
  const size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  if (line.size() < 4) return false;
  const size_t first = line.find(',');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  // The row and the channel whole, 0..255: "7x" is no row 7.
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  const std::optional<int64_t> r = check->LineInteger(line_number, line.substr(0, first), 0, 255);
  const std::optional<int64_t> c = check->LineInteger(line_number, line.substr(first + 1, second - first - 1), 0, 255);
  if (!r || !c) return false;
  size_t i = second + 1;
  while (i < line.size() && LegendListIsBlank(line[i])) ++i;
  std::string_view rest = line.substr(i);
  if (rest.size() > kMaxText) rest = rest.substr(0, kMaxText);
  // An escape of a code above 255 stands for no byte the controller could
  // hold: the line is damaged, never taken as that code modulo 256.
  if (!LegendEscapesAreBytes(rest)) {
    check->RefuseLine(line_number);
    return false;
  }
  row = static_cast<uint8_t>(*r);
  channel = static_cast<uint8_t>(*c);
  std::memset(text, 0, sizeof text);
  std::memcpy(text, rest.data(), rest.size());
  return true;
}

uint16_t SLegend::Sum() const {
  uint16_t sum = static_cast<uint16_t>(row + channel);
  for (unsigned char b : ControllerText(*this)) sum = static_cast<uint16_t>(sum + b);
  return sum;
}

// ---------------------------------------------------------------------------
// TLegendList

TLegendList::TLegendList(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
  records_ = new SLegend[capacity_ > 0 ? capacity_ : 1]();
}

TLegendList::~TLegendList() { delete[] records_; }

bool TLegendList::Grow() { return site::GrowRecords(records_, capacity_, count_, kLegendListGrowth); }

int TLegendList::IndexOf(uint8_t row, uint8_t channel) const {
  for (int i = 0; i < count_; ++i)
    if (records_[i].row == row && records_[i].channel == channel) return i;
  return -1;
}

bool TLegendList::Append(const SLegend& legend) {
  if (count_ >= capacity_ && !Grow()) return false;
  records_[count_] = legend;
  records_[count_].text[SLegend::kMaxText] = 0;
  ++count_;
  modified_ = 1;
  return true;
}

bool TLegendList::SetLegend(const SLegend& legend) {
  const int i = IndexOf(legend.row, legend.channel);
  if (i < 0) return Append(legend);
  records_[i] = legend;
  records_[i].text[SLegend::kMaxText] = 0;
  modified_ = 1;
  return true;
}

bool TLegendList::Add(uint8_t row, uint8_t channel, const std::string& utf8_text) {
  return Append(SLegend(row, channel, cp::Utf8ToCp1251(utf8_text)));
}

void TLegendList::Delete(uint8_t row, uint8_t channel) {
  for (int i = count_ - 1; i >= 0; --i)
    if (records_[i].row == row && records_[i].channel == channel) DeleteAt(i);
}

void TLegendList::DeleteAt(int index) {
  if (index < 0 || index >= count_) return;
  for (int i = index; i + 1 < count_; ++i) records_[i] = records_[i + 1];
  --count_;
  records_[count_] = SLegend();
  modified_ = 1;
}

bool TLegendList::ReplaceAt(int index, const SLegend& legend) {
  if (index < 0 || index >= count_) return false;
  records_[index] = legend;
  modified_ = 1;
  return true;
}

bool TLegendList::InsertRowNumber(uint8_t row) {
  const bool changed = site::ShiftRowsDown(records_, count_, row);
  modified_ = 1;
  return changed;
}

bool TLegendList::DeleteRow(uint8_t row) {
  bool removed = false;
  for (int i = count_ - 1; i >= 0; --i) {
    if (records_[i].row == row) {
      DeleteAt(i);
      removed = true;
    }
  }
  for (int i = 0; i < count_; ++i) {
    if (records_[i].row > row) {
      --records_[i].row;
      modified_ = 1;
    }
  }
  return removed;
}

const char* TLegendList::RecordText(uint8_t row, uint8_t channel) const {
  const int i = IndexOf(row, channel);
  return i < 0 ? nullptr : records_[i].text;
}

std::string TLegendList::GetText(uint8_t row, uint8_t channel) const {
  const int i = IndexOf(row, channel);
  if (i < 0) return std::string();
  return cp::Cp1251ToUtf8(std::string_view(records_[i].text, records_[i].TextLength()));
}

std::string TLegendList::GetTextOr(uint8_t row, uint8_t channel, const std::string& default_text) const {
  return Exists(row, channel) ? GetText(row, channel) : default_text;
}

bool TLegendList::CopyText(uint8_t row, uint8_t channel, size_t size, char* buffer) const {
  const int i = IndexOf(row, channel);
  if (i < 0 || size == 0 || !buffer) return false;
  size_t n = records_[i].TextLength();
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, records_[i].text, n);
  buffer[n] = 0;
  return true;
}

bool TLegendList::Exists(uint8_t row, uint8_t channel) const { return IndexOf(row, channel) >= 0; }

void TLegendList::Clear() {
  for (int i = 0; i < count_; ++i) records_[i] = SLegend();
  count_ = 0;
  modified_ = 1;
}

bool TLegendList::SaveToFile(const std::string& path) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count_) * 40);
  for (int i = 0; i < count_; ++i) {
    bytes += records_[i].Format();
    bytes += "\r\n";
  }
  if (!sys::WriteFileAtomically(path, bytes)) return false;
  modified_ = 0;
  return true;
}

bool TLegendList::LoadFromFile(const std::string& path, std::string* error) {
  if (error) error->clear();
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // what is loaded; a missing or unreadable one empties it.
    if (sys::IsWholeFileRefusal(code)) {
      if (error) *error = sys::WholeFileReadText(path, sys::kSiteTableLimit, code);
      return false;
    }
    Clear();
    return false;
  }
  return LoadFromBytes(bytes, error, path);
}

namespace {

// Each legend line of the file's bytes: `take`(legend) for a line that
// reads; false at the first one whose row or channel is damaged (refused in
// `check`).
template <typename Take>
bool ReadLegendLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  TSiteLineReader reader(bytes, kLegendPiece);
  std::string_view piece;
  int line = 0;
  while (reader.Next(&piece)) {
    // A legend's text never exceeds 149 characters, so the rest of an
    // over-long line is no legend of its own: it is left out rather than
    // read as a new line.
    if (reader.continuation()) continue;
    ++line;
    const size_t cut = piece.find_first_of(std::string_view(";\r\n\0", 4));
    if (cut != std::string_view::npos) piece = piece.substr(0, cut);
    while (!piece.empty() && LegendListIsBlank(piece.back())) piece.remove_suffix(1);
    if (piece.size() <= 2) continue;
    SLegend legend;
    if (legend.Parse(piece, &check, line)) take(legend);
    if (!check.ok()) return false;
  }
  return true;
}

}  // namespace

bool TLegendList::LoadFromBytes(std::string_view bytes, std::string* error, const std::string& path) {
  if (error) error->clear();
  // Every line first: a damaged row or channel refuses the file, and the
  // list is kept as it was.
  foundation::SavedFileCheck check(path, bytes);
  if (!ReadLegendLines(bytes, check, [](const SLegend&) {})) {
    if (error) *error = check.error();
    return false;
  }
  Clear();
  ReadLegendLines(bytes, check, [this](const SLegend& legend) { SetLegend(legend); });
  stored_crc = Crc(true);
  modified_ = 0;
  return true;
}

int TLegendList::LoadFromBlock(const uint8_t* block, int length, bool oem) {
  if (!block || length <= 0) return count_;
  wire::ByteReader r(block, static_cast<size_t>(length));
  while (r.remaining() > 0) {
    SLegend legend;
    legend.row = r.U8();
    if (legend.row == 0xFF || r.remaining() == 0) break;
    legend.channel = r.U8();
    // The text ends at its 0 byte (taken with it) or at the block's end; the
    // record keeps at most 149 characters of it.
    std::string raw;
    while (r.remaining() > 0) {
      const uint8_t c = r.U8();
      if (c == 0) break;
      if (raw.size() < SLegend::kMaxText) raw.push_back(static_cast<char>(c));
    }
    if (oem) {
      SLegend escaped(legend.row, legend.channel, raw);
      raw = site::LegendTextFromOem(EncodeLegendEscapes(escaped));
    }
    SetLegend(SLegend(legend.row, legend.channel, raw));
  }
  modified_ = 1;
  return count_;
}

int TLegendList::SaveToBlock(uint8_t* out, int budget, bool oem) const {
  if (!out || budget <= 0) return 0;
  int written = 0;
  for (int i = 0; i < count_ && written < budget; ++i) {
    const SLegend& r = records_[i];
    const std::string text = oem ? ControllerText(r) : std::string(r.text, r.TextLength());
    std::string bytes;
    bytes.push_back(static_cast<char>(r.row));
    bytes.push_back(static_cast<char>(r.channel));
    bytes += text;
    bytes.push_back('\0');
    const int n = std::min(static_cast<int>(bytes.size()), budget - written);
    std::memcpy(out + written, bytes.data(), static_cast<size_t>(n));
    written += n;
  }
  if (written < budget) out[written++] = 0xFF;
  return written;
}

int TLegendList::PackedSize(bool oem) const {
  int size = 1;
  for (int i = 0; i < count_; ++i) size += records_[i].PackedSize(oem);
  return size;
}

uint16_t TLegendList::Sum() const {
  uint16_t sum = 255;
  for (int i = 0; i < count_; ++i) sum = static_cast<uint16_t>(sum + records_[i].Sum());
  return sum;
}

uint16_t TLegendList::Crc(bool oem) const {
  uint16_t crc = 0;
  for (int i = 0; i < count_; ++i) {
    const SLegend& r = records_[i];
    crc = Crc16Step(r.row, crc);
    crc = Crc16Step(r.channel, crc);
    const std::string text = oem ? ControllerText(r) : std::string(r.text, r.TextLength());
    for (unsigned char b : text) crc = Crc16Step(b, crc);
    // The terminating 0 byte; a text that fills the field has none.
    if (text.size() < SLegend::kTextSize) crc = Crc16Step(0, crc);
  }
  return Crc16Step(255, crc);
}
