/*
 * Delivers packets either to a local receiver's send slot or, as a text line, to the client of a
 * remote server. SendPacket is the centre: it checks the start countdown, picks the sender, waits
 * for a free slot, wraps the packet for a retransmitter if asked, sets the CRC, logs and sends.
 * Text blocks from server clients and the direct requests are turned into packets first and then
 * pass through it. Periodic packets take a parallel path with their own retries. Frequency changes
 * instead pause the receiver, issue block commands and release it again.
 */
#include "radio/send_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/text_hex.h"
#include "radio/levels.h"
#include "radio/radio_requests.h"

namespace radio {

// Zone 0 may be passed: SendPacket then looks the zone up when the packet goes out.
RETRANS_ADDR MakeRetransAddr(uint32_t packed_id, uint8_t zone) {
  RETRANS_ADDR a;
  a.Id = BLOCK_ID::FromValue(packed_id);
  a.Version = 0;
  a.Zone = zone;
  a.Enabled = 1;
  return a;
}

RETRANS_ADDR ClearRetransAddr() { return RETRANS_ADDR{}; }

// The result is 12 bytes longer than `inner`: length, 'r', the identifier twice (at [2] and [6]),
// the zone at [9], the inner packet from [11] and the CRC last. A 14-byte packet becomes 26 bytes,
// with the inner one at [11] to [24].
std::vector<uint8_t> WrapForRetransmitter(std::span<const uint8_t> inner, const BLOCK_ID& id, uint8_t zone) {
  if (inner.size() + 12 > BUFFER_PACKET::kAreaSize) return {};
  std::vector<uint8_t> p(inner.size() + 12, 0);
  p[0] = static_cast<uint8_t>(p.size());
  p[1] = 'r';
  for (size_t at : {size_t{2}, size_t{6}}) {
    p[at] = id.Number & 0xFF;
    p[at + 1] = id.Number >> 8;
    p[at + 2] = id.Year;
  }
  p[9] = zone;
  std::copy(inner.begin(), inner.end(), p.begin() + 11);
  SetPacketCrc(p);
  return p;
}

// 433.92 MHz gives (43.392 - 43) x 4000 = 1568. A value that is not finite becomes 0, which
// IsWritableFrequencyWord refuses. The fmod brings the number into a range where the integer
// conversion is defined.
uint16_t ReceiverFrequencyWord(double mhz) {
  const double word = std::nearbyint((mhz * 0.1 - 43) * 4000);
  if (!std::isfinite(word)) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(std::fmod(word, 65536.0)));
}

// By the formula above these limits are 430.2425 and 439.755 MHz.
bool IsWritableFrequencyWord(uint16_t word) { return word >= 97 && word <= 3902; }

uint16_t PeriodicPeriodWord(uint8_t firmware_major) { return firmware_major == 5 ? 0xE000 + 320 : 0xE000 + 333; }

uint16_t PeriodicWakeWord(bool first_wake_frequency) { return first_wake_frequency ? 0 : 1728; }

std::string ServerSendLine(std::string_view tdve_name, std::span<const uint8_t> packet) {
  std::string line = "TDVE=" + std::string(tdve_name) + ",SEND=";
  char hex[3];
  for (uint8_t b : packet) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line + "\r\n";
}

std::optional<std::vector<uint8_t>> ServerSendPacket(std::string_view block, std::string_view password) {
  const size_t at = block.find("SEND=");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view text = block.substr(at + 5);
  if (text.empty()) return std::nullopt;
  std::vector<uint8_t> bytes;
  // Two characters make a byte; an odd last character is paired with '0', so "1A3" gives 1A 30.
  for (size_t i = 0; i + 1 < text.size() + 1 && i < text.size() && bytes.size() < BUFFER_PACKET::kAreaSize; i += 2) {
    const char lo = i + 1 < text.size() ? text[i + 1] : '0';
    bytes.push_back(HexCharsToByte(text[i], lo));  // a character that is no digit counts as 0
  }
  // The length byte decides what is sent; it must not reach past the bytes
  // the client gave (the block's line end becomes digits of value 0 and
  // stays out of the packet).
  if (bytes.size() < 2 || bytes[0] < 2 || bytes[0] > bytes.size()) return std::nullopt;
  // "03AA00" followed by a line end yields four bytes, 03 AA 00 00; the length byte 3 drops the
  // last. The trim must come before the signature check, which has to see the packet at its own
  // length.
  bytes.resize(bytes[0]);
  if (IsSignedPacketType(bytes[1]) && !CheckPacketSignature(bytes, password)) return std::nullopt;
  SetPacketCrc(bytes);
  return bytes;
}

