// Every loader of a file the program or its operator saved, walked as one
// table: each numeric field of each loader is fed "abc", nothing, "7x", a
// number below and one above its range, and 0 where it is an address that
// no device answers at (the broadcast). A damaged number is never taken as
// 0 or as its leading digits: the file is refused with a text that names
// the file and the line (or, where a loader keeps the other rows, the row
// is marked and not taken), and what was shown before is not cleared before
// the check.
//
// A new loader adds one row to Loaders() below: how to write a good file
// (by the program's own saver where it has one), its numeric fields with
// their ranges, and how to load it over a shown state.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "autoread/auto_read_runner.h"
#include "channels/font_record.h"
#include "channels/gk_settings.h"
#include "channels/source_table_list.h"
#include "electricity/stored_choices.h"
#include "engineering/ecl_tables.h"
#include "engineering/stored_speeds.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_number.h"
#include "gas/gouf2_situations.h"
#include "gas/kio_protocol.h"
#include "gas/kio_module_list.h"
#include "gas/torvin_list_file.h"
#include "heat/mbus_search.h"
#include "heat/vist_modbus.h"
#include "gasstand/calib_file.h"
#include "gasstand/compensation_mode.h"
#include "gasstand/kalib_param.h"
#include "gasstand/stand_archive.h"
#include "gasstand/stand_settings.h"
#include "gasverify/archive_upload.h"
#include "gasverify/fan_drive.h"
#include "gasverify/place_file.h"
#include "gasverify/test_export.h"
#include "gasverify/tpr_file.h"
#include "gasverify/verify_bench.h"
#include "gasverify/verify_result_file.h"
#include "intercom/lzi_test_frame.h"
#include "intercom/sd_job.h"
#include "intercom/train_config.h"
#include "lighting/dmx_frame.h"
#include "lighting/dmx_script.h"
#include "lighting/dmx_typed_fields.h"
#include "lighting/lighting_ftp.h"
#include "lighting/rdmx_session.h"
#include "instruments/device_factory.h"
#include "instruments/device_list_rules.h"
#include "instruments/device_registry.h"
#include "lift/graph_settings.h"
#include "lift/lift_param_set.h"
#include "lift/sig_names.h"
#include "lines/found_device_view.h"
#include "lines/gpn_test.h"
#include "lines/ktf1_settings.h"
#include "logger/akron_meter.h"
#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"
#include "modbus/channel_tiles.h"
#include "modbus/modbus_session.h"
#include "modbus/serial_terminal.h"
#include "multiline/lbns_keys.h"
#include "multiline/threshold_scan.h"
#include "radionet/lora/lora_settings.h"
#include "radionet/map/map_dialogs_model.h"
#include "radionet/map/map_files.h"
#include "radionet/map/map_setup.h"
#include "radio/bench/charger_protocol.h"
#include "radio/bench/fnvpk_registers.h"
#include "radio/counters/tile_commands.h"
#include "radio/bench/tdve_list_rows.h"
#include "radio/bench/tdvk_pulses.h"
#include "radio/bench/tdvk_settings.h"
#include "radio/bench/workbench_settings.h"
#include "radio/frames/link_test_choices.h"
#include "radio/frames/rtr_meters.h"
#include "radio/frames/workbench_frames.h"
#include "radio/send_path.h"
#include "radio/server/radio_server.h"
#include "radionet/positions/calibration_file.h"
#include "radionet/positions/object_positions.h"
#include "radionet/positions/position_map.h"
#include "radionet/scanner/scan_file.h"
#include "modbus/variable_file.h"
#include "network/block_description.h"
#include "network/fnvme_settings.h"
#include "network/key_loop_files.h"
#include "network/multi_term.h"
#include "network/telnet_params.h"
#include "panels/uvl_pages.h"
#include "radio/receiver_lists.h"
#include "recorder/channel_lines.h"
#include "recorder/channel_templates.h"
#include "recorder/device_ini.h"
#include "recorder/device_lines.h"
#include "recorder/device_txt.h"
#include "recorder/editor_rows.h"
#include "recorder/editor_settings.h"
#include "foundation/my_ini_file.h"
#include "foundation/window_placement.h"
#include "link/link_settings.h"
#include "shell/settings.h"
#include "site/controller_identity.h"
#include "site/equipment_table_file.h"
#include "site/found_device_list.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/program_templates.h"
#include "site/site_list.h"
#include "site/trace_list.h"
#include "platform/codepage.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// One numeric field of a loader's file: an ini key, its range, whether it
// is a device address (0 then is refused too), and whether it is a decimal
// number. `damages` replaces the standard damaged texts for a field that
// is not a plain number (a serial in two parts, say).
struct Field {
  // Empty for a field found by its place in a line. WithValue tests `line` first, so section and
  // key matter only when `line` is 0, and the test's trace message makes the same choice.
  std::string section;
  std::string key;
  // Inclusive lower end. Damages steps just below it, so the value here must be the lowest number
  // the loader accepts: with 0 the damaged text is -1. It has no effect when the field brings its
  // own damages.
  double min = 0;
  // Inclusive upper end, held as a double so that one step above INT32_MAX or UINT32_MAX is still
  // exact: 2147483647 gives the damaged text 2147483648 without overflow.
  double max = 0;
  bool address = false;
  // Chooses the step past the range, 0.5 instead of 1, and makes the damaged text a number with a
  // fraction. A whole-number loader would refuse such a text for its form, which would hide a
  // missing range check.
  bool decimal = false;
  // When not empty, the list stands in place of the whole standard set, including the 0 of an
  // address. Every text in it must be one the loader refuses or marks, since the test treats them
  // all alike.
  std::vector<std::string> damages{};
  // A text file of lines of numbers separated by blanks (no ini): the
  // number `column` (from 0) of line `line` (from 1).
  int line = 0;
  // Read only when `width` is 0. Runs of blanks count as one separator, so in "  8   5 4" column 1
  // is the 5.
  int column = 0;
  // A field of fixed width in such a line: `width` bytes from byte
  // `offset` (the damaged text padded with blanks to the width).
  int offset = 0;
  // Any value above 0 selects the fixed-width way in WithValue. Only the shorter texts are padded:
  // a damage longer than the width is written whole and pushes the rest of the line to the right.
  int width = 0;
};

// A field of a file of lines of numbers.
Field LineField(int line, int column, double min, double max) {
  // Leaves section and key empty because the number has no name. `decimal` and `address` stay
  // false, so the damaged texts lie one whole step outside the range. CfgField and the journal's
  // fields start from this and then set an offset and a width.
  Field field{"", "", min, max};
  field.line = line;
  field.column = column;
  return field;
}

// What a load did to the state it was given.
struct Outcome {
  // For a loader that marks rows this stays true on a damaged number, and the test then looks at
  // `marked` instead of `error`.
  bool loaded = false;
  // The test looks in it for the full path of the file and for the number of the damaged line, so
  // a general message such as a bare "cannot read" fails the row.
  std::string error;   // the operator's text of a refusal
  // Has to come out false for the good file and true for each damaged one. Loaders of remembered
  // choices have no shown record to compare, so they report here that a default survived. Their
  // good values must therefore differ from the defaults, or the good run fails as having changed
  // nothing.
  bool kept = true;    // the state shown before is unchanged
  // Must contain "[section] key:" of the damaged field, and must be empty after the good file.
  // Loaders that get a report in another form build this text themselves from the line number in
  // the report.
  std::string marked;  // a loader that marks rows: its marks
};

// One row of the table. The test calls write_good once, loads that file, then writes a damaged
// copy per field and text to the same path and calls load again. So load has to set up its own
// shown state on each call and may not rely on the one before.
struct Loader {
  // Groups the counts printed at the end. Loaders with the same family text are added up together.
  const char* family;
  const char* name;
  // Name inside a temporary folder that each loader gets for itself. It is not free to choose
  // where the program derives the file from a folder, as with merc203.ini, whose loader is given
  // the folder alone.
  const char* file_name;
  // A good file, as the program writes it.
  std::function<std::string(const std::string& path)> write_good;
  // Each entry must be present in the good file: WithValue returns nothing for a missing key, and
  // the test stops there instead of passing over the field.
  std::vector<Field> fields;
  // Loads the file over a shown state that differs from the good file.
  std::function<Outcome(const std::string& path)> load;
  // The loader keeps the other rows and marks the damaged one (a text that
  // is no number at all still refuses the file).
  bool marks_rows = false;
};

// Formats the two out-of-range texts. The 64-bit cast leaves room for one step beyond the 32-bit
// limits: a minimum of INT32_MIN gives "-2147483649", and UINT32_MAX gives "4294967296".
std::string Number(double value, bool decimal) {
  if (!decimal) return std::to_string(static_cast<int64_t>(value));
  // Writes six digits after the point and no exponent, so 1e12 + 0.5 becomes
  // "1000000000000.500000". The loader then meets a plain number that is wrong by its size alone.
  std::string text = std::to_string(value);
  return text;
}

// The damaged texts of a field.
std::vector<std::string> Damages(const Field& field) {
  // A field's own list ends the matter here. Its min, max and address are then not looked at,
  // which is why many such fields carry 0 and 0 as their range.
  if (!field.damages.empty()) return field.damages;
  // Half a unit is enough to leave a decimal range, and it is exact in a double at the sizes used
  // here: a limit of 1e6 becomes 1000000.5.
  const double step = field.decimal ? 0.5 : 1;
  // The first three texts catch the usual ways a lenient parser goes wrong: "abc" and the empty
  // text read as 0, "7x" read as 7. For a range of 0 to 255 the last two are "-1" and "256", which
  // a cast to a byte would turn into 255 and 0.
  std::vector<std::string> texts = {"abc", "", "7x", Number(field.min - step, field.decimal),
                                    Number(field.max + step, field.decimal)};
  // A range of 1 to 247 already has 0 as its below-range text, so here it is simply tried twice.
  // The line matters for an address range that starts above 1.
  if (field.address && field.min > 0) texts.push_back("0");
  return texts;
}

// The file with the value of `key` in `section` replaced; its line in
// `line`. Empty when the good file lacks the key.
std::string WithValue(const std::string& bytes, const Field& field, const std::string& value, int* line) {
  // Two ways to find the value: by its place in a numbered line, or by section and key. Both leave
  // the rest of the bytes as they were, so exactly one value of the file is wrong and the line
  // number handed back is the one the refusal has to name.
  if (field.line > 0) {
    *line = field.line;
    size_t start = 0;
    for (int n = 1; n < field.line; ++n) start = bytes.find('\n', start) + 1;
    // Fixed columns are replaced by byte position without looking at what stands there, so the
    // offsets in the loaders below follow the exact layout the savers write.
    if (field.width > 0) {
      std::string padded = value;
      // Blanks fill a short text up to the width so that the later columns keep their places: "7x"
      // in a field of 3 becomes "7x ", and the empty text becomes three blanks. Longer texts such
      // as "70000" are not cut, since the overflow is what is being tested.
      if (padded.size() < static_cast<size_t>(field.width)) padded.resize(static_cast<size_t>(field.width), ' ');
      // The original field is left out by its full width whatever the length of the new text, so
      // the separator after it stays and the next column still begins behind a separator.
      return bytes.substr(0, start + static_cast<size_t>(field.offset)) + padded +
             bytes.substr(start + static_cast<size_t>(field.offset + field.width));
    }
    // Numbers separated by blanks are found by counting tokens from the start of the line, not by
    // position.
    size_t at = start;
    // Runs until the wanted column is found or the line ends. Each pass takes one token: `at` is
    // its first byte and `end` the byte after it.
    for (int c = 0;; ++c) {
      at = bytes.find_first_not_of(' ', at);
      // A line with fewer numbers than the field claims gives the empty text, and the test reports
      // that as a wrong table row, not as a loader's fault.
      if (at == std::string::npos || bytes[at] == '\r' || bytes[at] == '\n') return {};
      // The carriage return counts as an end too, so replacing the last number of a line keeps its
      // line break whole.
      const size_t end = bytes.find_first_of(" \r\n", at);
      // An empty value drops the number and leaves the blanks on both sides. "8 5 4" with column 1
      // emptied is "8  4", a line with one number too few.
      if (c == field.column) return bytes.substr(0, at) + value + bytes.substr(end);
      at = end;
    }
  }
  *line = foundation::IniKeyLine(bytes, field.section, field.key);
  // IniKeyLine answers 0 for a key it does not find. Real line numbers start at 1, so 0 can serve
  // as the sign for a missing key.
  if (*line == 0) return {};
  size_t start = 0;
  for (int n = 1; n < *line; ++n) start = bytes.find('\n', start) + 1;
  // The first '=' of the line ends the key. A value that holds an '=' itself would be replaced
  // whole, since the search starts at the beginning of the line.
  const size_t eq = bytes.find('=', start);
  size_t end = bytes.find('\n', start);
  // The key may stand on the last line of a file without a final line break.
  if (end == std::string::npos) end = bytes.size();
  // Keeps the carriage return out of the replaced part. Without this step "Adr=5" would lose it
  // and the damaged copy would differ from the good file in its line ending too.
  if (end > start && bytes[end - 1] == '\r') --end;
  // Keeps everything up to and including the '='. With the value "7x" the line "Adr=5" becomes
  // "Adr=7x", and an empty value leaves "Adr=", a key that is present but blank.
  return bytes.substr(0, eq + 1) + value + bytes.substr(end);
}

// ---- gas: the KIO module list (".gdu") and the TORVIN-D tile list (".trvd")

const gas::KioListEntry kShownKio{20, gas::KioSerialPack(1, 2)};

// The serial's texts break one part at a time: a letter in the first or second part, a first part
// of three digits, a second part of seven, and no second part at all. Min and max are 0 because
// the list replaces them.
Loader KioList() {
  return {"gas", "КИО: список модулей", "line.gdu",
          [](const std::string& path) {
            // The second entry carries a default serial, so the good file also shows that a module
            // without a number is accepted.
            EXPECT_TRUE(gas::SaveKioList(path, {{5, gas::KioSerialPack(12, 12345)}, {9, gas::KioSerial{}}}));
            return ReadFileBytes(path);
          },
          {{"Kio0", "Adr", 1, 247, true},
           {"Kio1", "Adr", 1, 247, true},
           {"Kio0", "SerNum", 0, 0, false, false, {"abc", "", "1x-012345", "12-0123x5", "123-012345", "12-1234567", "12"}}},
          [](const std::string& path) {
            // One entry with address 20, which the file does not contain. After a good load the
            // list holds addresses 5 and 9, so both the count and the first entry would give away
            // a partial load.
            std::vector<gas::KioListEntry> entries{kShownKio};
            Outcome out;
            // The list goes in filled. A loader that cleared it before checking the numbers would
            // leave it empty and fail the comparison below.
            out.loaded = gas::LoadKioList(path, &entries, &out.error);
            out.kept = entries.size() == 1 && entries[0].address == kShownKio.address &&
                       entries[0].serial == kShownKio.serial;
            return out;
          }};
}

// Serials run to 99999999, the largest number of eight digits, so the text above the range is
// 100000000 with nine. A reader that stored digits one by one without a length check would lose
// one of them.
Loader TorvinList() {
  return {"gas", "ТОРВИН-Д: список датчиков", "line.trvd",
          [](const std::string& path) {
            // Uses the highest address allowed, 247, and the serial 0, so that the ends of the
            // ranges are seen to load as well as to be refused one step further.
            EXPECT_TRUE(gas::SaveTorvinList(path, {{4, gas::NumberToNibbles(12345678)}, {247, gas::NumberToNibbles(0)}}));
            return ReadFileBytes(path);
          },
          {{"TorvinD0", "Adr", 1, 247, true},
           {"TorvinD1", "Adr", 1, 247, true},
           {"TorvinD0", "SerNum", 0, 99999999},
           {"TorvinD1", "SerNum", 0, 99999999}},
          [](const std::string& path) {
            // Address 20 with serial 7 occurs nowhere in the good file, so the comparison below
            // cannot pass by accident after a load that replaced the list.
            std::vector<gas::TorvinListEntry> entries{{20, gas::NumberToNibbles(7)}};
            Outcome out;
            out.loaded = gas::LoadTorvinList(path, &entries, &out.error);
            out.kept = entries.size() == 1 && entries[0].address == 20 && entries[0].serial == gas::NumberToNibbles(7);
            return out;
          }};
}

// The keys are a sample and not the whole file: situations 0 and 2 in GAZCFG, and a few ON and OFF
// cells in OBORUDCFG. A key added here must be one that SaveGouf2Config writes for the settings
// below.
Loader Gouf2Config() {
  std::vector<Field> fields;
  for (const char* key : {"BEGIN0", "COUNT0", "BEGIN2", "COUNT2", "NZT2#0", "NZT2#1"})
    fields.push_back({"GAZCFG", key, 0, 255});
  // The type has its own upper limit, so it stands apart from the byte fields: the text above the
  // range is kGouf2HighestType + 1, which may well fit a byte and still has to be refused.
  fields.push_back({"GAZCFG", "TYPE0", 0, gas::kGouf2HighestType});
  fields.push_back({"GAZCFG", "TYPE2", 0, gas::kGouf2HighestType});
  for (const char* key : {"ON00", "OFF04", "ON34", "OFF30"}) fields.push_back({"OBORUDCFG", key, 0, 255});
  return {"gas", "ГОуФ-2: ситуации (.gou)", "panel.gou",
          [](const std::string& path) {
            GOUF2_SETTINGS settings;
            // Situation 0 is filled in the order of the structure's members, with different
            // numbers in the two lists of five so that a swap would show.
            settings.situations[0] = {1, 3, 1 + 16, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {}};
            settings.situations[2].first_signal = 10;
            settings.situations[2].block_count = 2;
            settings.situations[2].type = gas::kGouf2LogicalKind;
            settings.situations[2].logical[0] = 40;
            // Situation 2 has the logical kind and two logical entries, which gives the good file
            // the NZT2#0 and NZT2#1 keys that the table damages.
            settings.situations[2].logical[1] = 41;
            std::string reason;
            EXPECT_TRUE(gas::SaveGouf2Config(path, settings, &reason)) << reason;
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            GOUF2_SETTINGS settings;
            // Two marks in different places: one in situation 0, which the file fills, and one in
            // situation 3, which the good settings leave at its defaults. A load that took
            // situations one after another before finding the damage would overwrite at least the
            // first.
            settings.situations[0].first_signal = 77;
            settings.situations[3].on_mask[4] = 99;
            const GOUF2_SETTINGS shown = settings;
            Outcome out;
            out.loaded = gas::LoadGouf2Config(path, &settings, &out.error);
            // Compares the whole structure with the copy taken before the load, so a change in any
            // setting that its comparison covers counts.
            out.kept = settings == shown;
            return out;
          }};
}

// ---- lighting: the channel editor's frame (".frm") and the script (".dst")

lighting::DMX512FRAME SampleFrame(uint8_t action) {
  // Builds the frame shared by the frame file and the script. Three channels are enough for the
  // keys numbered 1 to 3 that both tables damage, and the action comes from the caller because the
  // range of the pause depends on it.
  lighting::DMX512FRAME frame;
  frame.Len = 3;
  frame.Value = {10, 20, 30};
  frame.Lamp = {1, 2, 3};
  frame.Action = action;
  frame.Pause = 1.5;
  frame.Target = 1;
  return frame;
}

// The frame is saved with the fader action, so the limit for the P key is kDmxLongestFade. The
// script's table tries the same key with a pause step and uses kDmxLongestPause instead.
Loader DmxFrameFile() {
  return {"lighting", "DMX: кадр (.frm)", "scene.frm",
          [](const std::string& path) {
            EXPECT_TRUE(lighting::SaveFrameFile(path, SampleFrame(lighting::kDmxFader)));
            return ReadFileBytes(path);
          },
          {{"Frame", "Len", 0, lighting::kDmxChannels},
           {"Frame", "C1", 0, 255},
           {"Frame", "C3", 0, 255},
           {"Frame", "T1", 0, 3},
           {"Frame", "T3", 0, 3},
           {"Frame", "A", 0, lighting::kDmxGoto},
           {"Frame", "P", 0, lighting::kDmxLongestFade, false, true}},
          [](const std::string& path) {
            // Starts with length 7 and first value 99 against 3 and 10 in the file. Lamp[0] stays
            // 0 here and is 1 in the file, so all three parts of the frame are watched.
            lighting::DMX512FRAME frame;
            frame.Len = 7;
            frame.Value[0] = 99;
            Outcome out;
            out.loaded = lighting::LoadFrameFile(path, &frame, &out.error);
            out.kept = frame.Len == 7 && frame.Value[0] == 99 && frame.Lamp[0] == 0;
            return out;
          }};
}

// The steps are chosen by number: Frame0 is a jump, Frame1 a pause and Frame2 a step at a time of
// day. Reordering them would put the damaged keys on steps that do not use them.
Loader DmxScriptFile() {
  return {"lighting", "DMX: сценарий (.dst)", "show.dst",
          [](const std::string& path) {
            lighting::DMX512FRAME_LIST frames;
            *frames.Add() = SampleFrame(lighting::kDmxGoto);
            *frames.Add() = SampleFrame(lighting::kDmxPause);
            lighting::DMX512FRAME at_time = SampleFrame(lighting::kDmxTime);
            // A time of day is a fraction of a day: 18:30:15 is 66615 seconds, and 66615 / 86400
            // is about 0.771. The damaged texts then break each part of the clock in turn, among
            // them hour 24 and minute 60.
            at_time.Time = (18 * 3600.0 + 30 * 60 + 15) / 86400.0;
            *frames.Add() = at_time;
            EXPECT_TRUE(lighting::SaveScriptFile(path, frames));
            return ReadFileBytes(path);
          },
          {{"Setup", "Count", 0, INT32_MAX},
           {"Frame0", "G", 0, INT32_MAX},
           {"Frame0", "Len", 0, lighting::kDmxChannels},
           {"Frame1", "C2", 0, 255},
           {"Frame1", "A", 0, lighting::kDmxGoto},
           {"Frame1", "P", 0, lighting::kDmxLongestPause, false, true},
           // The time of day of a TIME step.
           {"Frame2", "T", 0, 0, false, false,
            {"abc", "", "7x", "18:3x:15", "18:30:1x", "24:00:00", "18:60:15", "18:30:60", "-1:30:15", "18:30:15:00"}}},
          [](const std::string& path) {
            lighting::DMX512FRAME_LIST frames;
            // Five empty frames against the three of the file. The count alone tells whether the
            // list was cleared, appended to or replaced.
            for (int i = 0; i < 5; ++i) frames.Add();
            Outcome out;
            out.loaded = lighting::LoadScriptFile(path, frames, &out.error);
            out.kept = frames.Count() == 5;
            return out;
          }};
}

// Colours run to 0xFFFFFF, so the text above the range is 16777216, a number that would fit 32
// bits easily and be taken if only the parsing were checked.
Loader DmxPaletteFile() {
  return {"lighting", "DMX: палитра (.pal)", "colours.pal",
          [](const std::string& path) {
            lighting::DmxPalette palette = lighting::DmxResourcePalette();
            // One entry is changed from the resource palette, so the good file is not merely the
            // palette the program starts from.
            palette[0] = 0x123456;
            EXPECT_TRUE(lighting::SaveDmxPalette(path, palette));
            return ReadFileBytes(path);
          },
          {{"Colors", "0", 0, 0xFFFFFF}, {"Colors", "43", 0, 0xFFFFFF}},
          [](const std::string& path) {
            // A palette of zeros with a single mark. The whole array is compared afterwards, so
            // colours taken ahead of a damaged later key, such as 43, are noticed.
            lighting::DmxPalette palette{};
            palette[0] = 0x0000FF;
            const lighting::DmxPalette shown = palette;
            Outcome out;
            out.loaded = lighting::LoadDmxPalette(path, palette, &out.error);
            out.kept = palette == shown;
            return out;
          }};
}

// ---- lift: a lift point's parameter set (".lcf"), which "Записать" puts
// into the lift block: its bytes and its flags (an "off" goes in as 255)

Loader LiftParamSetFile() {
  // Texts for a yes-or-no value. Besides words and a number with a tail, 2 and -2 must be refused.
  // The list makes no claim about -1.
  const std::vector<std::string> flag = {"abc", "", "7x", "2", "-2", "maybe"};
  return {"lift", "Лифт: набор параметров (.lcf)", "point.lcf",
          [](const std::string& path) {
            LiftParamSet set;
            set.Name = "Подъезд 1";
            set.EnableIg = 90;
            // Differs from the value 240 that a new set has, which the kept check below relies on.
            set.PorogR0 = 200;
            set.ULine = 3;
            EXPECT_TRUE(SaveLiftParamSet(set, path));
            return ReadFileBytes(path);
          },
          {{"Params", "PorogR0", 0, 255},
           {"Params", "ULine", 0, 255},
           {"Params", "IfgzKS", 0, 255},
           {"Params", "EnableIG", 0, 0, false, false, flag},
           {"Params", "UseUKL", 0, 0, false, false, flag}},
          [](const std::string& path) {
            // Only the name is marked. The threshold is compared with 240, the value a new set
            // starts with, so a load that stored the file's 200 before refusing would be caught.
            LiftParamSet set;
            set.Name = "на экране";
            Outcome out;
            out.loaded = LoadLiftParamSet(set, path, &out.error);
            out.kept = set.Name == "на экране" && set.PorogR0 == 240;
            return out;
          }};
}

// ---- lift: the lift types' signal file ("SigNames.ini"), whose alarm
// settings "Стандартные" puts into a controller

Loader LiftSignalTypes() {
  // The signal file's path is a global, not a parameter, so both the writer and the loader point
  // it at the temporary file first. A test that needs the usual file must set it again for itself.
  return {"lift", "Лифт: типы сигналов (SigNames.ini)", "SigNames.ini",
          [](const std::string& path) {
            SigNamesFilePath = path;
            // Three separate writes build the section "Type3". There is no saver for the whole
            // record, and the table damages exactly these three keys.
            EXPECT_TRUE(WriteLiftTypeInteger(3, 0x5A, "AlarmNormMask"));
            EXPECT_TRUE(WriteLiftTypeInteger(3, 0x0F, "AlarmTimeMask"));
            EXPECT_TRUE(WriteLiftTypeInteger(3, 35, "TimeDelay"));
            return ReadFileBytes(path);
          },
          {{"Type3", "AlarmNormMask", 0, 255}, {"Type3", "AlarmTimeMask", 0, 255}, {"Type3", "TimeDelay", 0, kMaxAlarmDelay}},
          [](const std::string& path) {
            SigNamesFilePath = path;
            // -1 lies outside the ranges of all three numbers, so it can mark an output that was
            // not written. The results must stay -1 together: writing the first mask and then
            // refusing the delay would count as a change.
            int32_t norm = -1, time = -1, delay = -1;
            Outcome out;
            out.loaded = ReadAlarmSettings(3, &norm, &time, &delay, &out.error);
            out.kept = norm == -1 && time == -1 && delay == -1;
            return out;
          }};
}

// ---- lines: the KTF-1 board's settings file (".ktf"); a cell whose file
// value is no byte keeps its shown value and its row is marked.

