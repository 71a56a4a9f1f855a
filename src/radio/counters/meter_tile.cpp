/*
 * Turns the packets heard from one metering block into what its tile shows: captions, hint text,
 * LED, pending count and stored readings. ProcessPacket is the entry: it notes the version, block
 * number and receiver, then hands the packet to a Take method picked by type, which decodes fields
 * at fixed offsets, raises the matching Valid flags and rewrites labels. Labels, Kind and LastData
 * are shared state that Rehint reads to build the hint, so they have to be current before it runs.
 * Archive reads span several packets: each matching answer is stored and the next request is
 * queued through the workbench, with HourArchStep or DaySelStep holding the position and 0 meaning
 * idle. Tick runs separately and drives the timed LED and lock effects.
 */
#include "radio/counters/meter_tile.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "foundation/number_text.h"
#include "radio/counters/counter_workbench.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/value_texts.h"

namespace radio_counters {

namespace {

// The hourly archive lies in RAM from 1022 on, read in five chunks of 36
// bytes and one of 13.
constexpr int kTileHourArchBase = 1022;
constexpr int kTileHourArchChunk = 36;
constexpr int kTileHourArchLast = 13;
constexpr uint16_t kTileFlashDayBase = 0x8000;

std::span<const uint8_t> TileArea(const BUFFER_PACKET& p) { return p.Area(); }

uint8_t TileByte(const BUFFER_PACKET& p, size_t at) { return radio::ByteAt(p.Area(), at); }

bool TileBit(uint8_t value, int bit) { return (value >> bit) & 1; }

}  // namespace

// Models not listed fall through to kKindTdvk, among them model 3, which TakeService treats as a
// repeater, and the gaps 14 to 19 and 24 to 29. TakeGasMessage depends on this fallback and turns
// it into kKindIrbas.
uint8_t MeterKindOfModel(uint8_t model) {
  if (model == 2) return kKindOtld;
  if (model == 4) return kKindIrbas;
  if (model >= 5 && model <= 13) return kKindLobus;
  if (model >= 20 && model <= 23) return kKindOvk;
  if (model == 30) return kKindValve;
  if (model == 31 || model == 32) return kKindKermo;
  return kKindTdvk;
}

// Seconds count from local midnight on 1 January 2010, so 86400 gives "00:00:00 02/01/2010".
std::string CounterClockText(uint32_t seconds) {
  const QDateTime base(QDate(2010, 1, 1), QTime(0, 0), Qt::LocalTime);
  return base.addSecs(seconds).toString("hh:mm:ss dd/MM/yyyy").toStdString();
}

MeterTile::MeterTile() { Merc230Password.fill(0xFF); }

// Keeps the low 24 bits of the number. A null fits leaves the earlier width test in force, so
// later calls can pass just the number. When the caption with its prefix does not fit, the bare
// number is shown.
void MeterTile::SetBlockId(uint32_t id, bool (*fits)(const std::string&)) {
  if (fits) fits_ = fits;
  Id = BLOCK_ID::FromValue(id & 0xFFFFFF);
  const std::string caption = "№" + IdText();
  LabelId.text = (fits_ && !fits_(caption)) ? IdText() : caption;
}

// The text depends on Kind, so a caption written before the kind became kKindLobus is out of date;
// SetKind rewrites it for that reason.
std::string MeterTile::IdText() const {
  if (Kind == kKindLobus) return radio::SerialNumber24Text(Id.Value());
  return radio::BlockIdToText(Id);
}

void MeterTile::SetKind(uint8_t kind) {
  // Packets of one kind call this again and again. Without the early return each of them would
  // clear the labels below, and TakeExternalMeter relies on those labels to remember which serials
  // it has already placed.
  if (kind == Kind) return;
  Kind = kind;
  // TakeExternalMeter takes an empty LabelVolume to mean that no serial is shown yet, so text left
  // by a previous kind has to go first.
  if (kind == kKindMerc230 || kind == kKindMerc203) {
    LabelVolume.text.clear();
    LabelTemp.text.clear();
  }
  // The LOBUS number reads as its serial number.
  if (kind == kKindLobus && LabelId.text != "---") SetBlockId(Id.Value());
  LabelId.color = (kind == kKindMerc203 && !Large) ? kTileWhite : kTileBlack;
}

void MeterTile::SetLarge(bool large) {
  Large = large ? 1 : 0;
  if (Kind != kKindUnknown) LabelId.color = (Kind == kKindMerc203 && !Large) ? kTileWhite : kTileBlack;
}

// The prefix is stored apart from the finished hint so that Rehint can rebuild the whole text
// without adding to an old one.
void MeterTile::SetHint(const std::string& prefix) {
  hint_prefix_ = prefix;
  Rehint();
}

// Builds the hint from the state at the moment of the call: Kind picks the layout, and the details
// come from LastData, the labels and Level. Later changes to those fields do not show until this
// runs again.
void MeterTile::Rehint() {
  std::string h = hint_prefix_;
  if (Kind == kKindMerc203) {
    if (IsMerc203()) h += "\nСер.номер: " + Merc203AddressText();
    if (IsMerc203() && Merc203Answered()) {
      for (int i = 0; i < 4; ++i) h += "\nСчётчик " + std::to_string(i + 1) + ": " + Merc203TariffText(i);
    }
    h += "\nРетранслятор № " + radio::BlockIdToText(Id);
  } else if (Kind == kKindMerc230) {
    h += "\nСер.номер: " + Merc230SerialText();
    // Byte 5 is the one ProcessPacket stores as Version; here the range 10 to 19 decides which
    // block type is named as the connection.
    const uint8_t connection = TileByte(LastData, 5);
    h += (connection >= 10 && connection <= 19) ? "\nПодключён к ТДВ-Э-03  №" : "\nПодключён к ТДВ-К  №";
    h += radio::BlockIdToText(Id);
    // The list is not filtered by serial, so when several meters report through one block, the
    // elements of all of them appear here.
    for (const MercElement& e : MercElements) {
      const radio::MercuryElement element{static_cast<uint8_t>(e.Code), e.Value};
      h += "\n " + radio::MercuryParamName(element.Code) + ": " + radio::MercuryValueText(element) + " " +
           radio::MercuryParamUnit(element.Code);
    }
  } else {
    h += "\nСер.номер: " + IdText();
    if (!LabelTemp.text.empty()) h += "\n" + LabelTemp.text;
    if (!LabelVolume.text.empty()) h += "\n" + LabelVolume.text;
    // TakeGasMessage raises these two flags together, for packets of length 30; shorter gas
    // messages leave them as they were.
    if (Kind == kKindIrbas && ValueValid[1] && ValueValid[2]) {
      h += "\nНескорр.объём=" + ParamText(11) + "\nОбъём коррекции=" + ParamText(12);
    }
  }
  if (Level != 0) h += "\nУровень=" + radio::RssiToText(Level, false) + " дб";
  Hint = h;
}

// Writes the temperature label with a padded number, so a magnitude printed as "3.3" becomes
// "03.3". The sign is added by hand because the digits come from the absolute value.
void MeterTile::ShowTemperature(double t) {
  // "00.0 °C": at least two digits before the separator.
  std::string digits = radio::FixedText(std::fabs(t), 1);
  // The separator is found as the first character that is not a digit, so the padding does not
  // depend on which character it is. With no separator the whole string counts as digits.
  const size_t separator = digits.find_first_not_of("0123456789");
  for (size_t n = separator == std::string::npos ? digits.size() : separator; n < 2; ++n) digits.insert(0, "0");
  // A value that rounds to zero tenths gets no minus sign: for -0.04, lround(0.4) is 0. The colour
  // below tests the unrounded t, so the same value is still maroon, as is exactly 0.
  const bool negative = t < 0 && std::lround(std::fabs(t) * 10) != 0;
  LabelTemp.text = "T=" + std::string(negative ? "-" : "") + digits + " °C";
  LabelTemp.color = t > 0 ? kTileBlack : kTileMaroon;
}

void MeterTile::LedOn() {
  Led = TileLed::kGreen;
  LedCountdown = 120;
}

void MeterTile::Tick(uint32_t tick_ms) {
  // The LOBUS write lock stays open three minutes from its answer (the
  // first tick after it starts the count); the last half minute blinks.
  if (WaitFlags[1] & 0x04) {
    // LockTick 0 means that the count has not started, so a tick of 0 is stored as 1. Expiry
    // leaves LockTick as it is, so a new lock period needs it set back to 0 beforehand.
    if (LockTick == 0) LockTick = tick_ms ? tick_ms : 1;
    const uint32_t s = (tick_ms - LockTick) / 1000;
    if (s >= 180) {
      WaitFlags[1] &= static_cast<uint8_t>(~0x04);
      ImageInfo = false;
    } else if (s >= 150) {
      // Odd seconds show the image and even ones hide it: 150 is off, 151 is on.
      ImageInfo = (s & 1) != 0;
    }
  }
  // LedOn starts the countdown at 120. Sixty ticks bring it to 60 with the LED green; tick 61
  // turns it gray and, falling into the next block, already takes it to 59. It reaches 0 on tick
  // 120 and the LED goes out on tick 121, unless another packet restarts it.
  if (Led == TileLed::kGreen) {
    if (LedCountdown > 60) {
      --LedCountdown;
    } else {
      Led = TileLed::kGray;
    }
  }
  if (Led == TileLed::kGray) {
    if (LedCountdown != 0) {
      --LedCountdown;
    } else {
      Led = TileLed::kNone;
    }
  }
  // This comes after the countdown and so overrides the colour chosen above. The number is hidden
  // when the LED passes from green to gray and shown when it becomes green.
  if (NumberBlink) {
    if (Led == TileLed::kGreen) {
      LabelIdVisible = false;
      Led = TileLed::kGray;
    } else {
      LabelIdVisible = true;
      Led = TileLed::kGreen;
    }
  }
}

// Clamping at 0 lets an acknowledgement arrive when nothing is pending without making the count
// negative. ImageOK is derived here, so change the count through this method to keep the two in
// step.
void MeterTile::SetPending(int32_t count) {
  PendingCount = std::max(0, count);
  ImageOK = PendingCount != 0;
}

void MeterTile::AddPending() {
  // Adding 1 to INT32_MAX would be signed overflow, which is undefined, so the count starts again
  // from 0.
  if (PendingCount == INT32_MAX) {
    SetPending(0);
  } else {
    SetPending(PendingCount + 1);
  }
}

TTDVE MeterTile::ChooseRadioInfo() const {
  // One block hears the meter: commands go through it whatever was chosen.
  if (Receivers.size() == 1) return Receivers.front();
  // A choice of 0 or more is an index into Receivers, and one past the end is not used. The value
  // -2 picks the highest Level, the earliest entry winning a tie. Any other choice, with no
  // receiver or several, ends in a default TTDVE.
  if (ReceiverChoice >= 0 && ReceiverChoice < static_cast<int32_t>(Receivers.size())) {
    return Receivers[static_cast<size_t>(ReceiverChoice)];
  }
  if (ReceiverChoice == -2 && !Receivers.empty()) {
    return *std::max_element(Receivers.begin(), Receivers.end(),
                             [](const TTDVE& a, const TTDVE& b) { return a.Level < b.Level; });
  }
  return TTDVE{};
}

// Gates both the hourly and the daily read. TakeRamData and TakeFlashData ask again on every
// answer, so a read under way is dropped if Kind or Version no longer qualifies.
bool MeterTile::HasArchive() const {
  return (Kind == kKindIrbas && Version > 21) || (Kind == kKindTdvk && Version >= 70);
}

// LastPacket points at a member of this same object, so a plain memberwise copy of the tile would
// still point into the original.
void MeterTile::CopyData(const BUFFER_PACKET& p) {
  LastData = p;
  LastPacket = &LastData;
}

// The common fields are set before the switch because the handlers use them: HasArchive tests
// Version, queued reads carry the block number, and ChooseRadioInfo looks through Receivers. The
// LED is lit for unhandled types too.
void MeterTile::ProcessPacket(const BUFFER_PACKET& p, double now, CounterWorkbench* bench) {
  Level = p.Info.Level;
  const uint8_t type = p.Type();
  // For a '+' packet the version and block number are not taken from the bytes, and the tile keeps
  // the ones it has.
  if (type != '+') {
    Version = TileByte(p, 5);
    SetBlockId(radio::U24At(TileArea(p), 2));
  }
  LastHeard = now;
  // A source already known has its level refreshed instead of being added again, so
  // Receivers.size() counts distinct sources and not packets.
  auto same = std::find_if(Receivers.begin(), Receivers.end(),
                           [&p](const TTDVE& r) { return radio::SameRadioSource(r, p.Info); });
  if (same != Receivers.end()) {
    same->Level = p.Info.Level;
  } else {
    Receivers.push_back(p.Info);
  }
  if (Receivers.size() >= 2) ShowsReceiverCount = true;

  switch (type) {
    case '+':
      SetPending(PendingCount - 1);
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case 'T':
      TakeCounterData(p);
      break;
    case 'S':
      TakeService(p);
      break;
    case 'G':
      TakeGasMessage(p);
      break;
    case 'g':
      TakeCalibration(p);
      break;
    case 'A':
      TakeRamData(p, bench);
      break;
    case 'M':
      TakeFlashData(p, bench);
      break;
    case '5':
      TakeExternalMeter(p);
      break;
    case 'O':
      TakeEpromAnswer(p, bench);
      break;
    case 'B':
      TakeModbusAnswer(p, bench);
      break;
    case 'H':
      TakeArchiveRecord(p, bench);
      break;
    default:
      break;
  }
  LedOn();
}

// The version decides what the state byte means. Below 3 and from 70 to 89, bit 6 is also the
// external contact, so state 0x40 sets ExtContact. From 90 on the contact is left alone. Versions
// 3 to 69 use the separate TdvkStateMid, and TakeService finds their contacts in another byte from
// version 4 on.
void MeterTile::TakeTdvkStates(uint8_t version, uint8_t state) {
  if (version < 3) {
    TdvkState = state;
    TdvkStateValid = 1;
    ExtContact = TileBit(state, 6);
    ExtContactValid = 1;
  } else if (version >= 70) {
    TdvkState = state;
    TdvkStateValid = 1;
    if (version >= 90) {
      SetHint("Блок ТДВ-К (из платы VLT)");
    } else {
      SetHint("Блок ТДВ-К (плата NOR-275)");
      ExtContact = TileBit(state, 6);
      ExtContactValid = 1;
    }
  } else {
    TdvkStateMid = state;
    TdvkStateMidValid = 1;
  }
}

void MeterTile::TakeCounterData(const BUFFER_PACKET& p) {
  CopyData(p);
  ++DataCount;
  // A tile already known as kKindOtld or kKindMerc230 keeps its kind; any other becomes kKindTdvk.
  if (Kind != kKindOtld && Kind != kKindMerc230) {
    SetHint("Блок ТДВ-К");
    SetKind(kKindTdvk);
  }
  const auto area = TileArea(p);
  const uint8_t type = p.Type();
  auto take_temps = [this, &p](size_t at) {
    Temp1 = TileByte(p, at);
    Temp2 = TileByte(p, at + 1);
    Pressure1 = TileByte(p, at + 2);
    Pressure2 = TileByte(p, at + 3);
    Temp1Valid = Temp2Valid = Pressure1Valid = Pressure2Valid = 1;
  };
  // Types '1' and '3' carry the first pair of values and '2' and '4' the second, at bytes 10 and
  // 14, with the state at 18. Type 'T' has the temperatures and pressures at 10 instead. Types '3'
  // and '4' add them after the state, at 19.
  if (type == '1' || type == '3') {
    Value[0] = radio::U32At(area, 10);
    Value[1] = radio::U32At(area, 14);
    ValueValid[0] = ValueValid[1] = 1;
  } else if (type == '2' || type == '4') {
    Value[2] = radio::U32At(area, 10);
    Value[3] = radio::U32At(area, 14);
    ValueValid[2] = ValueValid[3] = 1;
  } else {
    take_temps(10);
  }
  TakeTdvkStates(TileByte(p, 5), TileByte(p, 18));
  if (type == '3' || type == '4') take_temps(19);

  // For model 3 the first value is printed as a packet count, and the low 24 bits of the second as
  // a block number.
  if (ModelValid && Model == 3) {
    if (ValueValid[0]) {
      LabelVolume.text = "Пак=" + std::to_string(static_cast<long long>(Value[0]));
      const uint32_t from = static_cast<uint32_t>(static_cast<long long>(Value[1])) & 0xFFFFFF;
      LabelTemp.text = "От=" + radio::BlockIdToText(BLOCK_ID::FromValue(from));
    } else {
      LabelVolume.text.clear();
      LabelTemp.text.clear();
    }
  } else if (Kind != kKindMerc230) {
    if (ValueValid[0]) LabelVolume.text = "V=" + ValueText(0);
    if (Temp1Valid) LabelTemp.text = "T=" + radio::TemperatureCodeText(Temp1);
  }
  if (ModelValid && Model == 3) SetHint("Ретранслятор ИРБАС-УВ");
}

// The model in byte 17 decides how the state in byte 18 is read: the external contact is bit 2 for
// model 2 and bit 6 for model 3, while gas meters store the whole byte in GasState. Other models
// go by Version.
void MeterTile::TakeService(const BUFFER_PACKET& p) {
  LastService = p;
  LastPacket = &LastService;
  ++ServiceCount;
  Model = TileByte(p, 17);
  ModelValid = 1;
  const uint8_t state = TileByte(p, 18);
  const bool gas_meter = (Model >= 4 && Model <= 13) || (Model >= 20 && Model <= 23) || (Model >= 30 && Model <= 32);
  if (Model == 2) {
    SetHint("Счетчик газа ОТЛД");
    SetKind(kKindOtld);
    OtldState = state;
    OtldStateValid = 1;
    ExtContact = TileBit(state, 2);
    ExtContactValid = 1;
  } else if (Model == 3) {
    SetHint("Ретранслятор ИРБАС-УВ");
    SetKind(kKindTdvk);
    TdvkState = state;
    TdvkStateValid = 1;
    ExtContact = TileBit(state, 6);
    ExtContactValid = 1;
  } else if (gas_meter) {
    SetKind(MeterKindOfModel(Model));
    SetHint("Счетчик газа " + radio::CounterModelText(TileArea(p)));
    GasState = state;
    GasStateValid = 1;
    // The settings in the message are copied into the cells of the Eprom image, and each Valid
    // flag marks its part as known.
    Eprom[59] = TileByte(p, 10);
    TimeoutValid = 1;
    Eprom[60] = TileByte(p, 11);
    AttemptsValid = 1;
    // The top bit is masked off, and each half of the 15-bit period is stored with its complement.
    // A period of 3600 (0x0E10) gives 0x10, 0xEF, 0x0E, 0xF1 in cells 61 to 64; change a half and
    // its complement together.
    const uint16_t period = radio::U16At(TileArea(p), 12) & 0x7FFF;
    Eprom[61] = static_cast<uint8_t>(period & 0xFF);
    Eprom[62] = static_cast<uint8_t>(~Eprom[61]);
    Eprom[63] = static_cast<uint8_t>(period >> 8);
    Eprom[64] = static_cast<uint8_t>(~Eprom[63]);
    PeriodValid = 1;
    Eprom[66] = TileByte(p, 15);
    ServicePeriodValid = 1;
    Eprom[65] = TileByte(p, 14);
    ProfileValid = 1;
  } else {
    if (Kind != kKindOtld && Kind != kKindMerc230) {
      SetHint("Блок ТДВ-К");
      SetKind(kKindTdvk);
    }
    TakeTdvkStates(Version, state);
    if (Version >= 4) {
      // One byte holds the battery in its low six bits and, below version 70, two contacts above
      // them. 0x9E gives battery 30, AuxContact 0 and ExtContact 1.
      const uint8_t b16 = TileByte(p, 16);
      Battery = b16 & 0x3F;
      BatteryValid = 1;
      if (Version < 70) {
        AuxContact = TileBit(b16, 6);
        ExtContact = TileBit(b16, 7);
        AuxContactValid = ExtContactValid = 1;
      }
    }
  }
  CommandMenu = true;
}

void MeterTile::TakeGasMessage(const BUFFER_PACKET& p) {
  const auto area = TileArea(p);
  uint8_t kind = MeterKindOfModel(TileByte(p, 17));
  // This packet type comes from gas meters, so a model that maps to any other kind, such as 2 or
  // 3, is shown as kKindIrbas.
  if (kind != kKindLobus && kind != kKindOvk && kind != kKindValve && kind != kKindKermo) kind = kKindIrbas;
  SetKind(kind);
  CopyData(p);
  ++DataCount;
  Value[0] = radio::CounterVolume(area);
  ValueValid[0] = 1;
  if (p.Length() == 30) {
    Value[1] = radio::CounterNetVolume(area);
    Value[2] = radio::CounterCorrection(area);
    ValueValid[1] = ValueValid[2] = 1;
  }
  Temp1 = TileByte(p, 15);
  Battery = TileByte(p, 16);
  GasState = TileByte(p, 18);
  WorkHours = static_cast<int32_t>(radio::U24At(area, 19));
  SabotageHours = static_cast<int32_t>(radio::U24At(area, 22));
  Temp1Valid = BatteryValid = GasStateValid = WorkHoursValid = SabotageHoursValid = 1;
  ShowTemperature(radio::CounterTemperature(area));
  LabelVolume = {"V=" + radio::CounterVolumeText(area) + " м3", kTileBlack};
  Model = TileByte(p, 17);
  ModelValid = 1;
  // Comes last because Rehint copies the two labels into the hint, and they have just been
  // rewritten.
  SetHint("Счетчик газа " + radio::CounterModelText(area));
}

void MeterTile::TakeCalibration(const BUFFER_PACKET& p) {
  const auto area = TileArea(p);
  SetKind(kKindIrbas);
  LastCalib = p;
  LastPacket = &LastCalib;
  ++CalibCount;
  Value[0] = radio::GasVolumeM3(area);
  ValueValid[0] = 1;
  Temp1 = TileByte(p, 20);
  Temp1Valid = 1;
  GasState = TileByte(p, 24);
  GasStateValid = 1;
  ShowTemperature(radio::GasTemperature(area));
  LabelVolume = {"V=" + radio::GasVolumeText(area) + " м3", kTileBlack};
  SetHint("Счетчик газа ИРБАС-УВ");
}

// Serves two independent waits: a clock request, marked by WaitTime, and the hourly archive,
// marked by HourArchStep. The clock is shown when the answer is for address 0 with length 4.
void MeterTile::TakeRamData(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  const auto area = TileArea(p);
  if (Kind != kKindIrbas && WaitTime) {
    WaitTime = 0;
    SetPending(PendingCount - 1);
    if (radio::U16At(area, 6) == 0 && TileByte(p, 8) == 4) {
      SetPending(PendingCount - 1);
      InfoLines.clear();
      InfoTitle = "Время";
      InfoLines.push_back("Текущее время:");
      InfoLines.push_back(CounterClockText(radio::U32At(area, 9)));
      ImageInfo = true;
    }
  }
  if (HourArchStep != 0) {
    if (HasArchive()) {
      HourArchiveStep(p, kTileHourArchChunk * (HourArchStep - 1),
                      HourArchStep == 6 ? kTileHourArchLast : kTileHourArchChunk, bench);
    } else {
      HourArchStep = 0;
    }
  }
}

// Step n expects chunk n - 1: step 3 wants 36 bytes from address 1022 + 72 = 1094, and step 6
// wants 13 bytes from 1202. Whoever starts a read sets the step to 1 and sends the first request.
void MeterTile::HourArchiveStep(const BUFFER_PACKET& p, int offset, int length, CounterWorkbench* bench) {
  if (HourArchStep <= 0 || HourArchStep > 6) {
    HourArchStep = 0;
    return;
  }
  if (HourArchStep == 1) HourArchBuf.assign(kHourArchSize, 0);
  const auto area = TileArea(p);
  // An answer for another address or length is ignored and the step stays, so a late or repeated
  // chunk cannot land in the wrong place.
  if (radio::U16At(area, 6) != kTileHourArchBase + offset || TileByte(p, 8) != length) return;
  const auto data = radio::AreaFrom(area, 9);
  if (HourArchStep == 6) {
    // The last 13 bytes are split: twelve finish the buffer at 180 to 191, and the thirteenth,
    // packet byte 21, goes to HourArchExtra. The bound is not checked here, so kHourArchSize must
    // be at least 192.
    for (int i = 0; i < 12; ++i) HourArchBuf[static_cast<size_t>(180 + i)] = radio::ByteAt(data, static_cast<size_t>(i));
    HourArchExtra = TileByte(p, 21);
    HourArchStep = 0;
    if (bench) bench->ShowHourlyArchive(*this);
    return;
  }
  for (int i = 0; i < length && offset + i < kHourArchSize; ++i) {
    HourArchBuf[static_cast<size_t>(offset + i)] = radio::ByteAt(data, static_cast<size_t>(i));
  }
  const int next_length = HourArchStep == 5 ? kTileHourArchLast : kTileHourArchChunk;
  if (!bench) {
    HourArchStep = 0;
    return;
  }
  // A cancelled choice of route ends the read: never the rest sent direct.
  const std::optional<radio::RETRANS_ADDR> route = bench->AskRoute(Id.Value());
  if (!route) {
    HourArchStep = 0;
    return;
  }
  bench->QueueRamRead(ChooseRadioInfo(), Id.Value(), static_cast<uint16_t>(kTileHourArchBase + kTileHourArchChunk + offset),
                      static_cast<uint8_t>(next_length), *route);
  // The step moves on before the request is sent, so the next answer is checked against the next
  // chunk.
  ++HourArchStep;
  bench->SendNextRamRead(Id.Value());
}

void MeterTile::TakeFlashData(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  if (DaySelStep == 0) return;
  if (HasArchive()) {
    DaySelectionStep(p, bench);
  } else {
    DaySelStep = 0;
  }
}

// Reads 8 bytes for each chosen day, one request at a time. A read has to start with DaySelStep 1
// and DaySelIndex 0, because that pair is what sizes DaySelRecords; afterwards DaySelIndex marks
// the place.
void MeterTile::DaySelectionStep(const BUFFER_PACKET& p, CounterWorkbench* bench) {
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(DaySelCount, DaySelDays.size()));
  if (DaySelStep == 1 && DaySelIndex == 0) {
    DaySelRecords.clear();
    if (count == 0) {
      DaySelStep = 0;
      return;
    }
    DaySelRecords.assign(static_cast<size_t>(count) * 8, 0);
  }
  if (DaySelIndex >= count) {
    DaySelStep = 0;
    return;
  }
  const auto area = TileArea(p);
  // The entries of DaySelDays are added to the base unscaled, so they are address offsets: 24
  // means address 0x8018. An answer for a different address is ignored.
  if (radio::U16At(area, 6) != static_cast<uint16_t>(kTileFlashDayBase + DaySelDays[DaySelIndex])) return;
  const auto data = radio::AreaFrom(area, 9);
  for (size_t i = 0; i < 8; ++i) DaySelRecords[DaySelIndex * 8u + i] = radio::ByteAt(data, i);
  ++DaySelIndex;
  if (DaySelIndex < count) {
    if (!bench) {
      DaySelStep = 0;
      return;
    }
    const std::optional<radio::RETRANS_ADDR> route = bench->AskRoute(Id.Value());
    if (!route) {
      DaySelStep = 0;
      // Giving up on the route also removes this block's queued flash reads; the normal end below
      // does the same after showing the result.
      bench->DeleteFlashReadTasks(Id.Value());
      return;
    }
    bench->QueueFlashRead(ChooseRadioInfo(), Id.Value(),
                          static_cast<uint16_t>(kTileFlashDayBase + DaySelDays[DaySelIndex]), 8, *route);
    ++DaySelStep;
    bench->SendNextFlashRead(Id.Value());
    return;
  }
  DaySelStep = 0;
  if (bench) {
    bench->ShowDailySelection(*this);
    bench->DeleteFlashReadTasks(Id.Value());
  }
}

