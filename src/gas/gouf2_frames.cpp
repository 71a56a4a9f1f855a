/*
 * Turns requests of the ГОуФ-2 unit into bytes and its answers into records, with no input or
 * output and no state kept between calls. RS-485 answers pass the CRC check in ParseGouf2Answer,
 * and the data it extracts suits the state, information and settings parsers. Settings travel in
 * stages 0 to 6: Gouf2ReadStage gives the request and ApplyGouf2ReadStage stores the answer, in
 * ascending order, because stages 3 to 6 depend on the types that stage 2 stores. Before a write,
 * the Merge functions lay the operator's changes over the unit's present values, and
 * Gouf2WriteStage encodes the result.
 */
#include "gas/gouf2_frames.h"

#include <QDate>
#include <QTime>

#include <algorithm>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "platform/codepage.h"

namespace gas {

uint8_t gouf_crc8(std::span<const uint8_t> bytes) {
  return foundation::OneWireCrc8(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<uint8_t> BuildGouf2Frame(uint8_t destination, uint8_t source, uint8_t command,
                                     std::span<const uint8_t> data) {
  // The length field is a single byte, so data beyond 255 bytes is dropped here to keep L equal to
  // what is inserted.
  const size_t length = std::min<size_t>(data.size(), 255);
  std::vector<uint8_t> frame;
  frame.reserve(length + kGouf2FrameOverhead);
  frame = {kGouf2FrameStart, static_cast<uint8_t>(length), 0, 0, destination, source, command, 0, 0};
  frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  // Computed before the end byte is appended, so the CRC covers everything after the start byte up
  // to the last data byte and nothing else.
  frame.push_back(gouf_crc8(std::span<const uint8_t>(frame).subspan(1)));
  frame.push_back(kGouf2FrameEnd);
  return frame;
}

// Bytes ahead of the first 0x68 are ignored. With L = 2, eleven bytes must follow the start byte:
// the length, seven more header bytes, two of data and the CRC.
bool gouf2_reply_complete(std::span<const uint8_t> bytes) {
  const auto start = std::find(bytes.begin(), bytes.end(), kGouf2FrameStart);
  if (start == bytes.end()) return false;
  const auto after = static_cast<size_t>(bytes.end() - start) - 1;
  if (after < 1) return false;
  return after >= static_cast<size_t>(*(start + 1)) + 9;
}

// Positions count from byte 0, whose value is not compared with the start byte. With L = 2 the
// data sits in bytes 9 and 10 and the CRC in byte 11. On a fault the answer is left untouched; a
// null answer asks for the check alone.
Gouf2AnswerFault ParseGouf2Answer(std::span<const uint8_t> bytes, Gouf2Answer* answer) {
  wire::ByteReader reader(bytes);
  reader.Skip(1);
  const uint8_t length = reader.U8();
  reader.Skip(3);
  const uint8_t source = reader.U8();
  reader.Skip(3);
  const std::span<const uint8_t> data = reader.Take(length);
  const uint8_t crc = reader.U8();
  // Must come before the CRC line: subspan needs 9 + L bytes to be present, which a successful
  // read of the CRC byte proves.
  if (!reader.ok()) return Gouf2AnswerFault::kShort;
  if (crc != gouf_crc8(bytes.subspan(1, 8u + length))) return Gouf2AnswerFault::kCrc;
  if (answer) {
    answer->source = source;
    answer->data.assign(data.begin(), data.end());
  }
  return Gouf2AnswerFault::kNone;
}

bool Gouf2AnswerCrcOk(std::span<const uint8_t> bytes) { return ParseGouf2Answer(bytes, nullptr) == Gouf2AnswerFault::kNone; }

namespace {

size_t Gouf2UnknownAnswerLength(std::span<const uint8_t>) { return 0; }

// One or two bytes pass unchecked, which lets a lone acknowledgement through. In longer answers
// the last byte must equal the sum of the others: 01 02 03 passes.
bool Gouf2TpSumOk(std::span<const uint8_t> bytes) {
  if (bytes.size() <= 2) return true;
  return Gouf2TpSum(bytes.first(bytes.size() - 1)) == bytes.back();
}

}  // namespace

const devkit::ProtocolRecord kGouf2Protocol = {"ГОуФ-2 RS485", Gouf2UnknownAnswerLength, 0, Gouf2AnswerCrcOk};
const devkit::ProtocolRecord kGouf2TpProtocol = {"ГОуФ-2 ТП", Gouf2UnknownAnswerLength, 1, Gouf2TpSumOk};

uint8_t Gouf2TpSum(std::span<const uint8_t> bytes) { return Sum8(bytes); }

std::vector<uint8_t> BuildGouf2TpRequest(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> request;
  request.reserve(data.size() + 2);
  request.push_back(command);
  request.insert(request.end(), data.begin(), data.end());
  // The command byte is not part of the sum. Data 01 02 goes out as command, 01, 02, 03, while a
  // single data byte follows the command without a sum.
  if (data.size() >= 2) request.push_back(Gouf2TpSum(data));
  return request;
}

bool gouf_reply_has_nul(std::span<const uint8_t> bytes) { return !bytes.empty() && bytes.back() == 0; }

// The two ranges move by different distances because the unit's lowercase Cyrillic letters are
// split: 0x80 becomes 0xC0, but 0xE0 becomes 0xF0. Other bytes stay as they are.
void gouf_dos_to_win(std::span<uint8_t> text) {
  for (uint8_t& c : text) {
    if (c == 0) break;
    if (c >= 0x80 && c <= 0xAF)
      c = static_cast<uint8_t>(c + 0x40);
    else if (c >= 0xE0 && c <= 0xEF)
      c = static_cast<uint8_t>(c + 0x10);
  }
}

// Exact inverse for ASCII and the letters 0xC0..0xFF. Bytes 0x80..0xBF are not moved, so 0x80 and
// 0xC0 both end as 0x80.
void gouf_win_to_dos(std::span<uint8_t> text) {
  for (uint8_t& c : text) {
    if (c == 0) break;
    if (c >= 0xC0 && c <= 0xEF)
      c = static_cast<uint8_t>(c - 0x40);
    else if (c >= 0xF0)
      c = static_cast<uint8_t>(c - 0x10);
  }
}

// Works on a copy because the conversion is done in place. Without a zero byte the whole span is
// taken as text.
std::string Gouf2UnitText(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  std::vector<uint8_t> text(bytes.begin(), end);
  gouf_dos_to_win(text);
  return cp::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// "A 1.2 Unit 7" gives version "A 1.2" and identifier "Unit 7": the second blank is dropped and
// later ones stay in the identifier.
Gouf2Ident SplitGouf2Ident(const std::string& text) {
  const size_t first = text.find(' ');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(' ', first + 1);
  if (second == std::string::npos) return {text, ""};
  return {text.substr(0, second), text.substr(second + 1)};
}

// The minor number comes first on the wire, so 03 01 reads as "1.3". A lone 03 gives "0.3" and an
// empty answer "0.0".
Gouf2Ident ParseGouf2TpIdent(std::span<const uint8_t> answer) {
  wire::ByteReader reader(answer);
  const int minor = reader.U8();
  const int major = reader.U8();
  Gouf2Ident ident;
  ident.version = std::to_string(reader.ok() ? major : 0) + "." + std::to_string(answer.empty() ? 0 : minor);
  if (answer.size() > 2) ident.identifier = Gouf2UnitText(answer.subspan(2));
  return ident;
}

std::array<uint8_t, 31> BuildGouf2IdentBlock(const std::string& identifier) {
  std::array<uint8_t, 31> block{};
  block[0] = 0x20;
  std::string text = cp::Utf8ToCp1251(identifier);
  // Cut after the conversion to a single-byte code page, so the limit counts characters and not
  // UTF-8 bytes. Byte 30 of the block thus stays zero until the fill below.
  if (text.size() > 29) text.resize(29);
  for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) block[1 + i] = static_cast<uint8_t>(text[i]);
  gouf_win_to_dos(block);
  // Has to follow the code page conversion, which would otherwise turn the 0xFF filler into 0xEF.
  // "AB" gives 20 41 42 and then 28 bytes of 0xFF.
  for (size_t i = block.size() - 1; i > 0 && block[i] == 0; --i) block[i] = 0xFF;
  return block;
}

namespace {

// Keeps the last two decimal digits: 47 becomes 0x47.
uint8_t Gouf2ToBcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }
// Nibbles above 9 are not rejected: 0x1F gives 25. gouf2_parse_info relies on the date and time
// validity checks instead.
int Gouf2FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

}  // namespace

std::array<uint8_t, 6> gouf2_clock_to_bcd(const QDateTime& time) {
  const QDate date = time.date();
  const QTime clock = time.time();
  return {Gouf2ToBcd(clock.second()), Gouf2ToBcd(clock.minute()), Gouf2ToBcd(clock.hour()),
          Gouf2ToBcd(date.day()),     Gouf2ToBcd(date.month()),   Gouf2ToBcd(date.year() % 100)};
}

// Counters are little-endian: 2C 01 means 44 + 256 = 300 switch-ons. Six zero clock bytes mark the
// clock as absent, which also happens when the answer ends before byte 5. Such a clock is never
// valid either, since month and day 0 make no date.
GOUF2_INFO gouf2_parse_info(std::span<const uint8_t> answer) {
  std::array<uint8_t, 11> a{};
  std::copy_n(answer.begin(), std::min(answer.size(), a.size()), a.begin());
  GOUF2_INFO info;
  info.switch_on_count = a[0] + 256 * a[1];
  info.running_minutes = a[2] + 256 * a[3] + 65536 * a[4];
  info.clock_absent = std::all_of(a.begin() + 5, a.end(), [](uint8_t b) { return b == 0; });
  const QDate date(2000 + Gouf2FromBcd(a[10]), Gouf2FromBcd(a[9]), Gouf2FromBcd(a[8]));
  const QTime time(Gouf2FromBcd(a[7]), Gouf2FromBcd(a[6]), Gouf2FromBcd(a[5]));
  info.clock_valid = date.isValid() && time.isValid();
  if (info.clock_valid) info.clock = QDateTime(date, time);
  return info;
}

std::array<uint8_t, 6> Gouf2StateRequest(int32_t gas_check_mask, const Gouf2Controls& wanted) {
  return {static_cast<uint8_t>(gas_check_mask), wanted[0], wanted[1], wanted[2], wanted[3], wanted[4]};
}

void ParseGouf2StateAnswer(std::span<const uint8_t> data, GOUF2_STATE* state) {
  wire::ByteReader reader(data);
  // Both bytes are taken as signed, so 0xFF reads as -1.
  state->flags = static_cast<int8_t>(reader.U8());
  state->gas = static_cast<int8_t>(reader.U8());
  // An answer of fewer than two bytes clears both values, so a flag byte is not kept without its
  // gas byte.
  if (!reader.ok()) state->flags = state->gas = 0;
  state->signal_bits.fill(0);
  const std::span<const uint8_t> signal_data = data.size() > 2 ? data.subspan(2) : std::span<const uint8_t>();
  const size_t count = std::min(signal_data.size(), state->signal_bits.size());
  std::copy_n(signal_data.begin(), count, state->signal_bits.begin());
  state->signal_bytes = static_cast<int32_t>(count);
}

// Only the exact value 0xFF sets a flag, and the earlier flags are replaced as a whole. The signal
// fields of the state are left alone.
void ParseGouf2TpStatus(std::span<const uint8_t> data, GOUF2_STATE* state) {
  std::array<uint8_t, 6> a{};
  std::copy_n(data.begin(), std::min(data.size(), a.size()), a.begin());
  state->gas = static_cast<int8_t>(a[1]);
  state->flags = (a[2] == 0xFF ? kGouf2FlagBlocking : 0) | (a[3] == 0xFF ? kGouf2FlagPanelOnly : 0) |
                 (a[4] == 0xFF ? kGouf2FlagJournal : 0);
}

namespace {

// Only the low four bits select the kind, so type 0x12 counts as kind 2. The index is not checked;
// callers pass stage - 3 for stages 3 to 6, which gives 0 to 3.
bool Gouf2HasLogical(const GOUF2_SETTINGS& settings, int situation) {
  return (settings.situations[static_cast<size_t>(situation)].type & 0x0F) == 2;
}

}  // namespace

// The expected lengths follow the layout: stage 0 has four pairs and the delay, 4 * 2 + 1 = 9, and
// stage 1 has four situations of two 5-byte masks, 40.
std::optional<Gouf2StageRequest> Gouf2ReadStage(int stage, const GOUF2_SETTINGS& settings) {
  switch (stage) {
    case 0: return Gouf2StageRequest{kGouf2CmdReadCounts, {}, 9};
    case 1: return Gouf2StageRequest{kGouf2CmdReadMasks, {}, 40};
    case 2: return Gouf2StageRequest{kGouf2CmdReadTypes, {}, 4};
    case 3: case 4: case 5: case 6:
      if (!Gouf2HasLogical(settings, stage - 3)) return std::nullopt;
      return Gouf2StageRequest{kGouf2CmdReadLogical, {static_cast<uint8_t>(stage - 3)}, 64};
    default: return std::nullopt;
  }
}

void ApplyGouf2ReadStage(int stage, std::span<const uint8_t> answer, GOUF2_SETTINGS* settings) {
  std::array<uint8_t, 64> a{};
  std::copy_n(answer.begin(), std::min(answer.size(), a.size()), a.begin());
  auto& situations = settings->situations;
  switch (stage) {
    case 0:
      for (size_t s = 0; s < 4; ++s) {
        situations[s].first_signal = a[2 * s];
        situations[s].block_count = a[2 * s + 1];
      }
      settings->delay = a[8];
      break;
    case 1:
      for (size_t s = 0; s < 4; ++s) {
        for (size_t j = 0; j < 5; ++j) {
          // The on mask is inverted on the wire and Gouf2WriteStage inverts it back: 0xFE is held
          // as 0x01. A byte absent from a short answer therefore ends as 0xFF here, while in
          // off_mask it ends as 0. Situation 2 starts at byte 20.
          situations[s].on_mask[j] = static_cast<uint8_t>(~a[10 * s + j]);
          situations[s].off_mask[j] = a[10 * s + 5 + j];
        }
      }
      break;
    case 2:
      for (size_t s = 0; s < 4; ++s) situations[s].type = a[s];
      break;
    case 3: case 4: case 5: case 6:
      if (Gouf2HasLogical(*settings, stage - 3)) {
        auto& logical = situations[static_cast<size_t>(stage - 3)].logical;
        logical.fill(0);
        // Copied from the answer itself, not from the 64-byte buffer, so a longer answer is kept
        // up to the size of the array.
        std::copy_n(answer.begin(), std::min(answer.size(), logical.size()), logical.begin());
      }
      break;
    default: break;
  }
}

std::optional<Gouf2StageRequest> Gouf2WriteStage(int stage, const GOUF2_SETTINGS& settings) {
  const auto& situations = settings.situations;
  Gouf2StageRequest request;
  switch (stage) {
    case 0:
      request.command = kGouf2CmdWriteCounts;
      for (const GOUF2_SITUATION& s : situations) {
        request.data.push_back(static_cast<uint8_t>(s.first_signal));
        request.data.push_back(static_cast<uint8_t>(s.block_count));
      }
      request.data.push_back(static_cast<uint8_t>(settings.delay));
      return request;
    case 1:
      request.command = kGouf2CmdWriteMasks;
      for (const GOUF2_SITUATION& s : situations) {
        for (uint8_t b : s.on_mask) request.data.push_back(static_cast<uint8_t>(~b));
        for (uint8_t b : s.off_mask) request.data.push_back(b);
      }
      return request;
    case 2:
      request.command = kGouf2CmdWriteTypes;
      for (const GOUF2_SITUATION& s : situations) request.data.push_back(static_cast<uint8_t>(s.type));
      return request;
    case 3: case 4: case 5: case 6: {
      if (!Gouf2HasLogical(settings, stage - 3)) return std::nullopt;
      const GOUF2_SITUATION& s = situations[static_cast<size_t>(stage - 3)];
      request.command = kGouf2CmdWriteLogical;
      request.data.push_back(static_cast<uint8_t>(stage - 3));
      // A frame carries at most 255 data bytes: the situation number and
      // 254 logical numbers.
      const size_t count = static_cast<size_t>(std::clamp(s.block_count, 0, 254));
      // With block_count 3, situation 1 sends 01 and its first three logical numbers; a zero or
      // negative count sends the situation number alone.
      request.data.insert(request.data.end(), s.logical.begin(), s.logical.begin() + static_cast<std::ptrdiff_t>(count));
      return request;
    }
    default: return std::nullopt;
  }
}

namespace {

// A value the operator left alone follows the unit: shown 5, edited 5, present 7 gives 7. With
// edited 6 the result is 6, whatever the unit holds.
template <class T>
T Gouf2Edited(const T& present, const T& shown, const T& edited) {
  return edited == shown ? present : edited;
}

// Merges single bits, so changes to different bits of one byte both survive: present 0101, shown
// 0001 and edited 0011 differ in bit 1 only, and the result is 0111.
Gouf2Controls Gouf2EditedBits(const Gouf2Controls& present, const Gouf2Controls& shown, const Gouf2Controls& edited) {
  Gouf2Controls out{};
  for (size_t b = 0; b < out.size(); ++b) {
    const auto changed = static_cast<uint8_t>(edited[b] ^ shown[b]);
    out[b] = static_cast<uint8_t>((present[b] & ~changed) | (edited[b] & changed));
  }
  return out;
}

}  // namespace

// All three arguments hold masks in their in-memory polarity, as ApplyGouf2ReadStage leaves them.
// Type is merged as a whole value, and block_count independently of the logical numbers.
GOUF2_SETTINGS MergeGouf2Settings(const GOUF2_SETTINGS& present, const GOUF2_SETTINGS& shown,
                                  const GOUF2_SETTINGS& edited) {
  GOUF2_SETTINGS out;
  out.delay = Gouf2Edited(present.delay, shown.delay, edited.delay);
  for (size_t n = 0; n < out.situations.size(); ++n) {
    const GOUF2_SITUATION& p = present.situations[n];
    const GOUF2_SITUATION& s = shown.situations[n];
    const GOUF2_SITUATION& e = edited.situations[n];
    GOUF2_SITUATION& o = out.situations[n];
    o.first_signal = Gouf2Edited(p.first_signal, s.first_signal, e.first_signal);
    o.block_count = Gouf2Edited(p.block_count, s.block_count, e.block_count);
    o.type = Gouf2Edited(p.type, s.type, e.type);
    o.off_mask = Gouf2EditedBits(p.off_mask, s.off_mask, e.off_mask);
    o.on_mask = Gouf2EditedBits(p.on_mask, s.on_mask, e.on_mask);
    for (size_t i = 0; i < o.logical.size(); ++i) o.logical[i] = Gouf2Edited(p.logical[i], s.logical[i], e.logical[i]);
  }
  return out;
}

Gouf2Controls MergeGouf2Controls(const Gouf2Controls& present, const Gouf2Controls& shown,
                                 const Gouf2Controls& wanted) {
  return Gouf2EditedBits(present, shown, wanted);
}

}  // namespace gas
