/*
 * Keeps each variable row as the text the grid shows and works out numbers from that text when
 * they are needed. An address or value goes in through AddressText or ValueText, which follow the
 * hex flags, and comes out through ParseNumberText, so the view toggles rely on both forms being
 * readable. Methods that take an index test IsVariable before they touch a row, because Row and
 * MutableRow do not check bounds. The copy buffer holds its address as a number, so a paste takes
 * whichever form is in force at that moment.
 */
#include "modbus/variable_table.h"

#include <cstdio>
#include <utility>

#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"

namespace modbus {

std::string RegisterTypeText(int32_t type) {
  switch (type) {
    case kCoils: return "Coil";
    case kDiscreteInputs: return "Discrete Input";
    case kHoldingRegisters: return "Holding Register";
    case kInputRegisters: return "Input Register";
    default: return "?";
  }
}

uint8_t ReadFunction(int32_t type) {
  switch (type) {
    case kCoils: return 1;
    case kDiscreteInputs: return 2;
    case kHoldingRegisters: return 3;
    case kInputRegisters: return 4;
    default: return 0;
  }
}

// Four digits is the least width, not a limit: 26 gives 0x001A and 65536 gives 0x10000. The
// longest result, 0xFFFFFFFF, needs 11 of the 16 bytes with its terminator.
std::string HexWord(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

int32_t VariableTable::VariableAddress(int32_t i) const {
  if (!IsVariable(i)) return -1;
  return foundation::ParseNumberText(Row(i).address, nullptr);
}

int32_t VariableTable::RequestAddress(int32_t i) const {
  const int32_t address = VariableAddress(i);
  // With the offset on, the table counts registers from 1 and the request counts from 0, so a
  // shown 1 is asked for as 0.
  return offset ? address - 1 : address;
}

std::string VariableTable::AddressText(int32_t address) const {
  return hex_address ? HexWord(static_cast<uint32_t>(address)) : std::to_string(address);
}

std::string VariableTable::ValueText(int32_t value) const {
  return hex_value ? HexWord(static_cast<uint32_t>(value)) : std::to_string(value);
}

void VariableTable::SetVariableAddress(int32_t i, int32_t address) {
  if (IsVariable(i)) MutableRow(i).address = AddressText(address);
}

void VariableTable::SetVariableValue(int32_t i, int32_t value) {
  if (IsVariable(i)) MutableRow(i).value = ValueText(value);
}

void VariableTable::SetValueText(int32_t i, const std::string& text) {
  if (IsVariable(i)) MutableRow(i).value = text;
}

int32_t VariableTable::VariableValue(int32_t i) const {
  return IsVariable(i) ? foundation::ParseNumberText(Row(i).value, nullptr) : 0;
}

void VariableTable::SetVariableType(int32_t i, int32_t type) {
  if (IsVariable(i)) MutableRow(i).type = type;
}

int32_t VariableTable::VariableType(int32_t i) const { return IsVariable(i) ? Row(i).type : 0; }

void VariableTable::SetVariableGroup(int32_t i, int32_t group) {
  // Zero is a real group number and is stored as "0"; a negative number empties the cell.
  if (IsVariable(i)) MutableRow(i).group = group < 0 ? std::string() : std::to_string(group);
}

int32_t VariableTable::VariableGroup(int32_t i) const {
  return IsVariable(i) ? lines::LeadingNumber(Row(i).group) : 0;
}

void VariableTable::SetReadMark(int32_t i, int32_t mark) {
  if (IsVariable(i)) MutableRow(i).mark = mark;
}

int32_t VariableTable::ReadMark(int32_t i) const { return IsVariable(i) ? Row(i).mark : 0; }

void VariableTable::ClearRow(int32_t i) {
  // The row stays in the table with empty cells, so the indexes of later rows do not move; Delete
  // is the one that closes the gap.
  if (IsVariable(i)) MutableRow(i) = VariableRow();
}

void VariableTable::SetHexAddress(bool on) {
  // The flag changes before the loop because AddressText reads it. Empty cells are skipped,
  // otherwise they would turn into a number.
  hex_address = on;
  for (VariableRow& row : rows_) {
    if (!row.address.empty()) row.address = AddressText(foundation::ParseNumberText(row.address, nullptr));
  }
}

void VariableTable::SetHexValue(bool on) {
  hex_value = on;
  for (VariableRow& row : rows_) {
    if (!row.value.empty()) row.value = ValueText(foundation::ParseNumberText(row.value, nullptr));
  }
}

void VariableTable::Append(int32_t address, int32_t type, const std::string& description) {
  VariableRow row;
  row.address = AddressText(address);
  row.description = description;
  row.type = type;
  rows_.push_back(std::move(row));
}

int32_t VariableTable::AddRange(int32_t start, int32_t n, int32_t type, const std::string& description) {
  for (int32_t k = 0; k < n; ++k) Append(start + k, type, description);
  return n > 0 ? n : 0;
}

// The value, group and channel cells stay as they were; the read mark goes back to 0 because it
// belonged to the old register.
void VariableTable::Change(int32_t i, int32_t address, const std::string& description, int32_t type) {
  if (!IsVariable(i)) return;
  SetVariableAddress(i, address);
  MutableRow(i).description = description;
  MutableRow(i).type = type;
  MutableRow(i).mark = 0;
}

void VariableTable::Delete(int32_t i) {
  if (IsVariable(i)) rows_.erase(rows_.begin() + i);
}

void VariableTable::Copy(int32_t i) {
  if (!IsVariable(i)) return;
  copy_buffer.address = VariableAddress(i);
  copy_buffer.type = Row(i).type;
  copy_buffer.description = Row(i).description;
}

bool VariableTable::Paste(int32_t i) {
  if (!IsVariable(i) || copy_buffer.address < 0) return false;
  VariableRow row;
  row.address = AddressText(copy_buffer.address + 1);
  row.type = copy_buffer.type;
  row.description = copy_buffer.description;
  // The new row goes in at i + 1. After copying address 10, the first paste gives 11 and the next
  // one 12, since the buffer steps on each time. Value, group and channel stay empty.
  rows_.insert(rows_.begin() + i + 1, std::move(row));
  ++copy_buffer.address;
  return true;
}

bool VariableTable::InsertCopy(int32_t i) {
  if (!IsVariable(i)) return false;
  // The whole row is duplicated, value and read mark included, unlike Paste. It is a copy and not
  // a reference because the insertion may move the rows in memory.
  VariableRow row = Row(i);
  row.address = AddressText(VariableAddress(i) + 1);
  rows_.insert(rows_.begin() + i + 1, std::move(row));
  return true;
}

void VariableTable::SwapRows(int32_t a, int32_t b) {
  if (a == b || !IsVariable(a) || !IsVariable(b)) return;
  std::swap(MutableRow(a), MutableRow(b));
}

void VariableTable::IncAddress(int32_t i) {
  if (IsVariable(i)) SetVariableAddress(i, VariableAddress(i) + 1);
}

void VariableTable::DecAddress(int32_t i) {
  if (!IsVariable(i)) return;
  const int32_t address = VariableAddress(i);
  // Stepping down from 0 wraps to 65535, and a negative address goes there too; IncAddress has no
  // matching wrap.
  SetVariableAddress(i, address <= 0 ? 65535 : address - 1);
}

void VariableTable::Clear() { rows_.clear(); }

}  // namespace modbus
