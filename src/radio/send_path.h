#pragma once
// The one way out for radio packets of the workbench: the sender a reception
// info names (a TDV-E receiver on a controller connection, or the client of
// a remote radio packet server), the retransmitter envelope, the CRC, the
// exchange log and the marks on the level graph; the "SEND=" lines of the
// built-in server's clients; the periodic packet words and the receiver's
// frequency word.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {

// Source index of packets and routes of a remote radio packet server.
inline constexpr uint8_t kServerSource = 254;
// A graph sample without a colour mark.
inline constexpr uint32_t kNoMarker = 0x55555555;

RETRANS_ADDR MakeRetransAddr(uint32_t packed_id, uint8_t zone);
RETRANS_ADDR ClearRetransAddr();

// The 'r' envelope of `inner` (length + 12 bytes, CRC set) for the
// retransmitter `id` with `zone`; empty when the result would not fit in
// 128 bytes.
std::vector<uint8_t> WrapForRetransmitter(std::span<const uint8_t> inner, const BLOCK_ID& id, uint8_t zone);

// (F x 0.1 - 43) x 4000, rounded half to even, cut to 16 bits.
uint16_t ReceiverFrequencyWord(double mhz);
bool IsWritableFrequencyWord(uint16_t word);  // 97..3902
uint16_t PeriodicPeriodWord(uint8_t firmware_major);
uint16_t PeriodicWakeWord(bool first_wake_frequency);

// "TDVE=<name>,SEND=<hex>\r\n".
std::string ServerSendLine(std::string_view tdve_name, std::span<const uint8_t> packet);
// The packet of a "SEND=" block of a server client: pairs of characters
// after the first "SEND=" (at most 128 bytes; a non-hex character counts as
// 0); nothing without "SEND=" or with an empty text, when a signed type
// fails its check bytes with `password`, or when its length byte is below 2
// or beyond the bytes given. The CRC is set.
std::optional<std::vector<uint8_t>> ServerSendPacket(std::string_view block, std::string_view password);

// What a TDV-E receiver thread offers the send path: its send slot, its
// periodic slot, the pause handshake and single block commands.
class TdveSender {
 public:
  virtual ~TdveSender() = default;
  virtual uint8_t ReceiverIndex() const = 0;
  virtual bool PacketWaiting() const = 0;
  // False while a packet waits or a periodic packet runs.
  virtual bool Send(std::span<const uint8_t> packet, uint8_t channel) = 0;
  virtual bool StartPeriodic(std::span<const uint8_t> packet, uint8_t channel, uint16_t period, uint16_t wake) = 0;
  virtual bool IsPaused() const = 0;
  virtual void SetPauseRequest(bool on) = 0;
  virtual bool PauseAcknowledged() const = 0;
  virtual void SetLineAddress(uint8_t address) = 0;
  virtual bool BlockCommand(uint8_t data, uint8_t command) = 0;
};

// What the client of a remote radio packet server offers.
class RadioClientSender {
 public:
  virtual ~RadioClientSender() = default;
  virtual std::string EntryName() const = 0;
  virtual bool HasFullAccess() const = 0;
  virtual bool QueueSend(std::string_view line) = 0;
};

// The send path of one workbench. The owner fills in the lookups and the
// hooks; the tests give fakes and a sleep that only counts.
class RadioSendPath {
 public:
  // The receiver of a source index (main or extra), or null.
  std::function<TdveSender*(uint8_t source)> FindReceiver;
  std::function<RadioClientSender*(std::string_view name)> FindClient;
  // The zone of a retransmitter's tile on the network page, 0 when none.
  std::function<uint8_t(const BLOCK_ID&)> RetransZoneOf;
  std::function<void(uint8_t value, uint32_t marker)> MarkGraph;
  // Log lines; null when the log is off.
  std::function<void(const std::string&)> LogLine;
  std::function<void(const std::string&)> ShowStatus;
  std::function<void(int ms)> Sleep;

  // Ticks left before anything may be sent (30 at the window's start).
  int busy_countdown = 30;
  uint8_t default_source = 0;
  uint8_t line_address = 0;
  uint32_t send_color = 65535;
  uint8_t firmware_major = 0;
  bool first_wake_frequency = true;
  std::string password = "58302947";

  TTDVE DefaultSendInfo() const;
  // True when the packet was handed to its sender. `packet` must hold at
  // least `length` bytes; an unwrapped packet gets its CRC in place.
  bool SendPacket(const TTDVE& route, std::span<uint8_t> packet, uint8_t length, const RETRANS_ADDR& retrans);
  // A "SEND=" block of a client of the built-in server.
  bool HandleServerSendLine(std::string_view block);
  bool StartPeriodicPacket(const TTDVE& route, std::span<const uint8_t> packet, uint16_t period);
  bool StartPeriodicPacketWords(const TTDVE& route, std::span<const uint8_t> packet, uint16_t period, uint16_t wake);
  // The route's receiver, paused; null when there is none, it is already
  // paused or it does not acknowledge within 1000 x 10 ms.
  TdveSender* PauseReceiverOf(const TTDVE& route);
  bool SetReceiverFrequency(const TTDVE& route, double mhz);
  bool WriteReceiverFrequencyWord(const TTDVE& route, uint16_t word);
  // The route's TDV-E goes back to the frequency of its EPROM: block
  // command 51 with 90, up to 10 times until one is acknowledged, while its
  // receiver is paused. False when it does not pause or never acknowledges.
  bool SetTdveDefaultFrequency(const TTDVE& route);
  // Requests sent at once through the default TDV-E, without a task: the
  // gas sensor request 'y' (unsigned, with its command byte) and the
  // master's stream packet 'x' (signed with the password, the value byte
  // and at most 34 data bytes).
  bool SendDynamentRequest(uint32_t packed_id, uint8_t command);
  bool SendStreamPacket(uint32_t packed_id, uint8_t value, std::span<const uint8_t> data);

 private:
  bool WaitForSlot(TdveSender& sender);
  // "Пакет успешно послан..." in the status bar and the log (while the log
  // is on); a packet not taken: its reason in both, and false.
  void TellSent();
  bool TellNotSent(const char* why);
  void LogPacket(const char* title, std::span<const uint8_t> bytes);
  void Nap(int ms) {
    if (Sleep) Sleep(ms);
  }
};

}  // namespace radio