Loader Ktf1File() {
  // This loader keeps the rows it can read, so the good cells do change during a damaged run. What
  // has to stay is the shown value of the marked cell.
  return {"lines", "КТФ-1: настройки (.ktf)", "board.ktf",
          [](const std::string& path) {
            lines::Ktf1Settings settings;
            // The file holds cell + 1 in each cell, so Eprom0 is 1 and Eprom99 is 100. None of the
            // cells the table damages holds 200, the value shown before the load.
            for (int cell = 0; cell < lines::kKtf1EpromCells; ++cell) settings.Edit(cell, cell + 1);
            std::string reason;
            EXPECT_TRUE(settings.Save(path, &reason)) << reason;
            return ReadFileBytes(path);
          },
          {{"Ktf1Setup", "Eprom0", 0, 255}, {"Ktf1Setup", "Eprom50", 0, 255}, {"Ktf1Setup", "Eprom99", 0, 255}},
          [](const std::string& path) {
            lines::Ktf1Settings settings;
            for (int cell = 0; cell < lines::kKtf1EpromCells; ++cell) settings.Edit(cell, 200);
            Outcome out;
            out.loaded = settings.Load(path);
            out.kept = true;
            // Remembers whether any cell changed at all. It is needed for the run without a mark,
            // where the good file must be seen to change something.
            bool any_new = false;
            // With Eprom50 damaged, cell 50 is refused and still shows 200, so its mark is added
            // and `kept` stays true, although the other cells took their file values. Had the
            // refused cell shown something else, `kept` would turn false and stay so.
            for (int cell = 0; cell < lines::kKtf1EpromCells; ++cell) {
              const bool shown = settings.values()[static_cast<size_t>(cell)] == 200;
              if (settings.refused()[static_cast<size_t>(cell)]) {
                // Written in the same "[section] key:" form that the test searches for. The colon
                // keeps Eprom5 from being found inside the mark of Eprom50.
                out.marked += "[Ktf1Setup] Eprom" + std::to_string(cell) + ":\n";
                out.kept = out.kept && shown;
              }
              any_new = any_new || !shown;
            }
            // A file without a marked cell: "kept" tells whether it changed
            // anything at all.
            if (out.marked.empty()) out.kept = !any_new;
            return out;
          },
          true};
}

// ---- logger: the KVF/USPD logger's settings (".uspd")

Loader KvfSettings() {
  // Forty nines are about 1e40, beyond the largest float of about 3.4e38, yet each character is a
  // digit. The text is a proper number that has no finite float.
  const std::string huge(40, '9');
  // Used for the factors, which have no range of their own. Only a value that is no number, or
  // none that a float can hold, is damaged.
  const std::vector<std::string> float_damages = {"abc", "", "7x", "-" + huge, huge};
  return {"logger", "УСПД: настройки (.uspd)", "logger.uspd",
          [](const std::string& path) {
            // Starts from zeros and sets one setting of each kind: a 32-bit period, signed and
            // unsigned small numbers, a float, a byte of the data block and a channel. The table
            // can then damage a key of every width.
            logger::KVF_CONFIG config{};
            config.Period = 600;
            config.Type[0] = 3;
            config.AnZero[0] = -5;
            // 2.5 and the later 0.5 are exact in binary, so writing and reading them back cannot
            // bring a rounding difference into the test.
            config.AnDiv[0] = 2.5f;
            config.THighLimit = 40;
            config.BaudRate = 9600;
            config.DeviceData[0] = 17;
            config.Channels[0].SetName("Счетчик");
            config.Channels[0].Adr = 300;
            config.Channels[0].RegSetup = 4;
            config.Channels[0].Mul = 0.5f;
            EXPECT_TRUE(config.SaveToFile(path).ok);
            return ReadFileBytes(path);
          },
          {{"CFG", "Period", INT32_MIN, UINT32_MAX},
           {"CFG", "BaudRate", INT32_MIN, UINT32_MAX},
           {"CFG", "Type0", 0, 255},
           {"CFG", "Attrib7", 0, 255},
           {"CFG", "AnZero0", INT16_MIN, INT16_MAX},
           {"CFG", "AnPeriod", 0, UINT16_MAX},
           {"CFG", "THighLimit", INT8_MIN, INT8_MAX},
           {"CFG", "StopBits", 0, 255},
           {"CFG", "AnDiv0", 0, 0, false, true, float_damages},
           {"DATA", "0", 0, 255},
           {"MODBUS_0", "Adr", 0, UINT16_MAX},
           {"MODBUS_0", "RegSetup", 0, 255},
           {"MODBUS_0", "Mul", 0, 0, false, true, float_damages}},
          [](const std::string& path) {
            // Period 77 and address 9 differ from the file's 600 and 300. Everything else stays
            // zero, so a value stored too early stands out in the comparison.
            logger::KVF_CONFIG config{};
            config.Period = 77;
            config.Channels[0].Adr = 9;
            const logger::KVF_CONFIG shown = config;
            Outcome out;
            out.loaded = config.LoadFromFile(path, &out.error);
            // Compares the two structures byte by byte, so the check does not have to name the
            // settings and covers the ones that have no row in the table.
            out.kept = std::memcmp(&config, &shown, sizeof config) == 0;
            return out;
          }};
}

// ---- radionet: the LoRa block's set-up profiles ("LoraProfiles.ini")

Loader LoraProfiles() {
  using namespace radionet_lora;
  // Fr is checked in the raw frequency unit and the hop frequencies in megahertz, which is why the
  // same two limits appear once as they are and once converted. The damaged hops lie half a
  // megahertz outside.
  std::vector<Field> fields = {{"Склад", "Fr", kLoraMinFrf, kLoraMaxFrf},
                               {"Склад", "HopFrCount", 0, kHopTableRoom},
                               {"Склад", "HopFr0", MhzFromFrf(kLoraMinFrf), MhzFromFrf(kLoraMaxFrf), false, true},
                               {"Склад", "HopFr2", MhzFromFrf(kLoraMinFrf), MhzFromFrf(kLoraMaxFrf), false, true}};
  // One field for each set-up byte, with the key taken from the same function the program uses. A
  // change in the number of bytes or in their names carries over by itself.
  for (int b = 0; b < kSetupBytes; ++b) fields.push_back({"Склад", SetupByteKey(b), 0, 255});
  return {"radionet", "LoRa: профили настройки", "LoraProfiles.ini",
          [](const std::string& path) {
            LoraProfile p;
            p.frf = FrfFromMhz(433.175);
            p.bytes = {0x8F, 0x03, 0x31, 0x43, 0x95, 0xC4, 0x0C, 0x5A, 0x11};
            // Three hops, so that HopFr0 and HopFr2 exist and HopFrCount has something to count.
            p.hops = {433.5, 436.25, 437.4};
            TFastIniFile ini(path);
            WriteProfile(ini, "Склад", p);
            EXPECT_TRUE(ini.Save());
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            // The same bytes feed the reader and the check. The check finds line numbers in them,
            // so reading the file a second time could only bring the two apart.
            const std::string bytes = ReadFileBytes(path);
            TFastIniFile ini("", true);
            ini.LoadFromBytes(bytes);
            foundation::SavedFileCheck check(path, bytes);
            LoraProfile p;
            // One hop that is not in the saved list. The profile is compared as frequency, bytes
            // and hops, so both a cleared and a half-filled hop list would show.
            p.hops = {440.0};
            const LoraProfile shown = p;
            Outcome out;
            // The check collects the refusal, and its text is fetched afterwards. LoadProfile's
            // own result tells whether the profile was taken.
            out.loaded = LoadProfile(ini, "Склад", p, nullptr, &check);
            out.error = check.error();
            ini.LoadFromBytes("");
            out.kept = p.frf == shown.frf && p.bytes == shown.bytes && p.hops == shown.hops;
            return out;
          }};
}

// ---- radionet: the ТДВЕ level-to-distance calibration (".tdve")

Loader TdveCalibration() {
  using radionet_positions::CalibrationPoint;
  // The first row is damaged in L alone and the second row in all four columns, so a refusal also
  // has to be correct after a good row has been read.
  std::vector<Field> fields = {{"0", "L", 0, 255}, {"1", "L", 0, 255}};
  for (const char* key : {"D", "N", "F"}) fields.push_back({"1", key, -1.0e6, 1.0e6, false, true});
  return {"radionet", "ТДВЕ: калибровка (.tdve)", "levels.tdve",
          [](const std::string& path) {
            // Two points in falling order of the first number. The last argument, where an error
            // text could go, is not used here.
            EXPECT_TRUE(radionet_positions::SaveTdveFile(path, {{120, 5.5f, 1.25f, 1.0f}, {100, 8, 1, 2}}, nullptr));
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            const std::vector<CalibrationPoint> before = {{7, 1, 1, 1}};
            std::vector<CalibrationPoint> shown = before;
            Outcome out;
            // The loader hands back a new list or nothing and does not touch the shown one. The
            // assignment below is the window's part: it replaces its points only when there are
            // some.
            const auto points = radionet_positions::LoadTdveFile(path, &out.error);
            out.loaded = points.has_value();
            if (points) shown = *points;
            // Together with the line above, this states the rule for callers: an empty result
            // leaves the points on screen as they are.
            out.kept = shown == before;
            return out;
          }};
}

// ---- radionet: the position windows' settings in the program's settings
// file (sections "BrPos", "RadioPos", "MAPTDVELIST", "MAPRADIOBLOCKLIST")

// A loader of one part of a settings file: written by `save` into a fresh
// file, loaded by `load` over the shown state with a check of the file.
std::function<std::string(const std::string&)> SaveSettings(std::function<void(TFastIniFile&)> save) {
  // Turns a function that writes keys into a write_good for the table. `save` is captured by value
  // because the lambda runs long after this call has returned.
  return [save](const std::string& path) {
    {
      // Lives in a block of its own so that it is gone before the file is read back. The explicit
      // Save puts the keys on disk and lets a failed write show as a failed expectation.
      TFastIniFile ini(path, true);
      save(ini);
      EXPECT_TRUE(ini.Save());
    }
    return ReadFileBytes(path);
  };
}

std::function<Outcome(const std::string&)> LoadSettings(
    std::function<bool(const TFastIniFile&, foundation::SavedFileCheck&)> load) {
  // Turns a reading function into a load for the table. The function sets up its shown state,
  // reads, and returns whether that state survived, while success and the error text come from the
  // check.
  return [load](const std::string& path) {
    // Read once and used twice. The reader parses these bytes and the check counts lines in them,
    // so the line a refusal names belongs to the data that was parsed.
    const std::string bytes = ReadFileBytes(path);
    TFastIniFile ini("", true);
    ini.LoadFromBytes(bytes);
    foundation::SavedFileCheck check(path, bytes);
    Outcome out;
    // Has to run before the next two lines: reading the values is what fills the check, and until
    // then check.ok() says nothing about the file.
    out.kept = load(ini, check);
    out.loaded = check.ok();
    out.error = check.error();
    ini.LoadFromBytes("");
    return out;
  };
}

// The save word of the logger's "write to FLASH" command ("params.ini",
// "FormKvf"): a damaged one is not sent, the default goes.

Loader KvfSaveWord() {
  return {"logger", "УСПД: слово записи во FLASH (FormKvf)", "params.ini",
          SaveSettings([](TFastIniFile& ini) { ini.WriteInteger("FormKvf", "SaveWord", 0x1234); }),
          {{"FormKvf", "SaveWord", 0, 65535}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // The stored word is 0x1234, which is 4660. A damaged word must give the default
            // kKvfSaveWord, and the good run only passes because the two differ.
            return logger::KvfStoredSaveWord(ini, &check) == logger::kKvfSaveWord;
          })};
}

// Two points of calibration, which the settings savers number 0 and 1. The tables below damage
// keys with both endings, so removing a point here would leave them without their key.
radio::LevelDistanceTable SavedCalibration() {
  radio::LevelDistanceTable t{};
  radionet_positions::SetCalibrationPoints(t, {{120, 3.0f, 0.5f, 0.5f}, {60, 10.0f, 1.0f, 1.0f}});
  return t;
}

Loader ObjectPositionSettings() {
  using namespace radionet_positions;
  // The same window stores whole numbers and decimals side by side. Scale and LocSetka accept -1
  // here, so their text below the range is -2 and not -1.
  std::vector<Field> fields = {{"BrPos", "Scale", -1, 100000},  {"BrPos", "Setka", 0, 10000000},
                               {"BrPos", "Mode", 0, 2},         {"BrPos", "NearPW", 0, 100},
                               {"BrPos", "FarColor", 0, kMaxStoredColour}, {"BrPos", "LocSetka", -1, 100000},
                               {"BrPos", "Velocity", 0, 100000}, {"BrPos", "Cnt", 0, TDVE_LIST::kMaxReceivers},
                               {"BrPos", "RufAdr1", 0, 255},    {"BrPos", "PosX0", -kMaxStoredPosition, kMaxStoredPosition, false, true},
                               {"BrPos", "PosY1", -kMaxStoredPosition, kMaxStoredPosition, false, true},
                               {"BrPos", "RecLev0", 0, 255},    {"BrPos", "RecDist1", 0, kMaxCalibrationMetres, false, true},
                               {"BrPos", "RecZF0", 0, kMaxCalibrationMetres, false, true}};
  return {"radionet", "Положение: объект (BrPos)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            ObjectSettings o;
            o.scale = 25;
            o.mode = 1;
            o.colours[2] = 0x123456;
            TDVE_LIST receivers;
            // Two receivers, so that RufAdr1 and PosY1 exist. Addresses 3 and 4 give x values of
            // 4.5 and 6, which cover a position with and without a fraction.
            for (uint8_t a : {3, 4}) {
              TDVE r;
              r.address = a;
              r.x = a * 1.5;
              r.y = 2;
              receivers.Add(r);
            }
            SaveObjectSettings(ini, kObjectSection, o, receivers, SavedCalibration());
          }),
          fields,
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Settings, receiver list and calibration are passed together and must stay together.
            // A damaged receiver may not leave the scale already changed.
            ObjectSettings o;
            o.scale = 77;
            TDVE_LIST receivers;
            TDVE shown;
            shown.address = 99;
            receivers.Add(shown);
            radio::LevelDistanceTable calibration{};
            // The shown receiver with address 99 must still be the only one afterwards. A loader
            // that cleared the list and refused later would fail on the count.
            LoadObjectSettings(ini, kObjectSection, o, receivers, calibration, &check);
            // The mode is compared with 0, what a new ObjectSettings holds, while the file has 1.
            // It is a second witness beside the scale, which was set by hand.
            return o.scale == 77 && o.mode == 0 && receivers.Count() == 1 && receivers.Get(0)->address == 99 &&
                   calibration[128].Level == 0;
          })};
}

Loader RadioPositionSettings() {
  using namespace radionet_positions;
  // Scale, Setka, LocSetka and Velocity are decimals here and whole numbers in the section
  // "BrPos". The rows of the two windows look alike but cannot be copied from one to the other.
  std::vector<Field> fields = {{"RadioPos", "Scale", 0, 1000, false, true},   {"RadioPos", "Setka", 0, 100000, false, true},
                               {"RadioPos", "Mode", 0, 2},                    {"RadioPos", "DistPW", 0, 100},
                               {"RadioPos", "NearColor", 0, kMaxStoredColour}, {"RadioPos", "LocSetka", 0, 1000, false, true},
                               {"RadioPos", "Velocity", 0, 1000, false, true}};
  return {"radionet", "Положение: радиоблоки (RadioPos)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            RadioPosSettings o;
            o.scale = 2.5f;
            o.mode = 2;
            SaveRadioPosSettings(ini, kRadioPosSection, o);
          }),
          fields,
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Scale 7 is set by hand and the mode left at 0, against 2.5 and 2 in the file. Both
            // must survive a refusal.
            RadioPosSettings o;
            o.scale = 7;
            LoadRadioPosSettings(ini, kRadioPosSection, o, &check);
            return o.scale == 7 && o.mode == 0;
          })};
}

Loader PositionCalibrationPoints() {
  using namespace radionet_positions;
  // The calibration is read by itself here, without the window's other settings. Keys of the first
  // and of the second point are tried, so a refusal in the second must also undo the first.
  std::vector<Field> fields = {{"RadioPos", "RecLev0", 0, 255},
                               {"RadioPos", "RecLev1", 0, 255},
                               {"RadioPos", "RecDist0", 0, kMaxCalibrationMetres, false, true},
                               {"RadioPos", "RecZN1", 0, kMaxCalibrationMetres, false, true}};
  return {"radionet", "Положение: калибровка (RecLev, RecDist)", "params.ini",
          SaveSettings([](TFastIniFile& ini) { SaveCalibrationPoints(ini, kRadioPosSection, SavedCalibration()); }),
          fields,
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            radio::LevelDistanceTable calibration{};
            // Marks entry 128 and leaves 129 at zero. Looking at two neighbouring entries catches
            // a load that stored one point and stopped at the next.
            calibration[128].Level = 1;
            LoadCalibrationPoints(ini, kRadioPosSection, calibration, &check);
            return calibration[128].Level == 1 && calibration[129].Level == 0;
          })};
}

// Writes both map lists into one file, and the two loaders below share it. Each reads its own
// section, so damage in the one section has no part in the other loader's result.
void SaveMapLists(TFastIniFile& ini) {
  using namespace radionet_positions;
  MAP_TDVE_LIST receivers;
  MAP_BLOCK_LIST blocks;
  for (uint8_t a : {5, 6}) {
    // The lists take ownership of their entries, hence the unique pointers moved in. Neither `r`
    // nor `b` may be used after its Add.
    auto r = std::make_unique<MAP_TDVE>();
    r->info.Source = a;
    r->info.Address = a;
    r->x = a;
    receivers.Add(std::move(r));
    auto b = std::make_unique<MAP_BLOCK>();
    // Gives the blocks the values 0x10005 and 0x10006, which need more than 16 bits. A reader that
    // kept only the low half would not get them back.
    b->id = BLOCK_ID::FromValue(0x10000u + a);
    b->kind = a;
    b->x = a;
    b->last_time = 46000.5;
    blocks.Add(std::move(b));
  }
  receivers.Save(ini, kReceiversSection);
  blocks.Save(ini, kBlocksSection);
}

Loader PositionMapReceivers() {
  using namespace radionet_positions;
  // The count may be 256 while an index ends at 255, since the index starts at 0. The text above
  // the range is therefore 257 for one and 256 for the other.
  const double p = kMaxStoredPosition;
  return {"radionet", "Положение: приёмники на карте (MAPTDVELIST)", "params.ini", SaveSettings(SaveMapLists),
          {{kReceiversSection, "Cnt", 0, 256},
           {kReceiversSection, "Index1", 0, 255},
           {kReceiversSection, "RufAdr0", 0, 255},
           {kReceiversSection, "PosX1", -p, p, false, true},
           {kReceiversSection, "PosY0", -p, p, false, true}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // A refused list gives the window nothing to add.
            return MAP_TDVE_LIST::Load(ini, kReceiversSection, &check).empty();
          })};
}

Loader PositionMapBlocks() {
  using namespace radionet_positions;
  // Block identifiers end at 0xFFFFFF, so 16777216 must be refused although it fits the 32-bit
  // number they are read into.
  const double p = kMaxStoredPosition;
  return {"radionet", "Положение: блоки на карте (MAPRADIOBLOCKLIST)", "params.ini", SaveSettings(SaveMapLists),
          {{kBlocksSection, "CntBlk", 0, 4096},
           {kBlocksSection, "Id0", 0, 0xFFFFFF},
           {kBlocksSection, "Type1", 0, 255},
           {kBlocksSection, "RPosY0", -p, p, false, true},
           {kBlocksSection, "CPosX1", -p, p, false, true},
           {kBlocksSection, "LastTime0", -kMaxStoredTime, kMaxStoredTime, false, true}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // The list comes back as a new value, so "kept" means that it is empty. The good file
            // gives two blocks, which makes the result differ there.
            return MAP_BLOCK_LIST::Load(ini, kBlocksSection, &check).empty();
          })};
}

// ---- radionet: the radio network map's look ("Map.ini")

Loader MapLook() {
  return {"radionet", "Карта радиосети: вид (Map.ini)", "Map.ini",
          [](const std::string& path) {
            // Every number used lies inside 0 to 255, and the picture's path differs from the
            // shown one. That difference alone is enough for the good run to count as a change.
            EXPECT_TRUE(radionet::SaveMapIni(path, MAPSETUP{"/plan.png", 1, 1, 0, 2, 3}));
            return ReadFileBytes(path);
          },
          {{"Setup", "LinkType", 0, 255}, {"Setup", "BlockSize", 0, 255}},
          [](const std::string& path) {
            const MAPSETUP shown{"/shown.png", 0, 1, 1, 1, 1};
            Outcome out;
            // Takes the shown look as an argument and returns the look to use. After a refusal
            // that has to be the very one passed in, not one made of defaults.
            const MAPSETUP setup = radionet::LoadMapIni(path, shown, &out.error);
            // There is no success flag: an empty error text is the only sign that the file was
            // taken.
            out.loaded = out.error.empty();
            out.kept = setup == shown;
            return out;
          }};
}

// ---- modbus: the variables file (".modbus", "Default.modbus")

Loader ModbusVariables() {
  // The rows use three kinds of section: SETUP for the flags, a number for each variable, and
  // Chan0 for the tile. Their keys are built in loops to keep the two variable rows alike.
  std::vector<Field> fields;
  for (const char* flag : {"LEB", "LER", "LEBW", "LED", "OFFSET", "HEXREG", "HEXADR"})
    fields.push_back({"SETUP", flag, 0, 1});
  for (const char* row : {"0", "1"}) {
    fields.push_back({row, "Adr", 0, 65535});
    fields.push_back({row, "Type", 0, 3});
    // From -32768 to 65535, which covers a 16-bit register read as signed or as unsigned. The
    // damaged texts are -32769 and 65536.
    fields.push_back({row, "Val", -32768, 65535});
  }
  fields.push_back({"Chan0", "Number", 0, modbus::kMaxChannelNumber});
  fields.push_back({"Chan0", "Adr", 0, 65535});
  fields.push_back({"Chan0", "RegType", 0, modbus::kHighestTileRegType});
  fields.push_back({"Chan0", "FuncType", 0, modbus::kHighestTileKind});
  fields.push_back({"Chan0", "ChanType", 0, modbus::kHighestTileChanType});
  // Any finite factor: a number past the double's range is refused.
  const std::string huge(400, '9');
  // Four hundred nines lie beyond the largest double, about 1.8e308. The forty digits used
  // elsewhere would be a valid factor here, as this number is read as a double and not as a float.
  const std::vector<std::string> factor_damages = {"abc", "", "7x", "-" + huge, huge};
  fields.push_back({"Chan0", "Mul", 0, 0, false, true, factor_damages});
  fields.push_back({"Chan0", "Add", 0, 0, false, true, factor_damages});
  fields.push_back({"Chan0", "BitNum", 0, 15});
  fields.push_back({"Chan0", "Compact", 0, 1});
  return {"modbus", "MODBUS: переменные", "list.modbus",
          [](const std::string& path) {
            // Two variables of different register types and one tile, so that sections "0", "1"
            // and "Chan0" are written. The coil holds 1, a value that it can take.
            modbus::VariableTable table;
            table.Append(40001, modbus::kHoldingRegisters, "первый");
            table.SetVariableValue(0, 1234);
            table.Append(7, modbus::kCoils, "второй");
            table.SetVariableValue(1, 1);
            modbus::VariableFile extra;
            modbus::TileRecord tile;
            tile.number = 12;
            tile.address = 100;
            tile.reg_type = modbus::kRegF;
            tile.func_type = 1;
            tile.chan_type = modbus::kChanFloat;
            tile.mul = 2.5;
            tile.add = -1;
            tile.bit_num = 3;
            // The tile travels in the part of the file beside the variable table. Without it the
            // good file would have no Chan0 section for the table to damage.
            extra.tiles.push_back(tile);
            EXPECT_TRUE(modbus::SaveVariables(path, table, extra, false));
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            // The row on screen uses address 300 and value 55, neither of which is in the file,
            // and the tile list has two entries against the file's one. Both the table and the
            // extra part are watched.
            modbus::VariableTable table;
            table.Append(300, modbus::kInputRegisters, "на экране");
            table.SetVariableValue(0, 55);
            modbus::VariableFile extra;
            extra.tiles.resize(2);
            bool channels = false;
            Outcome out;
            out.loaded = modbus::LoadVariables(path, &table, &extra, &channels, &out.error);
            // Address and value are compared as the texts the table shows. The hexadecimal switch
            // is looked at too, because the file carries such flags and could change the display
            // even if the rows stayed.
            out.kept = table.Count() == 1 && table.Row(0).address == "300" && table.Row(0).value == "55" &&
                       table.Row(0).description == "на экране" && extra.tiles.size() == 2 && !table.hex_value;
            return out;
          }};
}

// ---- modbus: the choices the MODBUS window and the serial terminals
// remember and show filled in before use ("params.ini", "position.ini"). A
// damaged one is not offered ("kept": the field keeps its default or stays
// empty); nothing shown from it could be sent.

// Fields of the memo's value lines: an empty line legitimately ends the list.
const std::vector<std::string> kWriteLineDamages = {"abc", "7x", "-1", "65536"};

// Covers two ways of storing: the multiple write goes through the program's own function, and the
// single writes are put in as plain keys. The loader must refuse a damaged number in either
// section.
Loader ModbusRememberedWrites() {
  return {"modbus", "MODBUS: запись (MODBUS, MODBUS_MULTI)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            modbus::StoreMultiWrite(ini, 20, {"1", "0x0010"});
            // As the single writes store them.
            ini.WriteInteger("MODBUS", "Adr", 7);
            ini.WriteInteger("MODBUS", "Val", 4660);
            ini.WriteInteger("MODBUS", "Val1", 3);
            ini.WriteInteger("MODBUS", "AdrCoil", 9);
            ini.WriteInteger("MODBUS", "ValCoil", 1);
          }),
          {{"MODBUS_MULTI", "Adr", 0, 65535},
           {"MODBUS_MULTI", "Val0", 0, 0, false, false, kWriteLineDamages},
           {"MODBUS_MULTI", "Val1", 0, 0, false, false, kWriteLineDamages},
           {"MODBUS", "Adr", 0, 65535},
           {"MODBUS", "Val", 0, 65535},
           {"MODBUS", "Val1", 0, 65535},
           {"MODBUS", "AdrCoil", 0, 65535},
           {"MODBUS", "ValCoil", 0, 1}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            std::optional<uint16_t> address;
            // An empty result or a missing address means that the form offers nothing to send.
            // That is what "kept" stands for here, as no shown values are passed in.
            const std::vector<std::string> lines = modbus::LoadMultiWriteLines(ini, &address, &check);
            // Turns false as soon as one of the five single values is missing. The read stands
            // left of the && in the loop, so the remaining keys are still read after that.
            bool every_single = true;
            for (const char* key : {"Adr", "Val", "Val1", "AdrCoil", "ValCoil"})
              every_single = modbus::LoadWriteDefault(ini, key, &check).has_value() && every_single;
            return !address || lines.empty() || !every_single;
          })};
}

Loader ModbusLineChoices() {
  // Each stored number differs from what a new LineChoice holds. With equal ones the good file
  // would seem to have changed nothing, so a change of default needs a new value here.
  return {"modbus", "MODBUS: адрес и линия (FModbus)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            ini.WriteInteger("FModbus", "Slave", 5);
            ini.WriteInteger("FModbus", "Baud", 9600);
            ini.WriteInteger("FModbus", "Parity", 2);
            ini.WriteInteger("FModbus", "StopBit", 1);
          }),
          {{"FModbus", "Slave", 0, 255}, {"FModbus", "Baud", 50, 4000000}, {"FModbus", "Parity", 0, 4}, {"FModbus", "StopBit", 0, 2}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Made without a file, so it holds the defaults. Only one key is damaged at a time,
            // hence the "or" below: one value back at its default is what is expected.
            const modbus::LineChoice made;
            const modbus::LineChoice c = modbus::LoadLineChoice(ini, "FModbus", &check);
            return c.slave == made.slave || c.baud == made.baud || c.parity == made.parity ||
                   c.stop_bits == made.stop_bits;
          })};
}

Loader ModbusFileRecordChoice() {
  const char* s = "FormFileRecord";
  // The three limits differ: a file number starts at 1, a record number ends at 9999 and the count
  // ends at 120. The texts just outside are 0, 10000 and 121.
  return {"modbus", "MODBUS: чтение записи файла (FormFileRecord)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            ini.WriteInteger(s, "FileNum", 4);
            ini.WriteInteger(s, "RecNum", 12);
            ini.WriteInteger(s, "RegCnt", 100);
          }),
          {{s, "FileNum", 1, 65535}, {s, "RecNum", 0, 9999}, {s, "RegCnt", 0, 120}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Compares with a choice made without a file, so the test does not have to repeat the
            // default numbers.
            const modbus::FileRecordChoice made;
            const modbus::FileRecordChoice c = modbus::LoadFileRecordChoice(ini, &check);
            return c.file == made.file || c.record == made.record || c.count == made.count;
          })};
}

