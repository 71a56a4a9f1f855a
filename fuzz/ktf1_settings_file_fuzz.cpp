// Arbitrary bytes as a KTF-1 settings file ".ktf" loaded into the settings
// window's core and compared with it, over a core that holds some cells
// already: every cell holds a byte (0..255) or nothing, a cell the file
// refused keeps what it held, and what the core then saves loads back into
// an empty core as the same cells and compares with no difference.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_files.h"
#include "lines/ktf1_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfiles::TempFile file(std::string_view(reinterpret_cast<const char*>(data), size));
  lines::Ktf1Settings settings;
  // Every third cell holds a value already, as after a read of the board.
  for (int cell = 0; cell < lines::kKtf1EpromCells; cell += 3) settings.Edit(cell, (cell * 7) % 256);
  const auto before = settings.values();

  if (!settings.Load(file.path())) return 0;
  for (int cell = 0; cell < lines::kKtf1EpromCells; ++cell) {
    const auto i = static_cast<size_t>(cell);
    const std::optional<int>& value = settings.values()[i];
    if (value && (*value < 0 || *value > 255)) std::abort();
    if (settings.refused()[i] && value != before[i]) std::abort();
  }
  int differing = -1;
  if (!settings.Compare(file.path(), &differing) || differing < 0 || differing > lines::kKtf1EpromCells) std::abort();

  // The save goes to disk through the safe write and its flush: for one
  // input in eight (by its length) only, so that the run keeps its pace.
  if (size % 8 != 0) return 0;
  const fuzzfiles::TempFile saved("");
  std::string reason;
  if (!settings.Save(saved.path(), &reason)) return 0;
  lines::Ktf1Settings again;
  if (!again.Load(saved.path())) std::abort();
  for (size_t i = 0; i < static_cast<size_t>(lines::kKtf1EpromCells); ++i)
    if (again.values()[i].value_or(-1) != settings.values()[i].value_or(0) || again.refused()[i]) std::abort();
  if (!settings.Compare(saved.path(), &differing) || differing != 0) std::abort();
  return 0;
}
