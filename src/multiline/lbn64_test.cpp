/*
 * Talks to one LBN64 block over the current connection, judges its 64 channels and edits its loop
 * thresholds. Every request goes through Exchange, which leaves the two answer bytes in answer1_
 * and answer2_ for the caller to store in the shared data; failures go through Fail, which keeps
 * the first text. The channel side reads the kind cells first, because a channel's kind decides
 * which state is requested and how it is judged. The threshold side turns resistor fields into
 * one-byte codes and back, and LoadThresholds must run before WriteThresholds can tell an
 * operator's edit from a change made in the block.
 */
#include "multiline/lbn64_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device.h"

namespace multiline {

namespace cmd = devkit::line_command;

namespace {

// Channel reads and states.
constexpr uint8_t kReadChannel = 1;   // data g: NAMUR bits A, 8 + g: bits B, 16 + c: reading
constexpr uint8_t kReadFire = 2;      // data g: fire states of channels 8g..8g+7
constexpr uint8_t kReadSecurity = 3;  // data q: security states of channels 16q..16q+15
// First of 16 memory cells, 10 to 25, with the kinds of four channels in each. Channel 20 is in
// cell 10 + 20 / 4 = 15.
constexpr uint8_t kKindCells = 10;

constexpr const char* kIdText = "Ошибка чтения ID датчика (ком.255)";
constexpr const char* kTickText = "Ошибка при опросе датчика (ком.255)";
constexpr const char* kMemReadText = "Ошибка чтения из EEPROM датчика (ком.100)";
constexpr const char* kMemWriteText = "Ошибка записи в EEPROM датчика (ком.101)";
constexpr const char* kText1 = "Ошибка чтения данных из датчика (ком.1)";
constexpr const char* kText1Data = "Ошибка чтения данных из датчика (ком.1 дан.)";
constexpr const char* kText1Low = "Ошибка чтения данных из датчика (ком.1 дан.(16..30))";
constexpr const char* kText1High = "Ошибка чтения данных из датчика (ком.1 дан.(32..47))";
constexpr const char* kTextBitsA = "Ошибка чтения данных из датчика (ком.1 дан.(0..7))";
constexpr const char* kTextBitsB = "Ошибка чтения данных из датчика (ком.1 дан.(8..15))";
constexpr const char* kText2 = "Ошибка чтения данных из датчика (ком.2)";
constexpr const char* kText3 = "Ошибка чтения данных из датчика (ком.3)";
constexpr const char* kWriteFailed = " Не удалось записать настройки";
constexpr const char* kWriteDone = " Запись завершена";

// The failure texts of a channel read: reed reading, NAMUR reading, NAMUR
// bits A and B.
struct ReadTexts {
  const char* reed;
  const char* namur;
  const char* bits_a;
  const char* bits_b;
};

// The order of the tests matters. Opening comes first because it also works on page 0, where the
// later test would catch it; its two reading texts are null because ReadChannel makes no reading
// exchange then. The last line serves the pages and paths that have no text of their own.
ReadTexts TextsFor(ReadPath path, int page) {
  if (path == ReadPath::kOpening) return {nullptr, nullptr, kTextBitsA, kTextBitsB};
  if (path == ReadPath::kFirstPaint && page == 1) return {kText1High, kText1High, kTextBitsA, kTextBitsB};
  if (page == 0) return {kText1Low, kText1Low, kTextBitsA, kTextBitsB};
  if (page == 1 && path == ReadPath::kTick) return {kText1, kText1Data, kText1, kText1};
  return {kText1, kText1, kText1, kText1};
}

}  // namespace

// The object is created at the first call and lives until the program ends, so readings outlast
// the test window that took them.
Lbn64Data& SharedLbn64Data() {
  static Lbn64Data data;
  return data;
}

// Masking with 3 leaves four possible kinds; three are named in the cases and the default is the
// fourth, the reed relay.
const char* KindTypeText(uint8_t kind) {
  switch (kind & 3) {
    case kSecurityLoop: return "Охранный";
    case kFireLoop: return "Пожарный";
    case kNamurCircuit: return "Намур";
    default: return "Геркон";
  }
}

uint32_t KindColour(uint8_t kind) {
  switch (kind & 3) {
    case kSecurityLoop: return 0x238E6B;
    case kFireLoop: return 0x9314FF;
    case kNamurCircuit: return 0x0000FF;
    default: return 0xFFFF00;
  }
}

void UnpackKinds(const std::array<uint8_t, 16>& bytes, std::array<uint8_t, 64>* kinds, int first_byte,
                 int byte_count) {
  // Each byte holds four two-bit kinds, the lowest channel in the lowest bits. Byte 0 equal to
  // 0x1B gives kinds 3, 2, 1 and 0 for channels 0 to 3. The bound of 16 keeps a range that is too
  // long inside the array.
  for (int i = first_byte; i < first_byte + byte_count && i < 16; ++i)
    for (int n = 0; n < 4; ++n) (*kinds)[4 * i + n] = (bytes[i] >> (2 * n)) & 3;
}

std::array<uint8_t, 16> PackKinds(const std::array<uint8_t, 64>& kinds) {
  std::array<uint8_t, 16> bytes{};
  // The reverse of UnpackKinds. The bytes must start at zero because the kinds are only ORed in;
  // channel 6 goes into byte 1, shifted by 4.
  for (int c = 0; c < 64; ++c) bytes[c / 4] |= static_cast<uint8_t>((kinds[c] & 3) << (2 * (c % 4)));
  return bytes;
}

// Turns the stored readings into a code that StateHintText uses as its index. It makes no
// exchange, so the bytes for the channel's kind must have been read before. The security bits are
// eight channels to a byte, the fire states four.
uint8_t JudgeChannelState(const Lbn64Data& data, int c) {
  const int g = c / 8, k = c % 8;
  switch (data.ChannelType[c] & 3) {
    // The reed relay has no state bits of its own and is judged by its reading: 75 and above is
    // open (12), 74 and below is closed (11).
    case kReedRelay: return data.Reading[c] >= 75 ? 12 : 11;
    case kNamurCircuit: {
      const bool a = (data.NamurBitsA[g] >> k) & 1, b = (data.NamurBitsB[g] >> k) & 1;
      // Bit A tells open from closed, and the sabotage codes are those where both bits are set
      // (10, open) or B alone is set (7, closed). A alone is plain open (9), neither is plain
      // closed (8).
      return a ? (b ? 10 : 9) : (b ? 7 : 8);
    }
    case kFireLoop: {
      const int v = (data.FireStatus[c / 4] >> (2 * (c % 4))) & 3;
      // Indexed by the two-bit fire state: 0 is a short circuit, 1 normal, 2 fire, 3 a break.
      // Channel 13 takes its state from FireStatus[3], bits 2 and 3.
      static constexpr uint8_t kCodes[4] = {3, 6, 5, 4};
      return kCodes[v];
    }
    default: return ((data.SecurityStatus[g] >> k) & 1) ? 1 : 2;
  }
}

const char* StateHintText(uint8_t code) {
  static const char* const kTexts[13] = {"",        "Сработка",         "Норма",   "Короткое замыкание",
                                         "Обрыв",   "Пожар",            "Норма",   "Замкнут, саботаж",
                                         "Замкнут", "Разомкнут",        "Разомкнут, саботаж",
                                         "Замкнут", "Разомкнут"};
  return code < 13 ? kTexts[code] : "";
}

std::string ResistanceText(uint8_t reading, const char* prefix) {
  // Must come before the division: 255 / 51 is 5, which would make the divisor below zero. This
  // text is returned without the prefix.
  if (reading == 255) return "R > 1МОм";
  const float u = static_cast<float>(reading) / 51.0f;
  // A reading of 102 gives u = 2, then (20 - 7) / 3 * 100 = 433.3, shown as 433 because the
  // conversion to long drops the fraction.
  const float r = (10.0f * u - 7.0f) / (5.0f - u) * 100.0f;
  return std::string(prefix) + std::to_string(static_cast<long>(r)) + " Ом";
}

// Meant for values from zero up: 2.5 leaves a fraction of 0.5 and becomes 3. For a negative value
// the fraction is never positive, so it is only cut towards zero.
int RoundHalfUp(float x) {
  const float whole = std::trunc(x);
  return static_cast<int>(whole) + (x - whole >= 0.5f ? 1 : 0);
}

// Code 0 gives 0, code 100 gives about 19.8 and code 148 about 1178. The divisor changes sign
// between 149 and 150, so codes from 150 up come out negative.
float CodeToKiloOhm(uint8_t code) {
  const float n = code;
  return n * 9756.0f / (149.226f - n) * 0.001f;
}

// The inverse of CodeToKiloOhm, rounded to the nearest code: 1 kOhm gives 13.87 and so code 14,
// which reads back as 1.01. Different resistances can therefore share a code.
uint8_t KiloOhmToCode(float r) {
  if (!(r > 0.0f)) return 0;  // 0, a negative value and a NaN give no loop at all
  // Infinity would make the fraction below infinity over infinity, a NaN that has no defined
  // conversion to an integer.
  if (!std::isfinite(r)) return 148;
  float t = 149.226f * r * 1000.0f / (r * 1000.0f + 9756.0f);
  // Caps the code at 148, below the point where CodeToKiloOhm's divisor reaches zero and changes
  // sign.
  if (t > 148.0f) t = 148.0f;
  return static_cast<uint8_t>(RoundHalfUp(t));
}

std::optional<float> ReadKiloOhmField(const std::string& text) {
  const std::optional<double> value = foundation::ReadFieldDecimal(text, 0, kLbn64MaxKiloOhm);
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

// Unreadable or out-of-range text becomes 0, which the threshold rules take as "not given" and
// leave everything alone. Code that must tell a slip from a zero calls ReadKiloOhmField instead.
float ReadDecimal(const std::string& text) { return ReadKiloOhmField(text).value_or(0.0f); }

std::string OneDecimal(float value) { return foundation::FormatFixedPoint(static_cast<double>(value), 1); }

// BeginUse here and EndUse in the destructor form a pair around the test's life; both are skipped
// when there is no connection.
Lbn64Test::Lbn64Test(uint8_t address) : data_(SharedLbn64Data()), address_(address) {
  if (CurrentConnection) CurrentConnection->BeginUse();
}

Lbn64Test::~Lbn64Test() {
  if (CurrentConnection) CurrentConnection->EndUse();
}

// The answer members change only after a successful exchange, so after a failure they still hold
// the previous answer. Callers must test the result before using them, and copy them before the
// next exchange.
bool Lbn64Test::Exchange(uint8_t command, uint8_t data) {
  TZVDConnection* connection = CurrentConnection;
  uint8_t a1 = 0, a2 = 0;
  if (!connection ||
      !connection->LineExchange(address_, data, command, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1))
    return false;
  answer1_ = a1;
  answer2_ = a2;
  return true;
}

// The text is kept only while the flag is still down, so a run of failures shows its first cause.
// A dialog may pass its own flag, and then error_flag_ is neither tested nor raised.
void Lbn64Test::Fail(const char* text, bool* dialog_flag) {
  bool* flag = dialog_flag ? dialog_flag : &error_flag_;
  if (!*flag && text) hint_ = text;
  *flag = true;
}

// The write command carries a value but no cell number, so the cell has to be selected immediately
// before it. A failed selection stops here, otherwise the value could land in the cell selected
// earlier.
bool Lbn64Test::WriteBlockMemoryByte(uint8_t cell, uint8_t value, bool* dialog_flag) {
  if (!Exchange(cmd::kSelectByte, cell)) {
    Fail(kMemReadText, dialog_flag);
    return false;
  }
  if (!Exchange(cmd::kWriteByte, value)) {
    Fail(kMemWriteText, dialog_flag);
    return false;
  }
  return true;
}

std::string Lbn64Test::PanelText(int panel) const {
  if (panel == 0) return " Обменов: " + std::to_string(data_.ExchangeCount);
  return " Ошибок: " + std::to_string(data_.ErrorCount);
}

void Lbn64Test::ReadKindCells(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (Exchange(cmd::kSelectByte, static_cast<uint8_t>(kKindCells + i)))
      data_.TypeBytes[i] = answer2_;
    else
      Fail(kMemReadText);
  }
  // Unpacking covers the whole range even after failures: a cell that did not answer keeps its
  // earlier byte, so its four channels keep their earlier kinds.
  UnpackKinds(data_.TypeBytes, &data_.ChannelType, first, count);
}

std::string Lbn64Test::Open() {
  SRufDevice device{};
  std::string caption = "TestLBN64";
  if (Exchange(cmd::kReadId, 0)) {
    device.id = answer2_;
    // The second answer is the high byte: answers 2 and 1 make 2 * 256 + 2 = 514 when answer1_ is
    // 2 and answer2_ is 2. A block that gives its ID but no version gets version 0.
    device.version = Exchange(cmd::kReadVersion, 0) ? static_cast<uint16_t>(answer2_ * 256 + answer1_) : 0;
    caption = foundation::CFormat("ЛБН64 ID=%u VER=%u [%s]", static_cast<unsigned>(device.id),
                                  static_cast<unsigned>(device.version), GetDeviceModelName(device).c_str());
  } else {
    Fail(kIdText);
  }
  data_.GridFilled = {};
  // The kinds of all 64 channels come first, because the ReadChannel calls below choose their
  // exchange by kind.
  ReadKindCells(0, 16);
  for (int c = 0; c < 64; ++c) {
    if (Exchange(kReadChannel, static_cast<uint8_t>(16 + c)))
      data_.Reading[c] = answer1_;
    else
      Fail(kText1);
  }
  // Only the first page gets its states here; the other channels have just their kind and reading
  // at this point.
  for (int c = 0; c < 16; ++c) ReadChannel(c, ReadPath::kOpening);
  return caption;
}

// Reads one channel the way its kind requires and stores the answer. State answers cover a whole
// group, 8 channels for NAMUR and fire and 16 for security, so reading one channel also refreshes
// the stored states of its neighbours.
void Lbn64Test::ReadChannel(int c, ReadPath path) {
  const int p = c / 16, g = c / 8;
  const ReadTexts texts = TextsFor(path, p);
  const bool opening = path == ReadPath::kOpening;
  const auto read_reading = [&](const char* failure) {
    // Open has already asked for all 64 readings, so the opening path shows the stored one and
    // reports success without an exchange.
    if (opening) {
      SetResistanceText(c);
      return true;
    }
    if (Exchange(kReadChannel, static_cast<uint8_t>(16 + c))) {
      data_.Reading[c] = answer1_;
      return true;
    }
    if (failure) Fail(failure);
    return false;
  };
  switch (data_.ChannelType[c] & 3) {
    case kReedRelay:
      if (read_reading(texts.reed)) {
        SetTypeText(c);
        SetResistanceText(c);
      }
      break;
    case kNamurCircuit:
      if (read_reading(texts.namur)) SetResistanceText(c);
      // Half 0 asks for bits A with data g, half 1 for bits B with data 8 + g. Each half is stored
      // and reported alone, so losing one does not lose the other.
      for (int half = 0; half < 2; ++half) {
        if (Exchange(kReadChannel, static_cast<uint8_t>(8 * half + g))) {
          (half ? data_.NamurBitsB : data_.NamurBitsA)[g] = answer1_;
          SetTypeText(c);
        } else {
          Fail(half ? texts.bits_b : texts.bits_a);
        }
      }
      break;
    case kFireLoop:
      // With no failure text, a lost reading raises no error: fire and security channels are
      // judged by their state bits, and the reading only feeds the resistance text.
      if (read_reading(nullptr)) SetResistanceText(c);
      if (Exchange(kReadFire, static_cast<uint8_t>(g))) {
        // Eight channels at two bits each fill both answers. Group 1, channels 8 to 15, goes into
        // FireStatus[2] and [3], which is where c / 4 looks for it.
        data_.FireStatus[2 * g] = answer1_;
        data_.FireStatus[2 * g + 1] = answer2_;
        SetTypeText(c);
      } else {
        Fail(kText2);
      }
      break;
    default:
      if (read_reading(nullptr)) SetResistanceText(c);
      if (Exchange(kReadSecurity, static_cast<uint8_t>(p))) {
        // The first answer holds channels 16p to 16p + 7 and the second the next eight, which
        // matches the c / 8 index used when judging.
        data_.SecurityStatus[2 * p] = answer1_;
        data_.SecurityStatus[2 * p + 1] = answer2_;
        SetTypeText(c);
      } else {
        Fail(kText3);
      }
      break;
  }
}

void Lbn64Test::FillPage(int page, ReadPath path) {
  for (int c = 16 * page; c < 16 * page + 16; ++c) ReadChannel(c, path);
}

void Lbn64Test::ShowPageStates(int page) {
  for (int c = 16 * page; c < 16 * page + 16; ++c) data_.StateCode[c] = JudgeChannelState(data_, c);
}

// One counted exchange per tick: success raises the exchange count, failure the error count. The
// other exchanges of a test are not counted in these totals.
bool Lbn64Test::TickIdentity() {
  if (Exchange(cmd::kReadId, 0)) {
    ++data_.ExchangeCount;
    return true;
  }
  Fail(kTickText);
  ++data_.ErrorCount;
  return false;
}

// The order is needed: kinds choose what FillPage requests, and the judging uses what FillPage
// stored. Page 2 reads kind cells 8 to 11 of the 16, which are channels 32 to 47.
void Lbn64Test::TickPage(int page) {
  ReadKindCells(4 * page, 4);
  FillPage(page, ReadPath::kTick);
  ShowPageStates(page);
}

// Gives all 16 channels of a page one kind, reads their states under it, then writes the page's
// four kind cells. The new kind is set in memory first and stays there even when the block does
// not answer.
void Lbn64Test::SetPageKind(int p, uint8_t k) {
  for (int c = 16 * p; c < 16 * p + 16; ++c) {
    const int g = c / 8;
    data_.ChannelType[c] = k;
    if (Exchange(kReadChannel, static_cast<uint8_t>(16 + c))) {
      data_.Reading[c] = answer1_;
      // A lost reading is an error only for the reed relay, the one kind judged by the reading
      // itself.
      SetResistanceText(c);
    } else if (k == kReedRelay) {
      Fail(kText1Low);
    }
    switch (k) {
      case kSecurityLoop:
        if (Exchange(kReadSecurity, static_cast<uint8_t>(p))) {
          data_.SecurityStatus[2 * p] = answer1_;
          data_.SecurityStatus[2 * p + 1] = answer2_;
        } else {
          Fail(kText3);
        }
        break;
      case kFireLoop:
        if (Exchange(kReadFire, static_cast<uint8_t>(g))) {
          data_.FireStatus[2 * g] = answer1_;
          data_.FireStatus[2 * g + 1] = answer2_;
        } else {
          Fail(kText2);
        }
        break;
      case kNamurCircuit:
        if (Exchange(kReadChannel, static_cast<uint8_t>(g)))
          data_.NamurBitsA[g] = answer1_;
        else
          Fail(kTextBitsA);
        if (Exchange(kReadChannel, static_cast<uint8_t>(8 + g)))
          data_.NamurBitsB[g] = answer1_;
        else
          Fail(kTextBitsB);
        break;
      default: break;
    }
    SetTypeText(c);
  }
  // The bytes are packed from all 64 channels, but only this page's four go to the block. A failed
  // cell does not stop the loop, so the remaining cells are still written.
  data_.TypeBytes = PackKinds(data_.ChannelType);
  for (int i = 4 * p; i < 4 * p + 4; ++i)
    WriteBlockMemoryByte(static_cast<uint8_t>(kKindCells + i), data_.TypeBytes[i]);
  ShowPageStates(p);
}

void Lbn64Test::SetChannelKind(int c, uint8_t k, bool* flag) {
  const int p = c / 16, g = c / 8, i = c / 4;
  data_.ChannelType[c] = k & 3;
  // The cell holds the kinds of four channels: the other three go back as
  // the block holds them now (the selection answers with the cell), never
  // as an old or missing reading had them.
  const auto cell = static_cast<uint8_t>(kKindCells + i);
  if (!Exchange(cmd::kSelectByte, cell)) {
    Fail(kMemReadText, flag);
  } else {
    data_.TypeBytes[i] = answer2_;
    UnpackKinds(data_.TypeBytes, &data_.ChannelType, i, 1);
    // Unpacking the block's byte has just replaced this channel's new kind with the old one, so it
    // is set again before packing. For channel 5 the byte is number 1, cell 11, and channels 4, 6
    // and 7 keep what the block holds.
    data_.ChannelType[c] = k & 3;
    data_.TypeBytes[i] = PackKinds(data_.ChannelType)[i];
    for (int n = 4 * i; n < 4 * i + 4; ++n) SetTypeText(n);
    // The selection made above is still in force because no exchange comes between, so the write
    // needs no second selection.
    if (!Exchange(cmd::kWriteByte, data_.TypeBytes[i])) Fail(kMemWriteText, flag);
  }
  // The result is kept for the switch below, where a failed reading is reported only for the reed
  // relay.
  const bool read = Exchange(kReadChannel, static_cast<uint8_t>(16 + c));
  if (read) {
    data_.Reading[c] = answer1_;
    SetResistanceText(c, "R = ");
  }
  switch (k & 3) {
    case kReedRelay:
      if (!read) Fail(c < 32 ? kText1Low : kText1, flag);
      break;
    case kNamurCircuit:
      if (Exchange(kReadChannel, static_cast<uint8_t>(g)))
        data_.NamurBitsA[g] = answer1_;
      else
        Fail(c < 16 ? kTextBitsA : kText1, flag);
      if (Exchange(kReadChannel, static_cast<uint8_t>(8 + g)))
        data_.NamurBitsB[g] = answer1_;
      else
        Fail(c < 16 ? kTextBitsB : kText1, flag);
      break;
    case kFireLoop:
      if (Exchange(kReadFire, static_cast<uint8_t>(g))) {
        data_.FireStatus[2 * g] = answer1_;
        data_.FireStatus[2 * g + 1] = answer2_;
      } else {
        Fail(kText2, flag);
      }
      break;
    default:
      if (Exchange(kReadSecurity, static_cast<uint8_t>(p))) {
        data_.SecurityStatus[2 * p] = answer1_;
        data_.SecurityStatus[2 * p + 1] = answer2_;
      } else {
        Fail(kText3, flag);
      }
      break;
  }
  SetTypeText(c);
}

void Lbn64Test::ReadMemoryDump() {
  // The counter is an int because a byte could never reach 256 and the loop would not end. A cell
  // that fails keeps its earlier content in the image, and the reading goes on.
  for (int cell = 0; cell < 256; ++cell) {
    if (Exchange(cmd::kSelectByte, static_cast<uint8_t>(cell)))
      data_.MemoryImage[cell] = answer2_;
    else
      Fail(kMemReadText);
  }
}

// ---- Loop thresholds ----

bool ResistorsFromCodes(ThresholdKind kind, const std::array<uint8_t, 3>& codes, float rut,
                        std::array<float, 2>* resistors) {
  // Undoes the arithmetic of the threshold rules. Codes are whole numbers, so the resistors found
  // are close to the ones once entered and not always equal to them.
  const float l = CodeToKiloOhm(codes[0]), m = CodeToKiloOhm(codes[1]), h = CodeToKiloOhm(codes[2]);
  switch (kind) {
    case ThresholdKind::kNamur: {
      // NamurRposRule sets L to half the parallel value and M midway between that and Rpar, so 2M
      // - 2L is Rpar again. With L = 0.79 and M = 3.59 it gives 5.6, and the other resistor
      // follows as 2.2.
      const float rpar = 2 * m - 2 * l;
      *resistors = {1.0f / (1.0f / (2 * l) - 1.0f / rpar), rpar};
      return true;
    }
    case ThresholdKind::kSecurity:
      // The second code is H.
      *resistors = {1.0f / (1.0f / (2 * l - 0.1f) - 1.0f / (m - l - 0.1f)), 0.0f};
      return true;
    case ThresholdKind::kFire: {
      // Zero codes hold no usable loop; the caller then leaves the resistor fields as they are.
      if (m == 0.0f || h == 0.0f) return false;
      const float rpos = 1.0f / (1.0f / (2 * l) - 1.0f / rut);
      *resistors = {rpos, 1.0f / (1.0f / (2 * m - 2 * l) - 1.0f / rut) - rpos};
      return true;
    }
  }
  return false;
}

// Unchanged text runs no rule, so codes read from the block are not recalculated for nothing. The
// rules write fields_ directly and not through here, which keeps one rule from setting off
// another.
void Lbn64Test::SetField(std::string ThresholdFields::*field, const std::string& text) {
  if (fields_.*field == text) return;
  fields_.*field = text;
  RunRule(field);
}

// Fields not named here are stored without recalculating any code.
void Lbn64Test::RunRule(std::string ThresholdFields::*field) {
  if (field == &ThresholdFields::EditNamRpos)
    NamurRposRule();
  else if (field == &ThresholdFields::EditNamRpar)
    NamurRparRule();
  else if (field == &ThresholdFields::EditOhrPos)
    SecurityRule();
  else if (field == &ThresholdFields::EditFireRpos || field == &ThresholdFields::EditFireRpar)
    FireRule();
}

void Lbn64Test::NamurRposRule() {
  const float rpos = ReadDecimal(fields_.EditNamRpos), rpar = ReadDecimal(fields_.EditNamRpar);
  if (rpos == 0.0f || rpar == 0.0f) return;
  // For 2.2 and 5.6 the parallel value is 1.58, giving L = 0.79, M = 3.59 and H = 7.61, and codes
  // 11, 40 and 65. L and H are then shown from their codes (0.8 and 7.5), M from the calculation
  // (3.6).
  const float rp = 1.0f / (1.0f / rpos + 1.0f / rpar);
  const float m = rp + (rpar - rp) * 0.5f, l = rp * 0.5f, h = rpar + (rpar - rp) * 0.5f;
  fields_.EditNamPorogM = OneDecimal(m);
  data_.NamurCodes = {KiloOhmToCode(l), KiloOhmToCode(m), KiloOhmToCode(h)};
  fields_.EditNamPorogL = OneDecimal(CodeToKiloOhm(data_.NamurCodes[0]));
  fields_.EditNamPorogH = OneDecimal(CodeToKiloOhm(data_.NamurCodes[2]));
}

void Lbn64Test::NamurRparRule() {
  const float rpos = ReadDecimal(fields_.EditNamRpos), rpar = ReadDecimal(fields_.EditNamRpar);
  if (rpos == 0.0f || rpar == 0.0f) return;
  const float rp = 1.0f / (1.0f / rpos + 1.0f / rpar);
  // Unlike NamurRposRule, M is rounded to a whole kOhm before it is coded. For 2.2 and 5.6 it
  // becomes 4 and code 43 instead of 40, so the codes depend on which rule ran last.
  const float m = static_cast<float>(RoundHalfUp(rp + (rpar - rp) * 0.5f));
  const float l = rp * 0.5f, h = rpar + (rpar - rp) * 0.5f;
  fields_.EditNamPorogM = OneDecimal(m);
  data_.NamurCodes = {KiloOhmToCode(l), KiloOhmToCode(m), KiloOhmToCode(h)};
  fields_.EditNamPorogL = OneDecimal(static_cast<float>(RoundHalfUp(CodeToKiloOhm(data_.NamurCodes[0]))));
  fields_.EditNamPorogH = OneDecimal(static_cast<float>(RoundHalfUp(CodeToKiloOhm(data_.NamurCodes[2]))));
}

void Lbn64Test::SecurityRule() {
  const float pos = ReadDecimal(fields_.EditOhrPos), ut = ReadDecimal(fields_.EditOhrUt);
  if (pos == 0.0f || ut == 0.0f) return;
  // Both values carry an extra 0.1, which ResistorsFromCodes takes off again. With 6.2 and 6.2: n
  // = 3.2, t = 6.3, L = 1.6 and H = 7.9.
  const float n = 1.0f / (1.0f / pos + 1.0f / ut) + 0.1f, t = ut + 0.1f;
  const float l = n * 0.5f, h = t + l;
  data_.SecurityCodes = {KiloOhmToCode(l), KiloOhmToCode(h)};
  fields_.EditPorogL = OneDecimal(CodeToKiloOhm(data_.SecurityCodes[0]));
  fields_.EditPorogH = OneDecimal(CodeToKiloOhm(data_.SecurityCodes[1]));
}

void Lbn64Test::FireRule() {
  const float rpos = ReadDecimal(fields_.EditFireRpos), rpar = ReadDecimal(fields_.EditFireRpar),
              rut = ReadDecimal(fields_.EditFireRut);
  if (rpos == 0.0f || rpar == 0.0f || rut == 0.0f) return;
  // rf is the loop with Rpar left out and rn the loop with it in series, both in parallel with
  // Rut. M lies midway between them, L is half of rf and H three times M; with 6.2 for all three,
  // M = 3.62, L = 1.55 and H = 10.85.
  const float rf = 1.0f / (1.0f / rpos + 1.0f / rut), rn = 1.0f / (1.0f / (rpos + rpar) + 1.0f / rut);
  const float m = rf + (rn - rf) * 0.5f, l = rf * 0.5f, h = m * 3.0f;
  fields_.EditPorogMFire = OneDecimal(m);
  data_.FireCodes = {KiloOhmToCode(l), KiloOhmToCode(m), KiloOhmToCode(h)};
  fields_.EditPorogLFire = OneDecimal(CodeToKiloOhm(data_.FireCodes[0]));
  fields_.EditPorogHFire = OneDecimal(CodeToKiloOhm(data_.FireCodes[2]));
}

void Lbn64Test::LoadThresholds(ThresholdKind kind) {
  // Each threshold takes two cells, the code and its complement to 255. NAMUR uses cells 34 to 39,
  // fire 40 to 45 and security 46 to 49.
  const int first = kind == ThresholdKind::kNamur ? 34 : kind == ThresholdKind::kFire ? 40 : 46;
  const int pairs = kind == ThresholdKind::kSecurity ? 2 : 3;
  std::array<uint8_t, 3> codes{};
  std::array<uint8_t, 6> cells{};
  bool all_match = true;
  bool all_read = true;
  for (int i = 0; i < pairs; ++i) {
    uint8_t bytes[2] = {};
    bool read = true;
    for (int n = 0; n < 2; ++n) {
      if (Exchange(cmd::kSelectByte, static_cast<uint8_t>(first + 2 * i + n))) {
        bytes[n] = answer2_;
      } else {
        Fail(kMemReadText);
        read = false;
      }
      cells[static_cast<size_t>(2 * i + n)] = bytes[n];
    }
    all_read = all_read && read;
    // A sound pair adds up to 255, such as 11 and 244. After a mismatch the loop still goes on,
    // because the remaining cells are needed for NoteRead.
    codes[i] = bytes[0];
    // A pair whose read failed is judged as a mismatch.
    if (read && bytes[1] == static_cast<uint8_t>(255 - bytes[0])) continue;
    all_match = false;
  }
  // Any lost cell marks the whole kind as unread, and WriteThresholds then refuses to write until
  // a later load reads every cell.
  thresholds_unread_[static_cast<size_t>(kind)] = !all_read;
  if (!all_match) {
    // The design resistor values come back, and with them the thresholds
    // they give, so that what is shown is what "Записать" writes.
    switch (kind) {
      case ThresholdKind::kNamur:
        fields_.EditNamRpos = "2.2";
        NamurRposRule();
        // NamurRparRule runs last, so its rounded M is the one that stays in the codes.
        fields_.EditNamRpar = "5.6";
        NamurRparRule();
        break;
      case ThresholdKind::kSecurity:
        fields_.EditOhrPos = "6.2";
        SecurityRule();
        break;
      case ThresholdKind::kFire:
        fields_.EditFireRpos = "6.2";
        fields_.EditFireRpar = "6.2";
        FireRule();
        break;
    }
    NoteRead(kind, cells);
    return;
  }
  const float l = CodeToKiloOhm(codes[0]), m = CodeToKiloOhm(codes[1]), h = CodeToKiloOhm(codes[2]);
  std::array<float, 2> resistors{};
  const bool worked_back = ResistorsFromCodes(kind, codes, ReadDecimal(fields_.EditFireRut), &resistors);
  switch (kind) {
    case ThresholdKind::kNamur:
      data_.NamurCodes = {codes[0], codes[1], codes[2]};
      fields_.EditNamPorogL = OneDecimal(l);
      fields_.EditNamPorogM = OneDecimal(m);
      fields_.EditNamPorogH = OneDecimal(h);
      // A changed text runs its rule, which may replace the codes just stored with ones worked out
      // from the rounded resistors. The first call still uses the old Rpar; the second brings both
      // together.
      SetField(&ThresholdFields::EditNamRpos, OneDecimal(resistors[0]));
      SetField(&ThresholdFields::EditNamRpar, OneDecimal(resistors[1]));
      break;
    case ThresholdKind::kSecurity:
      data_.SecurityCodes = {codes[0], codes[1]};
      fields_.EditPorogL = OneDecimal(l);
      fields_.EditPorogH = OneDecimal(m);
      SetField(&ThresholdFields::EditOhrPos, OneDecimal(resistors[0]));
      break;
    case ThresholdKind::kFire:
      data_.FireCodes = {codes[0], codes[1], codes[2]};
      fields_.EditPorogLFire = OneDecimal(l);
      fields_.EditPorogMFire = OneDecimal(m);
      fields_.EditPorogHFire = OneDecimal(h);
      if (!worked_back) break;
      SetField(&ThresholdFields::EditFireRpos, OneDecimal(resistors[0]));
      SetField(&ThresholdFields::EditFireRpar, OneDecimal(resistors[1]));
      break;
  }
  // Comes after the rules, so the codes noted as shown are the final ones and a shift caused by
  // rounding does not later count as an operator's edit.
  NoteRead(kind, cells);
}

std::array<uint8_t, 3> Lbn64Test::KindCodes(ThresholdKind kind) const {
  switch (kind) {
    case ThresholdKind::kNamur: return data_.NamurCodes;
    case ThresholdKind::kFire: return data_.FireCodes;
    case ThresholdKind::kSecurity: break;
  }
  // Security has two codes; the third is a filler that lets the three kinds share one shape, and
  // writing stops before it.
  return {data_.SecurityCodes[0], data_.SecurityCodes[1], 0};
}

// Keeps two pictures for WriteThresholds: the raw cells, to see whether the block has changed, and
// the codes on the page, to see whether the operator has changed them.
void Lbn64Test::NoteRead(ThresholdKind kind, const std::array<uint8_t, 6>& cells) {
  const auto k = static_cast<size_t>(kind);
  const std::array<uint8_t, 3> codes = KindCodes(kind);
  cells_read_[k] = cells;
  for (size_t i = 0; i < 3; ++i) codes_shown_[k][i] = codes[i];
}

// Returns false when the fields do not allow a write, and true once one was attempted; the text in
// result then tells whether it succeeded. The result pointer is always needed, while refused may
// be null.
bool Lbn64Test::WriteThresholds(ThresholdKind kind, std::string* result, std::string* refused) {
  // The fields the kind needs must each hold one resistance: a slip such as
  // "2,2x" is refused rather than written as the codes of another value.
  std::vector<const std::string*> needed;
  switch (kind) {
    case ThresholdKind::kNamur: needed = {&fields_.EditNamRpos, &fields_.EditNamRpar}; break;
    case ThresholdKind::kFire: needed = {&fields_.EditFireRpos, &fields_.EditFireRpar}; break;
    case ThresholdKind::kSecurity:
      needed = {&fields_.EditOhrPos, &fields_.EditOhrUt, &fields_.EditPorogL, &fields_.EditPorogH};
      break;
  }
  for (const std::string* text : needed) {
    if (ReadKiloOhmField(*text)) continue;
    if (kind != ThresholdKind::kSecurity) result->clear();
    if (refused) *refused = foundation::FieldRangeMessage(*text, 0, kLbn64MaxKiloOhm, 1);
    return false;
  }
  // A zero passes the range check above but describes no loop, and the rules skip it, so the
  // stored codes would not belong to the fields.
  const auto nonzero = [](const std::string& text) { return ReadDecimal(text) != 0.0f; };
  int first = 0;
  std::array<uint8_t, 3> codes{};
  int count = 3;
  switch (kind) {
    case ThresholdKind::kNamur:
      result->clear();
      if (!nonzero(fields_.EditNamRpar) || !nonzero(fields_.EditNamRpos)) return false;
      first = 34;
      codes = data_.NamurCodes;
      break;
    case ThresholdKind::kFire:
      result->clear();
      if (!nonzero(fields_.EditFireRpar) || !nonzero(fields_.EditFireRpos)) return false;
      first = 40;
      codes = data_.FireCodes;
      break;
    case ThresholdKind::kSecurity:
      if (!nonzero(fields_.EditOhrUt) || !nonzero(fields_.EditOhrPos) || !nonzero(fields_.EditPorogL) ||
          !nonzero(fields_.EditPorogH))
        return false;
      first = 46;
      codes = {data_.SecurityCodes[0], data_.SecurityCodes[1], 0};
      count = 2;
      break;
  }
  // Fields brought back to the design values because the block's cells did
  // not come back are no picture of the block: nothing is written over
  // them until the page is read again. The kind's cells must answer just
  // before too, so that the pairs go in whole rather than up to the first
  // cell that does not, and over what the block holds now.
  const auto k = static_cast<size_t>(kind);
  std::array<uint8_t, 6> now{};
  // An unread kind skips the loop altogether and ends as a failed write without any exchange.
  bool answering = !thresholds_unread_[k];
  for (int i = 0; answering && i < 2 * count; ++i) {
    answering = Exchange(cmd::kSelectByte, static_cast<uint8_t>(first + i));
    if (answering)
      now[static_cast<size_t>(i)] = answer2_;
    else
      Fail(kMemReadText);
  }
  if (!answering) {
    *result = kWriteFailed;
    return true;
  }
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const bool edited = codes[i] != codes_shown_[k][i];
    const bool held = now[2 * i] == cells_read_[k][2 * i] && now[2 * i + 1] == cells_read_[k][2 * i + 1];
    // A pair that is not whole (a write stopped inside it) holds no
    // threshold to keep: the page's code, which the operator sees, goes in.
    const bool whole = now[2 * i + 1] == static_cast<uint8_t>(255 - now[2 * i]);
    // Suppose the page read 11 and still shows it, while the block now holds 14 and 241: 14 is
    // kept and shown. Had the operator changed the page's code, that code would be written over
    // 14.
    if (!edited && !held && whole) {
      // Changed in the block since the page read it (another operator, the
      // controller) and not by this operator: it stays, and the page shows
      // the block's threshold.
      ShowBlockCode(kind, i, now[2 * i]);
      cells_read_[k][2 * i] = now[2 * i];
      cells_read_[k][2 * i + 1] = now[2 * i + 1];
      codes_shown_[k][i] = now[2 * i];
      continue;
    }
    for (int n = 0; n < 2; ++n) {
      // The code goes first and its complement second, so a write that stops between them normally
      // leaves a pair that fails the 255 check at the next load.
      const uint8_t value = n ? static_cast<uint8_t>(255 - codes[i]) : codes[i];
      if (!WriteBlockMemoryByte(static_cast<uint8_t>(first + 2 * static_cast<int>(i) + n), value)) {
        // What the pair holds now is not known: the page's code goes in
        // at the next write.
        codes_shown_[k][i] = -1;
        *result = kWriteFailed;
        return true;
      }
    }
    // Updated pair by pair, so if a later pair fails, the ones already written are known as the
    // block's present content.
    cells_read_[k][2 * i] = codes[i];
    cells_read_[k][2 * i + 1] = static_cast<uint8_t>(255 - codes[i]);
    codes_shown_[k][i] = codes[i];
  }
  *result = kWriteDone;
  return true;
}