Loader SerialTerminalSettings() {
  return {"modbus", "Терминал: скорость и четность (FormSerTerm)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // Used for its settings alone; nothing in this row starts it. Indexes 7 and 2 are
            // positions in the window's lists and not a speed or a parity.
            modbus::SerialTerminal terminal(1, "");
            terminal.speed_index = 7;
            terminal.parity_index = 2;
            terminal.SaveSettings(ini, "FormSerTerm", false);
          }),
          {{"FormSerTerm", "Baud", 0, 9}, {"FormSerTerm", "Parity", 0, 3}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // A new terminal starts at the default items. `log` is needed because the function
            // also reads that switch, but its value is not looked at.
            modbus::SerialTerminal terminal(1, "");
            bool log = false;
            terminal.LoadSettings(ini, "FormSerTerm", &log, &check);
            return terminal.speed_index == modbus::SerialTerminal::kDefaultSpeed || terminal.parity_index == 0;
          })};
}

Loader TerminalLaunchChoices() {
  const char* s = "SerialTerminalParamForm";
  // An empty value was never stored (no row was focused).
  const auto damages = [](int64_t above) {
    // The caller passes the first number that is too large, so damages(4) stands for a list whose
    // items are 0 to 3. The empty text is left out because here it means that nothing was chosen.
    return std::vector<std::string>{"abc", "7x", "-1", std::to_string(above)};
  };
  return {"modbus", "Терминал PuTTY: порт и параметры (position.ini)", "position.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the window's close stores them.
            const std::string remembered[6] = {"2", "9600", "2", "1", "2", "1"};
            // The array counts from 0 and the keys from 1: entry 0 goes to PARAM1 and entry 5 to
            // PARAM6. The loader below does the same in reverse.
            for (int k = 0; k < 6; ++k) ini.WriteString(s, "PARAM" + std::to_string(k + 1), remembered[k]);
          }),
          {{s, "PARAM1", 0, 0, false, false, {"abc", "7x", "-1", "2147483648"}},
           {s, "PARAM2", 0, 0, false, false, {"abc", "7x", "49", "4000001", "9600 бод"}},
           {s, "PARAM3", 0, 0, false, false, damages(4)},
           {s, "PARAM4", 0, 0, false, false, damages(5)},
           {s, "PARAM5", 0, 0, false, false, damages(3)},
           {s, "PARAM6", 0, 0, false, false, damages(4)}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // The function takes the six texts and not the file, as the window has them at hand.
            // The section name goes along so that the check can still name the line of a damaged
            // one.
            std::string remembered[6];
            for (int k = 0; k < 6; ++k) remembered[k] = ini.ReadString(s, "PARAM" + std::to_string(k + 1), "");
            const modbus::TerminalLaunchChoice made;
            const modbus::TerminalLaunchChoice c = modbus::ReadTerminalLaunchChoice(remembered, s, &check);
            // One entry back at its default is enough. The six stored texts must therefore each
            // lead to something other than the default.
            return c.row == made.row || c.speed == made.speed || c.bits == made.bits || c.parity == made.parity ||
                   c.stop_bits == made.stop_bits || c.flow == made.flow;
          })};
}

// ---- network: the number the FNV-ME factory set-up gave last
// ("params.ini", "FnvmeDef"): a damaged one is not the previous number

Loader FnvmeFactoryNumber() {
  // A damaged number must come back as 0 and not as 41 or as its leading digits, since the next
  // device's number would be counted on from it.
  return {"network", "ФНВ-МЕ: последний номер (FnvmeDef)", "params.ini",
          SaveSettings([](TFastIniFile& ini) { ini.WriteInteger("FnvmeDef", "Num", 41); }),
          {{"FnvmeDef", "Num", 0, 65535}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            return network::FnvmeLastNumber(ini, &check) == 0;
          })};
}

// ---- heat: the M-Bus window's parity, masks, reset parameter and search
// choices ("params.ini", "FMbus")

Loader MbusWindowChoices() {
  const char* s = "FMbus";
  // The two masks end at 15 and 63, which are four and six bits. The stored 5 and 33 set bits
  // apart from each other, so a mask cut to its lowest bit would not pass unnoticed as valid.
  return {"heat", "M-Bus: сброс, маски и поиск (FMbus)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the window and its search dialog store them.
            ini.WriteInteger(s, "Parity", 2);
            ini.WriteInteger(s, "ParityMask", 5);
            ini.WriteInteger(s, "BaudMask", 33);
            ini.WriteInteger(s, "ApplicationResetParam", 0x55);
            ini.WriteInteger(s, "Reset", 2);
            ini.WriteInteger(s, "Mode", 1);
            ini.WriteInteger(s, "QSecondary", 20);
            ini.WriteInteger(s, "StartAdr", 7);
          }),
          {{s, "Parity", 0, 3},
           {s, "ParityMask", 0, 15},
           {s, "BaudMask", 0, 63},
           {s, "ApplicationResetParam", 0, 255},
           {s, "Reset", 0, 2},
           {s, "Mode", 0, 1},
           {s, "QSecondary", 1, 250},
           {s, "StartAdr", 1, 250, true}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Eight values are compared with the defaults and one of them has to match. The start
            // address is marked as an address in the table, so 0 is tried for it as well as 251.
            const heat::MbusChoices m;
            const heat::MbusChoices c = heat::LoadMbusChoices(ini, s, &check);
            return c.parity == m.parity || c.parity_mask == m.parity_mask || c.baud_mask == m.baud_mask ||
                   c.reset_param == m.reset_param || c.reset == m.reset || c.search_mode == m.search_mode ||
                   c.secondary_count == m.secondary_count || c.start_address == m.start_address;
          })};
}

// ---- engineering: the ECL regulator window's speed, application and
// parity ("params.ini", "FComfort210")

Loader EclWindowChoices() {
  const char* s = "FComfort210";
  return {"engineering", "ECL Comfort: скорость, приложение, четность (FComfort210)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            ini.WriteInteger(s, "Baud", 1);
            ini.WriteInteger(s, "App", 5);
            // Written so that the section looks used, but not damaged by any row: the loader's
            // result is checked for speed, application and parity.
            ini.WriteInteger(s, "ComModbus", 1);
            ini.WriteInteger(s, "Parity", 0);
          }),
          {{s, "Baud", 0, 2}, {s, "App", 0, engineering::kEclApplications - 1}, {s, "Parity", 0, 4}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Holds the defaults. The application's upper limit in the table is kEclApplications -
            // 1 because the application is an index, so the first refused number is the count
            // itself.
            const engineering::EclChoices made;
            const engineering::EclChoices c = engineering::LoadEclChoices(ini, s, &check);
            return c.baud == made.baud || c.application == made.application || c.parity == made.parity;
          })};
}

// ---- engineering: the ZB-BUS and ZB-DO3 windows' speed item and the
// ZIB-500 window's speed ("params.ini")

Loader ZbWindowSpeed() {
  const char* s = "FormZbBus";
  // The range 4 to 11 has a hole: 9 lies inside it and must still be refused, so this row needs
  // its own list. The stored item 10 is on the far side of that hole.
  return {"engineering", "ZB-БУС: скорость (FormZbBus)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) { ini.WriteInteger(s, "Baud", 10); }),
          {{s, "Baud", 4, 11, false, false, {"abc", "", "7x", "3", "9", "12"}}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // 7 is the item used when nothing valid is stored. Because the good file holds 10, the
            // same comparison is false there.
            return engineering::LoadZbBaudIndex(ini, s, &check) == 7;
          })};
}

Loader Zib500WindowSpeed() {
  const char* s = "FormZib500";
  // The texts separate three faults: 38400x has valid leading digits, 9599 and 115201 lie just
  // outside, and 10000 lies inside the range but is not among the accepted speeds.
  return {"engineering", "ЗИБ-500: скорость (FormZib500)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) { ini.WriteInteger(s, "Baud", 38400); }),
          {{s, "Baud", 9600, 115200, false, false, {"abc", "", "38400x", "9599", "10000", "115201"}}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // A refused speed falls back to 115200. The good file stores 38400, so it cannot be
            // mistaken for the fallback.
            return engineering::LoadZibBaud(ini, s, &check) == 115200;
          })};
}

// ---- electricity: the meter windows' speeds, parities and masks
// ("params.ini")

Loader MeterWindowChoices(const char* name, std::vector<electricity::MeterChoice> choices) {
  // Makes a row from the program's own descriptions of its choices, each with section, key,
  // limits, fallback and perhaps a list of allowed values. A window with several choices, such as
  // the one with speed, parity and two masks, gets one field for each.
  return {"electricity", name, "params.ini",
          SaveSettings([choices](TFastIniFile& ini) {
            // A stored choice other than the default: one below it, or the
            // next one of its list.
            for (const electricity::MeterChoice& c : choices) {
              // Picks a neighbour of the fallback that is still in range: one above when the
              // fallback is the minimum, otherwise one below. With a range of 0 to 3, a fallback
              // of 0 gives 1 and a fallback of 2 gives 1.
              int value = c.fallback == c.min ? c.fallback + 1 : c.fallback - 1;
              // With a list, only its members are valid, so the neighbour would be wrong. If the
              // list were 9600, 19200 and the fallback 9600, the second entry is stored; if the
              // first entry is not the fallback, it serves itself.
              if (!c.list.empty()) value = c.list[c.list.size() > 1 && c.list[0] == c.fallback ? 1 : 0];
              ini.WriteInteger(c.section, c.key, value);
            }
          }),
          [&] {
            // This lambda is called at once while the row is being built, so capturing by
            // reference is enough. The two around it run later and keep their own copy of the
            // choices.
            std::vector<Field> fields;
            for (const electricity::MeterChoice& c : choices) {
              // The limits serve the standard texts. A choice with a list also gets list[0] + 1,
              // for instance 9601 beside 9600: within the range, but no speed of the meter.
              Field f{c.section, c.key, static_cast<double>(c.min), static_cast<double>(c.max)};
              // A number of the range that is none of the list's.
              if (!c.list.empty()) f.damages = {"abc", "", "7x", std::to_string(c.min - 1), std::to_string(c.max + 1),
                                                std::to_string(c.list[0] + 1)};
              fields.push_back(f);
            }
            return fields;
          }(),
          LoadSettings([choices](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Each choice is read whatever the ones before gave, because the read stands left of
            // the ||. With one damaged key only that choice returns to its fallback.
            bool any_default = false;
            for (const electricity::MeterChoice& c : choices)
              any_default = electricity::ReadMeterChoice(ini, c, &check) == c.fallback || any_default;
            return any_default;
          })};
}

// ---- logger: the AKRON-01 window's speed item ("params.ini", "FormAkron")

Loader AkronWindowSpeed() {
  const char* s = "FormAkron";
  // The stored number is an item of a list and not a speed. Item 1 is used because the fallback is
  // item 3.
  return {"logger", "АКРОН-01: скорость (FormAkron)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) { ini.WriteInteger(s, "Baud", 1); }), {{s, "Baud", 0, 3}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            return logger::LoadAkronSpeedItem(ini, s, &check) == 3;
          })};
}

// ---- intercom: the talk window's SD file number ("params.ini", "FormVti")

Loader VtiSdFileNumber() {
  return {"intercom", "ВТИ: номер файла SD (FormVti)", "params.ini",
          SaveSettings([](TFastIniFile& ini) { ini.WriteInteger(intercom::kVtiSection, "FileNum", 12); }),
          {{intercom::kVtiSection, "FileNum", 1, 32767}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // File numbers start at 1, and 1 is also the fallback, so the good file stores 12. The
            // text below the range is then 0.
            return intercom::LoadSdFileNumber(ini, &check) == 1;
          })};
}

// ---- radio: the apartment block window's speed ("params.ini", "GpnR") and
// the link test window's retransmitter ("params.ini", "CntsTest")

Loader GpnRWindowSpeed() {
  const char* s = "GpnR";
  // 19201 is one away from the fallback speed 19200 and inside the range, so it shows that the
  // speed is looked up and not merely bounded. 9600x would be a valid speed if its tail were
  // ignored.
  return {"radio", "ТДВ-Квартирный: скорость (GpnR)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) { ini.WriteInteger(s, "BaudRate", 57600); }),
          {{s, "BaudRate", 2400, 115200, false, false, {"abc", "", "9600x", "2399", "19201", "115201"}}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            return radio::LoadGpnRBaud(ini, s, &check) == 19200;
          })};
}

Loader LinkTestRetransmitter() {
  const char* s = radio_frames::kLinkTestSection;
  // The identifier has two parts joined by a hyphen. The texts exceed each part by one, 256 before
  // the hyphen and 65536 after it, and also leave out the second part or add a letter.
  return {"radio", "Тест радиосвязи: ретранслятор (CntsTest)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the window's close stores them.
            ini.WriteString(s, "RetransId", "12-345");
            ini.WriteInteger(s, "RetransZona", 7);
          }),
          {{s, "RetransId", 0, 0, false, false, {"abc", "", "7x", "12", "12-345x", "256-1", "12-65536", "-1-345"}},
           {s, "RetransZona", 1, 99}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // An identifier and a zone as they are without a file. Damage to either one must bring
            // back that one's default.
            const radio_frames::LinkTestRetrans made;
            const radio_frames::LinkTestRetrans c = radio_frames::LoadLinkTestRetrans(ini, &check);
            return c.id == made.id || c.zone == made.zone;
          })};
}

// ---- heat: the VIST window's password and record number ("params.ini",
// "FormVistModbus"): a damaged password is not offered for the clock's
// correction

Loader VistWindowChoices() {
  const char* s = "FormVistModbus";
  // The password has no default that could be compared. A damaged one has to leave the optional
  // empty, so that there is nothing to offer.
  return {"heat", "ВИСТ: пароль и номер записи (FormVistModbus)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            ini.WriteInteger(s, "Pass", 123456);
            ini.WriteInteger(s, "RecNum", 17);
          }),
          {{s, "Pass", 0, INT32_MAX}, {s, "RecNum", 0, heat::kVistMaxRecord}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const heat::VistModbusChoices c = heat::LoadVistModbusChoices(ini, s, &check);
            // For the record number 0 is the fallback, which is why the good file holds 17. Either
            // sign is enough, since one key is damaged at a time.
            return !c.password || c.record == 0;
          })};
}

// ---- radio: the counter-write dialog's block, channel and values
// ("params.ini", "FWrCnt")

Loader CounterWriteFields() {
  const char* s = radio::kCounterWriteSection;
  // Year and number are kept as the texts of their boxes, so an empty one is no damage and is left
  // out of the list. The limits are 255 and 65535.
  return {"radio", "ТДВ-К: запись счетчика (FWrCnt)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the dialog's close stores them.
            ini.WriteString(s, "Year", "12");
            ini.WriteString(s, "Num", "345");
            ini.WriteInteger(s, "Chan", 2);
            // A decimal comma, as typed. This key and the next belong to the saved section but
            // have no row of their own in the table.
            ini.WriteString(s, "Ves", "0,5");
            ini.WriteString(s, "Units", "10");
          }),
          {{s, "Year", 0, 0, false, false, {"abc", "7x", "-1", "256"}},
           {s, "Num", 0, 0, false, false, {"abc", "7x", "-1", "65536"}},
           {s, "Chan", 0, 3}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const radio::CounterWriteFields f = radio::LoadCounterWriteFields(ini, &check);
            // The boxes stay empty for a damaged year or number, while the channel goes back to 0.
            // The stored channel is 2, so 0 can only come from the fallback.
            return f.year.empty() || f.number.empty() || f.channel == 0;
          })};
}

// ---- gasverify: the archive server's port ("params.ini", "FumeVault")

Loader ArchiveServerPort() {
  // Port 0 is refused as an address is, besides 65536. The good port 1400 must differ from
  // kArchiveServerPort, which a damaged one falls back to.
  return {"gasverify", "Архив: порт сервера (FumeVault)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            ini.WriteString(gasverify::kArchiveServerSection, "Adr", "10.0.0.8");
            ini.WriteInteger(gasverify::kArchiveServerSection, "Port", 1400);
          }),
          {{gasverify::kArchiveServerSection, "Port", 1, 65535, true}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            return gasverify::ArchiveServerStoredPort(ini, &check) == gasverify::kArchiveServerPort;
          })};
}

// ---- network: the terminal connection dialog's port history
// ("params.ini", "FormTelnetParam"): a damaged port is not offered

Loader TelnetPortHistory() {
  const char* s = "FormTelnetParam";
  return {"network", "Терминал: история портов (FormTelnetParam)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // Starts from what an empty file gives and stores two connections in turn, so the
            // history is built by the program's own function and not written by hand.
            network::TelnetParams p = network::LoadTelnetParams(ini, s);
            network::StoreTelnetParams(ini, s, p, "10.0.0.1", "23", false);
            network::StoreTelnetParams(ini, s, p, "10.0.0.2", "4001", true);
          }),
          {{s, "Port0", 0, 0, false, false, {"abc", "", "7x", "-1", "65536"}},
           {s, "Port1", 0, 0, false, false, {"abc", "", "7x", "-1", "65536"}},
           {s, "TnPort", 0, 65535}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const network::TelnetParams p = network::LoadTelnetParams(ini, s, &check);
            // After the two stores the ports read 4001, 23, 4002: the latest comes first, the one
            // before follows, and 4002 stands last although neither store named it. A damaged
            // entry breaks this order, and a damaged TnPort gives back 23.
            return p.ports != std::vector<std::string>{"4001", "23", "4002"} || p.port == 23;
          })};
}

// ---- network: the Ethernet block windows' description and loop files

ZIB_FIND_INFO_DRBF ShownBlock() {
  // The block on screen. Its address, hardware address and serial number all differ from the one
  // that BlockDescription saves, so taking any of them would show.
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-02-00-05");
  r.SerNum = 5;
  return r;
}

Loader BlockDescription() {
  std::vector<Field> fields;
  // Numbers stored in 16 bits, tried at -1 and 65536. The byte fields in the next loop are tried
  // at 256, which would become 0 if it were cut.
  for (const char* key : {"SerNum", "TcpActivity", "BaudVal"}) fields.push_back({"DATA", key, 0, 65535});
  for (const char* key : {"SymbolGap", "NetFlag", "Strategy", "Flags", "UseDallas", "VersionL", "VersionH", "FlashAdrH"})
    fields.push_back({"DATA", key, 0, 255});
  return {"network", "Ethernet-блок: описание", "00-04-A3-02-00-07.drbf",
          [](const std::string& path) {
            // Starts as the shown block and is changed in address, hardware address, serial number
            // and version. The fields left alike cannot reveal a partial load, so the changed ones
            // carry the check.
            ZIB_FIND_INFO_DRBF other = ShownBlock();
            other.Ip = StrToIp("10.9.9.9");
            other.Mac = StrToMac("00-04-A3-02-00-07");
            other.SerNum = 7;
            other.VersionL = 4;
            EXPECT_TRUE(network::SaveBlockDescription(other, path, true));
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            ZIB_FIND_INFO_DRBF record = ShownBlock();
            // A copy made before the load, compared byte by byte afterwards. The flag by_ip is
            // compared too, because the loader may set it while it reads.
            const ZIB_FIND_INFO_DRBF before = record;
            bool by_ip = false;
            Outcome out;
            out.loaded = network::LoadBlockDescription(path, record, by_ip, &out.error);
            out.kept = std::memcmp(&record, &before, sizeof record) == 0 && !by_ip;
            return out;
          }};
}

network::LoopRecord ShownLoops() {
  network::LoopRecord loops;
  // Gives each loop two entries here, 100 and 101 for loop 0 and 114 and 115 for loop 7. The good
  // file holds 0 to 15 instead, so a value tells where it came from.
  for (int i = 0; i < 16; ++i) loops.OhrMask[i] = static_cast<uint8_t>(100 + i);
  for (int i = 0; i < 8; ++i) {
    loops.SkMask[i] = static_cast<uint8_t>(150 + i);
    // Repeats 0 to 4, so loops 0 and 5 show 0, the same as the file's. For those loops it is the
    // two masks that tell the shown values from the loaded ones.
    loops.ShType[i] = static_cast<uint8_t>(i % 5);
  }
  return loops;
}

// The key table's file (".key"): a code whose check byte is wrong is no
// key, as a typed one is not; the block would be given it.
Loader KeyFile() {
  return {"network", "Ethernet-блок: ключи", "keys.key",
          [](const std::string& path) {
            std::array<SDs1990Key, network::kKeyCount> keys{};
            // Two valid codes and a third one of bytes 0xFF. The damaged texts alter the last or
            // the first digits, drop or add a digit, or use a wrong prefix, so that length and
            // check byte are both needed to refuse them.
            keys[0] = Ds1990KeyFromText("66000000FBC52B01");
            keys[1] = Ds1990KeyFromText("0F07060504030201");
            std::memset(keys[2].code, 0xFF, 8);
            EXPECT_TRUE(network::SaveKeyFile(path, keys));
            return ReadFileBytes(path);
          },
          {{"Keys", "0", 0, 0, false, false, {"abc", "7x", "66000000FBC52B02", "76000000FBC52B01", "66000000FBC52B0",
                                               "66000000FBC52B011", "0000000000000001"}},
           {"Keys", "1", 0, 0, false, false, {"0F07060504030202", "FFFFFFFFFFFFFFFE", "0x07060504030201"}}},
          [](const std::string& path) {
            std::array<SDs1990Key, network::kKeyCount> keys{};
            // Fills the table with one valid key. The file holds other codes in places 0 and 2, so
            // a table that was partly filled differs from the copy.
            for (auto& key : keys) key = Ds1990KeyFromText("0F07060504030201");
            const auto shown = keys;
            std::array<uint8_t, network::kKeyCount> changed{};
            Outcome out;
            out.loaded = network::LoadKeyFile(path, keys, changed, &out.error);
            // Besides the keys, the marks of changed keys must still be zero. A mark without a
            // change would make the window treat an untouched key as edited.
            out.kept = std::memcmp(keys.data(), shown.data(), sizeof keys) == 0 &&
                       std::all_of(changed.begin(), changed.end(), [](uint8_t c) { return c == 0; });
            return out;
          }};
}

Loader LoopFile() {
  std::vector<Field> fields;
  // Takes both mask entries of loop 0 and the second one of loop 7. The first and the last loop
  // are tried because the entry number is twice the loop number, or that plus one.
  for (const char* key : {"0", "1", "15"}) fields.push_back({"OhrMask", key, 0, 255});
  for (const char* key : {"0", "7"}) {
    fields.push_back({"SkMask", key, 0, 255});
    fields.push_back({"ShType", key, 0, 255});
  }
  Loader row{"network", "Ethernet-блок: шлейфы", "loops.shl",
             [](const std::string& path) {
               network::LoopRecord loops{};
               for (int i = 0; i < 16; ++i) loops.OhrMask[i] = static_cast<uint8_t>(i);
               for (int i = 0; i < 8; ++i) loops.SkMask[i] = static_cast<uint8_t>(i + 1);
               EXPECT_TRUE(network::SaveLoopFile(path, loops, {"Дверь"}));
               return ReadFileBytes(path);
             },
             fields,
             [](const std::string& path) {
               // Loaded over the shown loops and names. This loader keeps the good loops and
               // reports a text for each refused one in `refused`.
               network::LoopRecord loops = ShownLoops();
               const network::LoopRecord shown = loops;
               std::array<std::string, 8> names{"Окно"};
               std::array<std::string, 8> refused{};
               Outcome out;
               out.loaded = network::LoadLoopFile(path, loops, names, &out.error, &refused);
               // The loop of a marked value keeps what it showed.
               out.kept = std::memcmp(loops.OhrMask, shown.OhrMask, sizeof loops.OhrMask) == 0 &&
                          std::memcmp(loops.SkMask, shown.SkMask, sizeof loops.SkMask) == 0 &&
                          std::memcmp(loops.ShType, shown.ShType, sizeof loops.ShType) == 0;
               // With "OhrMask 15" damaged, refused[7] is filled, so a is 14 and b is 15, and the
               // four values of loop 7 must still be 114, 115, 157 and 2. Loops without a text are
               // skipped.
               for (size_t i = 0; i < refused.size(); ++i) {
                 if (refused[i].empty()) continue;
                 out.marked += refused[i] + "\n";
                 // Two entries of OhrMask belong to each loop, but one of SkMask and ShType. The
                 // pair has to be refused together or the loop would mix old and new numbers.
                 const int a = static_cast<int>(2 * i), b = a + 1;
                 // Only the marked loop may have kept its shown values.
                 out.kept = loops.OhrMask[a] == shown.OhrMask[a] && loops.OhrMask[b] == shown.OhrMask[b] &&
                            loops.SkMask[i] == shown.SkMask[i] && loops.ShType[i] == shown.ShType[i];
               }
               return out;
             },
             true};
  return row;
}

// ---- radio: the TDV-E workbench's radio packet servers (params.ini); an
// entry whose port is damaged starts no client and is reported, the other
// entries start theirs.

Loader RadioServerList() {
  // Each text keeps the host and damages the port. 70000 is there because cut to 16 bits it would
  // be 4464, a port that looks real, and "1 2" because a reader might stop at the blank.
  const std::vector<std::string> port_damages = {"h1:abc", "h1:7x", "h1:-1", "h1:65536", "h1:70000", "h1:1 2"};
  return {"radio", "ТДВ-Э: серверы радиопакетов (params.ini)", "params.ini",
          [](const std::string& path) {
            {
              TFastIniFile ini(path, true);
              radio::SetRadioClientCount(ini, 2);
              radio::SetRadioClientName(ini, 0, "A");
              radio::SetRadioClientAdr(ini, 0, "h1:3700");
              radio::SetRadioClientName(ini, 1, "B");
              radio::SetRadioClientAdr(ini, 1, "h2:3601");
              EXPECT_TRUE(ini.Save());
            }
            return ReadFileBytes(path);
          },
          {{"RADIOCLIENT_0", "Adr", 0, 0, false, false, port_damages},
           {"RADIOCLIENT_1", "Adr", 0, 0, false, false,
            {"h2:abc", "h2:7x", "h2:-1", "h2:65536", "h2:70000", "h2:1 2"}}},
          [](const std::string& path) {
            // Needed only for the line numbers: the settings object reads the file for itself.
            const std::string bytes = ReadFileBytes(path);
            TFastIniFile ini(path);
            std::string error;
            const auto clients = radio::PlanRadioClients(ini, &error);
            Outcome out;
            // The list as such is never refused. A damaged entry shows as a missing client and a
            // named line, so this row depends on `marked`.
            out.loaded = true;
            // Both clients start from the good file, so fewer than two means that the damaged one
            // was left out.
            out.kept = clients.size() < 2;
            for (int i = 0; i < 2; ++i) {
              const std::string name = i == 0 ? "A" : "B";
              // Clients are looked up by entry name and not by position, because a missing first
              // client moves the second one to the front.
              const bool started = std::any_of(clients.begin(), clients.end(), [&](const auto& c) {
                return radio::RadioServerEntryName(c) == name;
              });
              const std::string section = "RADIOCLIENT_" + std::to_string(i);
              // Worked out from the bytes that were loaded, so the report can be compared with the
              // real line of the damaged entry.
              const int line = foundation::IniKeyLine(bytes, section, "Adr");
              // Marked: no client for it, and the report names the file and its line.
              if (!started && error.find("Файл " + path + " не загружен") != std::string::npos &&
                  error.find("в строке " + std::to_string(line) + ": ") != std::string::npos)
                out.marked += "[" + section + "] Adr:\n";
              if (started) {
                const auto& c = *std::find_if(clients.begin(), clients.end(),
                                              [&](const auto& e) { return radio::RadioServerEntryName(e) == name; });
                // The other client must have its own port, 3700 or 3601. This catches a plan that
                // leaves out the damaged entry but gives its neighbour the wrong address.
                if (c.Port != (i == 0 ? 3700 : 3601)) out.kept = false;
              }
            }
            // An error that fits neither entry is turned into a mark on purpose. It fails the good
            // run, which wants no mark, and a damaged run, which looks for the section's name, and
            // the text appears in the message.
            if (out.marked.empty() && !error.empty()) out.marked = "unnamed: " + error;
            return out;
          },
          true};
}

