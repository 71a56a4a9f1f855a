// Fuzz target: TMYIniFile parses any bytes as "ormix.ini", answers reads
// and writes, and what it writes parses back into the same file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/ini_file_bytes.h"
#include "foundation/my_ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TMYIniFile ini("", true);
  ini.LoadFromBytes(bytes);

  // Reads over whatever was found, in the order a settings reader uses.
  int budget = 64;
  for (const auto& section : ini.Sections()) {
    for (const auto& key : section.Keys) {
      if (--budget < 0) break;
      (void)ini.ReadInteger(section.Name, key.Name, 0);
      (void)ini.ReadFloat(section.Name, key.Name, 0.0);
      (void)ini.ReadBool(section.Name, key.Name, false);
      (void)ini.ReadMultiLineString(section.Name, key.Name, "");
      (void)EscapeLineBreaks(key.Value.Text);
    }
  }
  (void)UnescapeLineBreaks(bytes);

  // The file written from the parse is a fixed point of parse and write.
  // The written file is code page 1251; the one kind it cannot answer for is
  // 1251 text whose bytes are also UTF-8 of 1251 letters ("Р°" reads as
  // "а"), which the reader takes for a UTF-8 file typed by hand.
  const std::string first = ini.ToFileBytes();
  TMYIniFile again("", true);
  again.LoadFromBytes(first);
  if (!initext::IsUtf8FileText(first) && again.ToFileBytes() != first) std::abort();

  // Writes into existing and new sections, with text from the input.
  const std::string text(bytes.substr(0, 64));
  if (!ini.Sections().empty()) {
    const std::string name = ini.Sections().front().Name;
    ini.WriteMultiLineString(name, "Comment", text);
    if (UnescapeLineBreaks(EscapeLineBreaks(text)).size() < text.size()) std::abort();
  }
  ini.WriteString("SETUP", text.empty() ? "k" : text, text);
  ini.WriteFloat("SETUP", "F", static_cast<double>(size) / 7.0);
  TMYIniFile written("", true);
  written.LoadFromBytes(ini.ToFileBytes());
  (void)written.SectionExists("SETUP");
  return 0;
}
