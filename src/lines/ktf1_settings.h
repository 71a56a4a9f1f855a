#pragma once
// The KTF-1 board's 100 EPROM cells as the settings window shows them: the
// fixed table of ranges, units, mnemonics and descriptions, the values with
// their change marks, the settings file ".ktf" (section Ktf1Setup, keys
// "Eprom<n>"), and the programming of changed cells with a read-back
// check, without the window. The table's range is shown, not enforced; a
// cell holds one byte, so a value outside 0..255, typed or from a file, is
// refused and never programmed.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lines/ktf1_board.h"

namespace lines {

struct Ktf1CellInfo {
  int min = 0;
  int max = 0;
  std::string unit;
  std::string mnemonic;
  std::string description;  // lines separated by "@"
};
Ktf1CellInfo Ktf1Cell(int cell);

class Ktf1Settings {
 public:
  enum class ProgramResult { kReadFailed, kSame, kWriteFailed, kReloadFailed, kMismatch, kDone };

  // The values of the board's image (none while it is not loaded).
  void ShowImage(const Ktf1Board& board);
  // "Обновить": values and marks cleared, the EPROM loaded again.
  bool Renew(Ktf1Board& board);
  // A value typed for a cell; false when it equals the shown one or is not a
  // byte (0..255).
  bool Edit(int cell, int value);
  // "Сохранить": every cell (an empty one as 0); false with the reason.
  bool Save(const std::string& path, std::string* reason);
  // "Загрузить" and "Сравнить"; false when the file cannot be read. A file
  // value that is not a byte (0..255) is not taken: its row is refused
  // (refused()) and a message names it.
  bool Load(const std::string& path);
  bool Compare(const std::string& path, int* differing);
  // "Программировать": the cells typed or loaded from a file since the board
  // was shown, where the board, read just before, holds another value.
  ProgramResult Program(Ktf1Board& board);

  const std::array<std::optional<int>, kKtf1EpromCells>& values() const { return values_; }
  const std::array<bool, kKtf1EpromCells>& marks() const { return marks_; }
  // Rows whose value in the last file loaded or compared was refused.
  const std::array<bool, kKtf1EpromCells>& refused() const { return refused_; }
  std::vector<std::string>& messages() { return messages_; }

 private:
  bool ReadFile(const std::string& path, std::array<std::optional<int>, kKtf1EpromCells>* file_values);

  std::array<std::optional<int>, kKtf1EpromCells> values_{};
  std::array<bool, kKtf1EpromCells> marks_{};
  std::array<bool, kKtf1EpromCells> edited_{};  // typed or loaded since the board was shown
  std::array<bool, kKtf1EpromCells> refused_{};
  std::vector<std::string> messages_;
};

}  // namespace lines
