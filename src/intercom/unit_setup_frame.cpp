/*
 * Converts a talk-unit's settings block to the texts and item indexes of the setup frame and back.
 * ShowVtiSetup decodes the bytes, replacing unset or unknown values with ones the controls can
 * show, and TakeVtiSetup checks all typed fields before it changes the block. MergeVtiSetup then
 * picks, field by field, between the edited bytes and those the unit holds now. The stamp
 * functions share one 32-bit layout, and VtiStampOf and PutVtiStamp move it between a number and
 * bytes 12..15.
 */
#include "intercom/unit_setup_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace intercom {

namespace {

constexpr uint8_t kOn = 90;
constexpr uint8_t kOff = 255;
// The index is the attenuation item's index. A byte that matches none of entries 1..4 is shown as
// item 0, so an unset 255 and an unknown code look alike.
const uint8_t kAttenuationCodes[5] = {255, 2, 4, 8, 16};

uint8_t Flag(bool ninety) { return ninety ? kOn : kOff; }

// A typed field in [min, max], or the refusal.
struct Reader {
  // Once set, later reads return their minimum without looking at the text, so the message names
  // the first bad field. The caller must test this before it uses a value it has read.
  std::optional<std::string> refusal;
  int64_t Read(const std::string& text, int64_t min, int64_t max) {
    if (refusal) return min;
    const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max, false);
    if (!value) {
      refusal = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
      return min;
    }
    return *value;
  }
};

}  // namespace

int VtiSlaveAddress(const VtiSetupBlock& block) {
  // The cast matters because ~ works on int: ~5 is -6, and only as a byte is it 250, the stored
  // complement. A pair of 255, 255 does not fit, since the complement of 255 is 0.
  for (int pair = 0; pair < 4; ++pair)
    if (static_cast<uint8_t>(~block[2 * pair]) == block[2 * pair + 1]) return block[2 * pair];
  return 255;
}

std::optional<uint8_t> VtiAckPeriodByte(const std::string& text) {
  // 12.75 x 20 is 255, the largest step count a byte can hold, so the cast at the end cannot
  // overflow.
  const std::optional<double> seconds = foundation::ReadFieldDecimal(text, 0, 12.75);
  if (!seconds) return std::nullopt;
  const double raised = *seconds < 1.0 ? 1.0 : *seconds;
  // The steps of 0.05 s, truncated; the small addend keeps 2,35 at 47 and
  // not 46.9999.
  return static_cast<uint8_t>(std::floor(raised * 20 + 1e-7));
}

// TakeVtiSetup compares the operator's text with this output to tell whether the period was
// edited, so a change of format here has to suit both uses.
std::string VtiAckPeriodText(uint8_t byte) {
  // byte / 20 is the steps' decimal value itself (2,35 for 47), so its half
  // rounds up as the operator reads it.
  std::string text = foundation::FormatFloatPattern("0.0", byte / 20.0);
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text;
}

VtiSetupControls ShowVtiSetup(const VtiSetupBlock& b) {
  VtiSetupControls c;
  c.slave_address = std::to_string(VtiSlaveAddress(b));
  c.year = std::to_string(b[8]);
  // Low byte first, and << binds tighter than |: bytes 0x34, 0x12 give 0x1234, shown as 4660.
  c.number = std::to_string(b[9] | b[10] << 8);
  c.master = b[16] == kOn ? 1 : 0;
  c.threshold = std::to_string(b[17]);
  // An unset 255 shows as 120 s and anything under 10 as 10, the same limits TakeVtiSetup applies
  // when storing.
  c.call_duration = std::to_string(b[18] == 255 ? 120 : std::max<int>(10, b[18]));
  c.ack_period = VtiAckPeriodText(b[19]);
  const int records = b[20] | b[21] << 8;
  // Two unset bytes read as 65535 and show as 0; saving that 0 stores 1.
  c.record_index = std::to_string(records == 65535 ? 0 : records);
  // Bits 0..1 hold one volume and bits 2..3 the other; the upper four bits are not shown.
  c.volume = b[22] & 3;
  c.volume_lzi = (b[22] >> 2) & 3;
  // This flag is stored inverted: 90 means off, so an unset 255 shows as on. Voice, auto_master
  // and dist_interception follow the same rule, while one_side and two_servers are on at 90.
  c.interception = b[24] != kOn;
  c.location = b[25] == kOn ? 0 : 1;
  c.voice = b[26] != kOn;
  c.regim = b[27] > 5 ? 0 : b[27];
  c.auto_master = b[28] != kOn;
  c.attenuation = 0;
  for (int i = 1; i < 5; ++i)
    if (b[29] == kAttenuationCodes[i]) c.attenuation = i;
  c.one_side = b[30] == kOn;
  c.mic = b[31];
  // The check byte is the complement of the low byte of the sum: train 300 is 44, 1 and check 210.
  // When it does not match, the text stays empty, which TakeVtiSetup stores as no number.
  if (static_cast<uint8_t>(~(b[32] + b[33])) == b[34]) c.train_number = std::to_string(b[32] | b[33] << 8);
  c.two_servers = b[35] == kOn;
  c.train_type = b[36] > 2 ? 0 : b[36];
  c.dist_interception = b[37] != kOn;
  c.terminator = b[38] == kOn ? 0 : 1;
  return c;
}

