#pragma once
// The automation situations of the ГОуФ-2 as the "Автоматика" page edits
// them: the gas alarm block kinds, the rules a situation must keep, the
// channel states of the situation buttons and the configuration file
// ".gou" (ini layout; the automation delay is not kept in it).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gas/gouf2_records.h"

namespace gas {

struct Gouf2BlockKind {
  const char* text;
  int signals_per_block;
  int most_blocks;  // 0: no limit
};
inline constexpr std::array<Gouf2BlockKind, 6> kGouf2BlockKinds{{
    {"Блоки АС (ППГ)", 3, 0},
    {"Бурен (Г)", 1, 8},
    {"НЗТ-1", 2, 0},
    {"Бурен (RS-232)", 2, 0},
    {"Блоки АС (1 питание, ПГ)", 2, 0},
    {"Блоки АС (ГПП)", 3, 0},
}};
// The kind with logical numbers (НЗТ-1).
inline constexpr int kGouf2LogicalKind = 2;
// Other kind values count one signal per block, without a limit.
int Gouf2SignalsPerBlock(int kind);
int Gouf2MostBlocks(int kind);

// "Указно слишком много блоков", "Введено неправильное значение".
inline constexpr const char* kGouf2TooManyBlocks = "Указно слишком много блоков";
inline constexpr const char* kGouf2BadValue = "Введено неправильное значение";

// What is wrong with a situation's first signal and block count.
struct Gouf2SituationCheck {
  std::string start_mark;  // the mark of "Начало" ("" when it is right)
  std::string count_mark;  // the mark of "Количество"
  bool ok() const { return start_mark.empty() && count_mark.empty(); }
};
Gouf2SituationCheck CheckGouf2Situation(int kind, int first_signal, int block_count);

// A number typed in the ГОуФ-2 window: one whole decimal number of
// [min, max] alone (blanks around it), nothing for any other text; 256 is
// never 0, "12a" never 12, "2,5" never 2. `refusal` (when given) gets the
// message naming the range.
std::optional<int> ReadGouf2Field(std::string_view text, int min, int max, std::string* refusal = nullptr);
// The unit address (0..255), a situation's first signal and block count.
inline constexpr int kGouf2MaxField = 255;
// A situation's type: the block kind (bits 0..3), the inverted gas signal
// (bit 4) and the alarm (bit 5).
inline constexpr int kGouf2HighestType = 63;
// A block's logical number typed in the НЗТ-1 dialog: an empty cell is 255
// (none), otherwise one number of 0..254.
inline constexpr uint8_t kGouf2NoLogical = 255;
std::optional<uint8_t> ReadGouf2Logical(std::string_view text, std::string* refusal = nullptr);

// The state of a situation channel button: 0 on (in the ON mask), 1 off (in
// the OFF mask), 3 nothing to do (in neither).
inline constexpr int kGouf2SituationOn = 0;
inline constexpr int kGouf2SituationOff = 1;
inline constexpr int kGouf2SituationNothing = 3;
int Gouf2SituationChannelState(const GOUF2_SITUATION& situation, int channel);
void SetGouf2SituationChannelState(GOUF2_SITUATION& situation, int channel, int state);
// A click moves a button on: on, off, nothing, on...
int NextGouf2SituationChannelState(int state);

// The configuration file: the four situations written into the ini bytes
// given (keys already there stay), and read back from ini bytes into
// `settings` (the delay is left as it is; a missing key reads as 0, a
// missing logical number as none). A number that is damaged or outside its
// field (start, count, masks and logical numbers 0..255, type 0..63; never
// cut to 8 bits) refuses the file: false, `settings` untouched, the text
// naming `path` and the line in `error`.
std::string WriteGouf2ConfigBytes(std::string_view old_bytes, const GOUF2_SETTINGS& settings);
bool ReadGouf2ConfigBytes(std::string_view bytes, const std::string& path, GOUF2_SETTINGS* settings,
                          std::string* error);
// The same on a file: saved as a user's file (roll-back copy, temporary
// file, rename); false with the reason when it was not written. Loading a
// missing, unreadable or refused file is false (the text in `error`) and
// changes nothing.
bool SaveGouf2Config(const std::string& path, const GOUF2_SETTINGS& settings, std::string* reason);
bool LoadGouf2Config(const std::string& path, GOUF2_SETTINGS* settings, std::string* error);

}  // namespace gas
