/*
 * Turns the automation situations into forms that can be edited and stored. Typed fields are
 * parsed with a refusal text, ranges are checked per block kind, and each channel's pair of mask
 * bits is handled as one three-way state. The settings go to and from INI bytes: saving lays them
 * over the file's existing content, and loading replaces the caller's settings only when every
 * value was accepted.
 */
#include "gas/gouf2_situations.h"

#include <algorithm>
#include <cerrno>

#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"

namespace gas {

// The result fits an int because an accepted value lies between min and max. refusal may be null
// when the caller needs no message.
std::optional<int> ReadGouf2Field(std::string_view text, int min, int max, std::string* refusal) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, min, max);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// A blank field means no logical number. The typed range ends one below kGouf2NoLogical, so that
// marker cannot be entered as a number.
std::optional<uint8_t> ReadGouf2Logical(std::string_view text, std::string* refusal) {
  if (text.find_first_not_of(" \t") == std::string_view::npos) return kGouf2NoLogical;
  const std::optional<int> value = ReadGouf2Field(text, 0, kGouf2NoLogical - 1, refusal);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

int Gouf2SignalsPerBlock(int kind) {
  return kind >= 0 && kind < static_cast<int>(kGouf2BlockKinds.size())
             ? kGouf2BlockKinds[static_cast<size_t>(kind)].signals_per_block
             : 1;
}

// For an unknown kind the result is 0, which CheckGouf2Situation takes as no limit on the block
// count.
int Gouf2MostBlocks(int kind) {
  return kind >= 0 && kind < static_cast<int>(kGouf2BlockKinds.size())
             ? kGouf2BlockKinds[static_cast<size_t>(kind)].most_blocks
             : 0;
}

// With one signal per block, first signal 250 and 5 blocks give 255 and pass, while 6 blocks give
// 256 and mark both fields. Later tests overwrite earlier marks, so a negative value is shown as a
// bad value.
Gouf2SituationCheck CheckGouf2Situation(int kind, int first_signal, int block_count) {
  Gouf2SituationCheck check;
  // The sum is formed in 64 bits so that large typed numbers do not overflow int.
  const long long last = static_cast<long long>(first_signal) +
                         static_cast<long long>(block_count) * Gouf2SignalsPerBlock(kind);
  if (last > 255) check.start_mark = check.count_mark = kGouf2TooManyBlocks;
  if (first_signal < 0) check.start_mark = kGouf2BadValue;
  if (block_count < 0) check.count_mark = kGouf2BadValue;
  const int most = Gouf2MostBlocks(kind);
  if (most > 0 && block_count > most) check.count_mark = kGouf2TooManyBlocks;
  return check;
}

// Here a set bit means the situation acts on the channel, unlike the control bits, where 1 means
// off. On wins if both masks hold the bit. The channel must lie within the 40 mask bits, since a
// bit past them reads as 1.
int Gouf2SituationChannelState(const GOUF2_SITUATION& situation, int channel) {
  if (Gouf2Bit(situation.on_mask, channel)) return kGouf2SituationOn;
  if (Gouf2Bit(situation.off_mask, channel)) return kGouf2SituationOff;
  return kGouf2SituationNothing;
}

// Both masks are written each time, so a channel never ends up set in both, and any other state
// clears the two bits.
void SetGouf2SituationChannelState(GOUF2_SITUATION& situation, int channel, int state) {
  SetGouf2Bit(situation.on_mask, channel, state == kGouf2SituationOn);
  SetGouf2Bit(situation.off_mask, channel, state == kGouf2SituationOff);
}

// The cycle is nothing, on, off and nothing again. An unknown state goes to on.
int NextGouf2SituationChannelState(int state) {
  if (state == kGouf2SituationOn) return kGouf2SituationOff;
  if (state == kGouf2SituationOff) return kGouf2SituationNothing;
  return kGouf2SituationOn;
}

namespace {

constexpr const char* kGouf2GasSection = "GAZCFG";
constexpr const char* kGouf2OutputSection = "OBORUDCFG";

std::string Gouf2Key(const char* name, size_t i) { return name + std::to_string(i); }

}  // namespace

// Starting from the old bytes keeps keys that are not written here. Mask keys carry the situation
// and then the byte, so "ON13" is byte 3 of situation 1.
std::string WriteGouf2ConfigBytes(std::string_view old_bytes, const GOUF2_SETTINGS& settings) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes(old_bytes);
  for (size_t i = 0; i < 4; ++i) {
    const GOUF2_SITUATION& s = settings.situations[i];
    ini.WriteInteger(kGouf2GasSection, Gouf2Key("BEGIN", i), s.first_signal);
    ini.WriteInteger(kGouf2GasSection, Gouf2Key("COUNT", i), s.block_count);
    ini.WriteInteger(kGouf2GasSection, Gouf2Key("TYPE", i), s.type);
    for (size_t n = 0; n < 5; ++n) {
      ini.WriteInteger(kGouf2OutputSection, Gouf2Key("ON", i) + std::to_string(n), s.on_mask[n]);
      ini.WriteInteger(kGouf2OutputSection, Gouf2Key("OFF", i) + std::to_string(n), s.off_mask[n]);
    }
    // Only this kind uses the logical numbers. The high bits of the type are flags, so they are
    // masked off before the comparison.
    if ((s.type & 0x0F) == kGouf2LogicalKind) {
      // The cap is the size of the logical array. A negative count writes nothing.
      const int count = std::min(s.block_count, 256);
      for (int n = 0; n < count; ++n)
        ini.WriteInteger(kGouf2GasSection, Gouf2Key("NZT", i) + "#" + std::to_string(n),
                         s.logical[static_cast<size_t>(n)]);
    }
  }
  std::string bytes = ini.ToFileBytes();
  ini.ClearModified();
  return bytes;
}

