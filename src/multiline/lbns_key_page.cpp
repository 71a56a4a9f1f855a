// The ЛБН-С window's key page: the block's key table read once per visit of
// the page, queued writes of changed slots (memory slots key by key, flash
// slots a whole block of eight at a time), LED 2 and the key reader.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "lines/memory_cells.h"
#include "foundation/saved_file_check.h"
#include "multiline/lbns_test.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"

namespace multiline {

namespace {

constexpr uint32_t kKeyPageLime = 0x00FF00;
constexpr uint32_t kKeyPageRed = 0xFF0000;
constexpr uint32_t kKeyPageYellow = 0xFFFF00;
constexpr uint32_t kKeyPageButtonShadow = 0xA0A0A0;

constexpr const char* kAddRowText = "-строка для добавления ключей-";
constexpr const char* kFullRowText = "ТАБЛЦИ ПОЛНА! добавление невозможно";
constexpr const char* kReadMemoryText = "Читаем  24 ключа из ЕЕПРОМА";
constexpr const char* kReadFlashText = "Читаем 231 ключ из FLASH";
constexpr const char* kBlockNotReadText = "%2d <Ключи блока не прочитаны: запись отменена>";

// The LED 2 mode byte of each choice of "Режим светодиода СД2".
constexpr uint8_t kLed2Modes[4] = {0, 1, 3, 2};

uint8_t KeyMemoryAddress(int slot, int byte) { return static_cast<uint8_t>(64 + 8 * slot + byte); }

}  // namespace

int LbnsTest::RowOfSlot(int slot) const {
  for (size_t r = 0; r < key_rows_.size(); ++r)
    if (key_rows_[r].slot == slot) return static_cast<int>(r);
  return -1;
}

void LbnsTest::SetRow(int slot, const std::string& text) {
  const int row = RowOfSlot(slot);
  if (row >= 0) key_rows_[static_cast<size_t>(row)].text = text;
}

void LbnsTest::AddRow(const std::string& text, int slot) { key_rows_.push_back({text, slot}); }

void LbnsTest::KeysChanged() {
  if (keys_changed) keys_changed();
}

void LbnsTest::KeyPageTick() {
  WritePendingKeys();
  if (!key_table_loaded_) {
    key_rows_.clear();
    key_table_loaded_ = true;
    ReadKeyTable();
  }
  ReadKeyReader();
}

void LbnsTest::WritePendingKeys() {
  for (int s = 0; s < kLbnsKeySlots; ++s) {
    if (!slots_[static_cast<size_t>(s)][0]) continue;
    if (s >= kLbnsMemorySlots) {
      const int b = (s - kLbnsMemorySlots) / 8;
      // The block's keys that wait for no write go back as the block holds
      // them now: another tool (or the block's own reader) may have changed
      // them since the table was read. Without them nothing is written.
      if (!ReadFlashBlockKeys(b) || !Exchange(static_cast<uint8_t>(8 * b + 7), 127)) {
        SetRow(s, foundation::CFormat("%2d <Запись нету ЧЧЧ>", s + 1));
        continue;
      }
      // The block's positions from the last to the first; the eighth
      // position of the last block has no slot and is sent erased.
      for (int j = 0; j < 8; ++j) {
        const int k = kLbnsMemorySlots + 8 * b + 7 - j;
        LbnsKey key = ErasedLbnsKey();
        if (k < kLbnsKeySlots) std::copy_n(slots_[static_cast<size_t>(k)].begin() + 1, 8, key.begin());
        for (int i = 0; i < 8; ++i) Exchange(key[static_cast<size_t>(i)], i % 2 == 0 ? 130 : 131);
        if (k >= kLbnsKeySlots) continue;
        // The whole block is written: none of its slots waits any more,
        // shown in the list or not.
        slots_[static_cast<size_t>(k)][0] = 0;
        const int row = RowOfSlot(k);
        if (row < 0) continue;
        key_rows_[static_cast<size_t>(row)].text = row + 1 == static_cast<int>(key_rows_.size())
                                                       ? std::string(kAddRowText)
                                                       : LbnsKeyRowText(k, key);
      }
      KeysChanged();
      continue;
    }
    LbnsKey key;
    std::copy_n(slots_[static_cast<size_t>(s)].begin() + 1, 8, key.begin());
    // Whole or not at all: half of a key beside half of the old one would
    // be a key nobody has, and the old one would no longer open.
    const lines::MemoryCells cells{[this](uint8_t at, uint8_t* byte) {
                                     if (!Exchange(at, 100)) return false;
                                     *byte = link_.answer2();
                                     return true;
                                   },
                                   [this](uint8_t at, uint8_t byte) {
                                     return Exchange(at, 100) && Exchange(byte, 101);
                                   }};
    const lines::CellsWrite written = lines::WriteCellsWhole(cells, KeyMemoryAddress(s, 0), key, false);
    if (written == lines::CellsWrite::kWritten) {
      slots_[static_cast<size_t>(s)][0] = 0;
      SetRow(s, LbnsKeyRowText(s, key));
    } else if (written == lines::CellsWrite::kLeftPart) {
      SetRow(s, foundation::CFormat("%2d <Запись не удалась, ключ в блоке записан не полностью>", s + 1));
    } else {
      SetRow(s, foundation::CFormat("%2d <Запись не удалась>", s + 1));
    }
    KeysChanged();
  }
}

bool LbnsTest::ReadFlashBlockKeys(int block) {
  for (int k = kLbnsMemorySlots + 8 * block; k < kLbnsMemorySlots + 8 * block + 8 && k < kLbnsKeySlots; ++k) {
    auto& entry = slots_[static_cast<size_t>(k)];
    if (entry[0]) continue;
    if (!Exchange(static_cast<uint8_t>(k - kLbnsMemorySlots), 127)) return false;
    LbnsKey key{};
    for (int j = 0; j < 4; ++j) {
      if (!Exchange(1, j % 2 == 0 ? 132 : 133)) return false;
      key[static_cast<size_t>(2 * j)] = link_.answer1();
      key[static_cast<size_t>(2 * j + 1)] = link_.answer2();
    }
    std::copy(key.begin(), key.end(), entry.begin() + 1);
  }
  return true;
}

void LbnsTest::ReadKeyTable() {
  progress_shown = true;
  progress_text = kReadMemoryText;
  progress = 0;
  KeysChanged();
  int read = 0;
  for (int i = 0; i < kLbnsMemorySlots; ++i) {
    if (!Exchange(KeyMemoryAddress(i, 0), 100)) break;
    LbnsKey& key = last_key_bytes;
    if (link_.answer2() == 0xFF) {
      key = ErasedLbnsKey();
    } else {
      key[0] = link_.answer2();
      for (int j = 1; j < 8; ++j) {
        Exchange(KeyMemoryAddress(i, j), 100);
        key[static_cast<size_t>(j)] = link_.answer2();
      }
    }
    AddRow(LbnsKeyRowText(i, key), i);
    ++read;
    progress = i * 100 / 23;
    progress_text = std::string(kReadMemoryText) + " " + std::to_string(progress) + " %";
    KeysChanged();
  }
  if (read < kLbnsMemorySlots) AddRow("Ошибка чтения ТАБЛИЦЫ КЛЮЧЕЙ", -1);

  progress_text = kReadFlashText;
  progress = 0;
  KeysChanged();
  std::string closing;
  int closing_slot = -1;
  int k = 0;
  for (; k < kLbnsFlashKeys; ++k) {
    if (!Exchange(static_cast<uint8_t>(k), 127)) break;
    bool whole = true;
    for (int j = 0; j < 4 && whole; ++j) {
      const uint8_t command = j % 2 == 0 ? 132 : 133;
      if (!Exchange(1, command)) {
        closing = command == 132 ? "Ошибка чтения 132" : "Ошибка чтения 133";
        whole = false;
      } else if (j == 0 && link_.answer1() == 0xFF) {
        // The table ends here: this row takes the keys added.
        closing = kAddRowText;
        closing_slot = kLbnsMemorySlots + k;
        whole = false;
      } else {
        last_key_bytes[static_cast<size_t>(2 * j)] = link_.answer1();
        last_key_bytes[static_cast<size_t>(2 * j + 1)] = link_.answer2();
      }
    }
    if (!whole) break;
    const int slot = kLbnsMemorySlots + k;
    AddRow(LbnsKeyRowText(slot, last_key_bytes), slot);
    progress = k * 100 / 230;
    progress_text = std::string(kReadFlashText) + " " + std::to_string(progress) + " %";
    std::copy(last_key_bytes.begin(), last_key_bytes.end(), slots_[static_cast<size_t>(slot)].begin() + 1);
    flash_known_[static_cast<size_t>(slot)] = true;
    KeysChanged();
  }
  // Past the table's end the block holds no keys; after a failed read
  // nothing is known of the keys not read.
  if (closing_slot >= 0) std::fill(flash_known_.begin() + closing_slot, flash_known_.end(), true);
  if (k == kLbnsFlashKeys)
    AddRow("- Таблица заполненна !! -", kLbnsKeySlots);
  else
    AddRow(closing, closing_slot);
  progress_shown = false;
  KeysChanged();
}

void LbnsTest::ReadKeyReader() {
  const int choice = led2_choice_ >= 0 && led2_choice_ < 4 ? led2_choice_ : 0;
  if (!Exchange(kLed2Modes[choice], 1) || !(link_.answer2() & 0x40)) return;
  ReadLastKey(&key_label);
  if (!Exchange(1, 17)) {
    num_key = "xxx";
    num_key_colour = kKeyPageButtonShadow;
    return;
  }
  const uint8_t number = link_.answer2();
  num_key = std::to_string(number);
  key_colour = number ? kKeyPageLime : kKeyPageYellow;
  num_key_colour = number ? kKeyPageLime : kKeyPageRed;
  if (number) select_row = RowOfSlot(number - 1);
}

bool LbnsTest::FlashBlockKnown(int slot, int queued_below) const {
  if (slot < kLbnsMemorySlots) return true;
  const int first = kLbnsMemorySlots + (slot - kLbnsMemorySlots) / 8 * 8;
  for (int k = first; k < first + 8 && k < kLbnsKeySlots; ++k) {
    const auto at = static_cast<size_t>(k);
    if (k != slot && !flash_known_[at] && !slots_[at][0] && k >= queued_below) return false;
  }
  return true;
}

void LbnsTest::QueueKeyWrite(int slot, const LbnsKey& key) { QueueKeyWrite(slot, key, 0); }

void LbnsTest::QueueKeyWrite(int slot, const LbnsKey& key, int queued_below) {
  if (slot < 0 || slot >= kLbnsKeySlots) return;
  if (RowOfSlot(slot) < 0) {
    // Rows up to the slot, each for its own slot.
    int next = 0;
    for (const LbnsKeyRow& row : key_rows_) next = std::max(next, row.slot + 1);
    if (next > slot) next = slot;
    for (; next <= slot; ++next) AddRow(foundation::CFormat("%2d ", next + 1), next);
  }
  // A block written with keys this window never read would erase them.
  if (!FlashBlockKnown(slot, queued_below)) {
    SetRow(slot, foundation::CFormat(kBlockNotReadText, slot + 1));
    return;
  }
  SetRow(slot, foundation::CFormat("%2d <Идет запись...>", slot + 1));
  auto& entry = slots_[static_cast<size_t>(slot)];
  entry[0] = 1;
  std::copy(key.begin(), key.end(), entry.begin() + 1);
}

bool LbnsTest::RefusePastTable(int row) {
  if (row < 0 || row >= static_cast<int>(key_rows_.size()) || key_rows_[static_cast<size_t>(row)].slot < kLbnsKeySlots)
    return false;
  key_rows_[static_cast<size_t>(row)].text = kFullRowText;
  return true;
}

void LbnsTest::AddKey(int row) {
  if (row < 0 || row >= static_cast<int>(key_rows_.size()) || RefusePastTable(row)) return;
  const int slot = key_rows_[static_cast<size_t>(row)].slot;
  // A row of no slot (an error text) takes no key.
  if (slot < 0) return;
  const bool last = row + 1 == static_cast<int>(key_rows_.size());
  QueueKeyWrite(slot, last_key_bytes);
  if (last) AddRow(kAddRowText, slot + 1);
}

void LbnsTest::DeleteKey(int row) {
  if (row < 0 || row >= static_cast<int>(key_rows_.size())) return;
  if (row + 1 == static_cast<int>(key_rows_.size()) && row > 23) {
    key_rows_[static_cast<size_t>(row)].text = "Удаление невозможно!- только добавление";
    return;
  }
  QueueKeyWrite(key_rows_[static_cast<size_t>(row)].slot, LbnsKey{});
}

bool LbnsTest::SetKey(int row, const LbnsKey& key) {
  if (row < 0 || row >= static_cast<int>(key_rows_.size())) return false;
  const int slot = key_rows_[static_cast<size_t>(row)].slot;
  if (slot < 0 || slot >= kLbnsKeySlots) return false;
  QueueKeyWrite(slot, key);
  return true;
}

std::string LbnsTest::KeyTextOfRow(int row) const {
  if (row < 0 || row >= static_cast<int>(key_rows_.size())) return kLbnsEmptyKeyText;
  return LbnsKeyTextOfRow(key_rows_[static_cast<size_t>(row)].text);
}

std::string LbnsTest::KeyFileText() const {
  std::vector<std::string> rows;
  rows.reserve(key_rows_.size());
  for (const LbnsKeyRow& row : key_rows_) rows.push_back(row.text);
  return LbnsKeyFileText(rows);
}

void LbnsTest::LoadKeys(const std::vector<LbnsKey>& keys) {
  key_rows_.clear();
  const int queued = static_cast<int>(keys.size());
  for (size_t n = 0; n < keys.size(); ++n) QueueKeyWrite(static_cast<int>(n), keys[n], queued);
}

bool LbnsTest::SaveKeyFile(const std::string& path, std::string* error) const {
  const services::FileSave saved = services::SaveUserFile(path, KeyFileText());
  if (!saved) *error = saved.reason;
  return saved.ok;
}

bool LbnsTest::LoadKeyFile(const std::string& path, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  // Every line first: a damaged one refuses the file, and no slot's write
  // is queued (an erased key in its place would erase that key).
  foundation::SavedFileCheck check(path, bytes);
  std::vector<LbnsKey> keys;
  if (!ReadLbnsKeyFile(bytes, check, &keys)) {
    *error = check.error();
    return false;
  }
  LoadKeys(keys);
  return true;
}

}  // namespace multiline