TTDVE RadioSendPath::DefaultSendInfo() const {
  TTDVE info;
  info.Source = default_source;
  info.Address = line_address;
  return info;
}

// Polls about once every 5 ms and gives up after 201 naps, roughly one second. Without a Sleep
// hook the polls follow each other at once.
bool RadioSendPath::WaitForSlot(TdveSender& sender) {
  int naps = 0;
  while (sender.PacketWaiting()) {
    if (naps++ > 200) return false;
    Nap(5);
  }
  return true;
}

void RadioSendPath::LogPacket(const char* title, std::span<const uint8_t> bytes) {
  if (!LogLine) return;
  LogLine(std::string(title) + std::to_string(bytes.size()));
  char hex[8];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    LogLine(hex);
  }
}

bool RadioSendPath::SendPacket(const TTDVE& route, std::span<uint8_t> packet, uint8_t length,
                               const RETRANS_ADDR& retrans) {
  if (busy_countdown != 0) return false;
  // Taking the first `length` bytes of a shorter span would be undefined, so such a call is
  // refused here.
  if (length > packet.size()) return false;
  if (route.Source == kServerSource) {
    // The names are fixed-size fields that may be filled to the last character, so strnlen bounds
    // the read where no terminator is present.
    RadioClientSender* client = FindClient ? FindClient(std::string_view(route.ServerName, strnlen(route.ServerName, sizeof route.ServerName))) : nullptr;
    if (!client || !client->HasFullAccess()) return false;
    const std::string name(route.TdveName, strnlen(route.TdveName, sizeof route.TdveName));
    // A client not connected, or one whose slot stays taken, sends nothing:
    // the caller is told so, not that the packet went.
    if (!client->QueueSend(ServerSendLine(name, packet.first(length))))
      return TellNotSent("Не удается послать пакет...");
    // Three samples, 0, 127 and 0, draw a single coloured spike on the graph.
    if (MarkGraph) {
      MarkGraph(0, kNoMarker);
      MarkGraph(127, 255);
      MarkGraph(0, kNoMarker);
    }
    return true;
  }
  const TTDVE r = HasSendRoute(route) ? route : DefaultSendInfo();
  TdveSender* sender = FindReceiver ? FindReceiver(r.Source) : nullptr;
  if (!sender) return false;
  if (!WaitForSlot(*sender)) return false;
  // Declared outside the block below because `out` may point into it until Send returns.
  std::vector<uint8_t> wrapped;
  std::span<uint8_t> out = packet.first(length);
  if (retrans.Enabled) {
    // The zone comes from the address, then from the tile lookup, then 255. The inner packet is
    // copied as the caller built it; the CRC set further down belongs to the envelope.
    uint8_t zone = retrans.Zone;
    if (zone == 0 && RetransZoneOf) zone = RetransZoneOf(retrans.Id);
    if (zone == 0) zone = 255;
    wrapped = WrapForRetransmitter(out, retrans.Id, zone);
    if (wrapped.empty()) return false;
    out = wrapped;
  }
  // The CRC covers all bytes but the last, which holds it. For an unwrapped packet this writes
  // into the caller's buffer.
  if (out.size() >= 2) out[out.size() - 1] = Crc8Maxim(out, out.size() - 1);
  LogPacket(" Посылка пакета... Длина: ", out);
  // The receiver refuses a packet while its periodic packet runs: nothing
  // went, and the caller (a task counting its tries) is told so.
  if (!sender->Send(out, r.Address)) return TellNotSent("Не удается послать пакет...");
  TellSent();
  if (MarkGraph) {
    MarkGraph(0, kNoMarker);
    MarkGraph(127, send_color);
    MarkGraph(0, kNoMarker);
  }
  return true;
}

void RadioSendPath::TellSent() {
  if (!LogLine) return;
  if (ShowStatus) ShowStatus("Пакет успешно послан...");
  LogLine("Пакет успешно послан...");
}

// Returns false in every case so that a caller can report and fail in one statement.
bool RadioSendPath::TellNotSent(const char* why) {
  if (ShowStatus) ShowStatus(why);
  if (LogLine) LogLine(why);
  return false;
}

bool RadioSendPath::HandleServerSendLine(std::string_view block) {
  const auto packet = ServerSendPacket(block, password);
  if (!packet) return false;
  // SendPacket writes the CRC in place and needs bytes it may change, hence the copy.
  std::vector<uint8_t> bytes = *packet;
  return SendPacket(DefaultSendInfo(), bytes, bytes[0], ClearRetransAddr());
}