// The extra TDV-E receivers and the packet servers as the list window reads
// them: their counts and each receiver's search flag. A damaged one shows
// no rows, and the window does not write its lists back.
Loader ReceiverLists() {
  return {"radio", "ТДВ-Э: списки приёмников и серверов (params.ini)", "params.ini",
          [](const std::string& path) {
            {
              TFastIniFile ini(path, true);
              radio::SetTdveListCount(ini, 2);
              // The first receiver has the search flag set and the second has not, so both values
              // of the flag are seen to load.
              for (int i = 0; i < 2; ++i) {
                radio::SetTdveEntryConn(ini, i, "Дом " + std::to_string(i + 1));
                radio::SetTdveEntryAdr(ini, i, "3,4");
                radio::SetTdveEntryAuto(ini, i, i == 0);
              }
              radio::SetRadioClientCount(ini, 1);
              radio::SetRadioClientName(ini, 0, "A");
              radio::SetRadioClientAdr(ini, 0, "h1:3700");
              EXPECT_TRUE(ini.Save());
            }
            return ReadFileBytes(path);
          },
          {{"TDVE", "Count", 0, INT32_MAX},
           {"TDVE_0", "Auto", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}},
           // The receivers' numbers: never 7, 44 and 255 for "7x,300,-1".
           {"TDVE_0", "Adr", 0, 0, false, false, {"7x,300,-1", "7x", "3,300", "3,-1", "3,0", "abc"}},
           {"TDVE_1", "Adr", 0, 0, false, false, {"4,x", "256", "3;4.5"}},
           {"TDVE_1", "Auto", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}},
           {"RADIOCLIENT", "Count", 0, INT32_MAX}},
          [](const std::string& path) {
            // One cell of the second row is filled by hand. The file has two receivers and one
            // server, so a load into these rows changes both tables.
            radio::TdveListRows rows;
            rows.tdve[1][1] = "на экране";
            const radio::TdveListRows shown = rows;
            const TFastIniFile ini(path);
            Outcome out;
            out.loaded = rows.Load(ini, &out.error);
            // Receivers and servers are compared separately, as a damaged count of the one may not
            // clear the other.
            out.kept = rows.tdve == shown.tdve && rows.servers == shown.servers;
            return out;
          }};
}

// ---- panels: the fire and guard panel's tables in their text form
// (".01t", ".02t"), nine or eight numbers a line, written by the window.

std::vector<Field> PanelLineFields(const std::vector<std::pair<double, double>>& ranges) {
  std::vector<Field> fields;
  for (int line : {1, 2})
    for (size_t c = 0; c < ranges.size(); ++c)
      fields.push_back(LineField(line, static_cast<int>(c), ranges[c].first, ranges[c].second));
  return fields;
}

Loader UvlTextPage(panels::UvlPage page, const char* name, const char* file,
                   const std::vector<std::pair<double, double>>& ranges) {
  return {"panels", name, file,
          [page](const std::string& path) {
            // The page decides which of the two rows is stored, and the same row goes into both
            // lines. The values must lie within the ranges given by the caller, as the good file
            // has to load.
            panels::UvlPageStore store(page);
            const std::vector<uint8_t> row0 = {0x08, 5, 4, 0x02, 0x2B, 1, 0x7C, 0};
            const std::vector<uint8_t> row1 = {0x02, 11, 0, 8, 0x82, 0x2C, 1, 0};
            store.SetRow(0, page == panels::UvlPage::kFire ? row0 : row1);
            store.SetRow(1, page == panels::UvlPage::kFire ? row0 : row1);
            EXPECT_TRUE(store.Save(path, true).ok);
            return ReadFileBytes(path);
          },
          PanelLineFields(ranges),
          [page](const std::string& path) {
            panels::UvlPageStore store(page);
            // Three rows of the same bytes are shown, one more than the file has lines with data.
            // A load that cleared the page first would lose the third row as well.
            const std::vector<uint8_t> shown = {0x01, 99, 0, 0, 0, 0, 0, 0};
            for (int row = 0; row < 3; ++row) store.SetRow(row, shown);
            // Taken from the store after the rows were set, so the comparison includes whatever
            // else the page holds.
            const std::vector<uint8_t> before = store.bytes();
            Outcome out;
            out.loaded = store.Load(path, true, &out.error);
            out.kept = store.bytes() == before;
            return out;
          }};
}

Loader UvlFireText() {
  // Nine ranges for the nine numbers of a line, each with its own limit. Emptying one of them
  // leaves eight numbers, which must not be read with the later ones moved up a place.
  return UvlTextPage(panels::UvlPage::kFire, "УВЛ: пожарный пульт текстом (.01t)", "panel.01t",
                     {{0, 31}, {0, 255}, {0, 255}, {0, 124}, {0, 7}, {0, 31}, {0, 1023}, {0, 1}, {0, 511}});
}

Loader UvlGuardText() {
  // Eight numbers a line on this page. The limits belong to the columns in their order, so a range
  // put in or left out here shifts all those after it.
  return UvlTextPage(panels::UvlPage::kGuard, "УВЛ: охранный пульт текстом (.02t)", "panel.02t",
                     {{0, 7}, {0, 255}, {0, 255}, {0, 255}, {0, 31}, {0, 1023}, {0, 128}, {0, 511}});
}

// The journal's text form (".txt"): a line is "dd:mm hh:mi:ss  ", the event
// in 35 characters, a blank and the sensor address in 6 (blank for none).
// A line that is no journal line at all is left out, as the form says; an
// address field of digits and blanks that is no address, or a date or time
// of two digits the panel cannot hold (day 1...31, month 1...12, hours
// 0...23, minutes and seconds 0...59; 00:00 only as the date of an unused
// record) refuses the file.
Loader UvlJournalText() {
  // Makes a field by position with its own texts. Offsets follow the line's layout: the date and
  // time with the blanks after them take 16 characters, the event 35 and one blank 1, so the
  // address starts at 52.
  auto fixed = [](int offset, int width, std::vector<std::string> damages) {
    Field field = LineField(1, 0, 0, 0);
    field.offset = offset;
    field.width = width;
    field.damages = std::move(damages);
    return field;
  };
  std::vector<Field> fields;
  for (int line : {1, 2})
    for (Field field : {fixed(0, 2, {"00", "32", "99"}), fixed(3, 2, {"00", "13", "99"}), fixed(6, 2, {"24", "99"}),
                        fixed(9, 2, {"60", "99"}), fixed(12, 2, {"60", "99"}),
                        fixed(52, 6, {"1 2", "12 34", "256", "999999"})}) {
      field.line = line;
      fields.push_back(field);
    }
  return {"panels", "УВЛ: журнал текстом (.txt)", "journal.txt",
          [](const std::string& path) {
            panels::UvlPageStore store(panels::UvlPage::kJournal);
            store.SetRow(0, std::vector<uint8_t>{0x22, 0x5A, 0x41, 0x00, 0x0C, 5, 0, 0});
            store.SetRow(1, std::vector<uint8_t>{0x10, 0x48, 0x42, 0x00, 0x01, 200, 0, 0});
            EXPECT_TRUE(store.Save(path, true).ok);
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            panels::UvlPageStore store(panels::UvlPage::kJournal);
            for (int row = 0; row < 3; ++row) store.SetRow(row, std::vector<uint8_t>{0, 0, 0x21, 0, 0x02, 9, 0, 0});
            // Compares the rows as the text the operator sees instead of as bytes. Three rows are
            // looked at, so clearing a row beyond the file's two would be noticed as well.
            auto lines = [&store] {
              std::string text;
              for (int row = 0; row < 3; ++row) text += store.FormatLine(row) + "\n";
              return text;
            };
            const std::string before = lines();
            Outcome out;
            out.loaded = store.Load(path, true, &out.error);
            out.kept = lines() == before;
            return out;
          }};
}

// ---- gasverify: the temperature test of gas meters (".tpr", "AutoSave.tpr")

Loader TemperatureTestFile() {
  // Each text breaks one part of the two-part identifier: a letter in either part, 300 before the
  // hyphen, 70000 after it, and a minus sign in front of either number.
  const std::vector<std::string> id_damages = {"abc", "", "7x-5", "10-7x", "300-5", "10-70000", "-1-5", "10--5"};
  return {"gasverify", "Поверка: температурный тест (.tpr)", "test.tpr",
          [](const std::string& path) {
            gasverify::TemperatureTest t;
            // The identifier is the number plus 65536 times the first part: 1 + 10 * 65536 is
            // 655361 for 10-1, and the second meter is 10-2.
            for (int n : {1, 2}) t.FindOrAddTestMeter(static_cast<uint32_t>(n + 10 * 65536));
            // The first meter is given a temperature and the second a value, so that the keys "T"
            // of row 0 and "V" of row 1 are in the good file with a real number.
            t.tests[0].has_temperature = true;
            t.tests[0].temperature = 19.5f;
            t.tests[1].has_value = true;
            t.tests[1].value = -7;
            t.date_text = "01.02.26 г.";
            EXPECT_TRUE(gasverify::SaveTemperatureFile(t, path));
            return ReadFileBytes(path);
          },
          {{"0", "Id", 0, 0, false, false, id_damages},
           {"1", "Id", 0, 0, false, false, id_damages},
           {"0", "T", -1e6, 1e6, false, true},
           {"1", "V", INT32_MIN, INT32_MAX}},
          [](const std::string& path) {
            gasverify::TemperatureTest t;
            // Meter 20-3 alone, which is not in the file. Finding it unchanged as the only meter
            // rules out both a cleared list and an added entry.
            t.FindOrAddTestMeter(static_cast<uint32_t>(3 + 20 * 65536));
            t.date_text = "на экране";
            // The switch belongs to the test on screen and may not be changed by a file that is
            // refused, so it is checked with the meters and the date.
            t.accept_new_data = true;
            Outcome out;
            out.loaded = gasverify::LoadTemperatureFile(t, path, &out.error);
            out.kept = t.tests.size() == 1 && t.tests[0].id.Value() == static_cast<uint32_t>(3 + 20 * 65536) &&
                       t.date_text == "на экране" && t.accept_new_data;
            return out;
          }};
}

// ---- gasstand: a sensor's calibration table (its own file, "KALIBDATA")

