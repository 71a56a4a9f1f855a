/*
 * Builds the request frames that read or write one panel row, checks the answers, and turns
 * message and journal bytes into text. ReadFrame or WriteFrame gives a request and the answer
 * length to expect; the same request then goes to CheckReadAnswer or CheckWriteAnswer, since a
 * framed answer is judged against the bytes that were sent. The checks report failure as a text
 * and success as an empty string. No changing state is shared, but the lengths in the frames must
 * agree with RowSize and with what the checks read.
 */
#include "panels/uvl_exchange.h"

#include <algorithm>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace panels {

UvlVariant VariantOfConnectionType(int connection_type) {
  return connection_type == 7 ? UvlVariant::kFramed : UvlVariant::kDirect;
}

// The table is indexed by the enum's value, here and in RowCount, so both must follow the order of
// UvlPage.
int RowSize(UvlPage page) {
  static const int kSizes[] = {7, 7, 32, 9};
  return kSizes[static_cast<int>(page)];
}

int RowCount(UvlPage page) {
  static const int kCounts[] = {256, 256, 512, 256};
  return kCounts[static_cast<int>(page)];
}

namespace {

// `last` is inclusive and is clipped to the end of the vector; the sum wraps modulo 256.
uint8_t Sum(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  uint8_t sum = 0;
  for (size_t i = first; i <= last && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

uint8_t SumOf(std::span<const uint8_t> bytes) { return Sum8(bytes.data(), static_cast<uint16_t>(bytes.size())); }

// A framed answer: the command code, the two request bytes echoed
// inverted, `data_length` data bytes and their sum, read through the
// bounded reader; `ok` false when the answer is shorter.
struct FramedAnswer {
  uint8_t code = 0, first = 0, second = 0;
  std::span<const uint8_t> data;
  uint8_t sum = 0;
  bool ok = false;
};

// Takes data_length + 4 bytes, which for 7, 32 and 8 data bytes gives the 11, 36 and 12 that
// ReadFrame announces. The sum means something only when `ok` is true.
FramedAnswer ReadFramed(std::span<const uint8_t> answer, size_t data_length) {
  wire::ByteReader reader(answer);
  FramedAnswer a;
  a.code = reader.U8();
  a.first = reader.U8();
  a.second = reader.U8();
  a.data = reader.Take(data_length);
  a.sum = reader.U8();
  a.ok = reader.ok();
  return a;
}

// The first three bytes of a request (code and row), 0 where it is shorter.
struct RequestHead {
  uint8_t code, first, second;
};
RequestHead HeadOf(const std::vector<uint8_t>& request) {
  wire::ByteReader reader(request);
  RequestHead h{};
  h.code = reader.U8();
  h.first = reader.U8();
  h.second = reader.U8();
  return h;
}

uint8_t Selector(UvlPage page) { return page == UvlPage::kGuard ? 1 : 0; }
// Row 300 splits into 1 here and 44 in Low.
uint8_t High(int row) { return static_cast<uint8_t>((row >> 8) & 0xFF); }
uint8_t Low(int row) { return static_cast<uint8_t>(row & 0xFF); }
// The ~ operator works on int, so without the cast 0x05 would become a negative number instead of
// 0xFA and never match a received byte.
uint8_t Inverted(uint8_t b) { return static_cast<uint8_t>(~b); }

}  // namespace

UvlFrame ReadFrame(UvlVariant variant, UvlPage page, int row) {
  UvlFrame f;
  const bool framed = variant == UvlVariant::kFramed;
  switch (page) {
    case UvlPage::kFire:
    case UvlPage::kGuard:
      f.request = {static_cast<uint8_t>(framed ? 0x82 : 0x81), Low(row), Selector(page)};
      f.answer_length = framed ? 11 : 9;
      // A framed answer carries the code and two echoed bytes before the data; a direct one starts
      // with the data.
      f.data_offset = framed ? 3 : 0;
      break;
    case UvlPage::kMessages:
      // Rows from 256 on need a second number byte, which in the direct variant means another
      // command: row 44 is asked for with 83 2C, row 300 with 86 01 2C. The framed variant has one
      // command for both.
      if (framed) {
        f.request = {0x84, High(row), Low(row)};
      } else if (row < 256) {
        f.request = {0x83, Low(row)};
      } else {
        f.request = {0x86, High(row), Low(row)};
      }
      f.answer_length = framed ? 36 : 33;
      f.data_offset = framed ? 3 : 0;
      break;
    case UvlPage::kJournal:
      // The journal has 256 rows, so the low byte alone names the row and the other stays 0.
      f.request = {static_cast<uint8_t>(framed ? 0x85 : 0x84), 0x00, Low(row)};
      f.answer_length = framed ? 12 : 9;
      f.data_offset = framed ? 3 : 0;
      break;
  }
  return f;
}

// The request is cleared first, so it is empty after either refusal, the short row or the journal
// page.
bool WriteFrame(UvlVariant variant, UvlPage page, int row, std::span<const uint8_t> row_bytes, UvlFrame* f) {
  const bool framed = variant == UvlVariant::kFramed;
  f->request.clear();
  f->data_offset = 0;
  wire::ByteReader reader(row_bytes);
  const std::span<const uint8_t> bytes = reader.Take(static_cast<size_t>(RowSize(page)));
  if (!reader.ok()) return false;
  switch (page) {
    case UvlPage::kFire:
    case UvlPage::kGuard: {
      f->request = {static_cast<uint8_t>(framed ? 0x81 : 0x80), Low(row), Selector(page)};
      f->request.insert(f->request.end(), bytes.begin(), bytes.end());
      if (framed) {
        // Bytes 1 to 9 are the row number, the selector and the 7 row bytes; the command code at
        // index 0 stays out of the sum.
        f->request.push_back(Sum(f->request, 1, 9));
        f->answer_length = 11;
      } else {
        // L closes the frame; C makes bytes 1 to 10 sum to it.
        const uint8_t l = static_cast<uint8_t>(page == UvlPage::kFire ? row - 1 : row);
        // For fire row 5 with seven zero bytes, L is 4 and bytes 1 to 9 sum to 5, so C is 0xFF: 5
        // + 0xFF wraps to 4. For fire row 0, L itself wraps to 0xFF.
        f->request.push_back(static_cast<uint8_t>(l - Sum(f->request, 1, 9)));
        f->request.push_back(l);
        f->answer_length = 1;
      }
      return true;
    }
    case UvlPage::kMessages:
      if (framed) {
        f->request = {0x83, High(row), Low(row)};
      } else if (row < 256) {
        f->request = {0x82, Low(row)};
      } else {
        f->request = {0x87, High(row), Low(row)};
      }
      f->request.insert(f->request.end(), bytes.begin(), bytes.end());
      // The size is read before the append, so the sum runs from byte 1 to the last text byte and
      // takes in the row number, whether that is one byte or two.
      f->request.push_back(Sum(f->request, 1, f->request.size() - 1));
      f->answer_length = framed ? 36 : 1;
      return true;
    case UvlPage::kJournal:
      return false;
  }
  return false;
}

std::string CheckReadAnswer(UvlVariant variant, UvlPage page, const std::vector<uint8_t>& request,
                            std::span<const uint8_t> answer) {
  static const char kBadSum[] = "неверная контрольная сумма";
  if (variant == UvlVariant::kDirect) {
    // A fire, guard or journal row comes with the sum of its 8 bytes.
    if (page == UvlPage::kFire || page == UvlPage::kGuard || page == UvlPage::kJournal) {
      wire::ByteReader reader(answer);
      const std::span<const uint8_t> data = reader.Take(8);
      const uint8_t sum = reader.U8();
      if (!reader.ok() || SumOf(data) != sum) return kBadSum;
    }
    return std::string();
  }
  const RequestHead r = HeadOf(request);
  switch (page) {
    case UvlPage::kFire:
    case UvlPage::kGuard: {
      const FramedAnswer a = ReadFramed(answer, 7);
      if (a.code != r.code) return "неправильно передан код команды";
      // Guard row 5 is requested with 82 05 01, so a good answer begins 82 FA FE. These bytes are
      // outside the answer's sum, which covers the data alone.
      if (a.first != Inverted(r.first) || a.second != Inverted(r.second)) return "неправильно передан номер датчика";
      if (!a.ok || SumOf(a.data) != a.sum) return kBadSum;
      return std::string();
    }
    case UvlPage::kMessages: {
      const FramedAnswer a = ReadFramed(answer, 32);
      if (!a.ok || SumOf(a.data) != a.sum) return kBadSum;
      return std::string();
    }
    case UvlPage::kJournal: {
      const FramedAnswer a = ReadFramed(answer, 8);
      if (a.code != r.code) return "неправильно передан код команды";
      if (a.first != Inverted(r.first) || a.second != Inverted(r.second))
        return "неправильно передан номер записи журнала";
      if (!a.ok || SumOf(a.data) != a.sum) return kBadSum;
      return std::string();
    }
  }
  return std::string();
}

std::string CheckWriteAnswer(UvlVariant variant, const std::vector<uint8_t>& request,
                             std::span<const uint8_t> answer) {
  static const char kBadEcho[] = "неправильно переданы данные";
  if (variant == UvlVariant::kDirect) return std::string();
  // A framed panel answers a write by repeating the whole request, the code as sent and each later
  // byte inverted, the sum included. An empty request must be refused before echo[0] is read.
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> echo = reader.Take(request.size());
  if (!reader.ok() || request.empty()) return kBadEcho;
  if (echo[0] != request[0]) return kBadEcho;
  for (size_t i = 1; i < request.size(); ++i) {
    if (echo[i] != Inverted(request[i])) return kBadEcho;
  }
  return std::string();
}

// 0x80 to 0xAF move up by 0x40 and 0xE0 to 0xEF by 0x10, which joins the letters into one run from
// 0xC0 to 0xFF. Other bytes pass unchanged, so an incoming 0xC0 stays 0xC0, and UvlAnsiToOem would
// turn it into 0x80.
std::string UvlOemToAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80 && b <= 0xAF) c = static_cast<char>(b + 0x40);
    else if (b >= 0xE0 && b <= 0xEF) c = static_cast<char>(b + 0x10);
  }
  return out;
}