bool ReadGouf2ConfigBytes(std::string_view bytes, const std::string& path, GOUF2_SETTINGS* settings,
                          std::string* error) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // A missing key takes its default; a present one must hold one number of
  // its field.
  auto number = [&](const char* section, const std::string& key, int fallback, int max) {
    if (!ini.ValueExists(section, key)) return fallback;
    return static_cast<int>(check.IniInteger(section, key, ini.ReadString(section, key, ""), 0, max).value_or(fallback));
  };
  // Values go into a copy, so a refused file leaves the caller's settings untouched. Logical
  // numbers the file does not cover keep their present values.
  GOUF2_SETTINGS read = *settings;
  // After a bad value the current situation is still finished with fallbacks, but no further one
  // is read.
  for (size_t i = 0; i < 4 && check.ok(); ++i) {
    GOUF2_SITUATION& s = read.situations[i];
    s.first_signal = number(kGouf2GasSection, Gouf2Key("BEGIN", i), 0, kGouf2MaxField);
    s.block_count = number(kGouf2GasSection, Gouf2Key("COUNT", i), 0, kGouf2MaxField);
    s.type = number(kGouf2GasSection, Gouf2Key("TYPE", i), 0, kGouf2HighestType);
    for (size_t n = 0; n < 5; ++n) {
      s.on_mask[n] = static_cast<uint8_t>(number(kGouf2OutputSection, Gouf2Key("ON", i) + std::to_string(n), 0, 255));
      s.off_mask[n] = static_cast<uint8_t>(number(kGouf2OutputSection, Gouf2Key("OFF", i) + std::to_string(n), 0, 255));
    }
    // The kind and count decide which keys are looked up, so both must be read before this point.
    if ((s.type & 0x0F) == kGouf2LogicalKind) {
      const int count = std::clamp(s.block_count, 0, 256);
      for (int n = 0; n < count; ++n)
        s.logical[static_cast<size_t>(n)] = static_cast<uint8_t>(
            number(kGouf2GasSection, Gouf2Key("NZT", i) + "#" + std::to_string(n), kGouf2NoLogical, 255));
    }
  }
  ini.ClearModified();
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  *settings = read;
  return true;
}

bool SaveGouf2Config(const std::string& path, const GOUF2_SETTINGS& settings, std::string* reason) {
  // The file's other keys are kept: one that is there but cannot be read
  // is not written over.
  std::string old_bytes;
  int code = 0;
  // ENOENT is accepted: old_bytes is then empty and the new file starts with just these settings.
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, old_bytes, &code) && code != ENOENT) {
    if (reason) *reason = sys::WholeFileReadText(path, sys::kSettingsFileLimit, code);
    return false;
  }
  const services::FileSave saved = services::SaveUserFile(path, WriteGouf2ConfigBytes(old_bytes, settings));
  if (!saved && reason) *reason = saved.reason;
  return saved.ok;
}

// A failure to read the file and a refused value both report through error, and neither changes
// the settings.
bool LoadGouf2Config(const std::string& path, GOUF2_SETTINGS* settings, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return ReadGouf2ConfigBytes(bytes, path, settings, error);
}

}  // namespace gas
