#pragma once
// One meter heard by radio, as the radio counters window keeps it: the
// meter's last values with their valid flags, the blocks that hear it,
// copies of its last packets, its EPROM image, the archive reads in
// progress, and what its tile shows (picture kind and size, identifier,
// two value lines, LED, hint). The tile widget draws this record; every
// decision about a received packet is made here, without a window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "radio/block_id.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio_counters {

class CounterWorkbench;
class TileOperator;

// Meter kinds.
enum MeterKind : uint8_t {
  kKindUnknown = 0,
  kKindIrbas = 1,
  kKindOtld = 2,
  kKindTdvk = 3,
  kKindMerc230 = 4,
  kKindMerc203 = 5,
  kKindLobus = 6,
  kKindOvk = 7,
  kKindValve = 8,
  kKindKermo = 9,
};

// 2 -> 2, 4 -> 1, 5..13 -> 6, 20..23 -> 7, 30 -> 8, 31..32 -> 9, else 3.
uint8_t MeterKindOfModel(uint8_t model);

// Colours are 0x00BBGGRR values.
inline constexpr uint32_t kTileBlack = 0x000000;
inline constexpr uint32_t kTileWhite = 0xFFFFFF;
inline constexpr uint32_t kTileRed = 0x0000FF;
inline constexpr uint32_t kTileMaroon = 0x000080;

// One line of text on the tile.
struct TileLabel {
  std::string text;
  uint32_t color = kTileBlack;
};

// The LED in the tile's corner.
enum class TileLed { kNone, kGreen, kGray };

// The Mercury 230 parameter list entry: meter serial number, element code,
// value.
struct MercElement {
  uint32_t Serial = 0;
  uint32_t Code = 0;
  uint32_t Value = 0;
};

class MeterTile {
 public:
  static constexpr int kParamCount = 50;
  static constexpr int kHourArchSize = 192;

  MeterTile();

  // --- the meter's data ---
  BLOCK_ID Id;
  uint8_t Version = 0;
  std::array<double, 4> Value{};
  std::array<uint8_t, 4> ValueValid{};
  uint8_t Model = 0, ModelValid = 0;
  uint8_t Temp1 = 0, Temp1Valid = 0;
  int32_t WorkHours = 0;
  uint8_t WorkHoursValid = 0;
  int32_t SabotageHours = 0;
  uint8_t SabotageHoursValid = 0;
  uint8_t Temp2 = 0, Temp2Valid = 0;
  uint8_t Battery = 0, BatteryValid = 0;
  uint8_t GasState = 0, GasStateValid = 0;
  uint8_t OtldState = 0, OtldStateValid = 0;
  uint8_t TdvkState = 0, TdvkStateValid = 0;
  uint8_t TdvkStateMid = 0, TdvkStateMidValid = 0;
  uint8_t Pressure1 = 0, Pressure1Valid = 0, Pressure2 = 0, Pressure2Valid = 0;
  uint8_t ExtContact = 0, ExtContactValid = 0;
  uint8_t AuxContact = 0, AuxContactValid = 0;
  std::array<uint8_t, 256> Eprom{};
  // Whether the last answer for each value held it (an answer that says it
  // is not set clears its flag).
  uint8_t TxConfValid = 0, RxConfValid = 0, FreqValid = 0, TimeoutValid = 0, AttemptsValid = 0, PeriodValid = 0,
          ServicePeriodValid = 0, ProfileValid = 0;
  // The operator's read of the radio interface awaits its answer, which
  // opens the transceiver dialog (another read of those bytes does not).
  bool RadioSetupAwaited = false;
  // One reception info per radio block (source) that heard the meter.
  std::vector<TTDVE> Receivers;
  int32_t ReceiverChoice = -1;
  int32_t PendingCount = 0;
  uint8_t Large = 0;
  uint8_t Kind = kKindUnknown;
  uint8_t Level = 0;
  uint8_t NumberBlink = 0;
  uint8_t WaitTime = 0;
  BUFFER_PACKET LastData;
  int32_t DataCount = 0;
  BUFFER_PACKET LastService;
  int32_t ServiceCount = 0;
  BUFFER_PACKET LastCalib;
  int32_t CalibCount = 0;
  const BUFFER_PACKET* LastPacket = nullptr;
  double LastHeard = 0;  // TDateTime, local
  int32_t ReportOrder = -1;
  std::vector<std::string> InfoLines;
  std::string InfoTitle;
  int32_t HourArchStep = 0;
  std::vector<uint8_t> HourArchBuf;  // 192 bytes while a read runs or after it
  uint8_t HourArchExtra = 0;
  int32_t DaySelStep = 0;
  std::vector<uint8_t> DaySelRecords;  // 8 bytes per day
  std::vector<uint16_t> DaySelDays;
  uint16_t DaySelIndex = 0;
  uint16_t DaySelCount = 0;
  std::vector<MercElement> MercElements;
  bool MercElementsMade = false;
  std::array<uint8_t, 6> Merc230Password{};
  std::array<uint8_t, 3> WaitFlags{};
  uint32_t LockTick = 0;
  // Who shows the answers' windows and boxes (null: nobody; the answers
  // then only change the record).
  TileOperator* Operator = nullptr;