std::optional<std::string> TakeVtiSetup(const VtiSetupControls& c, VtiSetupBlock& block) {
  Reader r;
  int64_t address = r.Read(c.slave_address, 0, 255);
  const int64_t year = r.Read(c.year, 0, 255);
  const int64_t number = r.Read(c.number, 0, 65535);
  const int64_t threshold = r.Read(c.threshold, 0, 255);
  int64_t call = r.Read(c.call_duration, 0, 255);
  std::optional<uint8_t> period;
  if (!r.refusal) {
    // One decimal shows two neighbouring bytes alike (47 and 48 both as
    // 2,4), and the byte above the field (12,8 for 255) is shown too: a
    // period saved as it was shown keeps the block's own byte. A byte below
    // 1,0 s is raised as a typed one.
    if (block[19] >= 20 && c.ack_period == VtiAckPeriodText(block[19]))
      period = block[19];
    else
      period = VtiAckPeriodByte(c.ack_period);
    if (!period) r.refusal = foundation::FieldRangeMessage(c.ack_period, 1.0, 12.75, 2);
  }
  int64_t records = r.Read(c.record_index, 0, 65535);
  int64_t train = 0;
  if (!c.train_number.empty()) train = r.Read(c.train_number, 0, 65535);
  if (r.refusal) return r.refusal;

  uint8_t b[64];
  // Work goes on in a copy that starts from the old block, so the bytes without a control here
  // (12..15, 23 and 39..63) keep their values.
  std::copy(block, block + 64, b);
  // A typed 0 is stored as 255 with complement 0, and VtiSlaveAddress reads that back as 255.
  if (address == 0) address = 255;
  for (int pair = 0; pair < 4; ++pair) {
    b[2 * pair] = static_cast<uint8_t>(address);
    b[2 * pair + 1] = static_cast<uint8_t>(~address);
  }
  b[8] = static_cast<uint8_t>(year);
  b[9] = static_cast<uint8_t>(number & 0xFF);
  b[10] = static_cast<uint8_t>(number >> 8);
  // Makes bytes 8..11 add up to 0 modulo 256. Year 20 and number 300 give 20 + 44 + 1 = 65, so the
  // check is 191; a sum of 0 gives 0x100, which the cast cuts to 0.
  b[11] = static_cast<uint8_t>(0x100 - ((b[8] + b[9] + b[10]) & 0xFF));
  b[16] = Flag(c.master == 1);
  b[17] = static_cast<uint8_t>(threshold);
  // At least 10 s; 255, the unset byte, is 120 s.
  if (call < 10) call = 10;
  if (call == 255) call = 120;
  b[18] = static_cast<uint8_t>(call);
  // The period holds a value here, because a period that could not be read became the refusal
  // returned above.
  b[19] = *period;
  if (records <= 0 || records > 65534) records = 1;
  b[20] = static_cast<uint8_t>(records & 0xFF);
  b[21] = static_cast<uint8_t>(records >> 8);
  b[22] = static_cast<uint8_t>((b[22] & 0xF0) | (c.volume & 3) | (c.volume_lzi & 3) << 2);
  b[24] = Flag(!c.interception);
  b[25] = Flag(c.location == 0);
  b[26] = Flag(!c.voice);
  // An index outside the list, such as -1 for no selection, is stored as item 0.
  b[27] = static_cast<uint8_t>(c.regim >= 0 && c.regim <= 5 ? c.regim : 0);
  b[28] = Flag(!c.auto_master);
  b[29] = kAttenuationCodes[c.attenuation >= 0 && c.attenuation < 5 ? c.attenuation : 0];
  b[30] = Flag(c.one_side);
  b[31] = static_cast<uint8_t>(std::clamp(c.mic, 0, 255));
  // An empty text and a typed 0 both clear the number. The three 255 bytes fail the check in
  // ShowVtiSetup, so the field comes back empty.
  if (train == 0) {
    b[32] = b[33] = b[34] = 255;
  } else {
    b[32] = static_cast<uint8_t>(train & 0xFF);
    b[33] = static_cast<uint8_t>(train >> 8);
    b[34] = static_cast<uint8_t>(~(b[32] + b[33]));
  }
  b[35] = Flag(c.two_servers);
  b[36] = static_cast<uint8_t>(c.train_type >= 0 && c.train_type <= 2 ? c.train_type : 0);
  b[37] = Flag(!c.dist_interception);
  b[38] = Flag(c.terminator == 0);
  std::copy(b, b + 64, block);
  return std::nullopt;
}

