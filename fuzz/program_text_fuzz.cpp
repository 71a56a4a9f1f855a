// Arbitrary bytes as a control-program text ("object.src") and as a compiled
// "object.prg": the compiler never writes past its buffer, a compiled
// program converts back to a text that compiles to the same commands (their needed operands), and
// any compiled file converts to text without a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "site/program_commands.h"
#include "site/program_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr int kRoom = 64;
  std::vector<SProgCommand> commands(kRoom);
  int count = 0;
  SProgramCompileError error;
  if (CompileProgramLines(site::SplitProgramLines(bytes), commands.data(), kRoom, &count, &error)) {
    if (count < 0 || count > kRoom) std::abort();
    const std::string text = site::ProgramSourceFromBinary(site::FormatProgramFile(commands.data(), count));
    std::vector<SProgCommand> again(kRoom);
    int again_count = 0;
    if (!CompileProgramLines(site::SplitProgramLines(text), again.data(), kRoom, &again_count, &error)) std::abort();
    if (again_count != count) std::abort();
    // A command keeps the operands it needs; one it does not need (an END
    // with a number after it) is not written back.
    for (int i = 0; i < count; ++i) {
      const uint8_t code = commands[static_cast<size_t>(i)].bytes[0];
      const size_t kept = code == 0 || code == 8 ? 1 : code == 1 || code == 17 ? 3 : 5;
      if (std::memcmp(again[static_cast<size_t>(i)].bytes, commands[static_cast<size_t>(i)].bytes, kept) != 0) std::abort();
    }
  } else if (error.line >= static_cast<int>(site::SplitProgramLines(bytes).size())) {
    std::abort();
  }
  (void)site::ProgramSourceFromBinary(bytes);
  for (size_t i = 0; i + 5 <= size && i < 50; i += 5) {
    SProgCommand c;
    std::memcpy(c.bytes, data + i, 5);
    std::string hint;
    DescribeProgramCommand(c, &hint);
    DescribeProgramOperand(ProgramOperand(c, 1));
  }
  return 0;
}
