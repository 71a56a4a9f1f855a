#pragma once
// The fire and guard operator panel (УВЛ) as its configuration window talks
// to it: the four pages and their rows, the request and answer frames of
// the two exchange variants (direct, and framed behind a line adapter),
// the answer checks, the panel's message form and its journal records with
// their texts.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace panels {

enum class UvlPage { kFire = 0, kGuard = 1, kMessages = 2, kJournal = 3 };
enum class UvlVariant { kDirect, kFramed };

// Connection type 7 (through a line adapter) speaks the framed variant.
UvlVariant VariantOfConnectionType(int connection_type);

// Bytes of a row as the window keeps it, and rows of a page.
int RowSize(UvlPage page);
int RowCount(UvlPage page);

struct UvlFrame {
  std::vector<uint8_t> request;
  int answer_length = 0;
  int data_offset = 0;
};

// The frame that reads a row; every page has one.
UvlFrame ReadFrame(UvlVariant variant, UvlPage page, int row);
// The frame that writes a row (its first RowSize bytes); false for the
// journal and for fewer bytes than a row.
bool WriteFrame(UvlVariant variant, UvlPage page, int row, std::span<const uint8_t> row_bytes, UvlFrame* frame);

// The answer's check text, empty when the answer is good. The answer is
// the bytes received: one shorter than its frame fails the first check it
// cannot pass (a read answer at the latest with "неверная контрольная
// сумма", a write answer with "неправильно переданы данные").
std::string CheckReadAnswer(UvlVariant variant, UvlPage page, const std::vector<uint8_t>& request,
                            std::span<const uint8_t> answer);
std::string CheckWriteAnswer(UvlVariant variant, const std::vector<uint8_t>& request,
                             std::span<const uint8_t> answer);

// The panel's letters: 866 Cyrillic with only А to я mapped.
std::string UvlOemToAnsi(std::string_view text);
std::string UvlAnsiToOem(std::string_view text);
// A 32-byte message row: line 1, "|" and line 2 (when not empty), a zero
// byte when shorter; lines in 1251. Of a shorter row only its bytes are read
// (and written: Encode fills the first 32 bytes of `row` at most).
void DecodeMessageRow(std::span<const uint8_t> row, std::string* line1, std::string* line2);
void EncodeMessageRow(const std::string& line1, const std::string& line2, std::span<uint8_t> row);

// A journal row (8 record bytes and their sum) as the page shows it.
struct UvlJournalEntry {
  int day = 0, month = 0, hours = 0, minutes = 0, seconds = 0;
  int address = 0;
  std::string event;   // UTF-8
  std::string params;  // UTF-8
};
// Record bytes missing from a short row read as 0.
UvlJournalEntry DecodeJournalRow(std::span<const uint8_t> row);
// "%02d:%02d %02d:%02d:%02d  % -35s % -6s %s" (UTF-8, the event padded by
// characters).
std::string FormatJournalLine(const UvlJournalEntry& entry);

}  // namespace panels
