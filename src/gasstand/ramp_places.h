#pragma once
// The meter places of the stand's two ramps (eight each) and the meters of
// the running calibration: RAMP_PLACE holds the meter put on a place with
// its last packet and the state of the command that opens its gas valve;
// RUN_METER holds a meter of the ramp under test with the packets collected
// at Qmax, 0.2 Qmax and Qmin, from which the volume and time of each phase
// come. StandPlaces holds the 16 places and the 8 run meters of a stand
// window and puts meters on places, takes them off and finds them; the
// commands to a meter go through the radio block window (MeterCommands), or
// nowhere while it is not open.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gasstand/meter_table.h"
#include "radio/received_packet.h"

class TFastIniFile;

namespace gasstand {

using PacketHead = std::array<uint8_t, kPacketHeadSize>;

// Gas-meter packet byte 24: the valve is open; gas supply is allowed.
inline constexpr uint8_t kValveOpenFlag = 0x20;
inline constexpr uint8_t kSupplyAllowedFlag = 0x40;
inline constexpr size_t kPacketFlagsByte = 24;
inline constexpr size_t kPacketPhaseByte = 18;
// A command that allows supply is sent again after this long without it.
inline constexpr uint32_t kValveCommandMs = 120000;
// Supply allowed but the valve still closed: the start is no longer held
// back after this long.
inline constexpr uint32_t kValveOpeningMs = 60000;

// The failure marks of a place and of a run meter.
inline constexpr int32_t kFailureCorrectionRange = 1;
inline constexpr int32_t kFailureVolumeShort = 2;
inline constexpr int32_t kFailureNoPacket = 3;
inline constexpr int32_t kFailureNoPoint = 4;

struct RAMP_PLACE {
  uint32_t Serial = 0;
  TTDVE Info;
  uint8_t Level = 0;
  int32_t FailureMark = 0;  // 0 none, 1 correction out of range, 2 Qmin volume short, 3 no packet,
                            // 4 no valid point
  uint8_t LastPacket[kPacketHeadSize] = {};
  uint32_t ValveCommandTime = 0;   // tick of the last command that allows supply; 0 none
  uint32_t SupplyAllowedTime = 0;  // tick supply was first seen allowed with the valve closed
};

// Where the run's diagnostic lines go (the window's debug list).
using DebugLines = std::function<void(const std::string& line)>;

struct RUN_METER {
  uint32_t Serial = 0;
  TTDVE Info;
  uint8_t Level = 0;
  int32_t FailureMark = 0;
  uint8_t LastPacket[kPacketHeadSize] = {};
  uint8_t WritePending = 0;
  std::vector<PacketHead> QmaxPackets;
  std::vector<PacketHead> Q02maxPackets;
  std::vector<PacketHead> QminPackets;
  uint8_t QmaxValid = 0;
  double QmaxError = 0, QmaxNewCorrection = 0;
  uint8_t Q02maxValid = 0;
  double Q02maxError = 0, Q02maxNewCorrection = 0;
  uint8_t QminValid = 0;
  double QminError = 0, QminNewCorrection = 0;
  uint8_t SwitchedOff = 0;
  // Set when LastPacket came from the meter in this run; a LastPacket
  // copied from the place at the start is the one from before the run.
  bool PacketOfRun = false;

  // Everything but the switched-off mark back to zero.
  void Reset();
  void ClearPackets();
  // A packet head of this run as the meter's last packet.
  void TakeRunPacket(std::span<const uint8_t> head);
  // No last packet: the next phase starts afresh.
  void ClearLastPacket();

  // Qmax keeps every packet once the list has one (an invalid first one is
  // dropped) and reports each pair of neighbours whose stamps are more than
  // a second off a whole number of 16-second periods.
  void AddQmaxPacket(std::span<const uint8_t> packet, const DebugLines& debug);
  // 0.2 Qmax drops an invalid packet with a line; Qmin drops it silently.
  void Add02QmaxPacket(std::span<const uint8_t> packet, const DebugLines& debug);
  void AddQminPacket(std::span<const uint8_t> packet);

  const PacketHead* GetQmaxPacket(int n) const;
  const PacketHead* Get02QmaxPacket(int n) const;
  const PacketHead* GetQminPacket(int n) const;