std::string UvlAnsiToOem(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0xF0) c = static_cast<char>(b - 0x10);
    else if (b >= 0xC0 && b <= 0xEF) c = static_cast<char>(b - 0x40);
  }
  return out;
}

void DecodeMessageRow(std::span<const uint8_t> row, std::string* line1, std::string* line2) {
  std::string raw;
  wire::ByteReader reader(row.first(std::min<size_t>(row.size(), 32)));
  while (reader.remaining() > 0) {
    const uint8_t c = reader.U8();
    if (c == 0) break;
    raw += static_cast<char>(c);
  }
  raw = UvlOemToAnsi(raw);
  const size_t bar = raw.find('|');
  *line1 = raw.substr(0, bar);
  *line2 = bar == std::string::npos ? std::string() : raw.substr(bar + 1);
}

void EncodeMessageRow(const std::string& line1, const std::string& line2, std::span<uint8_t> row) {
  std::string text = line2.empty() ? line1 : line1 + "|" + line2;
  text = UvlAnsiToOem(text);
  if (text.size() > 32) text.resize(32);
  const size_t size = std::min<size_t>(row.size(), 32);
  for (size_t i = 0; i < size; ++i) row[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

namespace {

std::string Binary(uint8_t value) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit) out += (value & (1 << bit)) ? '1' : '0';
  return out;
}

std::string Unknown(uint8_t event) { return "(??" "?) четвертый байт - " + std::to_string(event); }

}  // namespace