// Byte 10 tells what the block is relaying: 0xDD for kKindMerc230, 0xDC for kKindMerc203, and
// anything else is handled as kKindOtld.
void MeterTile::TakeExternalMeter(const BUFFER_PACKET& p) {
  const auto area = TileArea(p);
  const uint8_t carried = TileByte(p, 10);
  if (carried == 0xDD) {
    SetKind(kKindMerc230);
    // The packet has to be in LastData before SetHint, because Rehint takes the serial from there.
    // The 0xDC branch needs the same order.
    CopyData(p);
    MercElementsMade = true;
    const uint32_t serial = radio::U32At(area, 11);
    // The first serial heard takes the volume label and a second, different one the temperature
    // label; further serials get no label. VolumeSerial keeps a repeat of the first from filling
    // both.
    if (LabelVolume.text.empty()) {
      LabelVolume = {"SN:" + radio::MercurySerialToText(serial), kTileBlack};
      VolumeSerial = serial;
    } else if (LabelTemp.text.empty() && serial != VolumeSerial) {
      LabelTemp = {"SN:" + radio::MercurySerialToText(serial), kTileBlack};
    }
    radio::MercuryElement element;
    for (int i = 0; radio::GetMercuryElement(area, i, element); ++i) {
      // Values are keyed by serial and code together, so a repeated reading replaces the old one
      // and two meters never overwrite each other.
      auto it = std::find_if(MercElements.begin(), MercElements.end(), [&](const MercElement& e) {
        return e.Serial == serial && e.Code == element.Code;
      });
      if (it != MercElements.end()) {
        it->Value = element.Value;
      } else {
        MercElements.push_back({serial, element.Code, element.Value});
      }
    }
    SetHint("Электросчётчик МЕРКУРИЙ-230");
  } else if (carried == 0xDC) {
    SetKind(kKindMerc203);
    CopyData(p);
    // 0xFF in byte 16 marks a meter that did not answer. Its four values are zeroed and flagged
    // invalid, so an old reading does not remain.
    const bool answered = TileByte(p, 16) != 0xFF;
    for (size_t i = 0; i < 4; ++i) {
      Value[i] = answered ? radio::MercBcdToValue(radio::AreaFrom(area, 17 + 4 * i).first(4)) : 0;
      ValueValid[i] = answered ? 1 : 0;
    }
    LabelVolume = {"SN:" + radio::MercAddressToText(radio::AreaFrom(area, 11)), kTileWhite};
    LabelTemp = answered ? TileLabel{"Доступен", kTileWhite} : TileLabel{"Нет ответа", kTileRed};
    SetHint("Электросчётчик МЕРКУРИЙ-203 (206)");
  } else {
    SetKind(kKindOtld);
    // Other codes carry no reading here, so Value[0] keeps its earlier content and the label below
    // shows that.
    if (carried == 11) {
      Value[0] = radio::BcdCounterValue(area);
      ValueValid[0] = 1;
    }
    OtldState = TileByte(p, 18);
    OtldStateValid = 1;
    ExtContact = TileBit(OtldState, 2);
    ExtContactValid = 1;
    Battery = TileByte(p, 11);
    BatteryValid = 1;
    // The battery byte is in tenths of a volt: 36 is shown as "3.6".
    LabelTemp = {"U=" + std::to_string(Battery / 10) + "." + std::to_string(Battery % 10) + " В", kTileBlack};
    LabelVolume = {"V=" + ValueText(0), kTileBlack};
    SetHint("Счетчик газа ОТЛД");
  }
  CommandMenu = true;
  CopyData(p);
  ++DataCount;
}

