#pragma once
// The variable table of the Modbus variables tool without its window: the
// rows with their shown texts and attached integers, the view flags, the
// row accessors, the editing operations and the copy buffer. The window's
// grid shows these rows; exchanges and files work on them directly.
//
// Variables are addressed by index i = 0..N-1 (grid row i + 1); every
// accessor ignores an index outside that range.

#include <cstdint>
#include <string>
#include <vector>

namespace modbus {

// Register type codes of the table and the variable files.
enum ModbusRegisterType : int32_t { kCoils = 0, kDiscreteInputs = 1, kHoldingRegisters = 2, kInputRegisters = 3 };

// "Coil", "Discrete Input", "Holding Register", "Input Register", "?".
std::string RegisterTypeText(int32_t type);
// Read function of a register type: 1, 2, 3, 4 (0 for an unknown type).
uint8_t ReadFunction(int32_t type);
// "0x" and at least four upper-case hexadecimal digits.
std::string HexWord(uint32_t value);

struct VariableRow {
  std::string address;        // column 0
  std::string value;          // column 1
  std::string description;    // column 2
  std::string group;          // column 4
  std::string channel;        // column 5: channel type letter
  std::string channel_value;  // column 6
  int32_t type = 0;           // register type code
  int32_t mark = 0;           // read mark: group size after a good read, -1 after an error answer
};

struct CopyBuffer {
  int32_t address = -1;  // -1: empty
  int32_t type = 0;
  std::string description;
};

class VariableTable {
 public:
  // View flags.
  bool hex_address = false;
  bool hex_value = false;
  bool offset = false;  // "Адреса регистров смещены на +1"

  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  bool IsVariable(int32_t i) const { return i >= 0 && i < Count(); }
  const VariableRow& Row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }
  VariableRow& MutableRow(int32_t i) { return rows_[static_cast<size_t>(i)]; }
  const std::vector<VariableRow>& Rows() const { return rows_; }

  // Row accessors.
  int32_t VariableAddress(int32_t i) const;   // -1 past the end
  int32_t RequestAddress(int32_t i) const;    // minus 1 with the +1 offset
  void SetVariableAddress(int32_t i, int32_t address);
  void SetVariableValue(int32_t i, int32_t value);
  void SetValueText(int32_t i, const std::string& text);
  int32_t VariableValue(int32_t i) const;     // 0 past the end
  void SetVariableType(int32_t i, int32_t type);
  int32_t VariableType(int32_t i) const;
  void SetVariableGroup(int32_t i, int32_t group);  // negative: empty
  int32_t VariableGroup(int32_t i) const;
  void SetReadMark(int32_t i, int32_t mark);
  int32_t ReadMark(int32_t i) const;
  void ClearRow(int32_t i);

  // Text of the value form (hex or decimal).
  std::string AddressText(int32_t address) const;
  std::string ValueText(int32_t value) const;

  // The view toggles: every non-empty cell is parsed and written again.
  void SetHexAddress(bool on);
  void SetHexValue(bool on);

  // Editing.
  // Appends a row (address in the current form, empty value).
  void Append(int32_t address, int32_t type, const std::string& description);
  // "Добавить": n rows from `start` on; n <= 0 adds nothing. Returns rows added.
  int32_t AddRange(int32_t start, int32_t n, int32_t type, const std::string& description);
  // "Изменить": address, description and type; read mark 0.
  void Change(int32_t i, int32_t address, const std::string& description, int32_t type);
  // "Удалить".
  void Delete(int32_t i);
  // "Копировать" into the copy buffer.
  void Copy(int32_t i);
  // "Вставить" after variable i from the copy buffer (address + 1, and the
  // buffer's address steps on). False when nothing happened.
  bool Paste(int32_t i);
  // "Вставить копию регистра с инкрементом адреса" after variable i.
  bool InsertCopy(int32_t i);
  // Exchanges two variables; nothing for the same or an outside index.
  void SwapRows(int32_t a, int32_t b);
  // "Увеличить адрес регистра +" / "Уменьшить адрес регистра  -" (0 -> 65535).
  void IncAddress(int32_t i);
  void DecAddress(int32_t i);
  // "Очистить таблицу".
  void Clear();

  CopyBuffer copy_buffer;
  void ClearCopyBuffer() { copy_buffer = CopyBuffer(); }

 private:
  std::vector<VariableRow> rows_;
};

}  // namespace modbus
