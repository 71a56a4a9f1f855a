/*
 * Takes one received packet through storing, display, dispatch and forwarding. ReceivePacket
 * drives the path: it appends the packet to the store, fills the next row of a ring when the
 * filter lets it through, and gives it to DispatchPacket, which picks the window hooks by packet
 * type and unwraps a retransmitter's 'R' envelope by calling itself. The `live` flag travels
 * along, and the replies made here, AnswerServicePacket and ConfirmRetransPacket, are called from
 * the dispatch only when it is set. Unset hooks are skipped, so a closed window costs nothing.
 */
#include "radio/receive_path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/record_file.h"
#include "radio/level_view.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_text.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace radio {

namespace {

constexpr double kReceiveUnixEpochInTDateTime = 25569.0;  // 1970-01-01 counted from 1899-12-30

// 254 is the type ConfirmRetransPacket gives its own confirmations.
bool IsRetransEnvelope(uint8_t type) { return type == 'R' || type == 'r' || type == 254; }

// Reads four bytes low byte first, taking bytes past the end as 0. At offset 2 that covers number,
// year and byte 5: 0x34, 0x12, 0x08, 0 gives 0x00081234.
uint32_t ReceiveBlockKey(std::span<const uint8_t> p, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at + i < p.size() ? p[at + i] : 0) << (8 * i);
  return v;
}

}  // namespace

SavedPacket MakeSavedPacket(const BUFFER_PACKET& packet, double time) {
  // Zeroing the record also settles the reserved bytes 228 to 231, which nothing below writes.
  SavedPacket record{};
  // The packet area and the reception info are copied as raw memory, so a changed structure size
  // must stop the build rather than shift the stored format.
  static_assert(sizeof(BUFFER_PACKET) == 228);
  std::memcpy(record.data(), packet.Packet, BUFFER_PACKET::kAreaSize);
  std::memcpy(record.data() + 128, &packet.Info, sizeof(TTDVE));
  uint64_t bits = 0;
  std::memcpy(&bits, &time, sizeof bits);
  // Shifting the bits out puts the low byte first whatever the byte order of the machine.
  for (size_t i = 0; i < 8; ++i) record[232 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return record;
}

bool AppendSavedPacket(const std::string& path, const BUFFER_PACKET& packet, double time, int* error) {
  // An unset path turns storing off quietly: ReceivePacket gives a message for EFBIG only.
  if (path.empty()) {
    if (error) *error = ENOENT;
    return false;
  }
  const SavedPacket record = MakeSavedPacket(packet, time);
  // Whole or not at all: a record cut short by a full disk would put every
  // later record out of step for the readers of the store.
  return sys::AppendRecords(path, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()),
                            kSavedPacketSize, kPacketStoreLimit, sys::kAfterWholeRecords, error);
}

double LocalTDateTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Adding the zone's offset from UTC, daylight saving included, turns Unix seconds into
  // wall-clock seconds. Noon local time on 1970-01-01 gives 25569.5.
  const double local_seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + ms / 1000.0;
  return kReceiveUnixEpochInTDateTime + local_seconds / 86400.0;
}

