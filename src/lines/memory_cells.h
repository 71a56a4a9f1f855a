#pragma once
// A number kept in a run of a block's memory cells and written cell by
// cell (the serial numbers, the electronic numbers): the block takes it
// whole or keeps the number it had, as far as the line lets us know.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace lines {

// How a write of a run of cells came off.
enum class CellsWrite {
  kWritten,   // every cell holds its new byte
  kNotRead,   // a cell did not answer before writing: nothing was written
  kPutBack,   // a cell failed part-way; the cells reached hold their old bytes again
  kLeftPart,  // a cell failed part-way and the old bytes could not all be put back
};

// The block's cells as a window reaches them: `read` gives the byte a cell
// holds; `write` puts a byte into a cell and says whether the block
// confirmed it (the answer of the write, or a read back where the window
// checks one).
struct MemoryCells {
  std::function<bool(uint8_t at, uint8_t* byte)> read;
  std::function<bool(uint8_t at, uint8_t byte)> write;
};

// `bytes` into the cells from `first` on, whole or not at all: every cell
// is read first (nothing is written unless all answer), the bytes go in in
// order up to the first that is not confirmed, and a write that stopped
// part-way puts the cells it reached -- the failed one too, which may have
// taken its byte before its answer was lost -- back to what they held,
// from the last one down (a cell that reads back its old byte is left as it
// is). With `read_back` (a line whose write answers say nothing) each
// written cell is read again and must hold its byte.
CellsWrite WriteCellsWhole(const MemoryCells& cells, uint8_t first, std::span<const uint8_t> bytes, bool read_back);

// The operator's message for a serial number that did not go in: "Не
// удалось записать серийный номер...", and for a write that stopped
// part-way whether the old number is back.
std::string SerialNotWrittenText(CellsWrite outcome);
// The same for a date of manufacture: "Не удалось записать дату
// производства...".
std::string DateNotWrittenText(CellsWrite outcome);

}  // namespace lines
