#pragma once
// What the channel editor sends next while it writes live: the whole frame
// when the channel count changed, else the first run of changed channels,
// at most 200 of them, aligned to whole registers (two channels a register,
// the lower one in the low byte). What stays different goes with the next
// tick. Also the small rules of the editor's inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/dmx_frame.h"

namespace lighting {

struct DmxLiveWrite {
  enum Kind { kNothing, kWholeFrame, kOneRegister, kRegisters } kind = kNothing;
  uint16_t first_register = 0;
  uint16_t registers = 0;  // 1 for kOneRegister
};

DmxLiveWrite NextLiveWrite(const DMX512FRAME& frame, const DMX512FRAME& sent);
// The register values of a step (channels from 2 x first_register on).
std::vector<uint16_t> LiveWriteValues(const DMX512FRAME& frame, const DmxLiveWrite& step);
// After a successful step: the channels it carried copied into `sent`.
void MarkLiveWriteSent(const DMX512FRAME& frame, const DmxLiveWrite& step, DMX512FRAME& sent);

// The chosen name with the extension appended unless it ends with it
// exactly (case included).
std::string DmxFileNameWithExtension(const std::string& name, const std::string& extension);

}  // namespace lighting