Loader SensorCalibrationTable() {
  // The values are stored as float, hence forty nines and 1e39, both past about 3.4e38. 1e39 also
  // shows that an exponent does not get around the limit.
  return {"gasstand", "Стенд: таблица датчика (KALIBDATA)", "sensor.ini",
          [](const std::string& path) {
            gasstand::KALIBPARAM table;
            // Codes 100 and 4000 become rows 0 and 1 of the section, and the table damages the
            // code and the value of both.
            table.SetPoint({100, -20.0f});
            table.SetPoint({4000, 60.25f});
            EXPECT_TRUE(table.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {{"KALIBDATA", "Adc0", 0, 65535},
           {"KALIBDATA", "Adc1", 0, 65535},
           {"KALIBDATA", "Val0", 0, 0, false, true, {"abc", "", "7x", "-" + std::string(40, '9'), std::string(40, '9')}},
           {"KALIBDATA", "Val1", 0, 0, false, true, {"abc", "", "1.5x", "1e39", "-1e39"}}},
          [](const std::string& path) {
            gasstand::KALIBPARAM table;
            // One point with code 7 against two points in the file: a merged table would have
            // three and a replaced one two, so the count catches both.
            table.SetPoint({7, 7.0f});
            Outcome out;
            out.loaded = table.LoadFromFile(path, &out.error);
            out.kept = table.Count() == 1 && table.Points()[0].Code == 7;
            return out;
          }};
}

// ---- site: a site's "object.par" and the older list format's sections
// "OBJECT<n>"

Loader SiteObjectPar() {
  // Flag texts for the DRIVER section. 2 and -2 are numbers and still refused, so a flag is not
  // simply "anything but 0".
  const std::vector<std::string> flag_damages = {"abc", "", "7x", "2", "-2"};
  return {"site", "Объект: object.par", "object.par",
          [](const std::string& path) {
            // The numbers are chosen away from what a new record holds, above all the address and
            // the period, which the loader below compares with 255 and 500.
            SObjectRecord record;
            record.Name = "Дом 5";
            record.Address = 3;
            record.PollParam = 2700;
            record.Threshold = 100;
            record.ZoneCount = 12;
            record.ConnectionKind = 2;
            record.RemoteComType = 1;
            record.RemoteComPort = 4001;
            record.GKPeriod = 700;
            record.GKWriteLog = 1;
            std::string reason;
            EXPECT_TRUE(SaveObjectPar(record, path, &reason)) << reason;
            return ReadFileBytes(path);
          },
          {{"SETUP", "DN", INT32_MIN, INT32_MAX},
           {"SETUP", "OPROSPARAM", 0, 65535},
           {"SETUP", "POROG", 0, 255},
           {"SETUP", "OHRZONECOUNT", 0, 65535},
           {"CONNECTION", "CONNECTION", 0, kMaxObjectType},
           {"CONNECTION", "RemoteCOMType", INT32_MIN, kMaxRemoteComType},
           {"CONNECTION", "RemoteCOMPort", 0, 65535},
           {"DRIVER", "GKPeriod", 0, INT32_MAX},
           {"DRIVER", "GKClearLog", 0, 0, false, false, flag_damages},
           {"DRIVER", "GKWriteLog", 0, 0, false, false, flag_damages},
           {"DRIVER", "GKWriteTraffic", 0, 0, false, false, flag_damages},
           {"DRIVER", "GKDisableNoiseProof", 0, 0, false, false, flag_damages}},
          [](const std::string& path) {
            SObjectRecord record;
            record.Name = "на экране";
            record.PollParam = 1;
            Outcome out;
            // The result is a code and not a yes or no. Only kObjectParComplete counts as loaded,
            // so a file that was read in part is not accepted here.
            const int read = LoadObjectPar(record, path, &out.error);
            out.loaded = read == kObjectParComplete;
            // Two values set by hand and two defaults. The file would turn them into "Дом 5",
            // 2700, 3 and 700, so each of the four can show a partial load.
            out.kept = record.Name == "на экране" && record.PollParam == 1 && record.Address == 255 &&
                       record.GKPeriod == 500;
            return out;
          }};
}

// ---- site: the equipment table ("object.cfg"), which the configuration
// editor writes into the controller row by row: a row line of numbers in
// fixed columns, a channel line of numbers after ',' and '.'.

// A field of fixed width on line `line`.
Field CfgField(int line, int offset, int width, std::vector<std::string> damages) {
  // A field by line and byte offset with its own damaged texts. Lines count from 1 and offsets
  // from 0, and the range is left at 0 because the texts are given outright.
  Field field = LineField(line, 0, 0, 0);
  field.offset = offset;
  field.width = width;
  field.damages = std::move(damages);
  return field;
}

Loader SiteEquipmentTable() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  // For 16-bit numbers: 65536 cut to 16 bits is 0 and 70000 is 4464, both of which look valid. The
  // byte list above has 256, 300 and 70000 for the same reason.
  const std::vector<std::string> word = {"abc", "", "7x", "-1", "65536", "70000"};
  // Line 5: row 0, line 6: row 1, line 7: its channel
  // "  5,1.2.3.4,15,"A",7".
  return {"site", "Таблица оборудования ФНВ (object.cfg)", "object.cfg",
          [](const std::string& path) {
            TZVDList table(256);
            TChannelList channels(300);
            SZvdRow row;
            row.number = 0;
            row.ADDR = 1;
            row.TYPE = 3;
            row.STATE = 0x10;
            row.TEMP = 21;
            EXPECT_TRUE(table.SetRow(row));
            row.number = 1;
            row.ADDR = 2;
            // A negative temperature, because this column is signed: it accepts -128 to 127, and
            // so 128 is among its damaged texts where the unsigned columns have 256.
            row.TEMP = -5;
            row.LEFT = 15;
            EXPECT_TRUE(table.SetRow(row));
            EXPECT_TRUE(channels.AddChannel(5, 1, 2, 3, 4, 15, 1, "A", ""));
            SZvdChannel channel = channels.at(0);
            channel.Param = 7;
            EXPECT_TRUE(channels.SetChannel(channel));
            EXPECT_TRUE(WriteObjectCfg(path, table, channels, nullptr));
            return ReadFileBytes(path);
          },
          {CfgField(5, 1, 3, byte), CfgField(5, 5, 3, byte), CfgField(5, 9, 3, byte), CfgField(5, 13, 3, byte),
           CfgField(6, 17, 3, {"abc", "", "7x", "-129", "128", "300", "70000"}), CfgField(6, 21, 3, byte),
           CfgField(6, 25, 3, byte), CfgField(6, 29, 3, byte),
           // ChannelNum: a channel of a device, 0..255, as the program
           // writes it; -1, 300 and 70000 are no channel 255, 44 or 112.
           CfgField(7, 2, 1, byte), CfgField(7, 4, 1, word),
           CfgField(7, 10, 1, word), CfgField(7, 12, 2, byte),
           CfgField(7, 19, 1, {"abc", "", "7x", "-1", "4294967296"})},
          [](const std::string& path) {
            TZVDList table(256);
            TChannelList channels(300);
            // One row with address 99 is shown and no channel. The file brings two rows and a
            // channel, so an early change to either list can be seen.
            SZvdRow shown;
            shown.number = 0;
            shown.ADDR = 99;
            EXPECT_TRUE(table.SetRow(shown));
            Outcome out;
            // Table and channels are read by one call and have to be refused together: damage in
            // the channel line, the last one, must also leave the equipment rows untouched.
            out.loaded = ReadObjectCfg(path, &table, &channels, nullptr, &out.error);
            out.kept = table.count() == 1 && table.at(0) == shown && channels.count() == 0;
            return out;
          }};
}

// ---- site: the legends ("object.leg", "row,channel,text" a line), which
// the legend editor writes into the controller: "7x" is no row 7

Loader SiteLegends() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  return {"site", "Легенды (object.leg)", "object.leg",
          [](const std::string& path) {
            // The rows are added in the order of their lines, and the table's offsets depend on
            // the digits of each: row 12 takes two characters, so its channel is at 3, while rows
            // 200 and 201 take three and theirs is at 4.
            TLegendList legends(300);
            EXPECT_TRUE(legends.Add(12, 3, "Холл"));
            EXPECT_TRUE(legends.Add(200, 0, "Дверь"));
            // Line 3 "201,1,Щит $200": a character the Windows code page
            // lacks, kept as its escape; "$300" is no byte.
            EXPECT_TRUE(legends.Add(201, 1, "Щит $200"));
            EXPECT_TRUE(legends.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {CfgField(1, 0, 2, byte), CfgField(1, 3, 1, byte), CfgField(2, 0, 3, byte), CfgField(2, 4, 1, byte),
           CfgField(3, 11, 3, {"256", "300", "999"})},
          [](const std::string& path) {
            TLegendList legends(300);
            EXPECT_TRUE(legends.Add(1, 1, "shown"));
            Outcome out;
            // A refusal may come from the text as well as from the numbers: the third line's
            // escape starts at offset 10 with the '$', and its digits at 11 are damaged.
            out.loaded = legends.LoadFromFile(path, &out.error);
            // Asks for the shown legend by row and channel besides counting, so a list that was
            // cleared and refilled with one legend would not pass.
            out.kept = legends.count() == 1 && legends.GetText(1, 1) == "shown";
            return out;
          }};
}

// ---- site: the links ("object.trs", "%3u,%3u,%3u,%3u,%3u" a line), which
// the links editor writes into the controller

Loader SiteLinks() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  return {"site", "Связи (object.trs)", "object.trs",
          [](const std::string& path) {
            // Five columns of width 3 with a comma between them start at 0, 4, 8, 12 and 16. One
            // link is enough, as each column is tried on its own.
            TTraceList links(300);
            STrace link;
            link.device1 = 5;
            link.channel1 = 1;
            link.device2 = 6;
            link.channel2 = 2;
            link.length = 10;
            EXPECT_EQ(links.Add(link), 1);
            EXPECT_TRUE(links.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {CfgField(1, 0, 3, byte), CfgField(1, 4, 3, byte), CfgField(1, 8, 3, byte), CfgField(1, 12, 3, byte),
           CfgField(1, 16, 3, byte)},
          [](const std::string& path) {
            TTraceList links(300);
            // An empty link is shown, equal to a new STrace. After a good load the only link has
            // devices 5 and 6, so the count stays 1 and the content makes the difference.
            EXPECT_EQ(links.AddEmpty(), 1);
            Outcome out;
            out.loaded = links.LoadFromFile(path, &out.error);
            out.kept = links.count() == 1 && links.at(0) == STrace();
            return out;
          }};
}

// ---- site: the guard and fire zones ("object.ohr": a zone line
// "#%3u,%3u,"name",%1u,%u,%u,%u,%u", then its members "%3u,%3u ; [legend]"),
// whose members the special editor writes into the controller

Loader SiteZones() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  const std::vector<std::string> word = {"abc", "", "7x", "-1", "65536", "70000"};
  // Line 5: "#  1,  2,"Z",1,100,200,300,400", line 6: "  5,  1\t;\t[]".
  return {"site", "Охранные зоны (object.ohr)", "object.ohr",
          [](const std::string& path) {
            TOhrZoneList zones(256);
            TOhrZoneItemList members(1024);
            SOhrZone zone;
            zone.number = 1;
            zone.state = 2;
            zone.SetName("Z");
            zone.flag = 1;
            zone.A1 = 100;
            zone.A2 = 200;
            zone.A3 = 300;
            zone.A4 = 400;
            EXPECT_TRUE(zones.Add(zone, false));
            SOhrZoneItem member;
            member.device = 5;
            member.channel = 1;
            // Must be the number of the zone added above, as members are written below their zone.
            member.zone = 1;
            EXPECT_EQ(members.Add(member, false), 1);
            EXPECT_TRUE(WriteObjectOhr(path, &zones, &members, nullptr));
            return ReadFileBytes(path);
          },
          {CfgField(5, 1, 3, byte), CfgField(5, 5, 3, byte),
           CfgField(5, 13, 1, {"abc", "", "7x", "-1", "4294967296"}), CfgField(5, 15, 3, word),
           CfgField(5, 27, 3, word), CfgField(6, 0, 3, byte), CfgField(6, 4, 3, byte)},
          [](const std::string& path) {
            TOhrZoneList zones(256);
            TOhrZoneItemList members(1024);
            // Zone 9 with one member, neither of them in the file. Damage in the member line has
            // to leave the shown zone in place, although the zone line above it was good.
            SOhrZone shown;
            shown.number = 9;
            EXPECT_TRUE(zones.Add(shown, false));
            SOhrZoneItem member;
            member.device = 7;
            member.zone = 9;
            EXPECT_EQ(members.Add(member, false), 1);
            Outcome out;
            out.loaded = ReadObjectOhr(path, &zones, &members, nullptr, &out.error);
            out.kept = zones.count() == 1 && zones.at(0).number == 9 && members.count() == 1 &&
                       members.at(0).device == 7;
            return out;
          }};
}

// ---- site: the program generator's macros ("object.tml": NUMBER,"NAME",
// ZONE,"TAKTIKS",DA,DC,BA,BC,LA,LC,TIMER,USR1,USR2 in "%3u" columns), whose
// numbers go into the generated program

Loader SiteMacros() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  // Line 4: "  0,"Door",  3,"d.prg",  5,  1,255,  0, 12,  2,  5,  0,  0".
  return {"site", "Макросы автоуправления (object.tml)", "object.tml",
          [](const std::string& path) {
            TProgTemplateList macros(256);
            TProgTemplate door;
            door.NAME = "Door";
            door.ZONE = 3;
            door.TAKTIKS = "d.prg";
            // Six numbers from offset 23 on. The timer at 47 shows 5 although it is not set here:
            // that is what a new template holds.
            door.DA = 5, door.DC = 1, door.BA = 255, door.BC = 0, door.LA = 12, door.LC = 2;
            EXPECT_TRUE(macros.Add(door));
            door.NAME = "Hall";
            EXPECT_TRUE(macros.Add(door));
            EXPECT_TRUE(macros.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {CfgField(4, 11, 3, byte), CfgField(4, 23, 3, byte), CfgField(4, 47, 3, byte), CfgField(4, 55, 3, byte),
           CfgField(5, 27, 3, byte), CfgField(5, 39, 3, byte)},
          [](const std::string& path) {
            TProgTemplateList macros(256);
            // A single macro named "shown" against two in the file. The name is compared as well,
            // since a count of 1 alone would not prove which macro it is.
            TProgTemplate shown;
            shown.NAME = "shown";
            EXPECT_TRUE(macros.Add(shown));
            Outcome out;
            out.loaded = macros.LoadFromFile(path, &out.error);
            out.kept = macros.count() == 1 && macros.at(0).NAME == "shown";
            return out;
          }};
}

// ---- lines: the line search's found devices ("find.csv",
// "%u;%u;%u;%u;%u;%s;%u;%u" a line), whose addresses and serial numbers the
// search window's commands go to; and the site's found-device records
// ("object.id") and device identity records ("id.dat")

SRufDevice FoundDevice(uint8_t id, uint8_t address, uint16_t version, const char* serial, uint8_t sub1) {
  // Builds a device for the search list. Kind and second sub-variant are the same for all callers,
  // so the lines of the file differ in the values that are passed in.
  SRufDevice device;
  device.id = id;
  device.address = address;
  device.kind = 5;
  device.version = version;
  // An empty text gives a device without a serial number, which the second line of the good file
  // uses.
  ParseSerialNumber(device.serial, serial);
  device.sub_variant1 = sub1;
  device.sub_variant2 = 2;
  return device;
}

Loader FoundDevices() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  // Line 1: "45;3;5;4660;0;12-0345;1;2", line 2: "46;7;5;200;1;- --;0;2".
  return {"lines", "Поиск: найденные устройства (find.csv)", "find.csv",
          [](const std::string& path) {
            // The first device's serial has both parts, and the table breaks each of them: a
            // letter in either part, 300 and 70000, a leading minus, and a missing second part.
            TRUFSearchList list(260);
            EXPECT_TRUE(list.Add(FoundDevice(45, 3, 4660, "12-0345", 1)));
            SRufDevice second = FoundDevice(46, 7, 200, "", 0);
            // Makes the second line differ from the first in the mode column, so the good file has
            // both 0 and 1 there.
            second.search_mode = 1;
            EXPECT_TRUE(list.Add(second));
            EXPECT_TRUE(site::SaveFoundDevices(path, list));
            return ReadFileBytes(path);
          },
          {CfgField(1, 0, 2, byte), CfgField(1, 3, 1, byte), CfgField(1, 5, 1, byte),
           CfgField(1, 7, 4, {"abc", "", "7x", "-1", "65536", "70000"}), CfgField(1, 12, 1, byte),
           CfgField(1, 14, 7, {"abc", "", "7x", "1x-0345", "12-03x5", "300-0345", "12-70000", "-1-0345", "12-"}),
           CfgField(1, 22, 1, byte), CfgField(2, 3, 1, byte), CfgField(2, 19, 1, byte)},
          [](const std::string& path) {
            TRUFSearchList list(260);
            // Address 5 is in neither line of the file. The search window sends commands to these
            // addresses, so after a refusal the shown one has to be there unchanged.
            EXPECT_TRUE(list.Add(FoundDevice(9, 5, 1, "", 0)));
            Outcome out;
            out.loaded = lines::LoadFoundDeviceFile(path, &list, &out.error);
            out.kept = list.count() == 1 && list[0].address == 5;
            return out;
          }};
}

Loader SiteDeviceParameters() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  // Line 1: " 12;  1;01.23.45.67.89.AB.CD.EF;65535".
  return {"site", "Дополнительные параметры устройств (object.id)", "object.id",
          [](const std::string& path) {
            TDatchikInfoList list(300);
            SDatchikInfo record;
            record.row = 12;
            record.status = 1;
            // Eight bytes written as pairs of hexadecimal digits with points between them. They
            // begin at offset 8 and take 3 characters each, so the first pair is at 8 and the last
            // at 29, the two that the table damages.
            const uint8_t flags[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
            std::memcpy(record.flags, flags, 8);
            // The largest value of 16 bits loads here, and the table tries 65536, one above it. It
            // takes five characters from offset 32.
            record.value = 65535;
            EXPECT_TRUE(list.Add(record));
            EXPECT_TRUE(list.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {CfgField(1, 0, 3, byte), CfgField(1, 4, 3, byte), CfgField(1, 8, 2, {"x1", "1x", "", "100", "-1"}),
           CfgField(1, 29, 2, {"x1", "1x", "", "100", "-1"}),
           CfgField(1, 32, 5, {"abc", "", "7x", "-1", "65536", "70000"})},
          [](const std::string& path) {
            TDatchikInfoList list(300);
            SDatchikInfo shown;
            // Row 99 against row 12 in the file. Both lists would have one record, so the row
            // number has to decide.
            shown.row = 99;
            EXPECT_TRUE(list.Add(shown));
            Outcome out;
            out.loaded = list.LoadFromFile(path, &out.error);
            out.kept = list.count() == 1 && list.at(0).row == 99;
            return out;
          }};
}

Loader DeviceIdentities() {
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  return {"site", "Описания устройств (id.dat)", "id.dat",
          [](const std::string& path) {
            // The program ships this file and writes none: a file as shipped.
            WriteFileBytes(path, "; id file\r\n1,2,3,4,\"Text one\",\"Text two\"\r\n5,6,7,8,Text,Text\r\n");
            return ReadFileBytes(path);
          },
          {CfgField(2, 0, 1, byte), CfgField(2, 2, 1, byte), CfgField(2, 6, 1, byte), CfgField(3, 4, 1, byte)},
          [](const std::string& path) {
            TRUF47IDList list(8);
            // The shown record comes from bytes in memory through the same reader, so its format
            // has to be valid here too.
            EXPECT_TRUE(list.LoadFromBytes("9,9,9,9,aaaaaaaaa\r\n"));
            Outcome out;
            out.loaded = list.LoadFromFile(path, &out.error);
            out.kept = list.count() == 1 && list.at(0).numbers[0] == 9;
            return out;
          }};
}

// ---- multiline: the ЛБН-С key list ("%2d. CC-SSSSSSSSSSSS-FF" a line),
// whose keys are written into the block's slots: a damaged line is no
// erased key, and a key's check byte must be its CRC-8

Loader LbnsKeyList() {
  // The line starts with the slot in two characters, then a point and a blank, so the key begins
  // at offset 4. It takes 18 characters: 2, 12 and 2 digits with two hyphens.
  const std::vector<std::string> number = {"abc", "", "7x", "-1", "300", "70000"};
  // "5A" in place of "F1" leaves a well-formed key whose check byte no longer fits. The next text
  // is one digit short, and the last has a letter after a key that is right up to there.
  const std::vector<std::string> key = {"abc", "", "7x", "5A-0000012345AB-01", "F1-0000012345AB-0", "F1-0000012345AB-01x"};
  return {"multiline", "ЛБН-С: список ключей", "keys.txt",
          [](const std::string& path) {
            // Slot 1 has a key and slot 2 is empty, as the file text function gets them from the
            // window's rows. An empty slot is valid, but a damaged one may not be read as empty.
            WriteFileBytes(path, multiline::LbnsKeyFileText({" 1 F1-0000012345AB-01", " 2 "}));
            return ReadFileBytes(path);
          },
          {CfgField(1, 0, 2, number), CfgField(1, 4, 18, key), CfgField(2, 0, 2, number), CfgField(2, 4, 18, key)},
          [](const std::string& path) {
            const std::string bytes = ReadFileBytes(path);
            foundation::SavedFileCheck check(path, bytes);
            // One erased key stands for the shown list. A load that took the file would change the
            // number of keys, which is what the check counts.
            std::vector<multiline::LbnsKey> keys{multiline::ErasedLbnsKey()};
            Outcome out;
            out.loaded = multiline::ReadLbnsKeyFile(bytes, check, &keys);
            out.error = check.error();
            out.kept = keys.size() == 1;
            return out;
          }};
}

Loader SiteListOldSection() {
  return {"site", "Список объектов: раздел OBJECT<n>", "ormix.ini",
          [](const std::string& path) {
            WriteFileBytes(path,
                           "[OBJECT1]\r\nNAME=Дом 7\r\nCONNECTION=3\r\nDN=4\r\nRemoteCOMType=2\r\n"
                           "RemoteCOMPort=3001\r\nGKClearLog=1\r\nGKPeriod=900\r\nOPROSPARAM=2800\r\n"
                           "POROG=90\r\nOHRZONECOUNT=5\r\n");
            return ReadFileBytes(path);
          },
          {{"OBJECT1", "CONNECTION", 0, kMaxObjectType},
           {"OBJECT1", "DN", INT32_MIN, INT32_MAX},
           {"OBJECT1", "RemoteCOMType", INT32_MIN, kMaxRemoteComType},
           {"OBJECT1", "RemoteCOMPort", 0, 65535},
           {"OBJECT1", "GKClearLog", 0, 0, false, false, {"abc", "", "7x", "2"}},
           {"OBJECT1", "GKPeriod", 0, INT32_MAX},
           {"OBJECT1", "OPROSPARAM", 0, 65535},
           {"OBJECT1", "POROG", 0, 255},
           {"OBJECT1", "OHRZONECOUNT", 0, 65535}},
          [](const std::string& path) {
            // The older format keeps an object in a section of the list file. Index 0, passed to
            // both readers below, belongs to the section "OBJECT1".
            TMYIniFile file(path);
            SObjectRecord record;
            record.Name = "на экране";
            record.PollParam = 1;
            Outcome out;
            // As the list's loading does: both parts or nothing.
            SObjectRecord next = record;
            const bool listed = LoadObjectFromIni(next, file, 0, false, &out.error);
            // Read only when the first part brought no refusal. Otherwise the second reader could
            // meet a state that is already refused, and the first text, which names the line,
            // might be lost.
            const bool setup = out.error.empty() && LoadObjectSetupFromIni(next, file, 0, &out.error);
            out.loaded = listed && setup;
            // The record on screen is replaced in one step after both parts passed, so the readers
            // may fill `next` as they go.
            if (out.loaded) record = next;
            out.kept = record.Name == "на экране" && record.PollParam == 1;
            file.ClearModified();
            return out;
          }};
}

// ---- gasverify: the verification's result file (".klf", ".klb") and the
// ramp's place errors (".rmp")

gasverify::ResultState SavedResult(bool individual) {
  // Makes the state saved as a result file. The numbers are different in each place, such as 61,
  // 62, 63 for the three test lengths, so values stored under each other's key would be noticed.
  gasverify::ResultState state;
  state.grids[gasverify::kGridPlaces].SetCell(1, 1, "10-00001");
  auto& set = state.settings;
  // Eight entries for the places 1 to 7: entry 0 is no place. Place 1 has 3 and place 7 has 4, the
  // two that the table damages.
  set.poles = {2, 3, 3, 3, 3, 3, 3, 4};
  set.qmax_value = 4.5;
  set.test_len = {61, 62, 63};
  set.rashod = {6000, 2400, 40};
  set.durations = {70, 310, 910};
  set.place_errors.values[gasverify::kQmax][1] = 0.25f;
  set.individual = individual;
  // Fills the reference volumes for three flows and all places, so place 1 gets 11 and place 7
  // gets 17. They are set in both variants, but only the individual one has rows for them.
  for (int f = 0; f < 3; ++f)
    for (int place = 1; place <= gasverify::kBenchPlaces; ++place) set.etalon[f][place] = 10 + place;
  return state;
}

Loader VerifyResultFile(bool individual) {
  // Rows that both kinds of result file share. They lie in three sections, so the loader has to
  // finish checking all of them before it changes anything.
  std::vector<Field> fields = {{"Kalib", "Polus1", 1, 255},
                               {"Kalib", "Polus7", 1, 255},
                               {"INFO", "QmaxValue", gasverify::kMinQmaxValue, gasverify::kMaxQmaxValue, false, true},
                               {"INFO", "TestLenMax", 0, gasverify::kMaxTestSeconds, false, true},
                               {"INFO", "TestLenMin", 0, gasverify::kMaxTestSeconds, false, true},
                               {"INFO", "RashodMid", 0, gasverify::kMaxFlowLitresPerHour, false, true},
                               {"SETUP", "QMax1", -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, false, true},
                               {"SETUP", "QMin7", -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, false, true},
                               {"SETUP", "TimeQmax", 1, gasverify::kMaxRunSeconds},
                               {"SETUP", "TimeQmin", 1, gasverify::kMaxRunSeconds},
                               // Verification or calibration.
                               {"INFO", "Poverka", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}}};
  // The section with the reference volumes is expected only in the individual variant. Adding its
  // fields for the other one would stop the test at a missing key.
  if (individual)
    for (const char* key : {"Max1", "Min7"}) fields.push_back({"IETALON", key, 0, gasverify::kMaxReferenceVolume, false, true});
  return {"gasverify", individual ? "Поверка: результат, индивидуальная (.klb)" : "Поверка: результат (.klf)",
          individual ? "run.klb" : "run.klf",
          [individual](const std::string& path) {
            EXPECT_TRUE(gasverify::SaveResultFile(path, SavedResult(individual)));
            return ReadFileBytes(path);
          },
          fields,
          [individual](const std::string& path) {
            // Marks one cell, one pole number, the model's flow and the durations. None of them
            // agrees with SavedResult: it has 3 poles at place 1, 4.5 and 70, 310, 910.
            gasverify::ResultState state;
            state.grids[gasverify::kGridPlaces].SetCell(1, 1, "на экране");
            state.settings.poles[1] = 5;
            state.settings.qmax_value = 2.5;
            state.settings.durations = {1, 2, 3};
            Outcome out;
            // The loader has more than two outcomes. Only kLoaded counts, and the same
            // `individual` must be passed as for saving, because the two variants differ in their
            // sections.
            out.loaded = gasverify::LoadResultFile(path, individual, state, &out.error) == gasverify::LoadOutcome::kLoaded;
            const auto& set = state.settings;
            // Checks the marks and also three values left at their defaults: the poles of place 7
            // at 2, the test lengths and one reference volume at 0.
            out.kept = state.grids[gasverify::kGridPlaces].Cell(1, 1) == "на экране" && set.poles[1] == 5 &&
                       set.poles[7] == 2 && set.qmax_value == 2.5 && set.durations == std::array<int, 3>{1, 2, 3} &&
                       set.test_len == std::array<double, 3>{0, 0, 0} && set.etalon[0][1] == 0;
            return out;
          }};
}

Loader RampPlaceFile() {
  return {"gasverify", "Поверка: погрешности рампы (.rmp)", "ramp.rmp",
          [](const std::string& path) {
            gasverify::PlaceSetup setup;
            // One error away from zero at place 4 of the middle flow, which is the key QMid4 in
            // the table. Duration limits start at 1, so a run of 0 seconds is refused.
            setup.errors.values[gasverify::kMid][4] = 1.5f;
            setup.durations = {70, 310, 910};
            EXPECT_TRUE(gasverify::SavePlaceFile(path, setup));
            return ReadFileBytes(path);
          },
          {{"SETUP", "QMax1", -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, false, true},
           {"SETUP", "QMid4", -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, false, true},
           {"SETUP", "Time02Qmax", 1, gasverify::kMaxRunSeconds}},
          [](const std::string& path) {
            // Both halves of the set-up are marked, the errors and the durations. Damage in a
            // duration must leave the errors alone, and the other way round.
            gasverify::PlaceSetup setup;
            setup.durations = {1, 2, 3};
            setup.errors.values[gasverify::kMid][4] = -9;
            Outcome out;
            out.loaded = gasverify::LoadPlaceFile(path, setup, &out.error);
            out.kept = setup.durations == std::array<int, 3>{1, 2, 3} && setup.errors.values[gasverify::kMid][4] == -9;
            return out;
          }};
}

// ---- gasstand: the stand window's settings ("params.ini", "IrbasStend")

Loader StandSettingsFile() {
  // This flow is a double, so the text needs hundreds of digits to be out of its reach.
  const std::string huge(400, '9');
  return {"gasstand", "Стенд: настройки (IrbasStend)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // Link and measuring settings are two parts of one store and are written into one
            // section. The values differ from the defaults that the loader compares.
            gasstand::StandSettingsStore store;
            store.link.ConnectionType = 2;
            store.link.ComPort = 3;
            store.link.RemotePort = 4001;
            store.settings.BrelokNum = 123456;
            store.settings.AtmAddon = -20;
            store.settings.Qmax = 4.5;
            store.settings.UseBrelok = 1;
            gasstand::WriteStandSettings(ini, store);
          }),
          {{gasstand::kStandSection, "ComPort", 1, 255},
           {gasstand::kStandSection, "RemotePort", 0, 65535},
           {gasstand::kStandSection, "BrelokNum", INT32_MIN, INT32_MAX},
           {gasstand::kStandSection, "ConnectionType", 0, 255},
           {gasstand::kStandSection, "AtmAddon", INT16_MIN, INT16_MAX},
           {gasstand::kStandSection, "Qmax", 0, 0, false, true, {"abc", "", "7x", "-" + huge, huge}},
           {gasstand::kStandSection, "UseBrelok", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Marks a number in each of the two parts. Qmax and UseBrelok stay at 6.0 and 0, the
            // values of a new store, against 4.5 and 1 in the file.
            gasstand::StandSettingsStore store;
            store.link.ComPort = 77;
            store.settings.BrelokNum = 5;
            gasstand::ReadStandSettings(ini, store, &check);
            return store.link.ComPort == 77 && store.settings.BrelokNum == 5 && store.settings.Qmax == 6.0 &&
                   store.settings.UseBrelok == 0;
          })};
}

// ---- channels: the monitoring server's port ("ormix.ini", [SETUP]) and a
// channel window's font

Loader MonitoringServerSettings() {
  return {"channels", "Сервер мониторинга: [SETUP] GKPort", "ormix.ini",
          [](const std::string& path) {
            // Written by hand, with the neighbours of the port in the section, so the loader reads
            // a section as it stands in the program's file.
            WriteFileBytes(path, "[SETUP]\r\nTestOpros=2\r\nGKHost=10.0.0.9\r\nGKPort=3100\r\nGKTimeOut=20\r\n");
            return ReadFileBytes(path);
          },
          {{"SETUP", "GKPort", 1, 65535}},
          [](const std::string& path) {
            SGKSettings shown;
            shown.GKHost = "на экране";
            shown.GKPort = 7777;
            // These settings are global to the program, so the shown state has to be put there and
            // not into a local variable. Host and port are both marked, since a new host with the
            // old port would be a wrong pair.
            channels::SetGKSettings(shown);
            TMYIniFile file(path);
            Outcome out;
            out.loaded = channels::ReadGKSettings(file, "SETUP", &out.error);
            const SGKSettings now = channels::GKSettings();
            out.kept = now.GKHost == "на экране" && now.GKPort == 7777;
            // Puts the defaults back. Loaders run in one process, and the marked port 7777 would
            // otherwise stay in force for those after this one.
            channels::SetGKSettings(SGKSettings());
            file.ClearModified();
            return out;
          }};
}

// ---- shell: the program's own numbers of [SETUP] ("ormix.ini"): the line
// exchange attempts (below 1 read as 2, as the settings window's default),
// the line adapters' identification, the exchange logs, the instrument mode
// and the interface mode

Loader ProgramSetupNumbers() {
  // The attempts accept any low number down to INT32_MIN and have only an upper limit of their
  // own, while the four switches and modes are damaged one by one.
  const std::vector<std::string> flag_damages = {"abc", "", "7x", "2", "-2"};
  return {"shell", "Программа: [SETUP] TestOpros, DetectDRBF, DebugRS232, InstrumentMode, ProgramMode", "ormix.ini",
          [](const std::string& path) {
            WriteFileBytes(path,
                           "[SETUP]\r\nTestOpros=7\r\nDetectDRBF=0\r\nDebugRS232=1\r\nInstrumentMode=1\r\n"
                           "ProgramMode=2\r\nGKPort=3100\r\n");
            return ReadFileBytes(path);
          },
          {{"SETUP", "TestOpros", INT32_MIN, kMostTestOpros},
           {"SETUP", "DetectDRBF", 0, 0, false, false, flag_damages},
           {"SETUP", "DebugRS232", 0, 0, false, false, flag_damages},
           {"SETUP", "InstrumentMode", 0, 0, false, false, flag_damages},
           {"SETUP", "ProgramMode", INT32_MIN, INT32_MAX}},
          [](const std::string& path) {
            // The values are chosen against the file: 3 attempts for its 7, detection on for its 0
            // and the log off for its 1.
            SSetupValues shown;
            shown.TestOpros = 3;
            shown.DetectDRBF = true;
            shown.DebugRS232 = false;
            // Sets the program's globals from these values. The two modes after it are globals set
            // directly, so the whole shown state is in place before the file is read.
            shell::ApplySetupValues(shown);
            ProgramMode = 0;
            InstrumentMode = false;
            TMYIniFile file(path);
            Outcome out;
            out.loaded = shell::ReadSetupNumbers(file, &out.error);
            // Looks at the attempts twice, in the global and in the values read back from the
            // shell, because the two could come apart if only one were set.
            out.kept = TestOpros == 3 && shell::CurrentSetupValues().TestOpros == 3 && DetectDRBF == 1 &&
                       ProgramMode == 0 && !ComLogEnabled && !InstrumentMode;
            // Brings the globals back to their defaults for the loaders and tests that follow in
            // the same process. It has to come after the comparison, which reads them.
            shell::ApplySetupValues(SSetupValues());
            ProgramMode = 0;
            InstrumentMode = false;
            file.ClearModified();
            return out;
          }};
}

Loader ChannelFont() {
  return {"channels", "Каналы: шрифт окна", "tree.ini",
          [](const std::string& path) {
            SFontRec rec;
            SetFontRecFaceName(rec, "Arial");
            // -13 differs from -11, the height of a new record, and the loader's check uses that
            // difference.
            rec.height = -13;
            rec.pitch = 1;
            rec.pixelsPerInch = 96;
            rec.size = 10;
            rec.style = kFontBold | kFontItalic;
            rec.color = 255;
            TMYIniFile file(path);
            EXPECT_TRUE(SaveFontRec(rec, &file, "Tree"));
            // Writes the file at once, so the bytes read in the next line are complete although
            // the object still exists.
            EXPECT_TRUE(file.UpdateFile());
            return ReadFileBytes(path);
          },
          {{"Tree", "FontHeight", INT32_MIN, INT32_MAX},
           {"Tree", "FontPitch", 0, 255},
           {"Tree", "FontPixelsPerInch", 0, INT32_MAX},
           {"Tree", "FontSize", INT32_MIN, INT32_MAX},
           {"Tree", "FontStyle", 0, 255},
           {"Tree", "FontColor", INT32_MIN, INT32_MAX}},
          [](const std::string& path) {
            // Face name and size are marked, and the height is left at its default. A font put
            // together from old and new parts would show in one of the three.
            SFontRec rec;
            SetFontRecFaceName(rec, "на экране");
            rec.size = 77;
            TMYIniFile file(path);
            Outcome out;
            out.loaded = LoadFontRec(rec, &file, "Tree", &out.error);
            out.kept = FontRecFaceName(rec) == "на экране" && rec.size == 77 && rec.height == -11;
            file.ClearModified();
            return out;
          }};
}

// ---- instruments: the instrument list ("ormix.ini", DEVICE<n>); a section
// whose type is damaged ends the list there, kept unread and named.

Loader InstrumentList() {
  // Two instruments with different names, addresses and states. Damage is tried in both, because a
  // bad first section affects what follows it.
  return {"instruments", "Приборы: список (DEVICE<n>)", "ormix.ini",
          [](const std::string& path) {
            WriteFileBytes(path,
                           "[DEVICE1]\r\ntype=1\r\nname=Первый\r\naddr=5\r\nstatus=2\r\n[DEVICE2]\r\ntype=1\r\n"
                           "name=Второй\r\naddr=6\r\nstatus=3\r\n");
            return ReadFileBytes(path);
          },
          {{"DEVICE1", "type", 0, INT32_MAX},
           {"DEVICE2", "type", 0, INT32_MAX},
           {"DEVICE1", "status", kStatusInvalid, kStatusNoTransceiver},
           {"DEVICE2", "status", kStatusInvalid, kStatusNoTransceiver}},
          [](const std::string& path) {
            // Kept for looking up line numbers later. They belong to the file as it was before the
            // registry saw it.
            const std::string bytes = ReadFileBytes(path);
            device_registry registry;
            TMYIniFile file(path);
            std::string refusal;
            registry.load(file, &refusal);
            file.ClearModified();
            Outcome out;
            // The registry has no refusal of the whole file. What it could not take stays in
            // `unread`, and the reason is in the refusal text.
            out.loaded = true;
            // Every section is either an instrument or kept unread; the damaged
            // one is no instrument.
            out.kept = registry.devices.size() < 2 && registry.devices.size() + registry.unread.size() == 2;
            // Tries the type and the status of both sections and marks those whose line the
            // refusal names. Usually one of the four fits; with none, the text is kept as
            // "unnamed" and fails the test visibly.
            for (const char* section : {"DEVICE1", "DEVICE2"})
              for (const char* key : {"type", "status"}) {
                // Type and status stand on different lines, so the number tells which of the two
                // was refused. The text alone need not say it.
                const int line = foundation::IniKeyLine(bytes, section, key);
                if (refusal.find("Файл " + path + " не загружен") != std::string::npos &&
                    refusal.find("в строке " + std::to_string(line) + ": ") != std::string::npos)
                  out.marked += std::string("[") + section + "] " + key + ":\n";
              }
            if (out.marked.empty() && !refusal.empty()) out.marked = "unnamed: " + refusal;
            return out;
          },
          true};
}

// An instrument a window keeps in the per-window settings file
// ("params.ini", one section): a damaged status takes nothing of the
// section and does not write it back over the named line.
Loader WindowInstrument() {
  return {"instruments", "Приборы: прибор окна (params.ini)", "params.ini",
          [](const std::string& path) {
            WriteFileBytes(path, "[DEVICE-WIN]\r\ntype=1\r\nname=Окно\r\nconn=COM1\r\naddr=5\r\nstatus=2\r\n");
            return ReadFileBytes(path);
          },
          {{"DEVICE-WIN", "status", kStatusInvalid, kStatusNoTransceiver}},
          [](const std::string& path) {
            // The bytes are compared at the end because this object can write its section back. A
            // refused section must be left in the file exactly as it was.
            const std::string before = ReadFileBytes(path);
            // The stored instrument finds its file through a global. The old pointer is kept here
            // and put back before `params` goes away, so the global does not point at a dead
            // object.
            TFastIniFile* const saved = ParamsIni;
            Outcome out;
            {
              TFastIniFile params(path);
              ParamsIni = &params;
              {
                // Has a block to itself: it must end while ParamsIni still points at `params`.
                // Only after that are the pointer restored, the file closed and its bytes
                // compared.
                device_stored stored("DEVICE-WIN", 1);
                out.error = stored.refusal();
                out.loaded = out.error.empty();
                // The instrument shown is the one of the defaults.
                out.kept = stored.get()->get_name().value == "none" && stored.get()->status == kStatusNotTested;
              }
              ParamsIni = saved;
            }
            out.kept = out.kept && ReadFileBytes(path) == before;
            return out;
          }};
}

// ---- radio: the FNV-PK receiver's register set of the workbench (an
// export file or a profile, key = register address)

Loader FnvPkRegisterSet() {
  // One field for each register of the program's table, with the address as the key. A register
  // added there is tested without a change here.
  std::vector<Field> fields;
  for (const radio::FnvPkRegisterRow& row : radio::FnvPkRegisterTable())
    fields.push_back({"0", std::to_string(row.address), 0, 255});
  return {"radio", "Верстак: регистры ФНВ-ПК (fnv-pk-regs.ini)", "fnv-pk-regs.ini",
          [](const std::string& path) {
            // Saves the defaults under the section "0", the name that the import below asks for.
            radio::FnvPkRegisters regs;
            regs.SetDefaults();
            TFastIniFile ini(path, true);
            regs.Store(ini, "0");
            EXPECT_TRUE(ini.Save());
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            radio::FnvPkRegisters regs;
            // Marks every register with 0xA5. A good load has to change at least one of them, so
            // the defaults may not all be this value.
            for (const radio::FnvPkRegisterRow& row : radio::FnvPkRegisterTable()) regs.SetEdited(row.address, 0xA5);
            Outcome out;
            // As the page's import reads it.
            out.loaded = regs.RestoreFile(path, "0", &out.error);
            out.kept = true;
            // Goes through the same table and needs every register unchanged. One register taken
            // before the damaged one was reached is enough to make this false.
            for (const radio::FnvPkRegisterRow& row : radio::FnvPkRegisterTable())
              out.kept = out.kept && regs.Edited(row.address) == 0xA5;
            return out;
          }};
}

// ---- radio: a retransmitter's meter settings ("merc203.ini" of the data
// folder, 38 hexadecimal digits under its identifier), which "Записать
// настройки электросчётчиков" writes into the retransmitter: a damaged
// record is refused, never read as "no meters" (all bytes 0xFF).

Loader MercuryRadioSettings() {
  // 38 digits for 19 bytes. It serves only to cut damaged texts from: one or two digits missing,
  // one too many, and a letter, a minus sign or a blank in a digit's place, where the length alone
  // would look right.
  const std::string good = "003C000102ABCDFFFFFFFFFFFFFFFFFFFFFFFF";
  // The program's functions take the data folder and add the file name themselves.
  // "/tmp/d/merc203.ini" becomes "/tmp/d/", with the final slash.
  const auto folder = [](const std::string& path) { return path.substr(0, path.rfind('/') + 1); };
  return {"radio", "Ретранслятор: настройки электросчётчиков (merc203.ini)", "merc203.ini",
          [folder](const std::string& path) {
            MercRadioRecord record;
            record.bytes[0] = 0;
            record.SetPeriod(60);
            // The identifier {5, 20} is stored under the key "20-5" and the next one under "20-6".
            // Both use the same record, as it is the keys that are tested.
            EXPECT_TRUE(radio_frames::SaveMercuryRadioSettings(folder(path), BLOCK_ID{5, 20}, record));
            EXPECT_TRUE(radio_frames::SaveMercuryRadioSettings(folder(path), BLOCK_ID{6, 20}, record));
            return ReadFileBytes(path);
          },
          {{"Data", "20-5", 0, 0, false, false,
            {"abc", "", "7x", good.substr(1), good + "F", "G" + good.substr(1), "-" + good.substr(1),
             good.substr(0, 10) + " " + good.substr(11)}},
           {"Data", "20-6", 0, 0, false, false, {"abc", "", good.substr(2)}}},
          [folder](const std::string& path) {
            Outcome out;
            bool any = false;
            // Two records are read and one is damaged at a time. This stays true as long as a key
            // with a refusal gave no record; the other key may still give its own.
            bool none_refused_taken = true;
            for (const uint16_t number : {5, 6}) {
              std::string refusal;
              const auto record = radio_frames::LoadMercuryRadioSettings(folder(path), BLOCK_ID{number, 20}, &refusal);
              if (!refusal.empty()) {
                // Keeps the first refusal, since the test looks for one line number and a later
                // text would hide it.
                if (out.error.empty()) out.error = refusal;
                none_refused_taken = none_refused_taken && !record;
              }
              any = any || record.has_value();
            }
            out.loaded = out.error.empty();
            // Kept: no record of a refused key (with none, the good file's
            // records are what changed).
            out.kept = out.loaded ? !any : none_refused_taken;
            return out;
          }};
}

// ---- gasstand: the stand's calibration file (".rmp"), read back for
// viewing: the run's numbers and each run meter's serial and results

Loader StandCalibrationFile() {
  // The longest table: run data in the section NONAMED, then the first meter in Counter0. Each
  // group has its own kind of value, so the groups are pushed in separate loops.
  std::vector<Field> fields = {{"NONAMED", "TestRampa", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}}};
  for (const char* key : {"Qmax", "Qmid", "Qmin", "VolumeQmax", "Volume02Qmax", "VolumeQmin", "Temperature", "Pressure",
                          "PressureIzb", "TemperatureRampa", "StartTime", "EndTime"})
    fields.push_back({"NONAMED", key, -1e12, 1e12, false, true});
  for (const char* key : {"PressureAtm", "PressureStart", "PressureEnd"}) fields.push_back({"NONAMED", key, 0, 65535});
  for (const char* key : {"PageControl1", "PageControl2"}) fields.push_back({"NONAMED", key, INT32_MIN, INT32_MAX});
  fields.push_back(
      {"Counter0", "BlockId", 0, 0, false, false, {"abc", "", "7x", "26-1x", "26-", "256-100", "26-65536", "-1-100"}});
  for (const char* key : {"ProcentQmaxIsValid", "Procent02QmaxIsValid", "ProcentQminIsValid"})
    fields.push_back({"Counter0", key, 0, 0, false, false, {"abc", "", "7x", "2", "-2"}});
  for (const char* key :
       {"ProcentQmax", "CorrProcentQmax", "Procent02Qmax", "CorrProcent02Qmax", "ProcentQmin", "CorrProcentQmin"})
    fields.push_back({"Counter0", key, -1e12, 1e12, false, true});
  // Holds what saving and loading need together: the meter table, the places that work on it, the
  // run's settings and the file's head. Saver and loader each make their own, so nothing is
  // carried over.
  struct Run {
    // `places` refers to `table`, so the table has to be declared before it: members are made in
    // the order of their declaration. The table is cleared in the body, before anyone uses the
    // places.
    Run() : places(table, gasstand::StandPlaces::Hooks{}) { gasstand::ClearMeterTable(table); }
    gasstand::METER_TABLE table;
    gasstand::StandPlaces places;
    gasstand::STAND_SETTINGS run;
    gasstand::CalibrationHead head;
  };
  return {"gasstand", "Стенд: файл калибровки (.rmp)", "1.rmp",
          [](const std::string& path) {
            Run saved;
            saved.run.Qmax = 6.5;
            saved.head.pressure_end = 2950;
            saved.head.start_time = 46000.5;
            saved.head.page1 = 2;
            gasstand::RUN_METER& m = saved.places.Run(0);
            // The serial packs two numbers, 26 in the upper 16 bits and 100 in the lower: 26 *
            // 65536 + 100 is 1704036. The file shows it as 26-100, the form that the damaged texts
            // break.
            m.Serial = 26u << 16 | 100u;
            m.QmaxValid = 1;
            m.QmaxError = 1.25;
            EXPECT_TRUE(
                gasstand::SaveCalibrationFile(path, saved.run, saved.head, gasstand::CalibrationGridsOut{}, saved.places));
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            Run shown;
            // One mark in each part that the loader fills: settings, head and meters. The file has
            // 6.5, 2 and the serial 1704036 in these places.
            shown.run.Qmax = 99;
            shown.head.page1 = 7;
            shown.places.Run(0).Serial = 5;
            Outcome out;
            // Gets empty grids, since the rows of this table concern the numbers. All other parts
            // are passed as they are shown and must come back so after a refusal.
            out.loaded = gasstand::LoadCalibrationFile(path, shown.run, shown.head, gasstand::CalibrationGridsIn{},
                                                       shown.places, {}, &out.error);
            out.kept = shown.run.Qmax == 99 && shown.head.page1 == 7 && shown.places.Run(0).Serial == 5;
            return out;
          }};
}