bool RadioSendPath::StartPeriodicPacket(const TTDVE& route, std::span<const uint8_t> packet, uint16_t period) {
  return StartPeriodicPacketWords(route, packet, period, PeriodicWakeWord(first_wake_frequency));
}

// The packet is handed over as given, with no envelope and no CRC set here. After the wait for the
// slot there is one try and up to 200 more, 5 ms apart, so a call can block for about two seconds.
bool RadioSendPath::StartPeriodicPacketWords(const TTDVE& route, std::span<const uint8_t> packet, uint16_t period,
                                             uint16_t wake) {
  if (busy_countdown != 0) return false;
  const TTDVE r = HasSendRoute(route) ? route : DefaultSendInfo();
  TdveSender* sender = FindReceiver ? FindReceiver(r.Source) : nullptr;
  if (!sender || !WaitForSlot(*sender)) return false;
  LogPacket(" Посылка периодического пакета... Длина: ", packet);
  // The receiver takes a periodic packet only when none runs: one being
  // stopped lets go of its slot once the TDV-E has taken the stop, so give
  // it the same second as a waiting packet before telling it did not go.
  bool started = sender->StartPeriodic(packet, r.Address, period, wake);
  for (int naps = 0; !started && naps < 200; ++naps) {
    Nap(5);
    started = sender->StartPeriodic(packet, r.Address, period, wake);
  }
  if (!started) return TellNotSent("Не удается послать периодический пакет...");
  TellSent();
  if (MarkGraph) {
    MarkGraph(0, kNoMarker);
    MarkGraph(127, send_color);
  }
  return true;
}

// A receiver that is already paused is refused, so its present pause is not ended by a second
// caller. On success the pause request stays on, and the caller must clear it when done. On a
// timeout, about 10 s, the request is withdrawn here so the receiver is not left to pause later.
TdveSender* RadioSendPath::PauseReceiverOf(const TTDVE& route) {
  TdveSender* sender = FindReceiver ? FindReceiver(route.Source) : nullptr;
  if (!sender || sender->IsPaused()) return nullptr;
  sender->SetPauseRequest(true);
  for (int i = 0; i < 1000; ++i) {
    if (sender->PauseAcknowledged()) return sender;
    Nap(10);
  }
  sender->SetPauseRequest(false);
  return nullptr;
}

// The word is checked before the receiver is paused, so a refused frequency does not interrupt
// reception.
bool RadioSendPath::SetReceiverFrequency(const TTDVE& route, double mhz) {
  const uint16_t word = ReceiverFrequencyWord(mhz);
  if (!IsWritableFrequencyWord(word)) return false;
  return WriteReceiverFrequencyWord(route, word);
}

bool RadioSendPath::WriteReceiverFrequencyWord(const TTDVE& route, uint16_t word) {
  TdveSender* sender = PauseReceiverOf(route);
  if (!sender) return false;
  sender->SetLineAddress(route.Address);
  const uint8_t lo = word & 0xFF, hi = word >> 8;
  bool ok = false;
  // A round counts only when all three commands are acknowledged; a failure skips the rest and the
  // next round starts again from the low byte. For 1568 (0x0620) the data bytes are 0x20, 0x06 and
  // 0x06.
  for (int round = 0; round < 10 && !ok; ++round) {
    ok = sender->BlockCommand(lo, 57) && sender->BlockCommand(hi, 58) && sender->BlockCommand(hi, 59);
  }
  // Reached after success and failure alike; without it the receiver would stay paused.
  sender->SetPauseRequest(false);
  return ok;
}

bool RadioSendPath::SetTdveDefaultFrequency(const TTDVE& route) {
  TdveSender* sender = PauseReceiverOf(route);
  if (!sender) return false;
  sender->SetLineAddress(route.Address);
  bool ok = false;
  for (int attempt = 0; attempt < 10 && !ok; ++attempt) ok = sender->BlockCommand(90, 51);
  sender->SetPauseRequest(false);
  return ok;
}

bool RadioSendPath::SendDynamentRequest(uint32_t packed_id, uint8_t command) {
  RequestArea p{};
  BuildSensorRequestPacket(p, packed_id, command);
  // The builder leaves the packet's length in p[0], which tells SendPacket how much of the fixed
  // area to send. Like any other packet it is refused while the start countdown runs.
  return SendPacket(DefaultSendInfo(), p, p[0], ClearRetransAddr());
}

bool RadioSendPath::SendStreamPacket(uint32_t packed_id, uint8_t value, std::span<const uint8_t> data) {
  RequestArea p{};
  BuildStreamPacket(p, packed_id, value, data, password);
  return SendPacket(DefaultSendInfo(), p, p[0], ClearRetransAddr());
}

}  // namespace radio