UvlJournalEntry DecodeJournalRow(std::span<const uint8_t> row) {
  uint8_t b[8] = {};
  wire::ByteReader(row).Read(std::span<uint8_t>(b, std::min<size_t>(row.size(), sizeof b)));
  UvlJournalEntry e;
  // Minutes and month straddle two bytes. For 4F 61 85 01 the seconds are 15 * 2 = 30, the minutes
  // 2 + 8 = 10 and the hours 12; the day is 5 and the month 4 + 8 = 12.
  e.seconds = (b[0] & 0x1F) * 2;
  e.minutes = (b[0] >> 5) | ((b[1] & 7) << 3);
  e.hours = b[1] >> 3;
  e.day = b[2] & 0x1F;
  e.month = (b[2] >> 5) | ((b[3] & 1) << 3);
  e.address = b[5];
  const uint8_t event = b[4], param = b[7];
  // Bits 0 to 2 give the class and bits 3 to 5 the kind: 0x0C is class 4, kind 1, a smoke alarm.
  // The top two bits do not affect the choice but show in the number that Unknown prints.
  const int event_class = event & 7, kind = (event >> 3) & 7;
  switch (event_class) {
    case 0: e.event = "Включение питания"; break;
    case 1: e.event = "Постановка на охрану"; break;
    case 2: e.event = "Снятие с охраны"; break;
    case 3: e.event = "Сброс сигнализации"; break;
    case 4: {
      static const char* const kKinds[] = {"температурный", "дымовой", "ручной", "тепловой", "неисправность дымового"};
      e.event = "Пожарная сработка, ";
      if (kind <= 4) {
        e.event += kKinds[kind];
        if (kind == 0) e.params = "T=" + std::to_string(param);
      } else {
        e.event += Unknown(event);
      }
      break;
    }
    case 5:
      e.event = "Охранная сработка, ";
      if (kind == 0) {
        e.event += "микроволновый";
        // Bit 0 is the direction, bits 1 to 3 are A and the upper half is S: 0x3B reads as ">",
        // A=5, S=3.
        e.params = std::string("Направление: ") + ((param & 1) ? ">" : "<") + ", A=" + std::to_string((param >> 1) & 7) +
                   ", S=" + std::to_string(param >> 4);
      } else if (kind == 1) {
        e.event += "контактный";
        e.params = "Маска " + Binary(param);
      } else if (kind == 2) {
        e.event += "резерв";
      } else {
        e.event += Unknown(event);
      }
      break;
    default: e.event = Unknown(event); break;
  }
  return e;
}

std::string FormatJournalLine(const UvlJournalEntry& e) {
  // Skips UTF-8 continuation bytes (10xxxxxx) when counting, because a printf width counts bytes
  // and would pad Cyrillic text too little. Text longer than the width is kept whole.
  auto pad = [](std::string text, size_t width) {
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    if (chars < width) text.append(width - chars, ' ');
    return text;
  };
  char head[40];
  std::snprintf(head, sizeof head, "%02d:%02d %02d:%02d:%02d  ", e.day, e.month, e.hours, e.minutes, e.seconds);
  return head + pad(e.event, 35) + " " + pad(e.address ? std::to_string(e.address) : std::string(), 6) + " " +
         e.params;
}

}  // namespace panels
