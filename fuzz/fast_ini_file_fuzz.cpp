// Fuzz target: TFastIniFile parses any bytes as "params.ini", answers typed
// reads, loads grid rows and fonts from it, and what it writes parses back
// into the same file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_file_bytes.h"
#include "foundation/convert_error.h"
#include "foundation/fast_ini_file.h"

namespace {

class IniFuzzGrid final : public TGridCells {
 public:
  int ColCount() const override { return 4; }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  void SetRowCount(int rows) override {
    if (rows > 2000) std::abort();  // rows only grow one key at a time
    rows_.resize(static_cast<size_t>(rows), std::vector<std::string>(4));
  }
  std::string Cell(int col, int row) const override {
    return rows_.at(static_cast<size_t>(row))[static_cast<size_t>(col)];
  }
  void SetCell(int col, int row, const std::string& text) override {
    if (text.size() > 255 * 4) std::abort();
    rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col)) = text;
  }

 private:
  std::vector<std::vector<std::string>> rows_ = std::vector<std::vector<std::string>>(
      2, std::vector<std::string>(4));
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);

  int budget = 64;
  for (int s = 0; s < ini.SectionCount() && budget > 0; ++s) {
    TIniSection* section = ini.SectionAt(s);
    ini.ValueSection = section->Name();
    for (int i = 0; i < section->Count() && --budget > 0; ++i) {
      const TIniParam* p = section->ParamAt(i);
      (void)ini.ReadInteger(section->Name(), p->Name(), 0);
      (void)ini.ReadFloat(section->Name(), p->Name(), 0.0);
      const TIniParam& v = ini.ReadValue(p->Name());
      (void)v.WholeInteger();
      (void)v.WholeDecimal();
      try {
        (void)v.AsDateTime();
      } catch (const EConvertError&) {
      }
      try {
        (void)ini.ReadDateTime(section->Name(), p->Name(), QDateTime());
        (void)ini.ReadTime(section->Name(), p->Name(), QTime());
      } catch (const EConvertError&) {
      }
    }
    IniFuzzGrid grid;
    ini.LoadRows(section->Name(), grid, 0);
    TFontInfo font;
    (void)ini.ReadFontInfo(section->Name(), "F", font);
  }

  // The file written from the parse is a fixed point of parse and write.
  // The written file is code page 1251; the one kind it cannot answer for is
  // 1251 text whose bytes are also UTF-8 of 1251 letters ("Р°" reads as
  // "а"), which the reader takes for a UTF-8 file typed by hand.
  const std::string first = ini.ToFileBytes();
  TFastIniFile again("", true);
  again.LoadFromBytes(first);
  if (!initext::IsUtf8FileText(first) && again.ToFileBytes() != first) std::abort();

  const std::string text(bytes.substr(0, 64));
  ini.WriteString("", text, text);
  ini.WriteFloat("Graph", "Scale", static_cast<double>(size) * 1e-3);
  IniFuzzGrid grid;
  ini.SaveRows("Rows", grid, 0);
  if (ini.SectionCount() > 0) ini.EraseSection(ini.SectionAt(0)->Name());
  TFastIniFile written("", true);
  written.LoadFromBytes(ini.ToFileBytes());
  (void)written.SectionExists("Graph");
  return 0;
}
