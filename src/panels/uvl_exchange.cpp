#include "panels/uvl_exchange.h"

#include <algorithm>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace panels {

UvlVariant VariantOfConnectionType(int connection_type) {
  return connection_type == 7 ? UvlVariant::kFramed : UvlVariant::kDirect;
}

int RowSize(UvlPage page) {
  static const int kSizes[] = {7, 7, 32, 9};
  return kSizes[static_cast<int>(page)];
}

int RowCount(UvlPage page) {
  static const int kCounts[] = {256, 256, 512, 256};
  return kCounts[static_cast<int>(page)];
}

namespace {

uint8_t Sum(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  uint8_t sum = 0;
  for (size_t i = first; i <= last && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

uint8_t SumOf(const uint8_t* bytes, int first, int last) {
  uint8_t sum = 0;
  for (int i = first; i <= last; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

uint8_t Selector(UvlPage page) { return page == UvlPage::kGuard ? 1 : 0; }
uint8_t High(int row) { return static_cast<uint8_t>((row >> 8) & 0xFF); }
uint8_t Low(int row) { return static_cast<uint8_t>(row & 0xFF); }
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
      f.data_offset = framed ? 3 : 0;
      break;
    case UvlPage::kMessages:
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
      f.request = {static_cast<uint8_t>(framed ? 0x85 : 0x84), 0x00, Low(row)};
      f.answer_length = framed ? 12 : 9;
      f.data_offset = framed ? 3 : 0;
      break;
  }
  return f;
}

bool WriteFrame(UvlVariant variant, UvlPage page, int row, const uint8_t* bytes, UvlFrame* f) {
  const bool framed = variant == UvlVariant::kFramed;
  f->request.clear();
  f->data_offset = 0;
  switch (page) {
    case UvlPage::kFire:
    case UvlPage::kGuard: {
      f->request = {static_cast<uint8_t>(framed ? 0x81 : 0x80), Low(row), Selector(page)};
      f->request.insert(f->request.end(), bytes, bytes + 7);
      if (framed) {
        f->request.push_back(Sum(f->request, 1, 9));
        f->answer_length = 11;
      } else {
        // L closes the frame; C makes bytes 1 to 10 sum to it.
        const uint8_t l = static_cast<uint8_t>(page == UvlPage::kFire ? row - 1 : row);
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
      f->request.insert(f->request.end(), bytes, bytes + 32);
      f->request.push_back(Sum(f->request, 1, f->request.size() - 1));
      f->answer_length = framed ? 36 : 1;
      return true;
    case UvlPage::kJournal:
      return false;
  }
  return false;
}

std::string CheckReadAnswer(UvlVariant variant, UvlPage page, const std::vector<uint8_t>& request,
                            const uint8_t* a) {
  if (variant == UvlVariant::kDirect) {
    if (page == UvlPage::kFire || page == UvlPage::kGuard) {
      if (SumOf(a, 0, 7) != a[8]) return "неверная контрольная сумма";
    }
    return std::string();
  }
  switch (page) {
    case UvlPage::kFire:
    case UvlPage::kGuard:
      if (a[0] != request[0]) return "неправильно передан код команды";
      if (a[1] != Inverted(request[1]) || a[2] != Inverted(request[2])) return "неправильно передан номер датчика";
      if (SumOf(a, 3, 9) != a[10]) return "неверная контрольная сумма";
      return std::string();
    case UvlPage::kMessages:
      if (SumOf(a, 3, 34) != a[35]) return "неверная контрольная сумма";
      return std::string();
    case UvlPage::kJournal:
      if (a[0] != request[0]) return "неправильно передан код команды";
      if (a[1] != Inverted(request[1]) || a[2] != Inverted(request[2]))
        return "неправильно передан номер записи журнала";
      if (SumOf(a, 3, 10) != a[11]) return "неверная контрольная сумма";
      return std::string();
  }
  return std::string();
}

std::string CheckWriteAnswer(UvlVariant variant, const std::vector<uint8_t>& request, const uint8_t* a) {
  if (variant == UvlVariant::kDirect) return std::string();
  if (a[0] != request[0]) return "неправильно переданы данные";
  for (size_t i = 1; i < request.size(); ++i) {
    if (a[i] != Inverted(request[i])) return "неправильно переданы данные";
  }
  return std::string();
}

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

void EncodeMessageRow(const std::string& line1, const std::string& line2, uint8_t* row) {
  std::string text = line2.empty() ? line1 : line1 + "|" + line2;
  text = UvlAnsiToOem(text);
  if (text.size() > 32) text.resize(32);
  for (int i = 0; i < 32; ++i) row[i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0;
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
  e.seconds = (b[0] & 0x1F) * 2;
  e.minutes = (b[0] >> 5) | ((b[1] & 7) << 3);
  e.hours = b[1] >> 3;
  e.day = b[2] & 0x1F;
  e.month = (b[2] >> 5) | ((b[3] & 1) << 3);
  e.address = b[5];
  const uint8_t event = b[4], param = b[7];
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
