#pragma once
// What the workbench does with one received radio packet: it is stored in
// the packet store (Packets.dat, 240-byte records), shown in the ring of 100
// grid rows (unless the one-block filter hides it), handed to the open
// companion windows, answered when a battery device waits for its pending
// command, and forwarded to the clients of the built-in radio packet server.
// The windows and the server are reached through hooks, so that a window
// that is not open receives nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {

class RadioTaskQueue;
class RadioSendPath;

// One record of Packets.dat and of .rpk files: the 128-byte packet area, the
// 100-byte reception info, 4 reserved bytes, the storing time as a TDateTime
// (days since 1899-12-30) at 232..239; little-endian.
inline constexpr size_t kSavedPacketSize = 240;
using SavedPacket = std::array<uint8_t, kSavedPacketSize>;
SavedPacket MakeSavedPacket(const BUFFER_PACKET& packet, double time);
// The bound of the packet store: a million records (240 MB), a packet a
// second for eleven days, kept under the bound its readers read whole
// (sys::kArchiveFileLimit).
inline constexpr uint64_t kPacketStoreLimit = uint64_t{kSavedPacketSize} << 20;
// Appends one record after the store's last whole record; false (errno and
// `error`, when given, set) when the file cannot be opened or written or
// the record would take it past kPacketStoreLimit (EFBIG), and a write cut
// short leaves the store with the whole records it had.
bool AppendSavedPacket(const std::string& path, const BUFFER_PACKET& packet, double time, int* error = nullptr);
// Local time now as a TDateTime.
double LocalTDateTimeNow();

// "TDVE=<source>,RSSI=<level>,PACKET=<hex>\r\n".
std::string ServerPacketLine(const BUFFER_PACKET& packet, std::span<const std::string> site_names);
// "hh:mm:ss.zzz" of the time of day of a TDateTime.
std::string PacketTimeText(double time);

// The windows a received packet may go to; each hook is set only while its
// window is open.
struct CompanionWindows {
  std::function<void(const BUFFER_PACKET&, const RETRANS_ADDR&)> FrequencyScanner;
  // The radio counters window: takes a packet while it is open; the
  // automatic opening is asked for by the meter packet types only, and an
  // EPROM answer goes to it only while it is open.
  std::function<void(const BUFFER_PACKET&)> Counters;
  std::function<void(const BUFFER_PACKET&)> AutoOpenCounters;
  std::function<bool()> CountersOpen;
  std::function<void(const BUFFER_PACKET&)> CounterRead;
  std::function<void(const BUFFER_PACKET&)> KeyFobs;
  std::function<void(const BUFFER_PACKET&)> Verification;
  std::function<void(const BUFFER_PACKET&)> CalibrationStand;
  std::function<void(const BUFFER_PACKET&)> TemperatureTest;
  std::function<void(const BUFFER_PACKET&)> GasAlarm;
  std::function<void(const BUFFER_PACKET&)> Positions;
  std::function<void(const BUFFER_PACKET&)> LinkTest;
  std::function<void(const BUFFER_PACKET&)> ParamMonitors;
  std::function<void(const BUFFER_PACKET&)> ParamGraphs;
  std::function<void(const BUFFER_PACKET&)> Chargers;
  std::function<void(const BUFFER_PACKET&)> GasConsumption;
  // The retransmitter network page: every 'Z' and 'R' packet, live or
  // replayed (a replayed one only sets levels and states of known tiles).
  std::function<void(const BUFFER_PACKET&, bool live)> RetransTiles;
  // Master messages (type 1), live or replayed: a replayed one updates the
  // master tiles only.
  std::function<void(const BUFFER_PACKET&, const RETRANS_ADDR&, bool live)> MasterMessage;
  // The answers to queued tasks (by packet type), for live packets.
  std::function<void(const BUFFER_PACKET&, bool live, const RETRANS_ADDR&)> TaskAnswer;
};