  // --- what the tile shows ---
  TileLabel LabelId{"---"};
  bool LabelIdVisible = true;
  TileLabel LabelVolume{"-"};
  TileLabel LabelTemp{"-"};
  uint32_t VolumeSerial = 0;  // the Mercury 230 serial number on the first line
  TileLed Led = TileLed::kNone;
  int LedCountdown = 0;
  bool ImageOK = false;
  bool ImageInfo = false;
  bool ShowsReceiverCount = false;  // LabelBlockRssiCnt, bold
  std::string Hint;
  bool CommandMenu = false;  // the picture's menu is the command menu

  // --- operations ---
  // The identifier packed as number + year x 65536; the number label's
  // caption drops its "№" when the whole would be wider than the label
  // (the widget tells through `fits`; null: it always fits).
  void SetBlockId(uint32_t id, bool (*fits)(const std::string&) = nullptr);
  std::string IdText() const;
  void SetKind(uint8_t kind);
  void SetLarge(bool large);
  // The hint: `prefix` and the lines of the kind.
  void SetHint(const std::string& prefix);
  void ShowTemperature(double t);
  void LedOn();
  // Once a second; `tick_ms` the system tick now (for the lock-open mark).
  void Tick(uint32_t tick_ms = 0);
  // Every received packet whose identifier is the tile's; `now` is the
  // local TDateTime, `bench` takes the archive reads' next requests (may
  // be null: the reads then stop).
  void ProcessPacket(const BUFFER_PACKET& p, double now, CounterWorkbench* bench);
  // Where a command to the meter goes: -1 the workbench's choice (empty
  // info), -2 the receiver with the highest level, else that receiver.
  TTDVE ChooseRadioInfo() const;
  bool HasArchive() const;
  // A command was queued: the pending count + 1 (an overflow gives 0).
  void AddPending();

  // Mercury meters behind a counter block.
  bool GetMercurySerial(uint32_t& serial) const;
  uint32_t GetMercuryAddress() const;
  std::string Merc230SerialText() const;
  std::string Merc230ElementText(int i) const;
  bool IsMerc203() const;
  bool Merc203Answered() const;
  std::string Merc203TariffText(int i) const;
  std::string Merc203AddressText() const;

  // Parameter texts for tables and reports.
  static int ParamCount() { return kParamCount; }
  std::string ParamText(int i) const;
  int ParamAlarmLevel(int i) const;
  std::string ValueText(int i) const;
  int32_t OperatingHours() const { return WorkHoursValid ? WorkHours : 0; }

  // The 24-bit identifier value.
  uint32_t IdValue() const { return Id.Value(); }

 private:
  void Rehint();
  void TakeCounterData(const BUFFER_PACKET& p);
  void TakeService(const BUFFER_PACKET& p);
  void TakeTdvkStates(uint8_t version, uint8_t state);
  void TakeGasMessage(const BUFFER_PACKET& p);
  void TakeCalibration(const BUFFER_PACKET& p);
  void TakeRamData(const BUFFER_PACKET& p, CounterWorkbench* bench);
  void TakeFlashData(const BUFFER_PACKET& p, CounterWorkbench* bench);
  void TakeExternalMeter(const BUFFER_PACKET& p);
  void HourArchiveStep(const BUFFER_PACKET& p, int offset, int length, CounterWorkbench* bench);
  void DaySelectionStep(const BUFFER_PACKET& p, CounterWorkbench* bench);
  void CopyData(const BUFFER_PACKET& p);
  void SetPending(int32_t count);
  // The answers of the tile commands (tile_answers.cpp).
  void TakeEpromAnswer(const BUFFER_PACKET& p, CounterWorkbench* bench);
  void TakeModbusAnswer(const BUFFER_PACKET& p, CounterWorkbench* bench);
  void TakeArchiveRecord(const BUFFER_PACKET& p, CounterWorkbench* bench);

  std::string hint_prefix_;
  bool (*fits_)(const std::string&) = nullptr;
};

// The parameter titles, index 0..49; the empty text outside.
std::string CounterParamTitle(int i);

// "1 год 0 дн 1 ч" and the like.
std::string WorkHoursText(int32_t hours);

// The seconds-from-2010 clock of a counter block as "hh:nn:ss dd/mm/yyyy"
// in local time.
std::string CounterClockText(uint32_t seconds);

}  // namespace radio_counters
