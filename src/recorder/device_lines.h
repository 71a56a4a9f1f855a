#pragma once
// The parameter lines of one block of DEVICE.INI (name=value after the
// block line), read into the block type's parameter list of DEVICE.TXT and
// written back from it: a parameter at its default has no line, lines of
// unknown parameters stay, parameters that had no line get one at the end
// of the block.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "recorder/device_txt.h"

namespace recorder {

// The block of the line editor: the `ordinal`-th block line, without error,
// at `address`, whose name begins with `name`.
struct ParameterBlock {
  int ordinal = 0;
  int32_t address = -1;
  std::string name;  // file bytes
};

// Reads the block's lines of the file `path` (its bytes `file_bytes`) into
// the list's current values and present-in-line flags, after checking every
// number of the file (CheckDeviceIniNumbers) and of the block's parameter
// lines: a BOOL, INT, SELECT or BITS value that is no whole number, an INT
// outside its description's MIN..MAX, a FLOAT that is no number or outside
// its MIN..MAX. kDamaged (with the refusal naming the file and the line in
// `error`) changes nothing in the list; kNoBlock when the block is not found
// before a code section.
enum class ParameterLoad { kLoaded, kNoBlock, kDamaged };
ParameterLoad LoadParameterValues(const std::string& path, const std::string& file_bytes, const ParameterBlock& block,
                                  ParamList& list, std::string* error);

// Every number of a DEVICE.INI that goes to or comes from the recorder:
// CheckDeviceIniNumbers, and the parameter lines of every block whose type
// DEVICE.TXT (`txt_path`) describes, each as LoadParameterValues checks
// them ("SPEED=7x" for an INT is refused). A block whose type the file does
// not describe, or a DEVICE.TXT that cannot be read, leaves its lines to
// the numbers' check alone. False with the refusal naming the file and the
// line in `error`.
bool CheckRecorderFile(const std::string& path, std::string_view bytes, const std::string& txt_path,
                       std::string* error);

// The current value equals the default (BOOL both zero or both not; texts
// with letter case counting).
bool ValueEqualsDefault(const DI_PARAM& param);
// The line's value text of the current value: "%01.8f" for FLOAT (point
// separator whatever the locale).
std::string ParameterValueText(const DI_PARAM& param);
// The range an INT parameter's number box offers. Without MIN and MAX it is
// 0..255, widened to hold a value read from the file, so a value the
// description does not bound is kept.
std::pair<int32_t, int32_t> IntegerRange(const DI_PARAM& param);

// Rewrites the block's parameter lines. Parameters "with a control" are
// those whose `control` is set; `take_value` copies each one's control value
// into its current value before it is written. The free line, when not
// empty, follows the parameters. Nothing when the block is not found.
std::optional<std::string> RewriteParameterLines(const std::string& file_bytes, const ParameterBlock& block,
                                                 ParamList& list, const std::string& free_line,
                                                 const std::function<void(DI_PARAM&)>& take_value);

}  // namespace recorder
