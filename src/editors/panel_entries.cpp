/*
 * Translates packed fire and guard records into list texts and dialog fields, and fields back into
 * records. Listing and texts both rely on the same test for a used record. The text, decoding and
 * encoding functions each spell out the bit layout themselves, so a layout change has to be made
 * in all of them together.
 */
#include "editors/panel_entries.h"

namespace editors {

bool FireRecordUsed(const SUvlFireRecord& r) { return (r.bytes[0] & 0x0F) && (r.bytes[3] & 0x1F); }

bool GuardRecordUsed(const SUvlGuardRecord& r) { return (r.bytes[0] & 0x07) && (r.bytes[4] & 0x1F); }

bool FireRecordListed(const SUvlFireRecord& r, int row, int channel) {
  // Tested before the used check, so with nothing selected unused records are listed too.
  if (row == kAnyRow) return true;
  if (!FireRecordUsed(r) || r.bytes[1] != row) return false;
  if (channel == 0) return true;
  // Channel 7 of a hub is its smoke input: listed for the smoke type and,
  // like any other channel, for its bit in the heat mask.
  if (channel == 7 && (r.bytes[0] & 0x02) != 0) return true;
  // Channels count from 1 and mask bits from 0: channel 3 tests 0x04.
  return channel >= 1 && channel <= 8 && (r.bytes[2] & (1 << (channel - 1)));
}

bool GuardRecordListed(const SUvlGuardRecord& r, int row, int channel) {
  if (row == kAnyRow) return true;
  if (!GuardRecordUsed(r) || r.bytes[1] != row) return false;
  // Channel 0 stands for the whole device; other channels need their bit in the contact mask.
  return channel == 0 || (channel >= 1 && channel <= 8 && (r.bytes[3] & (1 << (channel - 1))));
}

namespace {

// A clear bit leaves a blank so that letters keep their columns: fire types 0x05 give " У Т".
std::string Letters(uint8_t bits, std::initializer_list<std::pair<int, const char*>> letters) {
  std::string out;
  for (const auto& [bit, letter] : letters) out += (bits & (1 << bit)) ? letter : " ";
  return out;
}

std::string Picket(uint8_t packed, uint8_t low) {
  // Bits 5 and 6 of the packed byte extend the picket to 10 bits. With 0xA3 and low byte 4 the
  // picket is 256 + 4 = 260, and bit 7 adds the letter.
  const unsigned picket = ((packed >> 5) & 3) * 256u + low;
  return std::to_string(picket) + ((packed & 0x80) ? " Г" : "");
}

std::string MessageText(const TUVLMessList& messages, int number) {
  std::string text;
  messages.GetText(number, 0, 100, &text);
  return text;
}

}  // namespace

std::vector<std::string> FireItemTexts(const SUvlFireRecord& r, const TUVLMessList& messages) {
  if (!FireRecordUsed(r)) return {};
  const uint8_t* b = r.bytes;
  // The message number has nine bits, the highest kept in bit 7 of byte 0.
  return {Letters(b[0], {{3, "П"}, {2, "У"}, {1, "Д"}, {0, "Т"}}),
          std::to_string(b[1]),
          std::to_string(b[3] & 0x1F),
          Picket(b[3], b[4]),
          MessageText(messages, b[5] + ((b[0] & 0x80) ? 256 : 0)),
          std::to_string((b[6] >> 3) * 4),
          std::to_string(b[6] & 7)};
}

std::vector<std::string> GuardItemTexts(const SUvlGuardRecord& r, const TUVLMessList& messages) {
  if (!GuardRecordUsed(r)) return {};
  const uint8_t* b = r.bytes;
  std::string contacts;
  // Highest bit first, so channel 8 is leftmost: 0x05 shows as 00000101.
  for (int bit = 7; bit >= 0; --bit) contacts += (b[3] & (1 << bit)) ? '1' : '0';
  return {Letters(b[0], {{2, "Р"}, {1, "К"}, {0, "О"}}),
          std::to_string(b[1]),
          std::to_string(b[4] & 0x1F),
          Picket(b[4], b[5]),
          MessageText(messages, b[6] + ((b[0] & 0x80) ? 256 : 0)),
          contacts};
}

FireFields FireFieldsOf(const SUvlFireRecord& r) {
  const uint8_t* b = r.bytes;
  FireFields f;
  f.types = b[0] & 0x0F;
  f.sensor = b[1];
  f.fragment = b[3] & 0x1F;
  f.picket = ((b[3] >> 5) & 3) * 256 + b[4];
  f.gallery = (b[3] & 0x80) != 0;
  f.message = b[5] + ((b[0] & 0x80) ? 256 : 0);
  // A stored 0 leaves the default of 60 in place, so encoding these fields again stores 60 instead
  // of 0.
  if ((b[6] >> 3) * 4 != 0) f.t_max = (b[6] >> 3) * 4;
  f.dt = b[6] & 7;
  f.heat_mask = b[2];
  return f;
}

SUvlFireRecord FireRecordOf(const FireFields& f) {
  SUvlFireRecord r;
  uint8_t* b = r.bytes;
  // Message 300 sets bit 7 here and leaves 44 for byte 5. Bits 4 to 6 have no field, so they come
  // out as 0.
  b[0] = static_cast<uint8_t>((f.types & 0x0F) | (((f.message >> 8) & 1) << 7));
  b[1] = static_cast<uint8_t>(f.sensor);
  b[2] = static_cast<uint8_t>(f.heat_mask);
  b[3] = static_cast<uint8_t>((f.fragment & 0x1F) | (((f.picket >> 8) & 3) << 5) | (f.gallery ? 0x80 : 0));
  b[4] = static_cast<uint8_t>(f.picket & 0xFF);
  b[5] = static_cast<uint8_t>(f.message & 0xFF);
  // The temperature is stored in steps of 4, rounded down: 62 becomes 15, read back as 60. With a
  // dt of 4 the byte is 0x7C.
  b[6] = static_cast<uint8_t>((((f.t_max / 4) << 3) | (f.dt & 7)) & 0xFF);
  return r;
}

GuardFields GuardFieldsOf(const SUvlGuardRecord& r) {
  const uint8_t* b = r.bytes;
  GuardFields f;
  f.types = b[0] & 0x07;
  f.sensor = b[1];
  // The direction appears only among the dialog fields; the list texts leave it out.
  f.direction = b[2];
  f.contacts = b[3];
  f.fragment = b[4] & 0x1F;
  f.picket = ((b[4] >> 5) & 3) * 256 + b[5];
  f.gallery = (b[4] & 0x80) != 0;
  f.message = b[6] + ((b[0] & 0x80) ? 256 : 0);
  return f;
}

// Inverse of GuardFieldsOf, with fragment, picket and gallery sharing byte 4 here, where fire
// records use byte 3.
SUvlGuardRecord GuardRecordOf(const GuardFields& f) {
  SUvlGuardRecord r;
  uint8_t* b = r.bytes;
  b[0] = static_cast<uint8_t>((f.types & 0x07) | (((f.message >> 8) & 1) << 7));
  b[1] = static_cast<uint8_t>(f.sensor);
  b[2] = static_cast<uint8_t>(f.direction);
  b[3] = static_cast<uint8_t>(f.contacts);
  b[4] = static_cast<uint8_t>((f.fragment & 0x1F) | (((f.picket >> 8) & 3) << 5) | (f.gallery ? 0x80 : 0));
  b[5] = static_cast<uint8_t>(f.picket & 0xFF);
  b[6] = static_cast<uint8_t>(f.message & 0xFF);
  return r;
}

}  // namespace editors