  // Litres and seconds of a phase; false (both 0) for serial 0 or fewer
  // than two packets.
  bool QmaxVolumeAndTime(double& litres, double& seconds) const;
  bool Q02maxVolumeAndTime(double& litres, double& seconds) const;
  // From the first packet to the latest one with the same impulse phase
  // bit; false when there is none.
  bool QminVolumeAndTime(double& litres, double& seconds) const;
  bool QminVolumeAndTimeLast(double& litres, double& seconds) const;
};

// The commands to a meter that the radio block window queues with the
// meter's reception info, so they go back through the block that heard it.
class MeterCommands {
 public:
  virtual ~MeterCommands() = default;
  // True while the radio block window that sends the commands is open.
  virtual bool Open() const { return true; }
  // A valve command: allow gas supply (close false) or stop it.
  virtual void QueueGasValve(const TTDVE& route, uint32_t serial, bool close) = 0;
  // The three correction bytes in the order Qmin, 0.2 Qmax, Qmax.
  virtual void QueueCounterCorrection(const TTDVE& route, uint32_t serial, uint8_t qmin, uint8_t q02max,
                                      uint8_t qmax) = 0;
  // A new reading, litres.
  virtual void QueueIrbasValueWrite(const TTDVE& route, uint32_t serial, double litres) = 0;
  // Data bytes into the meter's EPROM from `address`, with the task's text.
  virtual void QueueEpromWrite(const TTDVE& route, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                               const std::string& text) = 0;
};

// The calibration scale of a meter's corrections (its poles: 2, 3, 4 or 6)
// when nothing else is known of it.
inline constexpr int kPlainCorrectionScale = 2;

// The byte of a correction in percent for a meter of calibration scale
// `scale`: x * 0.01 * k, k = 1.2 / scale * 2560 (1536 for scale 2, 1024,
// 768, 512 for 3, 4, 6 poles), to the nearest whole number (halves to the
// even one), in the unit in which the meter's 'g' packet reports it back;
// nothing when it does not fit the meter's signed byte.
std::optional<uint8_t> CorrectionByte(double percent, int scale = kPlainCorrectionScale);

// The calibration scale of the meter that sent `packet` (a packet head):
// its own for a 'g' packet, kPlainCorrectionScale for any other.
int CorrectionScale(std::span<const uint8_t> packet);

// The texts of a ramp grid's row for a place: column 1 the serial (empty
// when free); for a last packet of type 'g' column 2 its temperature,
// column 3 its volume in m3 ("0.00000"), columns 4, 5, 6 the meter's
// corrections for Qmax, 0.2 Qmax and Qmin ("0.00"); otherwise columns 2..6
// empty. Index 0 (the place number column) is left empty.
std::array<std::string, 7> PlaceRowTexts(const RAMP_PLACE& place);

// The serial the operator last entered in a window (key "EnterBlockId" of
// its section: number in the low 16 bits, year above; 0xA0001, year 10
// number 1, when missing) and the one the operator types: year 0..99 and
// number 0..65535, refused with their range, never cut to fit.
uint32_t StoredBlockId(const TFastIniFile& ini, const std::string& section);
struct EnteredBlockId {
  uint32_t serial = 0;     // 0: refused
  std::string refusal;     // the range message of the refused field
};
// Reads the typed year and number; a serial accepted is stored under the
// window's key.
EnteredBlockId TakeBlockId(TFastIniFile& ini, const std::string& section, const std::string& year_text,
                           const std::string& number_text);

class StandPlaces {
 public:
  struct Hooks {
    // True when the ramp's page is the active one and its clear button is
    // enabled: its places may change.
    std::function<bool(int ramp)> editable;
    // Row n of the ramp's grid to be shown again from the place.
    std::function<void(int ramp, int n)> show_place;
    // The ramp's places changed: its start button is enabled or not.
    std::function<void(int ramp, bool start_enabled)> ramp_changed;
    // The system's millisecond tick.
    std::function<uint32_t()> now;
  };

  StandPlaces(const METER_TABLE& table, Hooks hooks);

  // The radio block window while it is open, null otherwise.
  void SetCommands(MeterCommands* commands) { commands_ = commands; }
  // The setting "OpenClapans".
  void SetOpenValves(bool on) { open_valves_ = on; }

  // Place n (0..7) of ramp 1 or 2.
  RAMP_PLACE& Place(int ramp, int n);
  const RAMP_PLACE& Place(int ramp, int n) const;
  RUN_METER& Run(int n) { return runs_[static_cast<size_t>(n)]; }
  const RUN_METER& Run(int n) const { return runs_[static_cast<size_t>(n)]; }

  // Low 24 bits compared (Exact: the whole value); -1 when none.
  int FindPlace(int ramp, uint32_t serial) const;
  int FindPlaceExact(int ramp, uint32_t serial) const;
  int FirstFreePlace(int ramp) const;
  int FindRunMeter(uint32_t serial) const;

  bool AssignPlace(int ramp, uint32_t serial, int n);
  void ClearPlace(int ramp, int n);
  void RemoveFromRamp(int ramp, uint32_t serial);
  // Onto place n, the meters from n on moved one place down (the one on
  // place 8 leaves the ramp).
  void InsertIntoRamp(int ramp, uint32_t serial, int n);
  bool NoValveCommandPending(int ramp) const;
  // Place index 0..15 (ramp 1, then ramp 2).
  void EnsureMeterValveOpen(int place_index);
  // A new packet of the meter on place n of the ramp (its last packet
  // already taken): with "OpenClapans" on the valve is watched again, and
  // the ramp's start follows a command that ended or went out.
  void PlacePacket(int ramp, int n);

  // False for serial 0 or a value below -50 % or beyond the meter's byte;
  // else the three bytes (CorrectionByte at the meter's `scale`) are queued
  // (when the radio block window is open).
  bool WriteCorrectionsToMeter(uint32_t serial, const TTDVE& info, double qmin, double q02max, double qmax,
                               int scale = kPlainCorrectionScale);
  // The reading an operator typed, in m3 (',' or '.'), queued as litres;
  // the refusal's text when it is no number of the meter's range.
  std::optional<std::string> WriteMeterReading(uint32_t serial, const TTDVE& info, const std::string& typed);

  // True when the ramp's places may change now (its page shown, not running).
  bool Editable(int ramp) const { return hooks_.editable && hooks_.editable(ramp); }

 private:
  uint32_t Now() const;
  void Changed(int ramp);

  const METER_TABLE& table_;
  Hooks hooks_;
  MeterCommands* commands_ = nullptr;
  bool open_valves_ = true;
  std::array<RAMP_PLACE, 16> places_{};
  std::array<RUN_METER, 8> runs_{};
};

}  // namespace gasstand