// Rounds to the nearest millisecond, because a day fraction seldom holds one exactly: 0.75 is
// 64800000 ms and prints 18:00:00.000.
std::string PacketTimeText(double time) {
  double fraction = time - std::floor(time);
  long long ms = std::llround(fraction * 86400000.0);
  // A time just before midnight can round up to a full day, which would print as 24:00:00.000.
  if (ms >= 86400000) ms = 86399999;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

// The level goes out as the raw byte in decimal, not through LevelText, so the line does not
// change with the unit shown in the grid.
std::string ServerPacketLine(const BUFFER_PACKET& packet, std::span<const std::string> site_names) {
  return "TDVE=" + PacketSourceText(packet.Info, site_names) + ",RSSI=" + std::to_string(packet.Info.Level) +
         ",PACKET=" + PacketHexDigits(packet.Bytes()) + "\r\n";
}

// All rows exist from the start, so an index from 0 to 100 is valid before the first packet
// arrives.
RadioReceivePath::RadioReceivePath() : rows_(kRows) {}

// The list of heard receivers and the store-full flag survive this; only rows, ring position and
// count start again.
void RadioReceivePath::ClearRows() {
  for (auto& r : rows_) r = ReceivedRow{};
  current_row_ = 0;
  received_count_ = 0;
}

// Compares the year in byte 4 and the 16-bit number in bytes 2 and 3. It decides about the grid
// row only; a hidden packet is still stored and dispatched.
bool RadioReceivePath::Shown(const BUFFER_PACKET& p) const {
  if (!filter_on) return true;
  const int number = p.Packet[2] | p.Packet[3] << 8;
  return p.Packet[4] == filter_year && number == filter_number;
}

void RadioReceivePath::FillLevelCell(ReceivedRow& r) const {
  // Level 0 stands for no level, so the cell stays empty and gets no difference to the level line
  // either.
  const uint8_t level = r.packet.Info.Level;
  if (level == 0) {
    r.cells[2].clear();
    return;
  }
  r.cells[2] = LevelText ? LevelText(level) : RssiToText(level, true);
  if (level_line_on) r.cells[2] += LevelDifferenceText(level, level_line);
}

void RadioReceivePath::RefreshLevelColumn() {
  // Starts at 1 because row 0 is the title; rows that never received a packet are passed over.
  for (int i = 1; i < kRows; ++i) {
    ReceivedRow& r = rows_[static_cast<size_t>(i)];
    if (r.packet.Length() == 0) continue;
    FillLevelCell(r);
    const BUFFER_PACKET& p = r.packet;
    const int number = p.Packet[2] | p.Packet[3] << 8;
    r.block_mark = !filter_on && p.Info.Level != 0 && p.Packet[4] == filter_year && number == filter_number;
  }
}

// `row` must be 1 to kRows - 1. The row keeps its own copy of the packet, from which
// RefreshLevelColumn later works out the level cell and mark again.
void RadioReceivePath::FillRow(int row, const BUFFER_PACKET& p, double time) {
  ReceivedRow& r = rows_[row];
  r.packet = p;
  const int number = p.Packet[2] | p.Packet[3] << 8;
  // With the filter on, only the chosen block gets new rows, so marking it would tell nothing.
  r.block_mark = !filter_on && p.Packet[4] == filter_year && number == filter_number;
  // The arrows mark the newest row; ReceivePacket takes them off when the next one is filled.
  r.cells[0] = std::to_string(row) + ">>";
  r.cells[1] = PacketTimeText(time);
  FillLevelCell(r);
  r.cells[3] = PacketSenderText(p.Bytes());
  r.cells[4] = RadioPacketToText(p.Bytes());
  r.cells[5] = PacketSignatureCheckText(p.Bytes(), password);
  r.cells[6] = PacketSourceText(p.Info, site_names);
}

bool RadioReceivePath::ReceivePacket(const BUFFER_PACKET& packet, double time, bool live) {
  int store_error = 0;
  // Storing comes before every check, so packets dropped or hidden further down are in the store
  // too. The record carries the storing time, not `time`, which matters for replayed packets.
  if (AppendSavedPacket(store_path, packet, Now ? Now() : LocalTDateTimeNow(), &store_error)) {
    // A successful append arms the message again, so a store that was emptied and fills up once
    // more is reported once more.
    store_full_ = false;
  } else if (store_error == EFBIG && !store_full_) {
    // A sender that never stops fills the store once; the packets go on
    // being shown and handed over.
    store_full_ = true;
    if (StoreFull) StoreFull(sys::RecordStoreFullText(store_path, kPacketStoreLimit));
  }
  // With retransmitters disabled an envelope ends here: it is not counted, shown, dispatched or
  // forwarded.
  if (!enable_retrans && IsRetransEnvelope(packet.Type())) return false;
  if (GraphValue) GraphValue(packet.Info.Level);
  heard_.AddUnique(packet.Info);
  if (Beep) Beep();
  if (windows.Positions) windows.Positions(packet);
  if (LogPacket) LogPacket(packet);
  const bool shown = Shown(packet);
  if (shown) {
    if (current_row_ > 0) rows_[current_row_].cells[0] = std::to_string(current_row_);
    // After row 100 the ring goes on at row 1, leaving the title row alone.
    if (++current_row_ >= kRows) current_row_ = 1;
    FillRow(current_row_, packet, time);
  }
  // The cleared address says that the packet was heard directly, not through a retransmitter.
  DispatchPacket(packet, live, ClearRetransAddr());
  // Packets with kServerSource as their source are not passed on to the server's clients.
  if (ServerRunning && ServerRunning() && SendToAll && packet.Length() != 0 && packet.Info.Source != kServerSource)
    SendToAll(ServerPacketLine(packet, site_names));
  ++received_count_;
  return shown;
}

// `via` is the retransmitter the packet came through, or a cleared address. The scanner and the
// parameter graphs get every packet before the choice by type, so for an 'R' envelope they see the
// envelope first and then its content.
void RadioReceivePath::DispatchPacket(const BUFFER_PACKET& packet, bool live, const RETRANS_ADDR& via) {
  const auto& w = windows;
  const auto call = [&packet](const std::function<void(const BUFFER_PACKET&)>& hook) {
    if (hook) hook(packet);
  };
  if (w.FrequencyScanner) w.FrequencyScanner(packet, via);
  call(w.ParamGraphs);
  // The live check sits here so that no case below can hand a replayed packet to the task queue.
  const auto answer = [&] {
    if (w.TaskAnswer && live) w.TaskAnswer(packet, live, via);
  };
  const uint8_t type = packet.Type();
  switch (type) {
    case 1:
      if (w.MasterMessage) w.MasterMessage(packet, via, live);
      break;
    case 2:
      call(w.CounterRead);
      break;
    case '+':
      answer();
      // The link test takes the acknowledgements heard live and directly.
      if (live && via.Id.Value() == 0) call(w.LinkTest);
      call(w.CalibrationStand);
      call(w.Counters);
      call(w.Chargers);
      call(w.GasAlarm);
      break;
    case '1': case '2': case '3': case '4': case '5': case 'T':
      call(w.AutoOpenCounters);
      call(w.CalibrationStand);
      call(w.Counters);
      call(w.ParamMonitors);
      break;
    case '8': case '9': case ':': case ';':
      call(w.LinkTest);
      // The reply goes out before the remaining hooks of this case run, so their work does not use
      // up the device's short listening time.
      if (type == ';' && live) AnswerServicePacket(packet);
      call(w.KeyFobs);
      if (live) {
        call(w.Verification);
        call(w.CalibrationStand);
      }
      break;
    // A replayed packet of these types reaches no window in this switch.
    case 'A': case 'M':
      if (live) {
        answer();
        call(w.CalibrationStand);
        call(w.Counters);
      }
      break;
    case 'B': case 'H':
      call(w.Counters);
      answer();
      break;
    case 'G':
      call(w.AutoOpenCounters);
      call(w.CalibrationStand);
      call(w.Counters);
      call(w.TemperatureTest);
      call(w.ParamMonitors);
      break;
    case 'O':
      answer();
      call(w.KeyFobs);
      if (w.CountersOpen && w.CountersOpen()) {
        call(w.CalibrationStand);
        call(w.Counters);
      }
      call(w.GasAlarm);
      break;
    case 'R': {
      call(w.LinkTest);
      if (live) ConfirmRetransPacket(packet);
      // The inner packet keeps the outer reception info; an inner 'R' is
      // not unpacked again.
      BUFFER_PACKET inner = packet;
      // The envelope takes the first 11 bytes and the inner packet starts at byte 11. As `inner`
      // began as a copy of the whole envelope, the area is cleared first; otherwise its last 11
      // bytes would keep envelope data.
      std::memset(inner.Packet, 0, BUFFER_PACKET::kAreaSize);
      std::memcpy(inner.Packet, packet.Packet + 11, BUFFER_PACKET::kAreaSize - 11);
      // Skipping an inner 'R' limits the recursion to one level, whatever bytes arrive.
      if (inner.Type() != 'R') DispatchPacket(inner, live, GetPacketRetransAddr(packet.Area()));
      if (w.RetransTiles) w.RetransTiles(packet, live);
      break;
    }
    case 'S':
      answer();
      call(w.AutoOpenCounters);
      call(w.CalibrationStand);
      call(w.Counters);
      break;
    case 'V':
      if (live) AnswerServicePacket(packet);
      break;
    case 'X': case 'Y': case 198:
      call(w.GasAlarm);
      break;
    case 'Z':
      if (live) answer();
      if (w.RetransTiles) w.RetransTiles(packet, live);
      break;
    case 'g':
      call(w.Verification);
      call(w.AutoOpenCounters);
      call(w.CalibrationStand);
      call(w.Counters);
      answer();
      call(w.TemperatureTest);
      call(w.ParamMonitors);
      call(w.GasConsumption);
      break;
    case 'p':
      call(w.Chargers);
      call(w.Counters);
      break;
    default:
      break;
  }
}

// A device with bytes 0x34, 0x12, 0x08 at 2 to 4 gets 7, 255, 0x34, 0x12, 0x08, 0 and the CRC,
// which is set last because it covers the others. Bytes missing from a short packet count as 0.
std::array<uint8_t, 7> RadioReceivePath::ClosingPacket(std::span<const uint8_t> packet) {
  std::array<uint8_t, 7> p{7, 255, 0, 0, 0, 0, 0};
  for (size_t i = 2; i <= 4; ++i) p[i] = i < packet.size() ? packet[i] : 0;
  SetPacketCrc(p);
  return p;
}

bool RadioReceivePath::ConfirmRetransPacket(const BUFFER_PACKET& packet) {
  if (!sender || !ConfirmingRetrans || !ConfirmingRetrans()) return false;
  const std::span<const uint8_t> area = packet.Area();
  // Needs 13 bytes to copy, and zeros in the addressee bytes, which mean the master.
  if (area.size() < 13 || area[2] != 0 || area[3] != 0 || area[4] != 0) return false;
  std::array<uint8_t, 13> confirm{};
  std::copy_n(area.begin(), confirm.size(), confirm.begin());
  confirm[0] = 13;
  confirm[1] = 254;
  confirm[11] = 1;
  return sender->SendPacket(packet.Info, confirm, confirm[0], ClearRetransAddr());
}

// Sends at most one packet per report: the first task in queue order that passes all the checks,
// or else the closing packet when `send_end` asks for it.
bool RadioReceivePath::AnswerServicePacket(const BUFFER_PACKET& packet) {
  // The key includes byte 5, so a task must match in that byte as well; DeviceHeard gets only
  // number and year.
  const uint32_t device = ReceiveBlockKey(packet.Area(), 2);
  // Its own packet closes the listening window of its last try.
  if (tasks) tasks->DeviceHeard(device & 0xFFFFFF);
  if (tasks) {
    for (const auto& owned : tasks->Tasks()) {
      RF_TASK& t = *owned;
      if (t.Finished()) continue;
      if (ReceiveBlockKey(t.packet, 2) != device) continue;
      // A task bound to a route waits until that same receiver hears the device. One without a
      // route is sent through whichever receiver heard it.
      if (HasSendRoute(t.route) && !SameRadioSource(t.route, packet.Info)) continue;
      const uint8_t type = t.Type();
      if (type != 'E' && type != 'e' && type != 'c') continue;
      // A task that may not be sent now does not block the queue; the search goes on with the next
      // one.
      if (!tasks->MaySend(t)) continue;
      tasks->SendTaskPacket(t, HasSendRoute(t.route) ? t.route : packet.Info, "");
      // Returning here keeps the closing packet from following a command the device still has to
      // answer.
      return true;
    }
  }
  if (!send_end || !sender) return false;
  auto closing = ClosingPacket(packet.Area());
  // Goes back the way the packet came, through its retransmitter if it names one.
  return sender->SendPacket(packet.Info, closing, closing[0], GetPacketRetransAddr(packet.Area()));
}

}  // namespace radio
