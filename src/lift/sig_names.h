#pragma once
// The signal names file "SigNames.ini": per lift type the names of the
// eight alarm signals of the lift's control station and of the type
// itself, which signals are inverted and delayed and the delay. Six types
// are built in; the file overrides them key by key and may add types.
// Every operation opens the file named by SigNamesFilePath, does its one
// job and closes it; nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>

// The file every operation uses ("SigNames.ini" at start; the lift windows
// set it to the file of their site).
extern std::string SigNamesFilePath;
// The number of lift types (6 at start).
extern int32_t LiftTypeCount;

inline constexpr int kSignalCount = 9;  // eight alarm signals and the type's name

// The key of signal index 0..8 ("TO" ... "FS", "LiftName"); null past 8.
const char* SignalKey(int index);

std::string DefaultSignalName(int type, int index);
int32_t DefaultAlarmNormMask(int type);
int32_t DefaultAlarmTimeMask(int type);
int32_t DefaultTimeDelay(int type);

// The file's value, or the built-in one when the file or the key is
// missing; "???" for an index past 8. Names are cut to 127 characters.
std::string GetSignalName(int type, int index);
// The alarm settings as ReadAlarmSettings reads them: nothing when the
// type's settings in the file are damaged.
std::optional<int32_t> GetAlarmNormMask(int type);
std::optional<int32_t> GetAlarmTimeMask(int type);
std::optional<int32_t> GetTimeDelay(int type);
// The highest alarm delay, seconds (the controller keeps it in 5-s steps
// in one byte).
inline constexpr int32_t kMaxAlarmDelay = 255 * 5;
// The three alarm settings of a type as they go into a controller
// ("Стандартные"): built-in where the file or the key is missing. False,
// with nothing changed and the text naming the file and the line in
// `error`, when the file holds one that is damaged or outside its field
// (masks 0..255, delay 0..1275 s): it is never read as 0 or as its leading
// digits.
bool ReadAlarmSettings(int type, int32_t* norm_mask, int32_t* time_mask, int32_t* delay, std::string* error);

// Write one key into the type's section, making the file and the section
// when missing; an index past 8 writes nothing. Each write replaces the
// whole file at once; false when it could not be written (the file then
// stays as it was).
bool SetSignalName(int type, int index, const std::string& name);
bool WriteLiftTypeInteger(int type, int32_t value, const char* key);
inline bool SetAlarmNormMask(int type, uint8_t mask) { return WriteLiftTypeInteger(type, mask, "AlarmNormMask"); }
inline bool SetAlarmTimeMask(int type, uint8_t mask) { return WriteLiftTypeInteger(type, mask, "AlarmTimeMask"); }
inline bool SetTimeDelay(int type, int32_t seconds) { return WriteLiftTypeInteger(type, seconds, "TimeDelay"); }

// Every type 0 .. LiftTypeCount - 1 gets the built-in names and settings
// (types past 5 those of type 0); other keys and sections stay, unless
// `fresh` asks for a file of the built-in types alone. The file is
// replaced at once: false, with the file as it was, when it could not be
// written.
bool WriteDefaultSignalNames(bool fresh = false);
// LiftTypeCount := the number of sections Type0, Type1 ... present one
// after another (at most 255), when the file exists and has at least one.
void LoadLiftTypeCount();