// Sets the code and its threshold field directly, without running a rule, so the resistor fields
// keep their text and the block's code is not recalculated. For security the pair must be 0 or 1.
void Lbn64Test::ShowBlockCode(ThresholdKind kind, size_t pair, uint8_t code) {
  static constexpr std::string ThresholdFields::*kNamurFields[3] = {
      &ThresholdFields::EditNamPorogL, &ThresholdFields::EditNamPorogM, &ThresholdFields::EditNamPorogH};
  static constexpr std::string ThresholdFields::*kFireFields[3] = {
      &ThresholdFields::EditPorogLFire, &ThresholdFields::EditPorogMFire, &ThresholdFields::EditPorogHFire};
  static constexpr std::string ThresholdFields::*kSecurityFields[2] = {&ThresholdFields::EditPorogL,
                                                                        &ThresholdFields::EditPorogH};
  const std::string text = OneDecimal(CodeToKiloOhm(code));
  switch (kind) {
    case ThresholdKind::kNamur:
      data_.NamurCodes[pair] = code;
      fields_.*kNamurFields[pair] = text;
      break;
    case ThresholdKind::kFire:
      data_.FireCodes[pair] = code;
      fields_.*kFireFields[pair] = text;
      break;
    case ThresholdKind::kSecurity:
      data_.SecurityCodes[pair] = code;
      fields_.*kSecurityFields[pair] = text;
      break;
  }
}

}  // namespace multiline