uint32_t PackVtiDateTime(const std::tm& t) {
  // The masks keep a field from spilling into its neighbour. tm_mon counts from 0 and tm_year from
  // 1900, hence the corrections: 2024 is stored as 9.
  return static_cast<uint32_t>(t.tm_sec & 63) | static_cast<uint32_t>(t.tm_min & 63) << 6 |
         static_cast<uint32_t>(t.tm_hour & 31) << 12 | static_cast<uint32_t>(t.tm_mday & 31) << 17 |
         static_cast<uint32_t>((t.tm_mon + 1) & 15) << 22 | static_cast<uint32_t>((t.tm_year + 1900 - 2015) & 63) << 26;
}

uint32_t PackVtiDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return PackVtiDateTime(local);
}

std::string VtiStampText(uint32_t s) {
  // Tested first, because all ones would otherwise print as the time 31:63:63.
  if (s == kVtiStampNotSet) return "Не задана...";
  char text[64];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u  %02u/%02u/%04u", (s >> 12) & 31, (s >> 6) & 63, s & 63,
                (s >> 17) & 31, (s >> 22) & 15, ((s >> 26) & 63) + 2015);
  return text;
}

std::optional<uint32_t> VtiStampOfDate(int day, int month, int year) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 2015 || year > 2015 + 63) return std::nullopt;
  return static_cast<uint32_t>(day) << 17 | static_cast<uint32_t>(month) << 22 | static_cast<uint32_t>(year - 2015)
                                                                                     << 26;
}

void MergeVtiSetup(const VtiSetupBlock& base, const VtiSetupBlock& edited, const VtiSetupBlock& present,
                   VtiSetupBlock& out) {
  // Starting from the unit's present bytes means that whatever the operator left alone follows the
  // unit. As this overwrites out before the comparisons, out must not be the same array as base or
  // edited.
  std::copy(present, present + 64, out);
  // The fields of more than one byte, taken whole from one side.
  constexpr int kFields[][2] = {{0, 8}, {8, 4}, {12, 4}, {20, 2}, {32, 3}};
  int at = 0;
  while (at < 64) {
    int size = 1;
    for (const auto& field : kFields)
      if (field[0] == at) size = field[1];
    if (!std::equal(base + at, base + at + size, edited + at)) std::copy(edited + at, edited + at + size, out + at);
    // Stepping by the field's size keeps the walk on field starts; landing inside a field would
    // copy part of it.
    at += size;
  }
}

uint32_t VtiStampOf(const VtiSetupBlock& b) {
  // Byte 15 is widened before its shift, since as an int a value of 128 or more would move into
  // the sign bit.
  return static_cast<uint32_t>(b[12] | b[13] << 8 | b[14] << 16) | static_cast<uint32_t>(b[15]) << 24;
}

void PutVtiStamp(VtiSetupBlock& b, uint32_t stamp) {
  for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<uint8_t>(stamp >> (8 * i));
}

std::string VtiMicHint(int position) {
  // Handled apart because the logarithm of 0 is minus infinity. Position 255 is 0 dB and 128 is
  // about -3 dB.
  if (position <= 0) return "Пложение: 0\r\nЗвук не проходит...!";
  return "Пложение: " + std::to_string(position) + "\r\n" +
         FormatFloat1(static_cast<float>(10.0 * std::log10(position / 255.0))) + " дБ";
}

}  // namespace intercom