// Answers for the last data packet alone. On false the output argument is left untouched, which is
// why Merc230SerialText tests the result first.
bool MeterTile::GetMercurySerial(uint32_t& serial) const {
  if (LastData.Type() != '5' || LastData.Packet[10] != 0xDD) return false;
  serial = radio::U32At(LastData.Area(), 11);
  return true;
}

// Returns 0 when the last data packet is not of the 0xDC kind.
uint32_t MeterTile::GetMercuryAddress() const { return IsMerc203() ? radio::U32At(LastData.Area(), 11) : 0; }

std::string MeterTile::Merc230SerialText() const {
  uint32_t serial = 0;
  return GetMercurySerial(serial) ? radio::MercurySerialToText(serial) : std::string();
}

// Index 0 to 3 stands for element code 1 to 4. The first entry with that code is used, whichever
// serial it belongs to.
std::string MeterTile::Merc230ElementText(int i) const {
  if (i < 0 || i > 3 || !MercElementsMade) return {};
  for (const MercElement& e : MercElements) {
    if (e.Code == static_cast<uint32_t>(i + 1)) {
      return radio::MillisecondsText(static_cast<int32_t>(e.Value)) + " " +
             radio::MercuryParamUnit(static_cast<uint8_t>(e.Code));
    }
  }
  return {};
}

bool MeterTile::IsMerc203() const { return LastData.Type() == '5' && LastData.Packet[10] == 0xDC; }

// Tests the byte without checking the packet type, so the result means something only once
// IsMerc203 holds; callers check that first.
bool MeterTile::Merc203Answered() const { return LastData.Packet[16] != 0xFF; }

std::string MeterTile::Merc203TariffText(int i) const {
  if (i < 0 || i > 3 || !IsMerc203() || !Merc203Answered()) return {};
  // Each tariff takes four bytes from 17 on, so index 2 starts at byte 25.
  return radio::MercuryEnergyText(radio::AreaFrom(LastData.Area(), 17 + 4 * static_cast<size_t>(i)).first(4));
}

std::string MeterTile::Merc203AddressText() const {
  return IsMerc203() ? radio::MercAddressToText(radio::AreaFrom(LastData.Area(), 11)) : std::string();
}

}  // namespace radio_counters