// The stand's reference meters' known errors ("Etalon.ini", a section per
// meter serial), read when the meter is put on a place of the
// compensation mode.
Loader StandReferenceErrors() {
  // The three errors of one reference meter, in a section named by its serial 26-100. The limit is
  // the same on both sides of zero.
  std::vector<Field> fields;
  for (const char* key : {"QMax", "QMid", "QMin"})
    fields.push_back({"26-100", key, -gasstand::CompensationModel::kLargestEtalonError,
                      gasstand::CompensationModel::kLargestEtalonError, false, true});
  return {"gasstand", "Стенд: погрешности эталонов (Etalon.ini)", "Etalon.ini",
          [](const std::string& path) {
            gasstand::CompensationModel model(false);
            model.SetCell(gasstand::CompensationModel::kSerial, 0, "26-100");
            // The cells take a decimal comma, as typed. Three columns follow one another from
            // kReference on, one for each flow, and fill the three keys of the section.
            model.SetCell(gasstand::CompensationModel::kReference, 0, "1,25");
            model.SetCell(gasstand::CompensationModel::kReference + 1, 0, "-0,5");
            model.SetCell(gasstand::CompensationModel::kReference + 2, 0, "2");
            // Marks the row before saving. The good file has to contain the section, or the fields
            // above would have no key to damage.
            model.ToggleMark(0);
            TFastIniFile ini(path, true);
            EXPECT_TRUE(model.SaveEtalons(ini));
            EXPECT_TRUE(ini.Save());
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            gasstand::CompensationModel model(false);
            model.SetCell(gasstand::CompensationModel::kReference, 0, "на экране");
            // Joins all columns of the row and its mark into one text with a separator, so one
            // comparison covers the whole row and a value that slid into the next column is also
            // seen.
            const auto row = [&model] {
              std::string cells;
              for (int c = 0; c < gasstand::CompensationModel::kColumns; ++c) cells += model.Cell(c, 0) + "|";
              return cells + (model.Marked(0) ? "marked" : "");
            };
            const std::string before = row();
            const TFastIniFile ini(path);
            Outcome out;
            // The serial is what finds the section, the same 26-100 that was saved. A refusal must
            // keep even the serial out of the row, not only the three errors.
            out.loaded = model.SetPlaceSerial(0, 26u << 16 | 100u, &ini, &out.error);
            out.kept = row() == before;
            return out;
          }};
}

// ---- gasstand: the archive's list of calibration files, each file's run
// meters by their BlockId: a damaged one is shown as the file holds it,
// marked with its refusal, and never found by a search.

Loader ArchiveSerials() {
  // Uses the writer of the calibration file above, so the archive reads exactly the files that the
  // stand saves. The file's other numbers are not touched in this row.
  return {"gasstand", "Стенд: архив, номера счётчиков (.rmp)", "1.rmp", StandCalibrationFile().write_good,
          {{"Counter0", "BlockId", 0, 0, false, false, {"abc", "", "7x", "7x-100", "26-1x", "26-", "256-100", "300-5",
                                                         "26-65536", "-1-100"}}},
          [](const std::string& path) {
            gasstand::ArchiveRow row;
            // Filled with 7, which is neither the saved serial nor 0, so it shows whether place 0
            // was written at all.
            row.serials.fill(7);
            Outcome out;
            out.loaded = gasstand::ReadCalibrationSerials(path, row);
            // Here the damaged serial becomes 0 instead of staying 7, because an archive row shows
            // a file and has no earlier state to keep. With 0 in the place a search for a real
            // number cannot hit it.
            out.kept = row.serials[0] == 0;
            if (row.damaged_text[0]) {
              out.marked = "[Counter0] BlockId: " + row.damaged;
              // The mark itself is put together here, so the wording of the refusal has to be
              // checked separately.
              EXPECT_NE(row.damaged.find("Файл " + path + " не загружен: неверное значение в строке "), std::string::npos);
            }
            return out;
          },
          true};
}

// ---- radionet: the frequency scanner's results (".scan"): the block the
// next scan goes to ("Id", shown in its field) and the scan's times

Loader ScannerResults() {
  return {"radionet", "Сканер частот: результаты (.scan)", "first.scan",
          [](const std::string& path) {
            // Two rows of results with default content are enough; the table damages the block's
            // identifier and the two times.
            EXPECT_TRUE(radionet_scanner::SaveScanFile(path, "9-123", 45356.588645, 45356.75,
                                                       std::vector<radionet_scanner::ScanRow>(2)));
            return ReadFileBytes(path);
          },
          {{"Data", "Id", 0, 0, false, false, {"abc", "", "7x", "7x-5", "9-12x", "300-5", "9-65536", "-1-5", "9"}},
           {"Data", "Start", -657434, 2958465, false, true},
           {"Data", "End", -657434, 2958465, false, true, {"abc", "", "7x", "1e300", "nan", "45356.5.1"}}},
          [](const std::string& path) {
            Outcome out;
            // Returns the results or nothing. There is no shown state to hand over, so "kept"
            // simply means that nothing was returned for the window to take.
            const auto data = radionet_scanner::LoadScanFile(path, &out.error);
            out.loaded = data.has_value();
            out.kept = !data;
            return out;
          }};
}

// ---- multiline: the threshold scan (".scan"): the probes and the count
// of each threshold

Loader ThresholdScanFile() {
  return {"multiline", "Мультилиния: сканирование порогов (.scan)", "1.scan",
          [](const std::string& path) {
            multiline::ScanCounts scan;
            scan.probes = 8;
            // Counts in places 0, 40 and 255, so the damaged keys include the first place and the
            // last one that is filled. Eight probes with a count of 8 is the fullest case.
            scan.counts[0] = 1;
            scan.counts[40] = 8;
            scan.counts[255] = 3;
            WriteFileBytes(path, multiline::ScanFileText(scan));
            return ReadFileBytes(path);
          },
          {{"Setup", "Q", 0, INT32_MAX},
           {"Data", "0", 0, INT32_MAX},
           {"Data", "40", 0, INT32_MAX},
           {"Data", "255", 0, INT32_MAX}},
          [](const std::string& path) {
            // The window takes the scan only when the file is read whole.
            multiline::ScanCounts shown;
            // 16 probes and a count of 99 cannot be mistaken for the file's 8 and 8. The copy is
            // taken after both are set.
            shown.probes = 16;
            shown.counts[40] = 99;
            const multiline::ScanCounts before = shown;
            Outcome out;
            // Works on bytes, and the path is passed only for the text of a refusal. Assigning the
            // result in the next lines is left to the caller, as in the window.
            const auto read = multiline::ParseScanFile(ReadFileBytes(path), path, &out.error);
            out.loaded = read.has_value();
            if (read) shown = *read;
            out.kept = shown.probes == before.probes && shown.counts == before.counts;
            return out;
          }};
}

// ---- intercom: the train's list of talk units (".srv")

Loader TrainUnitList() {
  // Two units, so that damage in the second also has to leave the shown list alone. The flag gets
  // its own texts, and year and number are bounded by a byte and by 16 bits.
  std::vector<Field> fields;
  for (const char* section : {"0", "1"}) {
    fields.push_back({section, "IsVti", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}});
    for (const char* key : {"WagonPP", "Train", "Wagon", "IdPu"}) fields.push_back({section, key, INT32_MIN, INT32_MAX});
    fields.push_back({section, "Year", 0, 255});
    fields.push_back({section, "Number", 0, 65535});
  }
  return {"intercom", "Переговорные: список ПУ поезда (.srv)", "train.srv",
          [](const std::string& path) {
            intercom::VTI_TRAIN_PU_LIST list;
            // The last value, 0xF123, is 61827. It lies above 32767, so a reader that took the
            // number as signed 16 bits would fail on the good file.
            list.Add({1, 1, 12, 101, 1, 0x95, 0xF123});
            list.Add({0, 2, 12, 102, 3, 21, 7});
            EXPECT_TRUE(list.SaveToFile(path));
            return ReadFileBytes(path);
          },
          fields,
          [](const std::string& path) {
            intercom::VTI_TRAIN_PU_LIST list;
            // One unit of nines against two in the file. It is compared as a whole, so a changed
            // member shows even if the count stays.
            const intercom::VTI_TRAIN_PU shown{0, 9, 9, 9, 9, 9, 9};
            list.Add(shown);
            Outcome out;
            out.loaded = list.LoadFromFile(path, &out.error);
            out.kept = list.Count() == 1 && *list.Get(0) == shown;
            return out;
          }};
}

// ---- lighting: the cabinets of the FTP window (their counts of names)

Loader LightingFtpSites() {
  return {"lighting", "Освещение: шкафы FTP", "Fnvpkftp.ini",
          [](const std::string& path) {
            lighting::FTP_FNVPK_LIST list;
            // Two cabinets with different addresses become the sections OBJ0 and OBJ1. Their
            // counts are written along with the names they count, which keeps the good file
            // consistent.
            for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
              lighting::FTP_FNVPK site;
              site.SetDefaults();
              site.Address = address;
              site.CountDMX = 2;
              site.NameDMX[0] = "Фасад";
              site.NameDMX[1] = "Двор";
              site.CountFider = 1;
              site.NameFider[0] = "Ф1";
              list.Put(site);
            }
            EXPECT_TRUE(list.SaveToFile(path));
            return ReadFileBytes(path);
          },
          {{"OBJ0", "CountDMX", 0, INT32_MAX}, {"OBJ1", "CountDMX", 0, INT32_MAX}, {"OBJ0", "CountFIDER", 0, INT32_MAX}},
          [](const std::string& path) {
            lighting::FTP_FNVPK_LIST list;
            // One cabinet, told apart by its name. A count that is damaged in OBJ1 must not leave
            // the list with OBJ0 already in it.
            lighting::FTP_FNVPK shown;
            shown.Name = "на экране";
            list.Put(shown);
            Outcome out;
            out.loaded = list.LoadFromFile(path, &out.error);
            out.kept = list.Count() == 1 && list.At(0)->Name == "на экране";
            return out;
          }};
}

// The DMX window's search address and speed ("params.ini", "DmxForm"): a
// damaged one is not offered.

Loader DmxWindowChoices() {
  return {"lighting", "DMX512: адрес поиска и скорость (DmxForm)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // Address 12 and speed code 3 differ from what a new RdmxChoices holds, which the
            // loader compares. Address 0 is accepted here: the field is not marked as an address.
            ini.WriteInteger("DmxForm", "FindAdr", 12);
            ini.WriteInteger("DmxForm", "Baud", 3);
          }),
          {{"DmxForm", "FindAdr", 0, 247}, {"DmxForm", "Baud", 0, 4}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const lighting::RdmxChoices made;
            const lighting::RdmxChoices c = lighting::LoadRdmxChoices(ini, "DmxForm", &check);
            return c.find_address == made.find_address || c.baud_code == made.baud_code;
          })};
}

// ---- radio: the TDV-E workbench's settings (params.ini, "GpnE", "Name")

Loader WorkbenchSettingsFile() {
  const char* s = radio::kWorkbenchSection;
  return {"radio", "ТДВ-Э: настройки стенда (GpnE)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // The settings cover the main section and the server's numbers in the section "Name".
            // One Store writes them both, and the table damages keys in each.
            radio::WorkbenchSettings w;
            w.filter1 = 12;
            // 300 is more than a byte, as this filter runs to 65535. The first filter ends at 255,
            // so the two must not share a limit.
            w.filter2 = 300;
            w.period = 250;
            w.zones[1].zone = 7;
            w.col_width[0] = 80;
            w.server.port = 3700;
            w.server.max_clients = 3;
            w.Store(ini);
          }),
          {{s, "Filter1", 0, 255},
           {s, "Filter2", 0, 65535},
           {s, "ShowLevel", 0, 3},
           {s, "LevelLine2Value", 0, 255},
           {s, "Period", 0, foundation::kLongestPollPeriodMs},
           {s, "Z1", 0, 255},
           {s, "Id1", 0, 0, false, false, {"abc", "7x", "9", "9-1962x", "256-1", "9-65536"}},
           {s, "L2", 0, 127},
           {s, "ColWidth0", 0, 100000},
           {s, "LastStart", 0, 1},
           {s, "SendPacketColor", INT32_MIN, INT32_MAX},
           {"Name", "RadioServerPort", 1, 65535},
           {"Name", "RadioServerMaxC", 1, 255}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            radio::WorkbenchSettings w;
            w.filter1 = 99;
            w.Load(ini, &check);
            // The filter was set to 99 by hand, and the other two are the values of a new object:
            // 100 ms and port 3600. The file has 12, 250 and 3700.
            return w.filter1 == 99 && w.period == 100 && w.server.port == 3600;
          })};
}

// The workbench's stored poll period: below 5 ms it reads as 100 ms, from 5
// ms on it is kept (no damaged number: a short period the workbench itself
// sets for its tasks).
TEST(SavedFileLoaders, TheWorkbenchPeriodBelowFiveMillisecondsReadsAs100) {
  // The table sits on both sides of the border: 4 still reads as 100 and 5 is the first value that
  // is kept. 49 and 50 show that no second border lies there.
  const struct {
    const char* stored;
    int period;
  } cases[] = {{"0", 100}, {"3", 100}, {"4", 100}, {"5", 5}, {"20", 20}, {"49", 49}, {"50", 50}, {"250", 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TFastIniFile ini("", true);
    // The settings exist only in memory. ToFileBytes gives the check the text it would find in a
    // file, so its line numbers would fit if a value were refused.
    ini.WriteString(radio::kWorkbenchSection, "Period", c.stored);
    radio::WorkbenchSettings w;
    // 777 is none of the expected results, so a Load that left the period alone would fail in
    // every case.
    w.period = 777;
    foundation::SavedFileCheck check("params.ini", ini.ToFileBytes());
    // A short period is no damage: the load has to succeed and replace the number without a
    // refusal.
    ASSERT_TRUE(w.Load(ini, &check)) << check.error();
    EXPECT_EQ(w.period, c.period);
  }
}

// ---- radio: the retransmitters the workbench's tiles remember
// ("params.ini", "Retrans"): a damaged one is not offered for a route

Loader RecentRetransmitters() {
  return {"radio", "Верстак: ретрансляторы (Retrans)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            radio_frames::RecentRetrans recent;
            // Saved in this order, the identifiers end up as 22-99 in Id1 and 21-6 in Id2, the
            // latest first. The damaged texts of the two keys are made from these values.
            recent.Save(radio::MakeRetransAddr(6 + (21u << 16), 3), ini);
            recent.Save(radio::MakeRetransAddr(99 + (22u << 16), 7), ini);
          }),
          {{"Retrans", "Id1", 0, 0, false, false, {"abc", "7x", "22", "22-99x", "256-1", "22-65536", "-1-99"}},
           {"Retrans", "Id2", 0, 0, false, false, {"abc", "7x", "21-"}},
           {"Retrans", "Zona1", 0, 255},
           {"Retrans", "Zona2", 0, 255}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            radio_frames::RecentRetrans recent;
            recent.Load(ini, &check);
            // Two retransmitters come from the good file. The damaged one is missing from the
            // list, so a count below two is the sign.
            return recent.Count() < 2;
          })};
}

// ---- radio: the radio packet server's settings (params.ini, "Name"); a
// damaged number leaves the server as it is made (not started)

Loader RadioPacketServerSettings() {
  return {"radio", "Радиосервер: настройки (Name)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // The server is only configured here and not started by this row; the settings are
            // written from the object through its getters' counterpart, the store function.
            radio_server::RADIOSERVER server;
            server.SetPort(3700);
            server.SetMaxClients(3);
            server.SetEnabled(true);
            radio_server::StoreRadioServerSettings(server, ini);
          }),
          {{"Name", "RadioServerPort", 1, 65535},
           {"Name", "RadioServerMaxC", 1, 255},
           {"Name", "RadioServerEnabled", 0, 0, false, false, {"abc", "", "7x", "2", "-2"}}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            radio_server::RADIOSERVER server;
            radio_server::LoadRadioServerSettings(server, ini, &check);
            // Compares with a server as it is made: port 3600, one client, switched off. All three
            // have to hold, so a damaged switch may not leave the new port behind.
            return server.GetPort() == 3600 && server.GetMaxClients() == 1 && !server.GetEnabled();
          })};
}

// ---- radionet: the polling servers of the map's statistics ("FeKopDes")
// and the map file's tiles (".rmap")

Loader FendaKopServers() {
  using namespace radionet;
  return {"radionet", "Карта: серверы опроса (FeKopDes)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            FendaKopRecords r;
            // Two servers with different numbers, so that the keys ending in 0 and in 1 exist.
            // Each uses the top or the middle of its range: 3 and 15 for the thread, 1 and 0 for
            // the port.
            r.records = {MakeFendaKopDescription("Дом 1", "10.0.0.1", 1, 3),
                         MakeFendaKopDescription("Дом 2", "10.0.0.2", 0, 15)};
            // The chosen entry is stored beside the records. The key accepts -1 for none, so the
            // text below its range is -2.
            r.index = 1;
            WriteFendaKopRecords(ini, r);
          }),
          {{kFendaKopSection, "Port0", 0, 1},
           {kFendaKopSection, "Port1", 0, 1},
           {kFendaKopSection, "Thread0", 0, 15},
           {kFendaKopSection, "Thread1", 0, 15},
           {kFendaKopSection, "Index", -1, INT32_MAX}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            FendaKopRecords shown;
            shown.index = 5;
            ReadFendaKopRecords(ini, shown, &check);
            // The shown index is 5 and the list is empty. Records that were added before a damaged
            // later key was met would make the list non-empty.
            return shown.index == 5 && shown.records.empty();
          })};
}

Loader RadioMapFile() {
  using namespace radionet;
  // Sixty nines exceed a float's range. The signal values have no limits of their own in this
  // table, so being finite is the only condition.
  const std::string huge(60, '9');
  const std::vector<std::string> float_damages = {"abc", "", "7x", "-" + huge, huge};
  return {"radionet", "Карта радиосети: файл (.rmap)", "net.rmap",
          [](const std::string& path) {
            // Section "0" is a retransmitter with one receiver and one entry in its table, which
            // creates the keys RecMasterIndex0 and RtrZona0. Section "1" is a block of another
            // kind with other keys.
            RadioBlockRecord rtr;
            rtr.DeviceType = kKindRetransmitter;
            rtr.MasterIndex = 2;
            rtr.Zona = 3;
            rtr.Snr = 12.5f;
            FK_RECEIVER receiver;
            receiver.MasterIndex = 4;
            rtr.Receivers.Add(receiver);
            FK_RTR_ENTRY entry;
            entry.Zona = 1;
            entry.Level = -60;
            rtr.RtrTable.Add(entry);
            RadioBlockRecord tdve;
            tdve.DeviceType = kKindTdve;
            tdve.Adr = 9;
            tdve.PacketCnt = 1000;
            // The tiles are passed as pointers to the two records with their positions, so the
            // records have to live until the file is written.
            EXPECT_TRUE(WriteMapFile(path, MAPSETUP{"", 0, 1, 0, 2, 3}, {{&rtr, 100, 200}, {&tdve, 4, 5}}));
            return ReadFileBytes(path);
          },
          {{kMapSetupSection, "LinkType", 0, 255},
           {"0", "Type", 0, 255},
           {"0", "MasterIndex", 0, 255},
           {"0", "ReceiversCount", 0, INT32_MAX},
           {"0", "RecMasterIndex0", 0, 255},
           {"0", "Zona", 0, 255},
           {"0", "RtrZona0", 0, 255},
           {"0", "Snr", 0, 0, false, true, float_damages},
           {"0", "RtrLevel0", 0, 0, false, true, float_damages},
           {"0", "Left", INT32_MIN, INT32_MAX},
           {"1", "Adr", 0, 255},
           {"1", "PacketCnt", INT32_MIN, INT32_MAX},
           {"1", "Top", INT32_MIN, INT32_MAX}},
          [](const std::string& path) {
            MapFileContent content;
            // Three empty tiles against two in the file, so a replaced, a cleared and an extended
            // list all have another size.
            content.tiles.resize(3);
            Outcome out;
            out.loaded = ReadMapFile(path, content, &out.error);
            out.kept = content.tiles.size() == 3;
            return out;
          }};
}

// ---- gasverify: the verification window's bench numbers ("params.ini",
// "Kalib": the poles, the model's Qmax, the key fob, durations and place
// errors)

Loader VerificationBenchSettings() {
  const char* s = "Kalib";
  return {"gasverify", "Поверка: настройки стенда (Kalib)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the window stores them.
            for (int place = 1; place <= gasverify::kBenchPlaces; ++place)
              ini.WriteInteger(s, "Polus" + std::to_string(place), place % 3 + 2);
            // The flow, the key fob and the one place error come from the window's controls, each
            // by its own kind of write. Place numbers above run through 3, 4, 2 and again, by
            // place % 3 + 2.
            ini.WriteFloat(s, "QmaxValue", 4.0);
            ini.WriteInteger(s, "BrelokNum", 4660);
            ini.WriteInteger(s, "TimeQmax", 70);
            ini.WriteString(s, "QMax1", "0.25");
          }),
          {{s, "Polus1", 1, gasverify::kMostPoles},
           {s, "Polus7", 1, gasverify::kMostPoles},
           {s, "QmaxValue", gasverify::kMinQmaxValue, gasverify::kMaxQmaxValue, false, true},
           {s, "BrelokNum", 0, gasverify::kMostKeyFob},
           {s, "TimeQmax", 1, gasverify::kMaxRunSeconds},
           {s, "QMax1", -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, false, true}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Set-up and bench numbers are two objects read from one section. Each gets a mark, as
            // each has its own reader.
            gasverify::PlaceSetup setup;
            setup.durations = {1, 2, 3};
            gasverify::BenchNumbers bench;
            bench.poles[1] = 5;
            bench.qmax_value = 2.5;
            // As the window reads them: both or neither.
            gasverify::PlaceSetup next = setup;
            // Both readers work on copies, and the originals change only when both succeed. Damage
            // in Polus1 is found by the second reader, after the first has already filled its
            // copy.
            gasverify::BenchNumbers next_bench = bench;
            if (gasverify::ApplyPlaceSection(ini, s, true, next, &check) &&
                gasverify::ReadBenchNumbers(ini, s, next_bench, &check)) {
              setup = next;
              bench = next_bench;
            }
            // The key fob is compared with 0, the value of new bench numbers; the file has 4660.
            // The other three were set by hand.
            return setup.durations == std::array<int, 3>{1, 2, 3} && bench.poles[1] == 5 && bench.qmax_value == 2.5 &&
                   bench.key_fob == 0;
          })};
}

// The fan window's presets, maximum control and port ("params.ini",
// "FPomp"): a damaged one is not shown in its box nor sent to the fan.

Loader FanDriveSettings() {
  const char* s = gasverify::kFanSection;
  // The control's range begins at 35, so 34 has to be refused although it is a byte like the
  // presets. The port is an address, so 0 is refused too.
  return {"gasverify", "Вентилятор: уставки и порт (FPomp)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // As the window's close stores them.
            ini.WriteInteger(s, "Qmax", 70);
            ini.WriteInteger(s, "Qmax02", 45);
            ini.WriteInteger(s, "Qmin", 0);
            ini.WriteInteger(s, "MaxCtrl", 200);
            ini.WriteInteger(s, "Com", 5);
          }),
          {{s, "Qmax", 0, 255}, {s, "Qmax02", 0, 255}, {s, "Qmin", 0, 255}, {s, "MaxCtrl", 35, 255}, {s, "Com", 1, 255, true}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Five values as they are without a file. Qmin is stored as 0, so the default of that
            // preset must be something else for the good run to pass.
            const gasverify::FanSettings made;
            const gasverify::FanSettings f = gasverify::LoadFanSettings(ini, &check);
            return f.presets[0] == made.presets[0] || f.presets[1] == made.presets[1] ||
                   f.presets[2] == made.presets[2] || f.max_control == made.max_control || f.port == made.port;
          })};
}

// ---- radio: the charger window's COM port ("params.ini", "Gfa"): a
// damaged one opens no port (never COM1 or its leading digits)

