/*
 * Turns raw meter packets into numbers chosen by a parameter kind, and the counter state record
 * into display texts. CounterPacketParam has Classify settle which layout the status bits follow,
 * then a switch on the kind picks bytes or bits by packet type; an empty result means the packet
 * does not give that parameter. GetPacketParam wraps it and adds the reception level, which comes
 * from the packet's Info and not from its bytes. The record texts read fixed offsets and show "-"
 * where a flag, time or battery byte says there is no data.
 */
#include "radio/counter_params.h"

#include <QDateTime>
#include <QLocale>
#include <cstring>

#include "foundation/number_text.h"

#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"

namespace radio {

namespace {

// Layouts of the status bits: the same parameter can sit in a different bit per class. Kind 28,
// for example, is bit 7 in C and D, bit 3 in A, and absent in B and None.
enum class StateClass { None, A, B, C, D };

struct State {
  StateClass cls = StateClass::None;
  uint8_t bits = 0;
  std::optional<uint8_t> battery;
};

// Picks the layout from the packet type, refined by the version or byte 17 where one type covers
// several layouts. Byte 10, called kind here, is not the parameter kind of CounterPacketParam.
State Classify(std::span<const uint8_t> p) {
  State s;
  const uint8_t type = ByteAt(p, 1), version = ByteAt(p, 5), kind = ByteAt(p, 10), model = ByteAt(p, 17);
  s.bits = ByteAt(p, 18);
  switch (type) {
    case '5':
      // Type '5' packets with 220 or 221 in byte 10 stay in None, so their byte 18 is not
      // interpreted as status bits; for 220 the bytes from 17 on can hold readings.
      if (kind != 220 && kind != 221) {
        s.cls = StateClass::A;
        s.battery = ByteAt(p, 11);
      }
      break;
    case 'S':
      if (model == 2) s.cls = StateClass::A;
      else if (model == 3) s.cls = StateClass::C;
      else if (model == 4) s.cls = StateClass::B;
      else {
        s.cls = version > 2 ? StateClass::D : StateClass::C;
        // Only the low six bits are battery; bits 6 and 7 of byte 16 are read separately as kinds
        // 29 and 27. So 0xA4 gives battery 36 with bit 7 set.
        if (version > 3) s.battery = ByteAt(p, 16) & 0x3F;
      }
      break;
    case '1': case '2': case '3': case '4': case 'T':
      s.cls = version < 3 ? StateClass::C : StateClass::D;
      break;
    case 'G':
      s.cls = StateClass::B;
      s.battery = ByteAt(p, 16);
      break;
    case 'g':
      s.cls = StateClass::B;
      s.bits = ByteAt(p, 24);
      break;
    default: break;
  }
  return s;
}

double Bit(uint8_t bits, int n) { return (bits >> n) & 1; }

}  // namespace

std::optional<double> CounterPacketParam(std::span<const uint8_t> p, int32_t kind) {
  const uint8_t type = ByteAt(p, 1), version = ByteAt(p, 5), ext = ByteAt(p, 10), model = ByteAt(p, 17);
  const bool counters13 = type == '1' || type == '3', counters24 = type == '2' || type == '4';
  const bool temps34 = type == '3' || type == '4';
  // Byte 16 equal to 255 rules out the four readings at bytes 17, 21, 25 and 29, so kinds 10 to 13
  // come out empty for such a packet.
  const bool mercury200 = type == '5' && ext == 220 && ByteAt(p, 16) != 255;
  const State s = Classify(p);
  const bool A = s.cls == StateClass::A, B = s.cls == StateClass::B, C = s.cls == StateClass::C,
             D = s.cls == StateClass::D;
  switch (kind) {
    case 1: return BlockIdAt(p, 2).Value();
    case 2: return version;
    case 10:
      if (type == 'G') return CounterVolume(p);
      if (type == 'g') return GasVolumeM3(p);
      if (counters13) return U32At(p, 10);
      if (mercury200) return MercBcdToValue(AreaFrom(p, 17));
      if (type == '5' && ext == 11) return BcdCounterValue(p);
      return std::nullopt;
    case 11:
      if (counters13) return U32At(p, 14);
      if (mercury200) return MercBcdToValue(AreaFrom(p, 21));
      if (type == 'G' && IsLongCounterPacket(p)) return CounterNetVolume(p);
      return std::nullopt;
    case 12:
      if (counters24) return U32At(p, 10);
      if (mercury200) return MercBcdToValue(AreaFrom(p, 25));
      if (type == 'G' && IsLongCounterPacket(p)) return CounterCorrection(p);
      return std::nullopt;
    case 13:
      if (counters24) return U32At(p, 14);
      if (mercury200) return MercBcdToValue(AreaFrom(p, 29));
      return std::nullopt;
    case 14:
      if (temps34) return SignedByteAt(p, 19);
      if (type == 'T') return SignedByteAt(p, 10);
      if (type == 'G') return CounterTemperature(p);
      if (type == 'g') return GasTemperature(p);
      return std::nullopt;
    case 15:
      if (temps34) return SignedByteAt(p, 20);
      if (type == 'T') return SignedByteAt(p, 11);
      return std::nullopt;
    case 16:
      if (temps34) return ByteAt(p, 21);
      if (type == 'T') return ByteAt(p, 12);
      return std::nullopt;
    case 17:
      if (temps34) return ByteAt(p, 22);
      if (type == 'T') return ByteAt(p, 13);
      return std::nullopt;
    case 18:
      // In A and B a clear bit 0 decides at once, whatever the battery. Otherwise a battery byte
      // of 26 gives 1 and 25 gives 0, the limit being 2.5 on the scale of kind 19; A or B without
      // a battery byte gives 0.
      if ((B || A) && !(s.bits & 1)) return 1.0;
      if (s.battery) return *s.battery > 25 ? 1.0 : 0.0;
      if (B || A) return 0.0;
      return std::nullopt;
    case 19:
      if (s.battery) return *s.battery * 0.1;
      return std::nullopt;
    case 20:
      if (C || D) return Bit(s.bits, 0);
      // A and B start one bit higher because their bit 0 already serves kind 18.
      if (B || A) return Bit(s.bits, 1);
      return std::nullopt;
    case 21: case 22: case 23:
      if (C || D) return Bit(s.bits, kind - 20);
      return std::nullopt;
    case 25:
      // The -1 bit overrides the value bit: in A or B, 0x60 gives -1, 0x40 gives 1 and 0 gives 0.
      if (B || A) return (s.bits & 0x20) ? -1.0 : Bit(s.bits, 6);
      if (D) return (s.bits & 0x10) ? -1.0 : Bit(s.bits, 5);
      return std::nullopt;
    case 26:
      if (C) return Bit(s.bits, 5);
      if (B || A) return Bit(s.bits, 7);
      if (D) return Bit(s.bits, 6);
      return std::nullopt;
    case 27:
      if (type == '5') return A ? std::optional<double>(Bit(s.bits, 2)) : std::nullopt;
      if (type == 'S') {
        if (model == 2) return Bit(s.bits, 2);
        if (model == 3) return Bit(s.bits, 6);
        if (model == 4) return std::nullopt;
        if (version < 3) return Bit(s.bits, 6);
        if (version >= 4) return Bit(ByteAt(p, 16), 7);
      }
      return std::nullopt;
    case 28:
      if (C || D) return Bit(s.bits, 7);
      if (A) return Bit(s.bits, 3);
      return std::nullopt;
    case 29:
      if (type == 'S' && model != 2 && model != 3 && model != 4 && version >= 4) return Bit(ByteAt(p, 16), 6);
      return std::nullopt;
    case 30: if (type == 'S') return U16At(p, 12) * 2.0; return std::nullopt;
    case 31: if (type == 'S') return ByteAt(p, 15); return std::nullopt;
    case 32: if (type == 'S') return ByteAt(p, 10); return std::nullopt;
    case 33: if (type == 'S') return ByteAt(p, 11); return std::nullopt;
    case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 41: {
      // Indexed by kind - 34 and not in bit order: kind 34 tests 0x10, kind 35 tests 0x01.
      static constexpr uint8_t kMasks[] = {0x10, 0x01, 0x02, 0x04, 0x20, 0x08, 0x40, 0x80};
      if (type == 'S') return (ByteAt(p, 14) & kMasks[kind - 34]) ? 1.0 : 0.0;
      return std::nullopt;
    }
    case 42: if (type == 'G') return model; return std::nullopt;
    case 43: if (type == 'G') return U24At(p, 19); return std::nullopt;
    case 44: if (type == 'G') return U24At(p, 22); return std::nullopt;
    case 45:
      if (type == 'g') return GasCalibrationScale(p);
      if (type == 'G') return GasMessageScale(p);
      return std::nullopt;
    case 46: case 47: case 48:
      if (type == 'g') return GasCalibrationPercent(p, kind - 46);
      return std::nullopt;
    case 49: if (A) return Bit(s.bits, 4); return std::nullopt;
    default: return std::nullopt;
  }
}

bool GetPacketParam(const BUFFER_PACKET& packet, int32_t kind, double& value) {
  if (kind == 4) {
    value = RssiToDb(packet.Info.Level);
    return true;
  }
  const std::optional<double> v = CounterPacketParam(packet.Area(), kind);
  // Without a result, value keeps what the caller had in it, so the return must be tested first.
  if (v) value = *v;
  return v.has_value();
}

std::string CounterLineStateText(const COUNTER_STATE& record, int channel) {
  if (channel < 0 || channel > 3) return "-";
  const uint8_t flags = record.Bytes[32 + channel];
  if (!(flags & 1)) return "-";
  // Bit 2 counts only when bit 1 is set: 0x01 is normal, 0x03 a short, 0x07 a break, while 0x05
  // still reads as normal.
  if (!(flags & 2)) return "Норма";
  return (flags & 4) ? "Обрыв" : "Замыкание";
}

namespace {
// Gates the tamper, case and sabotage texts: with the first channel not in use, byte 40 is not
// looked at.
bool FirstChannelInUse(const COUNTER_STATE& r) { return r.Bytes[32] & 1; }
std::string StateBitText(const COUNTER_STATE& r, int bit, const char* set, const char* clear) {
  if (!FirstChannelInUse(r)) return "-";
  return (r.Bytes[40] >> bit) & 1 ? set : clear;
}
QDateTime RecordDateTime(const COUNTER_STATE& r) {
  // UTC keeps the record's clock time independent of the computer's time zone; only the format
  // follows the user's locale.
  return QDateTime::fromSecsSinceEpoch(CounterRecordSeconds(r), Qt::UTC);
}
std::string Utf8(const QString& text) { return text.toStdString(); }
}  // namespace

std::string CounterChannelValueText(const COUNTER_STATE& r, int channel) {
  // The range test must come first, as the flag byte is indexed by channel. Channel 2 uses flag
  // byte 34 and value bytes 24..27.
  if (channel < 0 || channel > 3 || !(r.Bytes[32 + channel] & 1)) return "-";
  const uint32_t bits = U32At(r.Bytes, 16 + 4 * static_cast<size_t>(channel));
  float value;
  // Copying the bits reinterprets them as a float without breaking the aliasing rules: 0x3F800000
  // becomes 1.0.
  std::memcpy(&value, &bits, sizeof value);
  return FormatFloat5(value);
}

std::string InternalTamperText(const COUNTER_STATE& r) { return StateBitText(r, 3, "Открыт", "Закрыт"); }
std::string ExternalTamperText(const COUNTER_STATE& r) { return StateBitText(r, 4, "Открыт", "Закрыт"); }
std::string CaseOpenText(const COUNTER_STATE& r) { return StateBitText(r, 5, "Открыт", "Закрыт"); }
std::string SabotageText(const COUNTER_STATE& r) { return StateBitText(r, 6, "Не подключен", "Подключен"); }

int64_t CounterRecordSeconds(const COUNTER_STATE& r) { return U32At(r.Bytes, 36); }

std::string CounterRecordTimeText(const COUNTER_STATE& r) {
  if (CounterRecordSeconds(r) == 0) return "-";
  return Utf8(QLocale::system().toString(RecordDateTime(r).time(), QLocale::ShortFormat));
}
std::string CounterRecordDateText(const COUNTER_STATE& r) {
  if (CounterRecordSeconds(r) == 0) return "-";
  return Utf8(QLocale::system().toString(RecordDateTime(r).date(), QLocale::ShortFormat));
}
std::string CounterRecordDateTimeText(const COUNTER_STATE& r) {
  if (CounterRecordSeconds(r) == 0) return "-";
  return CounterRecordDateText(r) + " " + CounterRecordTimeText(r);
}
std::string CounterRecordIdText(const COUNTER_STATE& r) { return "№ " + BlockIdToText(BlockIdAt(r.Bytes, 12)); }
std::string CounterBatteryText(const COUNTER_STATE& r) {
  return r.Bytes[41] == 0 ? std::string("-") : FixedText(r.Bytes[41] * 0.1, 1);
}

}  // namespace radio
