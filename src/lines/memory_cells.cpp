/*
 * Writes a run of cells as one unit over a line that can fail at any cell, by saving the old
 * bytes, writing forward and rolling back on the first failure. The outcome it returns picks the
 * second sentence of the two operator messages.
 */
#include "lines/memory_cells.h"

#include <vector>

namespace lines {

namespace {

// A byte into a cell, checked as the line allows.
bool PutCell(const MemoryCells& cells, uint8_t at, uint8_t byte, bool read_back) {
  if (!cells.write(at, byte)) return false;
  if (!read_back) return true;
  uint8_t now = 0;
  return cells.read(at, &now) && now == byte;
}

}  // namespace

CellsWrite WriteCellsWhole(const MemoryCells& cells, uint8_t first, std::span<const uint8_t> bytes, bool read_back) {
  const size_t count = bytes.size();
  const auto cell = [first](size_t i) { return static_cast<uint8_t>(first + i); };
  std::vector<uint8_t> held(count);
  for (size_t i = 0; i < count; ++i)
    if (!cells.read(cell(i), &held[i])) return CellsWrite::kNotRead;
  size_t reached = 0;
  while (reached < count && PutCell(cells, cell(reached), bytes[reached], read_back)) ++reached;
  if (reached == count) return CellsWrite::kWritten;
  bool put_back = true;
  // Starts at the cell that failed. With three cells and a failure at the second, reached is 1, so
  // cells 1 and 0 are handled and cell 2 was never touched.
  for (size_t i = reached + 1; i-- > 0;) {
    uint8_t now = 0;
    if (cells.read(cell(i), &now) && now == held[i]) continue;
    // A cell that cannot be restored does not end the loop, so the remaining ones still get their
    // old bytes.
    if (!PutCell(cells, cell(i), held[i], read_back)) put_back = false;
  }
  return put_back ? CellsWrite::kPutBack : CellsWrite::kLeftPart;
}

std::string SerialNotWrittenText(CellsWrite outcome) {
  std::string text = "Не удалось записать серийный номер...";
  if (outcome == CellsWrite::kPutBack) text += "\nВ памяти оставлен прежний номер.";
  if (outcome == CellsWrite::kLeftPart)
    text += "\nНомер записан не полностью, прежний вернуть не удалось: запишите номер ещё раз.";
  return text;
}

std::string DateNotWrittenText(CellsWrite outcome) {
  std::string text = "Не удалось записать дату производства...";
  if (outcome == CellsWrite::kPutBack) text += "\nВ памяти оставлена прежняя дата.";
  if (outcome == CellsWrite::kLeftPart)
    text += "\nДата записана не полностью, прежнюю вернуть не удалось: запишите дату ещё раз.";
  return text;
}

}  // namespace lines