// One shown grid row.
struct ReceivedRow {
  BUFFER_PACKET packet;
  std::array<std::string, 7> cells;
  bool block_mark = false;
};

class RadioReceivePath {
 public:
  static constexpr int kRows = 101;  // the title row and 100 packet rows

  RadioReceivePath();

  // Hooks and settings the workbench fills in.
  std::string store_path;  // Packets.dat
  std::vector<std::string> site_names;
  std::string password = "58302947";
  bool enable_retrans = true;
  bool send_end = false;
  bool filter_on = false;
  int filter_year = 8;
  int filter_number = 0;
  CompanionWindows windows;
  RadioTaskQueue* tasks = nullptr;
  RadioSendPath* sender = nullptr;
  std::function<bool()> ServerRunning;
  std::function<void(const std::string&)> SendToAll;
  std::function<void(uint8_t level)> GraphValue;
  // The arrival sound (the workbench plays it while its menu item asks).
  std::function<void()> Beep;
  std::function<void(const BUFFER_PACKET&)> LogPacket;
  // The level column's text of a level byte (empty for 0).
  std::function<std::string(uint8_t)> LevelText;
  // The level line: when on, the level column also tells each packet's
  // difference to it.
  bool level_line_on = false;
  uint8_t level_line = 0;

  // The storing time (a TDateTime); local time now when not set.
  std::function<double()> Now;
  // Told once, with the operator's text naming the file, when the packet
  // store has reached its bound: later packets are still shown and handed
  // on, only no longer stored.
  std::function<void(const std::string&)> StoreFull;

  // The whole path of one packet; `time` (a TDateTime) is shown in its row.
  // True when the packet got a row. A replayed packet (`live` false, the
  // packets of an opened file) is stored, shown, handed over and forwarded
  // but never transmits: no task answer, no pending command, no closing
  // packet and no master answer goes out for a recording.
  bool ReceivePacket(const BUFFER_PACKET& packet, double time, bool live = true);
  void DispatchPacket(const BUFFER_PACKET& packet, bool live, const RETRANS_ADDR& via);
  // A battery device reported: its first pending 'E', 'e' or 'c' task goes
  // out now; else, when asked for, the closing packet. True when something
  // was sent.
  bool AnswerServicePacket(const BUFFER_PACKET& packet);
  // The closing packet: 7, 255, number, year, 0, CRC.
  static std::array<uint8_t, 7> ClosingPacket(std::span<const uint8_t> packet);
  // While `ConfirmingRetrans` says so ("Подтверждать пакеты ретр."), a live
  // 'R' packet addressed to the master (bytes 2..4 zero) is confirmed: its
  // first 13 bytes with [0] = 13, [1] = 254 and [11] = 1 go back through
  // the receiver that heard it, not through a retransmitter. True when sent.
  bool ConfirmRetransPacket(const BUFFER_PACKET& packet);
  std::function<bool()> ConfirmingRetrans;

  // True once the packet store has reached its bound.
  bool store_full() const { return store_full_; }
  int current_row() const { return current_row_; }
  int received_count() const { return received_count_; }
  void ResetReceivedCount() { received_count_ = 0; }
  const ReceivedRow& row(int i) const { return rows_[i]; }
  const TTDVE_LIST& heard() const { return heard_; }
  void ClearHeard() { heard_.Clear(); }
  void ClearRows();
  // Rewrites the level column and the block marks of every row (after a
  // change of unit, level line or filter).
  void RefreshLevelColumn();

 private:
  bool Shown(const BUFFER_PACKET& packet) const;
  void FillRow(int row, const BUFFER_PACKET& packet, double time);
  void FillLevelCell(ReceivedRow& row) const;

  std::vector<ReceivedRow> rows_;
  TTDVE_LIST heard_;
  int current_row_ = 0;
  int received_count_ = 0;
  bool store_full_ = false;
};

}  // namespace radio