Loader ChargerComPort() {
  const char* s = radio::kChargerSection;
  return {"radio", "Зарядное устройство: COM порт (Gfa)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) { ini.WriteInteger(s, "Com", 7); }), {{s, "Com", 1, 255, true}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // 0 means no port. The stored 7 must not come back for "7x", which the leading digits
            // would give.
            return radio::ChargerStoredPort(ini, &check) == 0;
          })};
}

// ---- radio: the counters window's Lobus password ("params.ini", "Cnts"),
// which the tiles send to the meter: a damaged one leaves the tiles' own

Loader LobusStoredPassword() {
  return {"radio", "Счетчики: пароль Лобус (Cnts)", "params.ini",
          SaveSettings([](TFastIniFile& ini) { ini.WriteInteger("Cnts", "LobusPassword", 0x12345678); }),
          {{"Cnts", "LobusPassword", INT32_MIN, INT32_MAX}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // The password may use all 32 bits, so only texts and numbers beyond them are damaged.
            // An empty optional is the sign that the tiles use their own.
            return !radio_counters::StoredLobusPassword(ini, &check).has_value();
          })};
}

// ---- the windows' kept numbers ("position.ini", PARAM1.. of the window's
// section, read by foundation::ReadWindowParams): a damaged one keeps what
// the window filled in, its default, and the others are read.

// A window's PARAM keys: the entries the window fills in (its defaults), a
// good stored set differing from them in every entry, the ranges (none: the
// 32-bit range) and the keys (1-based) damaged in turn.
Loader WindowParams(const char* family, const char* name, const char* section, std::vector<int32_t> defaults,
                    std::vector<int32_t> good, const foundation::WindowParamRange* ranges, std::vector<int> keys) {
  // Serves the many windows that keep a row of numbers. The number of defaults sets how many keys
  // are written and read.
  const int count = static_cast<int>(defaults.size());
  std::vector<Field> fields;
  for (const int k : keys) {
    // Keys count from 1 and the ranges from 0, hence k - 1. Without a table of ranges a default
    // range is used for every key.
    const foundation::WindowParamRange r = ranges ? ranges[k - 1] : foundation::WindowParamRange{};
    fields.push_back({section, "PARAM" + std::to_string(k), static_cast<double>(r.min), static_cast<double>(r.max)});
  }
  return {family, name, "position.ini",
          [=](const std::string& path) {
            {
              // The object ends with this block, before the file is read back. The placement is
              // written into the same section as the numbers, so the reader also meets keys that
              // it does not ask for.
              TMYIniFile ini(path);
              foundation::WriteWindowPlacement(ini, section, TWindowBounds{10, 20, 640, 480});
              foundation::WriteWindowParams(ini, section, good.data(), count);
            }
            return ReadFileBytes(path);
          },
          fields,
          [=](const std::string& path) {
            TMYIniFile ini(path);
            foundation::SavedFileCheck check(path, ReadFileBytes(path));
            // Begins with what the window filled in, since ReadWindowParams writes over these
            // values and leaves the refused entry alone. `ranges` was captured as a pointer, so
            // the table it points at has to outlive the row.
            std::vector<int32_t> values = defaults;
            foundation::ReadWindowParams(ini, section, values.data(), count, ranges, &check);
            Outcome out;
            out.loaded = check.ok();
            out.error = check.error();
            // The damaged entry keeps its default (the good file changes all).
            out.kept = false;
            // One entry equal to its default makes this true. The good values must therefore
            // differ from the defaults in every entry, not only in the damaged ones.
            for (int i = 0; i < count; ++i) out.kept = out.kept || values[static_cast<size_t>(i)] == defaults[static_cast<size_t>(i)];
            return out;
          }};
}

// Column widths and panel sizes: 0 (a missing key) keeps the designed one.
Loader WindowWidths(const char* family, const char* name, const char* section, int count,
                    std::vector<int32_t> defaults = {}) {
  // Most windows start from zeros. One of the callers passes real widths, because its columns are
  // filled in before the file is read.
  if (defaults.empty()) defaults.assign(static_cast<size_t>(count), 0);
  std::vector<int32_t> good;
  // Adding 57 makes every good value differ from its default: 0 becomes 57 and 40 becomes 97.
  for (const int32_t d : defaults) good.push_back(d + 57);
  // Damages the first and the last key, where a count that is off by one would show. A window with
  // one number has only the first.
  return WindowParams(family, name, section, defaults, good, nullptr, count > 1 ? std::vector<int>{1, count} : std::vector<int>{1});
}

Loader SearchWindowParams() {
  // All entries get 90 and the last one 17, as the remembered address stands behind the widths.
  // Keys 1, 8 and 9 are damaged, each against its own range.
  std::vector<int32_t> good(lines::kSearchWindowParams, 90);
  good.back() = 17;
  return WindowParams("lines", "Поиск: ширина колонок и запомненный адрес (SearchForm)", "SearchForm",
                      std::vector<int32_t>(lines::kSearchWindowParams, 0), good, lines::kSearchWindowParamRanges,
                      {1, 8, 9});
}

Loader AvtoReadWindowParams() {
  // The defaults mix 0 and -1, so the four good numbers avoid both. Each of the four has its own
  // range, and each is damaged.
  return WindowParams("autoread", "Автосчитывание: задание, время, попытки (TAvtoReadForm)", "TAvtoReadForm",
                      {0, -1, -1, 0}, {3, 18, 30, 25}, kAvtoReadWindowParamRanges, {1, 2, 3, 4});
}

Loader DeviceListWindowParams() {
  // Two numbers with their own ranges, stored as 1 and 3 so that neither equals its default 0.
  return WindowParams("instruments", "Список приборов: сортировка (form_devices)", "form_devices", {0, 0}, {1, 3},
                      instruments::kDeviceListWindowParamRanges, {1, 2});
}

// The ГПН window's channel factors (doubles, as WriteFloat writes them).
Loader GpnFactors() {
  const char* s = "TGpnTestForm";
  // Covers forms that a lenient parser of doubles lets through: a second comma, an exponent
  // without digits, numbers that overflow to infinity, and "nan".
  const std::vector<std::string> damages = {"abc", "", "7x", "1,5,", "1e999", "-1e999", "nan", "2.5e"};
  std::vector<Field> fields;
  for (const char* key : {"PARAM1", "PARAM5"}) fields.push_back({s, key, 0, 0, false, true, damages});
  return {"lines", "ГПН: коэффициенты каналов (TGpnTestForm)", "position.ini",
          [s](const std::string& path) {
            {
              TMYIniFile ini(path);
              // None of the factors is 0, because the loader starts from zeros and takes a
              // remaining 0 as the sign of a refused entry.
              const double factors[lines::GpnTest::kChannels] = {0.25, 1.5, 2, 1e6, -4.5};
              foundation::WriteWindowParams(ini, s, factors, lines::GpnTest::kChannels);
            }
            return ReadFileBytes(path);
          },
          fields,
          [s](const std::string& path) {
            TMYIniFile ini(path);
            foundation::SavedFileCheck check(path, ReadFileBytes(path));
            // Zeros stand for what the window holds. The refused factor has to stay 0 while the
            // others are read from the file.
            double factors[lines::GpnTest::kChannels] = {};
            foundation::ReadWindowParams(ini, s, factors, lines::GpnTest::kChannels, &check);
            Outcome out;
            out.loaded = check.ok();
            out.error = check.error();
            out.kept = std::any_of(std::begin(factors), std::end(factors), [](double f) { return f == 0; });
            return out;
          }};
}

// ---- network: the multi-terminal's stream ports ("params.ini",
// "MultiTerm0".."MultiTerm3"): a damaged one shows as it is stored, which
// the streams refuse (an empty one is the default port 4001), never its
// leading digits or a port nobody chose

Loader MultiTermPorts() {
  return {"network", "МультиТерминал: порты потоков (MultiTerm0..3)", "params.ini",
          SaveSettings([](TFastIniFile& ini) {
            // Each stream gets a port of its own, 5000 and up, none of which is the default 4001.
            // The first and the last stream are damaged.
            for (int i = 0; i < network::kMultiTermStreams; ++i) {
              ini.WriteString(network::MultiTermStreamSection(i), "Ip", "10.0.0." + std::to_string(i + 1));
              ini.WriteInteger(network::MultiTermStreamSection(i), "port", 5000 + i);
            }
          }),
          {{"MultiTerm0", "port", 1, 65535}, {"MultiTerm3", "port", 1, 65535}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // Kept: a stream shows a damaged port as stored (the streams
            // refuse it) or, stored empty, the default one.
            bool kept = false;
            for (int i = 0; i < network::kMultiTermStreams; ++i) {
              const std::string section = network::MultiTermStreamSection(i);
              // The text as it stands in the file, to be compared with what the stream shows. For
              // "7x" the two must be equal, and MultiTermPortOf must find no port in it.
              const std::string stored = ini.ReadString(section, "port", "");
              const std::string shown = network::MultiTermStoredPortText(ini, section, &check);
              // Blank values are treated apart: the stream shows the default port instead of an
              // empty box, so the comparison with the stored text would fail for them.
              const bool blank = stored.find_first_not_of(' ') == std::string::npos;
              kept = kept || (!network::MultiTermPortOf(shown) && shown == stored) ||
                     (blank && shown == std::to_string(network::kMultiTermPort));
            }
            return kept;
          })};
}

// ---- network: the multi-terminal's view choices ("params.ini",
// "FormMultiTerm"): a damaged one keeps its default

Loader MultiTermView() {
  const char* s = network::kMultiTermWindowSection;
  return {"network", "МультиТерминал: строки, шрифт, ширина (FormMultiTerm)", "params.ini",
          SaveSettings([s](TFastIniFile& ini) {
            ini.WriteInteger(s, "StrCnt", 500);
            ini.WriteInteger(s, "FS", 12);
            ini.WriteInteger(s, "SW", 3000);
          }),
          {{s, "StrCnt", 100, 999999}, {s, "FS", 6, 20}, {s, "SW", 1000, 10000}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const network::MultiTermViewChoices c = network::LoadMultiTermViewChoices(ini, &check);
            return c.lines == 1000 || c.font_size == 10 || c.scroll_width == 5000;
          })};
}

// ---- gasverify: the verification bench's correction table ("Tmp.cor", a
// row's three cells "1,50;;-0,75;"), which "Записать в счётчики" writes
// into the meters: an empty cell stays empty, any other that is no
// correction the row's meter can carry refuses the file.

Loader BenchCorrections() {
  // Each text is a whole row of three cells, with one of them wrong: the first in "abc;;;", the
  // second in ";1x;;" and the third in ";;-99999;". The others stay empty, which is allowed.
  const std::vector<std::string> cells = {"abc;;;", "7x;;;", "99999;;;", ";1x;;", ";;-99999;", "1,5,;;;", "nan;;;",
                                          ";;2.5e1;"};
  return {"gasverify", "Стенд поверки: поправки (Tmp.cor)", "Tmp.cor",
          [](const std::string& path) {
            gasverify::VerifyBench bench{gasverify::VerifyBench::Hooks{}};
            // One correction is typed with a comma and the other with a point, so the saver sees
            // both ways of writing. They go into places 1 and 7, the two rows that the table
            // damages.
            EXPECT_FALSE(bench.SetCorrection(1, gasverify::kQmax, "1,5"));
            EXPECT_FALSE(bench.SetCorrection(7, gasverify::kQmin, "-0.75"));
            EXPECT_TRUE(bench.SaveCorrections(path));
            return ReadFileBytes(path);
          },
          {{"StringGridCorr", "1", 0, 0, false, false, cells}, {"StringGridCorr", "7", 0, 0, false, false, cells}},
          [](const std::string& path) {
            gasverify::VerifyBench bench{gasverify::VerifyBench::Hooks{}};
            // The shown correction is at place 3, which has no correction in the file. It would
            // vanish if the table were cleared before the check.
            EXPECT_FALSE(bench.SetCorrection(3, gasverify::kMid, "2"));
            const auto shown = bench.Row(3).corrections;
            Outcome out;
            out.loaded = bench.LoadCorrections(path, &out.error);
            // Looks at place 3 for the old value and at place 1 for the absence of the new one,
            // because damage in row 7 is met after row 1 has been read.
            out.kept = bench.Row(3).corrections == shown && bench.Row(1).corrections[gasverify::kQmax].empty();
            return out;
          }};
}

// ---- gas: the KIO verification window's mixture ("position.ini",
// "FormKioTest"), against which the readings' error is worked out: a
// damaged one keeps the usual mixture.

Loader KioMixValue() {
  const char* s = "FormKioTest";
  return {"gas", "КИО: поверочная смесь (FormKioTest)", "position.ini",
          [s](const std::string& path) {
            {
              TMYIniFile ini(path);
              // 4.25 is exact in binary and differs from the usual mixture, to which a damaged
              // value falls back.
              gas::StoreKioMixValue(ini, s, 4.25);
            }
            return ReadFileBytes(path);
          },
          {{s, "MixValue", gas::kKioMixMin, gas::kKioMixMax, false, true}},
          [s](const std::string& path) {
            TMYIniFile ini(path);
            foundation::SavedFileCheck check(path, ReadFileBytes(path));
            const double mix = gas::KioStoredMixValue(ini, s, &check);
            Outcome out;
            out.loaded = check.ok();
            out.error = check.error();
            // The comparison is exact. It can be, because a refused value returns the constant
            // itself and not a number that was read.
            out.kept = mix == gas::kKioDefaultMix;
            return out;
          }};
}

// ---- gasverify: the export window's column widths ("TS_DATA.ini"): a
// damaged one keeps the column as it is.

Loader ExportColumnWidths() {
  const char* s = "ExportKlb";
  using Widths = std::array<int, gasverify::kExportListColumns>;
  return {"gasverify", "Экспорт испытаний: ширина колонок (TS_DATA.ini)", "TS_DATA.ini",
          SaveSettings([s](TFastIniFile& ini) {
            // Columns 0 to 6 get the widths 100 to 106. None is 7, the width that the loader
            // shows.
            for (int c = 0; c < gasverify::kExportListColumns; ++c)
              ini.WriteInteger(s, "ColWidth" + std::to_string(c), 100 + c);
          }),
          {{s, "ColWidth0", 0, gasverify::kMostExportColumnWidth}, {s, "ColWidth6", 0, gasverify::kMostExportColumnWidth}},
          LoadSettings([s](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            const Widths shown{7, 7, 7, 7, 7, 7, 7};
            Widths widths = shown;
            gasverify::ReadExportColumnWidths(ini, s, widths, &check);
            // Only columns 0 and 6 are damaged by the table, so only these two are looked at. The
            // damaged one must still be 7 while the others take their new widths.
            return widths[0] == 7 || widths[6] == 7;
          })};
}

// ---- lift: the trip log viewer's settings (the site's "GraphIg.ini"):
// a damaged colour, width or flag keeps what the window starts with.

Loader GraphIgLook() {
  const std::vector<std::string> flag = {"abc", "", "7x", "2", "-2"};
  return {"lift", "Протокол ИГ: вид графика (GraphIg.ini)", "GraphIg.ini",
          SaveSettings([](TFastIniFile& ini) {
            // Each setting is turned away from its default, the flags included. A setting left at
            // its default would make the good run look as if nothing had changed.
            lift::GraphIgSettings settings;
            settings.use_gradient = false;
            settings.start_color = 0x102030;
            settings.end_color = 0;
            settings.dot = false;
            settings.lb2_width = 350;
            settings.ftp_auto = true;
            lift::WriteGraphIgSettings(ini, settings);
          }),
          {{"GraphIG", "StartColor", 0, lift::kMostGraphIgColour},
           {"GraphIG", "EndColor", 0, lift::kMostGraphIgColour},
           {"GraphIG", "LB2Width", 0, lift::kMostGraphIgListWidth},
           {"GraphIG", "UseGradient", 0, 0, false, false, flag},
           {"GraphIG", "Dot", 0, 0, false, false, flag},
           {"FTP", "Auto", 0, 0, false, false, flag}},
          LoadSettings([](const TFastIniFile& ini, foundation::SavedFileCheck& check) {
            // A viewer's settings without a file. One of the six has to equal them after a damaged
            // run, namely the one that was refused.
            const lift::GraphIgSettings shown;
            lift::GraphIgSettings settings;
            lift::ReadGraphIgSettings(ini, settings, &check);
            return settings.start_color == shown.start_color || settings.end_color == shown.end_color ||
                   settings.lb2_width == shown.lb2_width || settings.use_gradient == shown.use_gradient ||
                   settings.dot == shown.dot || settings.ftp_auto == shown.ftp_auto;
          })};
}

// ---- intercom: the talk unit's production test record (results file,
// "DATA"): a step's pass flag that is neither 1 nor 0 refuses the file, the
// steps shown stay.

Loader LziTestRecord() {
  return {"intercom", "ПУ: протокол проверки (DATA)", "lzi.ini",
          [](const std::string& path) {
            intercom::LZI_TEST_RESULTS record;
            record.Reset();
            record.Adjuster = "Иванов";
            // Steps are counted from 1. Each gets a passed mark and its own number as the value,
            // so a result that landed at the wrong step would carry the wrong number.
            for (int n = 1; n <= intercom::kLziTestSteps; ++n) record.Steps[n] = {1, std::to_string(n)};
            std::string error;
            EXPECT_TRUE(record.SaveToFile(path, &error)) << error;
            return ReadFileBytes(path);
          },
          {{"DATA", "R1", 0, 1}, {"DATA", "R11", 0, 1}},
          [](const std::string& path) {
            intercom::LZI_TEST_RESULTS record;
            // Reset gives the steps of an empty record, not passed and without a value. The check
            // reads step 1 and step 11, which the file would both fill.
            record.Reset();
            record.Adjuster = "на экране";
            Outcome out;
            out.loaded = record.LoadFromFile(path, &out.error);
            out.kept = record.Adjuster == "на экране" && record.Steps[1].passed == 0 && record.Steps[11].value.empty();
            return out;
          }};
}

// ---- channels: the collector's source table ("object.txt"), from which
// the channel files and the controller's equipment table are made: the
// threshold (-128..255), a device's line address and the bytes of its
// columns 8 and 9 (a number that may carry marks after it), and the link
// numbers of column 11. The list is
// the generator's working copy (each load starts it afresh); the
// generation runs only on a load that passed.

Loader SourceTable() {
  // Turned into code page 1251 first, because offsets are counted in bytes of the file. In UTF-8 a
  // Cyrillic letter takes two bytes, and the cells would lie further to the right.
  const std::string threshold_line = cp::Utf8ToCp1251("ПОРОГ = 40   ");
  const std::string device_line = cp::Utf8ToCp1251("\t1\t\tУстройство\t12   \tО\t\t10   \t9    \t\t5,7  \t\t\t");
  const std::string bytes = cp::Utf8ToCp1251("Объект\r\nКОЛЛЕКТОР: Корпус 2\r\n") + threshold_line + "\r\n" +
                            cp::Utf8ToCp1251("Борт\tНомер\tТип\r\n") + device_line + "\r\n";
  // Finds the cell by its text, so the offsets need no counting. The blanks behind the number are
  // part of it: "12   " is five bytes wide, so "70000" fits without moving the next columns. The
  // text must not occur earlier in the line.
  const auto cell = [](int line, const std::string& text, const std::string& value, std::vector<std::string> damages) {
    Field field{"", "", 0, 255, false, false, std::move(damages)};
    field.line = line;
    field.offset = static_cast<int>(text.find(value));
    field.width = static_cast<int>(value.size());
    return field;
  };
  return {"channels", "Источник каналов: порог, адреса, пороги ЕГЗ (object.txt)", "object.txt",
          [bytes](const std::string& path) {
            WriteFileBytes(path, bytes);
            return ReadFileBytes(path);
          },
          {cell(3, threshold_line, "40   ", {"7x", "4o", "256", "-129", "300", "70000", "+7x"}),
           cell(5, device_line, "12   ", {"abc", "", "7x", "-1", "256", "70000"}),
           cell(5, device_line, "10   ", {"256", "300X", "-1", "70000"}),
           cell(5, device_line, "9    ", {"256", "300", "-1", "70000"}),
           // The link numbers (column 11) the generator binds and maps.
           cell(5, device_line, "5,7  ", {"abc", "7x", "5,7x", "5,abc", "-1", "70000", "32768", "5;7"})},
          [](const std::string& path) {
            // A new list for each load, as the generator makes it. With no earlier state to
            // compare, "kept" is just the opposite of loaded.
            TVirovList list;
            Outcome out;
            out.loaded = list.LoadFromFile(path, false);
            out.error = list.errorText;
            out.kept = !out.loaded;
            return out;
          }};
}

// ---- recorder: the house recorder's DEVICE.INI, which the editors write
// back and the FTP window sends to the recorder: block addresses and
// DUALCONFIG numbers, channel address levels, a lift block's keys, and the
// parameter lines of a block described in DEVICE.TXT.

// Lines 1..14; the lift block's keys as its editor writes them.
const char kRecorderIni[] =
    "#FNV:12 ; hall\r\n"      // 1
    "#7,UNI:3\r\n"            // 2
    "SPEED=9600\r\n"          // 3
    "LEVEL=3\r\n"             // 4
    "K=2.50000000\r\n"        // 5
    ">1.2.3.4:dtKD,k,1;door\r\n"  // 6: mode 1
    "#ZFRT:4\r\n"             // 7
    "GATEPORT = 5000\r\n"     // 8
    "MAXIDLE = 30\r\n"        // 9
    "ALARMXOR = 81h\r\n"      // 10
    "DEBUG = 2\r\n"           // 11
    "MAXTEMP = 80\r\n"        // 12
    "CRC = 1\r\n"             // 13
    "USERTO = 1\r\n";         // 14

const char kRecorderTxt[] =
    "[UNI]\r\nBLOCK=Uni\r\nSHEETS=Main\r\n<SPEED>\r\nTYPE=INT\r\n<LEVEL>\r\nTYPE=INT\r\nMIN=-5\r\nMAX=5\r\nDEFAULT=1\r\n"
    "<K>\r\nTYPE=FLOAT\r\nDEFAULT=0.5\r\n";

// Shared by the loaders that start from the same recorder file, so the line numbers and offsets in
// their tables refer to one layout.
std::string WriteRecorderIni(const std::string& path) {
  WriteFileBytes(path, kRecorderIni);
  return ReadFileBytes(path);
}

// The grid, the channel list for the add-channels window, the lift block's
// editor and the FTP window's send: each refuses with the same text.
Loader RecorderDeviceIni() {
  // Offsets follow the lines above. In the channel line the address starts at 1 after the '>', its
  // last number is at 7, the type begins at 9 and the mode digit stands at 16.
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000"};
  const std::vector<std::string> word = {"abc", "", "7x", "-1", "65536", "70000"};
  // A ':' with nothing after it, at the end of the line, is a block without
  // an address (as the editor has always read it), no damage.
  const std::vector<std::string> last_byte = {"abc", "7x", "-1", "256", "300", "70000"};
  return {"recorder", "Домовой регистратор: блоки, каналы, лифт (DEVICE.INI)", "Device.ini", WriteRecorderIni,
          {CfgField(1, 5, 2, byte), CfgField(2, 1, 1, word), CfgField(2, 7, 1, last_byte), CfgField(6, 1, 1, word),
           CfgField(6, 7, 1, word), CfgField(8, 11, 4, {"abc", "", "7x", "-1", "32768", "70000"}),
           CfgField(9, 10, 2, byte), CfgField(10, 11, 3, {"abc", "", "7xh", "100h", "-1h", "1Gh", "81hh"}),
           CfgField(11, 8, 1, {"abc", "", "7x", "-2", "3"}), CfgField(12, 10, 2, {"abc", "", "7x", "-2", "32768"}),
           CfgField(13, 6, 1, {"abc", "", "7x", "-2", "2"}), CfgField(14, 9, 1, {"abc", "", "7x", "-1", "2"}),
           // A channel's mode (a constant when not 0); none given is 0.
           CfgField(6, 16, 1, {"abc", "7x", "1.5", "2147483648"})},
          [](const std::string& path) {
            // What the windows show before: the channels of another file.
            const std::string shown = path + ".shown";
            WriteFileBytes(shown, ">9.9.9.9:dtKD,x\r\n");
            recorder::GK_CHAN_List channels(shown);
            channels.LoadFromFile(path);
            // The first of four readers that look at the same file. They are used by different
            // windows, so one that accepted the damage would let it through by another way.
            const recorder::EditorLoad grid = recorder::ReadEditorRows(path, {}, -1, path + ".txt");
            std::string bytes, lift_error, sent_error;
            const bool lift = recorder::ReadCheckedDeviceIni(path, bytes, &lift_error);
            const bool sent = recorder::CheckDeviceIniBytes(path, ReadFileBytes(path), &sent_error);
            Outcome out;
            out.loaded = grid.opened && channels.error().empty() && lift && sent;
            out.error = grid.error;
            // All four texts have to be the same, not only present: the operator is to see the
            // same line named whichever window he opened.
            EXPECT_EQ(channels.error(), grid.error);
            EXPECT_EQ(lift_error, grid.error);
            EXPECT_EQ(sent_error, grid.error);
            // After a damaged file the grid must not open and the channel list must still hold the
            // one channel from the other file.
            out.kept = !grid.opened && channels.Count() == 1 && channels.Get(0)->address.A1 == 9;
            return out;
          }};
}

// The block editor's parameters (INT without and with MIN..MAX, FLOAT).
Loader RecorderBlockParameters() {
  return {"recorder", "Домовой регистратор: параметры блока (DEVICE.INI, DEVICE.TXT)", "Device.ini",
          WriteRecorderIni,
          {CfgField(3, 6, 4, {"abc", "", "7x", "2147483648", "-2147483649", "0x10"}),
           CfgField(4, 6, 1, {"abc", "", "7x", "-6", "6"}),
           CfgField(5, 2, 10, {"abc", "", "7x", "2,5", "2.5e1", "nan", "inf"})},
          [](const std::string& path) {
            // Written on each load, since the description belongs to the loader's surroundings and
            // not to the file under test.
            WriteFileBytes(path + ".txt", kRecorderTxt);
            recorder::DI_TEXT reader;
            recorder::ParamList params;
            EXPECT_TRUE(reader.Open(path + ".txt"));
            EXPECT_TRUE(recorder::FindTypeSheets(reader, "UNI"));
            EXPECT_TRUE(recorder::ReadDeviceParameters(reader, params));
            Outcome out;
            // Keeps the indexes below within the list. The outcome returned here says not loaded,
            // so the good run would report it.
            if (params.size() != 3) return out;
            out.loaded = recorder::LoadParameterValues(path, ReadFileBytes(path), {2, 3, "UNI"}, params, &out.error) ==
                         recorder::ParameterLoad::kLoaded;
            // 0, 1 and 0.5 are the defaults from the description, against 9600, 3 and 2.5 in the
            // file. The marks for "present in the line" must stay off too, as they decide what
            // belongs to the block's lines.
            out.kept = params[0]->int_value == 0 && params[1]->int_value == 1 && params[2]->real_value == 0.5 &&
                       !params[0]->present_in_line && !params[1]->present_in_line && !params[2]->present_in_line;
            return out;
          }};
}

// The file the FTP window fetches from the recorder or sends to it: each
// block's parameter lines are checked against DEVICE.TXT too ("SPEED=7x"
// never reaches the recorder).
Loader RecorderSentParameters() {
  return {"recorder", "Домовой регистратор: файл к регистратору и от него по FTP (DEVICE.INI)", "Device.ini",
          WriteRecorderIni,
          {CfgField(3, 6, 4, {"abc", "", "7x", "2147483648", "-2147483649", "0x10"}),
           CfgField(4, 6, 1, {"abc", "", "7x", "-6", "6"}),
           CfgField(5, 2, 10, {"abc", "", "7x", "2,5", "2.5e1", "nan", "inf"})},
          [](const std::string& path) {
            // Without the description a parameter line could only be checked for its form. With it
            // LEVEL=6 is refused too, because its limit is 5.
            WriteFileBytes(path + ".txt", kRecorderTxt);
            // What goes: the file, only when it passes the check.
            std::string sent = "shown";
            const std::string bytes = ReadFileBytes(path);
            Outcome out;
            // Works on the bytes that would be sent. They are copied to `sent` only after the
            // check, so a damaged file leaves "shown" there.
            out.loaded = recorder::CheckRecorderFile(path, bytes, path + ".txt", &out.error);
            if (out.loaded) sent = bytes;
            out.kept = sent == "shown";
            return out;
          }};
}

// A channel type written as digits in DEVICE.INI is its code, which the
// channel records keep in a byte ("300" would be 44).
Loader RecorderChannelTypeDigits() {
  return {"recorder", "Домовой регистратор: код типа канала цифрами (DEVICE.INI)", "Device.ini",
          [](const std::string& path) {
            // The type is written as 11 at offset 9, right after the colon. The damaged texts are
            // whole numbers too large for a byte, the last of them also too large for 32 bits.
            WriteFileBytes(path, "#FNV:12\r\n>1.2.3.4:11,k;door\r\n");
            return ReadFileBytes(path);
          },
          {CfgField(2, 9, 2, {"256", "300", "70000", "99999999999"})},
          [](const std::string& path) {
            WriteFileBytes(path + ".shown", ">9.9.9.9:dtKD,x\r\n");
            recorder::GK_CHAN_List channels(path + ".shown");
            channels.LoadFromFile(path);
            Outcome out;
            out.error = channels.error();
            // Checks the code itself as well as the count: the digits must come out as 11 and not
            // as some default type.
            out.loaded = out.error.empty() && channels.Count() == 1 && channels.Get(0)->type == 11;
            out.kept = channels.Count() == 1 && channels.Get(0)->address.A1 == 9;
            return out;
          }};
}

// The symbol file (defines.inc): a channel type's code, which goes into
// the channel records built from DEVICE.INI. Lines 1..3.
Loader RecorderSymbolCodes() {
  // The symbol file is what is damaged here, while the channels come from a sound recorder file.
  // The refusal has to name the symbol file and its line.
  const std::vector<std::string> code = {"abc", "", "7x", "-1", "256", "300", "70000"};
  return {"recorder", "Домовой регистратор: коды типов каналов (defines.inc)", "defines.inc",
          [](const std::string& path) {
            WriteFileBytes(path, "; types\r\ndtKD            <EQU>          7   ; contact\r\n"
                                 "dtSmoke         <EQU>         40\r\n");
            // Two channels, one for each symbol, so that a damaged code in either line is really
            // needed by the load.
            WriteFileBytes(path + ".ini", "#FNV:12\r\n>1.2.3.4:dtKD,k;door\r\n>1.2.3.5:dtSmoke,k;smoke\r\n");
            return ReadFileBytes(path);
          },
          {CfgField(2, 31, 1, code), CfgField(3, 30, 2, code)},
          [](const std::string& path) {
            // What was shown before: the channels of another file.
            WriteFileBytes(path + ".shown", ">9.9.9.9:dtKD,x\r\n");
            recorder::GK_CHAN_List channels(path + ".shown");
            // The second argument is the symbol file. Without it the names would be looked up
            // elsewhere and the damage would not be met.
            channels.LoadFromFile(path + ".ini", path);
            Outcome out;
            out.error = channels.error();
            // The codes 7 and 40 prove that both channels took their type from this file.
            out.loaded = out.error.empty() && channels.Count() == 2 && channels.Get(0)->type == 7 &&
                         channels.Get(1)->type == 40;
            out.kept = channels.Count() == 1 && channels.Get(0)->address.A1 == 9;
            return out;
          }};
}

// The channel templates (Template.txt): a row's offset from the start
// address, which places the inserted channels. Lines 1..5.
Loader RecorderChannelTemplates() {
  // The plus sign at offset 13 stays, so the damaged texts come after it: the field reads "+abc",
  // "+65536" or "+-65536". "1 2" shows that the number must fill the field.
  const std::vector<std::string> offset = {"abc", "", "7x", "65536", "-65536", "70000", "1 2"};
  return {"recorder", "Домовой регистратор: шаблоны каналов (Template.txt)", "Template.txt",
          [](const std::string& path) {
            WriteFileBytes(path, "FNV=hall\r\n;format\r\ndtKD;kd0;;;a;+0;\r\ndtKD;kd0;;;b;+2;\r\n\r\n");
            return ReadFileBytes(path);
          },
          {CfgField(3, 14, 1, offset), CfgField(4, 14, 1, offset)},
          [](const std::string& path) {
            recorder::ChannelTable table;
            table.rows.emplace_back();
            table.rows.back().address = "9.9.9.9";
            recorder::GKADRINFO start;
            start.Parse("4.2.1.20");
            const auto inserted = recorder::InsertTemplate(path, table, "FNV=hall", "", start, 1, nullptr);
            Outcome out;
            out.error = inserted.error;
            out.loaded = inserted.found && inserted.error.empty() && table.Count() == 3 &&
                         table.Row(3).address == "4.2.1.22";
            out.kept = table.Count() == 1 && table.Row(1).address == "9.9.9.9";
            return out;
          }};
}

// DEVICE.TXT, the block types' parameter descriptions: an INT's and a
// FLOAT's range and default and a SELECT's default, which bound the values
// the block editor writes into DEVICE.INI (a value equal to the default is
// left out of it). Lines 1..17.
Loader RecorderParameterDescriptions() {
  // For whole numbers: besides the usual texts, a number one above 32 bits, one with a fraction
  // and one in hexadecimal form.
  const std::vector<std::string> whole = {"abc", "", "7x", "2147483648", "1.5", "0x10"};
  const std::vector<std::string> decimal = {"abc", "", "7x", "0.5.5", "1,5,"};
  return {"recorder", "Домовой регистратор: описания параметров (DEVICE.TXT)", "device.txt",
          [](const std::string& path) {
            WriteFileBytes(path, "[UNI]\r\nBLOCK=Uni\r\nSHEETS=Main\r\n"
                                 "<LEVEL>\r\nTYPE=INT\r\nMIN=-5\r\nMAX=5\r\nDEFAULT=1\r\n"
                                 "<K>\r\nTYPE=FLOAT\r\nMIN=0.25\r\nDEFAULT=0.5\r\n"
                                 "<MODE>\r\nTYPE=SELECT\r\nTEXT0=a\r\nTEXT1=b\r\nDEFAULT=1\r\n"
                                 // Lines 18..23: a kind by its number, a page,
                                 // an icon, the hide flag and an item number.
                                 "<FLAG>\r\nTYPE=0\r\nSHEET=0\r\nICON=3\r\nHIDE=1\r\nTEXT2=c\r\n");
            return ReadFileBytes(path);
          },
          {CfgField(6, 4, 2, whole), CfgField(7, 4, 1, whole), CfgField(8, 8, 1, whole), CfgField(11, 4, 4, decimal),
           CfgField(12, 8, 3, decimal), CfgField(17, 8, 1, whole),
           // A kind given as a number begins with a digit or a sign (a word
           // that is no kind leaves it unchanged).
           CfgField(19, 5, 1, {"7x", "0x10", "1.5", "-", "+x", "2147483648"}), CfgField(20, 6, 1, whole),
           CfgField(21, 5, 1, whole), CfgField(22, 5, 1, whole), CfgField(23, 4, 1, {"2x", "2.5", "21474836480"})},
          [](const std::string& path) {
            recorder::DI_TEXT reader;
            EXPECT_TRUE(reader.Open(path));
            // Moves the reader to the type's section; the parameters are read from there on. Both
            // steps must work in the damaged runs too, since the damage is in the parameter lines.
            EXPECT_TRUE(recorder::FindTypeSheets(reader, "UNI"));
            recorder::ParamList params;
            Outcome out;
            const bool read = recorder::ReadDeviceParameters(reader, params, &out.error);
            // Each number of the description is compared with its line in the file. The last
            // parameter has TYPE=0, which is the yes-or-no kind, and its single item TEXT2 makes a
            // list of three, with the first two places left for the missing numbers.
            out.loaded = read && out.error.empty() && params.size() == 4 && params[0]->int_min == -5 &&
                         params[0]->int_max == 5 && params[0]->int_default == 1 && params[1]->real_min == 0.25 &&
                         params[1]->real_default == 0.5 && params[2]->int_default == 1 &&
                         params[3]->kind == recorder::kParamBool && params[3]->icon == 3 && params[3]->hide &&
                         params[3]->items.size() == 3 && params[3]->items[2] == "c";
            // The list of parameters starts empty and has to be empty after a refusal, so an
            // editor does not open with half of them.
            out.kept = params.empty();
            return out;
          }};
}

// The recorder editors' kept choices and layout ("Dr.ini", "position.ini"):
// a damaged number or flag keeps its default, never its leading digits.
const std::vector<std::string> kFlagDamages = {"abc", "", "7x", "2", "-2"};

// Loads a TMYIniFile-format file with its check; `kept` tells whether a
// default survived (the good file changes every entry).
std::function<Outcome(const std::string&)> LoadPosition(
    std::function<bool(TMYIniFile&, foundation::SavedFileCheck&)> load) {
  // The counterpart of LoadSettings for files of the TMYIniFile kind, which are read from the path
  // and not from bytes.
  return [load](const std::string& path) {
    TMYIniFile ini(path);
    // Takes the file's bytes separately, as the reader does not hand them out. The check needs
    // them to name the line.
    foundation::SavedFileCheck check(path, ReadFileBytes(path));
    Outcome out;
    // Must come before the next two lines, because the check learns of a damaged value only while
    // `load` reads it.
    out.kept = load(ini, check);
    out.loaded = check.ok();
    out.error = check.error();
    return out;
  };
}

std::function<std::string(const std::string&)> SavePosition(std::function<void(TMYIniFile&)> save) {
  return [save](const std::string& path) {
    {
      // Nothing here writes the file by name: it reaches the disk when the object ends with this
      // block. Reading the bytes inside the block would be too early.
      TMYIniFile ini(path);
      save(ini);
    }
    return ReadFileBytes(path);
  };
}

Loader RecorderEditorChoices() {
  const char* s = recorder::kEditorSection;
  return {"recorder", "Домовой регистратор: кодировка, ширина панелей, автосоединение (Dr.ini)", "Dr.ini",
          SavePosition([s](TMYIniFile& ini) {
            ini.WriteInteger(s, "LB", 300);
            ini.WriteInteger(s, "Panel", 200);
            ini.WriteInteger(s, "Coding", 1);
            ini.WriteBool("FTP", "Auto", true);
          }),
          {{s, "LB", INT32_MIN, INT32_MAX},
           {s, "Panel", INT32_MIN, INT32_MAX},
           {s, "Coding", 0, recorder::kLastCoding},
           {"FTP", "Auto", 0, 0, false, false, kFlagDamages}},
          LoadPosition([](TMYIniFile& ini, foundation::SavedFileCheck& check) {
            // Widths are accepted over the whole 32-bit range, so only the coding has a narrow
            // limit. Its text above the range is kLastCoding + 1.
            const recorder::EditorChoices c = recorder::ReadEditorChoices(ini, &check);
            const recorder::EditorChoices made;
            return c.log_width == made.log_width || c.panel_width == made.panel_width || c.coding == made.coding ||
                   c.auto_connect == made.auto_connect;
          })};
}

Loader RecorderEditorLayout() {
  const char* s = recorder::kEditorSection;
  return {"recorder", "Домовой регистратор: колонки и панели редактора (FDiEdit)", "position.ini",
          SavePosition([s](TMYIniFile& ini) {
            ini.WriteBool(s, "Colorize", false);
            // Two columns more than the fixed ones, with their names in Name7 and Name8. The
            // loader takes a list without extra columns as the sign of a damaged count.
            ini.WriteInteger(s, "Colcount", recorder::kEditorFixedColumns + 2);
            ini.WriteInteger(s, "ColWidth0", 100);
            ini.WriteInteger(s, "ColWidth31", 200);
            ini.WriteString(s, "Name7", "X");
            ini.WriteString(s, "Name8", "Y");
            ini.WriteBool(s, "PanelVisible", false);
          }),
          {{s, "Colorize", 0, 0, false, false, kFlagDamages},
           {s, "Colcount", INT32_MIN, INT32_MAX},
           {s, "ColWidth0", INT32_MIN, INT32_MAX},
           {s, "ColWidth31", INT32_MIN, INT32_MAX},
           {s, "PanelVisible", 0, 0, false, false, kFlagDamages}},
          LoadPosition([](TMYIniFile& ini, foundation::SavedFileCheck& check) {
            const recorder::EditorLayout l = recorder::ReadEditorLayout(ini, &check);
            // The switches are stored as off because their defaults are on, and the widths as 100
            // and 200 because theirs are 0. Each term of this line is false after the good file.
            return l.colorize || l.panel_visible || l.column_widths[0] == 0 || l.column_widths[31] == 0 ||
                   l.extra_columns.empty();
          })};
}

Loader RecorderChannelEditorLayout() {
  const char* s = recorder::kChannelEditorSection;
  return {"recorder", "Домовой регистратор: колонки и панели редактора каналов (FDiChan)", "position.ini",
          SavePosition([s](TMYIniFile& ini) {
            // Widths 120 and 130 for the first and last of seven columns. The other five have no
            // key, so the loader also meets missing ones, which are no damage.
            ini.WriteInteger(s, "ColWidth0", 120);
            ini.WriteInteger(s, "ColWidth6", 130);
            ini.WriteBool(s, "PanelVisible", false);
            ini.WriteBool(s, "StatusBar", true);
            ini.WriteBool(s, "KeepA4", true);
          }),
          {{s, "ColWidth0", INT32_MIN, INT32_MAX},
           {s, "ColWidth6", INT32_MIN, INT32_MAX},
           {s, "PanelVisible", 0, 0, false, false, kFlagDamages},
           {s, "StatusBar", 0, 0, false, false, kFlagDamages},
           {s, "KeepA4", 0, 0, false, false, kFlagDamages}},
          LoadPosition([](TMYIniFile& ini, foundation::SavedFileCheck& check) {
            recorder::ChannelEditorLayout l;
            // Sets the widths that the window has before reading, 50 for each column. A refused
            // width must still be 50.
            l.widths.assign(7, 50);
            recorder::ReadChannelEditorLayout(ini, l, &check);
            // Panel visible, status bar off and the last switch off are the defaults, the opposite
            // of what is stored. The signs in front of the terms differ for that reason.
            return l.widths[0] == 50 || l.widths[6] == 50 || l.panel_visible || !l.status_bar || !l.keep_a4;
          })};
}

// ---- foundation: a window's bounds and layout numbers ("position.ini" and
// a window's layout file, read by ReadWindowPlacement and ReadLayoutNumber
// for every window): a damaged one keeps the window's designed bounds or
// its own number.

Loader WindowPlacement() {
  return {"foundation", "Окна: положение и размер (position.ini)", "position.ini",
          SavePosition([](TMYIniFile& ini) { foundation::WriteWindowPlacement(ini, "TAnyForm", {10, 20, 640, 480}); }),
          {{"TAnyForm", "Left", INT32_MIN, INT32_MAX},
           {"TAnyForm", "Top", INT32_MIN, INT32_MAX},
           {"TAnyForm", "Width", INT32_MIN, INT32_MAX},
           {"TAnyForm", "Height", INT32_MIN, INT32_MAX}},
          LoadPosition([](TMYIniFile& ini, foundation::SavedFileCheck& check) {
            // The designed bounds 1, 2, 3, 4 lie far from the stored ones. They are taken together
            // or not at all, so a damaged Height must leave Left as it was.
            TWindowBounds bounds{1, 2, 3, 4};
            const bool taken = foundation::ReadWindowPlacement(ini, "TAnyForm", TDesktopArea{0, 0, 1920, 1080}, bounds,
                                                               &check);
            // The result has to be false as well, since a window could otherwise move itself to
            // bounds that were not read.
            return !taken && bounds.Left == 1 && bounds.Width == 3;
          })};
}

Loader WindowLayoutNumbers() {
  return {"foundation", "Окна: шрифт и ширина колонок (файл расположения окна)", "layout.ini",
          SavePosition([](TMYIniFile& ini) {
            // Two kinds of layout number in one section: a font size with the fallback 0 and a
            // column width with the fallback -1. The stored 12 and 80 are neither.
            ini.WriteInteger("TAnyForm", "FontSize", 12);
            ini.WriteInteger("TAnyForm", "Grid_col1", 80);
          }),
          {{"TAnyForm", "FontSize", INT32_MIN, INT32_MAX}, {"TAnyForm", "Grid_col1", INT32_MIN, INT32_MAX}},
          LoadPosition([](TMYIniFile& ini, foundation::SavedFileCheck& check) {
            // As ormix_form::LoadLayout reads them, over the window's own.
            return foundation::ReadLayoutNumber(ini, "TAnyForm", "FontSize", 0, &check) == 0 ||
                   foundation::ReadLayoutNumber(ini, "TAnyForm", "Grid_col1", -1, &check) == -1;
          })};
}

// Only loaders named here are run; one that is defined above and left out compiles but tests
// nothing. The order does not matter, because each gets a folder of its own and sets up its own
// state. A function with parameters can stand here several times, as the result file does with
// both its variants.
std::vector<Loader> Loaders() {
  return {SourceTable(), KioMixValue(), ExportColumnWidths(), GraphIgLook(), LziTestRecord(), RecorderDeviceIni(), RecorderBlockParameters(), RecorderSentParameters(), RecorderSymbolCodes(), RecorderChannelTypeDigits(), RecorderChannelTemplates(), RecorderParameterDescriptions(), RecorderEditorChoices(), RecorderEditorLayout(), RecorderChannelEditorLayout(), WindowPlacement(), WindowLayoutNumbers(), BenchCorrections(), ArchiveSerials(), ScannerResults(), KioList(),      TorvinList(),    Gouf2Config(), DmxFrameFile(),
          DmxScriptFile(), DmxPaletteFile(), LiftSignalTypes(), LiftParamSetFile(), Ktf1File(),     KvfSettings(), LoraProfiles(), TdveCalibration(), ModbusVariables(), BlockDescription(), KeyFile(), LoopFile(), RadioServerList(), UvlFireText(), UvlGuardText(), UvlJournalText(), TemperatureTestFile(), VerifyResultFile(false), VerifyResultFile(true), RampPlaceFile(), ObjectPositionSettings(), RadioPositionSettings(), PositionCalibrationPoints(), PositionMapReceivers(), PositionMapBlocks(), MapLook(), SensorCalibrationTable(), SiteObjectPar(), SiteListOldSection(), SiteEquipmentTable(), SiteLegends(), SiteLinks(), SiteZones(), SiteMacros(), FoundDevices(), SiteDeviceParameters(), DeviceIdentities(), LbnsKeyList(),
          StandSettingsFile(), MonitoringServerSettings(), ProgramSetupNumbers(), ChannelFont(), InstrumentList(), WindowInstrument(), TrainUnitList(), FnvPkRegisterSet(), MercuryRadioSettings(), ReceiverLists(), StandCalibrationFile(), StandReferenceErrors(), ThresholdScanFile(), LightingFtpSites(),
          WorkbenchSettingsFile(), RadioPacketServerSettings(), FendaKopServers(), RadioMapFile(), VerificationBenchSettings(),
          ModbusRememberedWrites(), ModbusLineChoices(), SerialTerminalSettings(), TerminalLaunchChoices(),
          TelnetPortHistory(), RecentRetransmitters(), KvfSaveWord(), FanDriveSettings(), DmxWindowChoices(),
          FnvmeFactoryNumber(), ChargerComPort(), LobusStoredPassword(), MbusWindowChoices(), VistWindowChoices(), CounterWriteFields(),
          ModbusFileRecordChoice(), ArchiveServerPort(), EclWindowChoices(), ZbWindowSpeed(), Zib500WindowSpeed(),
          MeterWindowChoices("Меркурий 203: скорость (FMerc203)", {electricity::kMerc203Baud}),
          MeterWindowChoices("Меркурий 225: скорость (FormMerc225)", {electricity::kMerc225Baud}),
          MeterWindowChoices("CE102: скорость (FormCE102)", {electricity::kCe102Baud}),
          MeterWindowChoices("CE303: скорость (FCE303)", {electricity::kCe303Baud}),
          MeterWindowChoices("ПСЧ-3ТА: скорость (FPsch3ta)", {electricity::kPsch3taBaud}),
          MeterWindowChoices("СЭТ-4ТМ: скорость, четность, маски поиска (FSet4Tm2)",
                             {electricity::kSet4Baud, electricity::kSet4Parity, electricity::kSet4ParityMask,
                              electricity::kSet4BaudMask}),
          AkronWindowSpeed(), VtiSdFileNumber(), GpnRWindowSpeed(), LinkTestRetransmitter(),
          SearchWindowParams(), GpnFactors(), AvtoReadWindowParams(), DeviceListWindowParams(), MultiTermPorts(),
          MultiTermView(),
          WindowWidths("editors", "Мастер макросов: размеры панелей (TVisardForm)", "TVisardForm", 3),
          WindowWidths("editors", "Исходная таблица: ширина колонок (TTreskForm)", "TTreskForm", 14),
          WindowWidths("editors", "Редактор настроек: ширина дерева (TSpecialEditForm)", "TSpecialEditForm", 1),
          WindowWidths("editors", "Конфигурация ФНВ: колонки и панель (CfgEditForm)", "CfgEditForm", 10),
          WindowWidths("lines", "КЗА: ширина колонок (KZATestForm2)", "KZATestForm2", 15),
          WindowWidths("lines", "ЕГЗ5: ширина колонок (TEgz5TestForm)", "TEgz5TestForm", 5),
          WindowWidths("lines", "КЗА из ФНВ: ширина колонок (TZaTestForm)", "TZaTestForm", 12),
          WindowWidths("panels", "УВЛ: ширина колонок (TUVL_form)", "TUVL_form", 26),
          WindowWidths("autoread", "Список заданий: ширина колонок (TZadanListForm)", "TZadanListForm", 3),
          WindowWidths("instruments", "Поиск приборов: ширина колонок (device_search)", "device_search", 3),
          WindowWidths("channeltree", "Добавление каналов: ширина колонок (AddChannelsForm)", "AddChannelsForm", 5,
                       {40, 110, 120, 300, 100}),
          WindowWidths("heat", "ТЭРМ-02 архив: ширина колонок (form_term02_arch)", "form_term02_arch", 11),
          WindowWidths("heat", "ТЭРМ-02: ширина колонок (Term02Form)", "Term02Form", 2),
          WindowWidths("heat", "ТЭМ-106: ширина колонок (Tem106Form)", "Tem106Form", 29),
          WindowWidths("heat", "Теплосчетчик: ширина колонок (FKm5)", "FKm5", 2)};
}

// For each loader: write the good file, see that it loads and changes the state, then damage one
// value at a time and load again. A loader passes a field by refusing the file with its path and
// line, or, if it marks rows, by naming the key in its marks. In both cases the shown state has to
// stay.
TEST(SavedFileLoaders, EveryNumericFieldDamagedIsRefusedNamingFileAndLine) {
  // Counted per field and not per damaged text. The map sorts the families by name for the list
  // printed at the end.
  std::map<std::string, int> rows_per_family;
  std::map<std::string, int> loaders_per_family;
  for (const Loader& loader : Loaders()) {
    ++loaders_per_family[loader.family];
    SCOPED_TRACE(std::string(loader.family) + ": " + loader.name);
    // New for every loader, since several of them use the same file name, such as params.ini, and
    // some write further files beside it.
    testsupport::TempDir dir;
    const std::string path = dir.File(loader.file_name);
    // The bytes are kept for the whole loop: every damaged copy is made from them and not from the
    // copy before, so damages do not add up.
    const std::string good = loader.write_good(path);
    ASSERT_FALSE(good.empty());
    {
      // The file as the program writes it loads, and it does change what was
      // shown (so that "kept" below means something).
      const Outcome out = loader.load(path);
      // Stops the test and not just this loader. If the good file does not load, the refusals
      // below would prove nothing about the damaged numbers.
      ASSERT_TRUE(out.loaded) << out.error;
      EXPECT_TRUE(out.marked.empty()) << out.marked;
      EXPECT_FALSE(out.kept) << "the good file changed nothing";
    }
    for (const Field& field : loader.fields) {
      ++rows_per_family[loader.family];
      // The good file is not written back between the texts. That is not needed, as each pass
      // writes the complete file anew.
      for (const std::string& damage : Damages(field)) {
        // Names the failing case, by line and number for a text file or by section and key for an
        // ini. Fields with a fixed offset show their column as 0 here, so the line and the damaged
        // text identify them.
        SCOPED_TRACE(field.line > 0 ? "line " + std::to_string(field.line) + " number " + std::to_string(field.column) +
                                          ": " + damage
                                    : "[" + field.section + "] " + field.key + "=" + damage);
        int line = 0;
        // Also sets `line`, which the last check compares with the refusal. The number comes from
        // the good bytes, and stays right because the damaged texts contain no line break.
        const std::string bytes = WithValue(good, field, damage, &line);
        ASSERT_FALSE(bytes.empty()) << "the good file has no such key";
        WriteFileBytes(path, bytes);
        const Outcome out = loader.load(path);
        // Asked before looking at refusal or mark, so it holds for both kinds of loader.
        EXPECT_TRUE(out.kept) << "what was shown changed";
        // A loader that marks rows may still refuse a file as a whole. It then goes on to the
        // checks below, which want the same text as from the others.
        if (loader.marks_rows && out.loaded) {
          // The colon after the key is part of the search, so a mark for Eprom50 does not satisfy
          // a search for Eprom5.
          EXPECT_NE(out.marked.find("[" + field.section + "] " + field.key + ":"), std::string::npos) << out.marked;
          continue;
        }
        EXPECT_FALSE(out.loaded) << "a damaged number was taken";
        EXPECT_NE(out.error.find("Файл " + path + " не загружен"), std::string::npos) << out.error;
        EXPECT_NE(out.error.find("в строке " + std::to_string(line) + ": "), std::string::npos) << out.error;
      }
    }
  }
  // The table's size per family, for the record.
  for (const auto& [family, rows] : rows_per_family)
    std::printf("[ loaders ] %s: %d loaders, %d fields\n", family.c_str(), loaders_per_family[family], rows);
}

// A damaged file's text names the file and the line as the shared reader
// builds it; lines of a file written in code page 1251 are shown readable.
TEST(SavedFileLoaders, TheRefusalNamesTheLineInTheFilesCodePage) {
  const std::string bytes = "[A]\r\nx=1\r\n[B]\r\n\xCD\xEE\xEC\xE5\xF0=7x\r\n";  // "Номер" in 1251
  // The path is only a name for the message; the check works on the bytes and opens no file.
  foundation::SavedFileCheck check("/tmp/f.ini", bytes);
  // The text of the value is passed in by the caller, as a loader has it from its reader. The
  // check judges it and looks up the line only for the message.
  EXPECT_EQ(check.IniInteger("A", "x", "1", 0, 9), 1);
  EXPECT_TRUE(check.ok());
  // "7x" lies in the range 0 to 9 by its leading digit, so it is refused for its tail. The result
  // is empty and not 7.
  EXPECT_FALSE(check.IniInteger("B", "\xCD\xEE\xEC\xE5\xF0", "7x", 0, 9));
  EXPECT_EQ(check.error(), "Файл /tmp/f.ini не загружен: неверное значение в строке 4: Номер=7x");
  // The first refusal is the one shown.
  EXPECT_FALSE(check.IniInteger("A", "x", "", 0, 9));
  EXPECT_NE(check.error().find("строке 4"), std::string::npos);
  // A file of plain lines, with line feeds only. Here the caller gives the line number himself,
  // and the message shows the whole line "3;x" because there is no key to name.
  foundation::SavedFileCheck lines("/tmp/f.txt", "1;2\n3;x\n");
  EXPECT_FALSE(lines.LineInteger(2, "x", 0, 9));
  EXPECT_EQ(lines.error(), "Файл /tmp/f.txt не загружен: неверное значение в строке 2: 3;x");
}

}  // namespace
