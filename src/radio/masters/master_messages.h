#pragma once
// Master messages (type 1) of the radio network: stations addressed by an
// IPv4 address search, activate, deactivate and ask each other over the
// radio. The workbench is both a controller of masters (it sends commands
// and shows a tile per answering master) and a station (it answers
// commands addressed to this computer).
//
// Layout: [0] length with the CRC (21 basic, 23 request form, 21 + 2 + n
// with a text field), [1] 1, [2..5] 0, [6..9] signature, [10] command or
// answer kind, [11] argument or state, [12..15] addressee, [16..19] sender
// (dotted-text order: the first number in the first byte; a byte 255 of the
// addressee matches any value), [20..] a field: tag, length n, n bytes; or
// the request form's 16-bit argument (low byte first). CRC last.
//
// An address travels here as a 32-bit value whose low byte is the first
// number of the dotted text.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radio/radio_requests.h"

namespace radio_masters {

inline constexpr uint8_t kMasterType = 1;
inline constexpr uint8_t kMasterBasicLength = 21;
inline constexpr uint8_t kMasterRequestLength = 23;
// Commands and answer kinds at [10].
inline constexpr uint8_t kMasterAsk = 0;
inline constexpr uint8_t kMasterAskAnswer = 1;
inline constexpr uint8_t kMasterSwitch = 2;
inline constexpr uint8_t kMasterSwitchAnswer = 3;
inline constexpr uint8_t kMasterRequest = 4;
// Field tags.
inline constexpr uint8_t kMasterFieldId = 'T';
inline constexpr uint8_t kMasterFieldSoftware = 'S';
inline constexpr uint8_t kMasterFieldCounters = 'C';
// A received text field is taken only when shorter than this.
inline constexpr size_t kMasterTextLimit = 64;
// Everyone: 255.255.255.255.
inline constexpr uint32_t kAllMasters = 0xFFFFFFFFu;
// What the workbench names as its software.
inline constexpr std::string_view kStationSoftware = "ORMIX";

// The dotted text of an address and back; a text that is no whole dotted
// quad gives 0.
std::string MasterIpText(uint32_t ip);
uint32_t MasterIpFromText(const std::string& text);
// An address the operator typed, taken whole (10.0.0.300 is none, not
// 10.0.0.44): nothing when it is no address.
std::optional<uint32_t> MasterIpFromTypedText(const std::string& text);

// The 23-byte request form: command 4, argument 0, the 16-bit argument at
// [20..21]; signed, CRC set. The basic form is radio::BuildMasterPacket.
int BuildMasterRequestPacket(radio::RequestArea& p, uint16_t argument, uint32_t addressee_ip, uint32_t sender_ip,
                             std::string_view password);

struct MasterMessage {
  uint8_t length = 0;
  uint8_t command = 0;
  uint8_t argument = 0;
  uint32_t addressee = 0;
  uint32_t sender = 0;
  // The field at [20], when the length leaves room for it and its n bytes
  // lie before the CRC.
  bool has_field = false;
  uint8_t tag = 0;
  std::vector<uint8_t> field;

  bool IsAnswer() const { return command == kMasterAskAnswer || command == kMasterSwitchAnswer; }
};
// Nothing for another type, fewer than 21 bytes, a length byte that claims
// more than the bytes given, or a wrong CRC.
std::optional<MasterMessage> ReadMasterMessage(std::span<const uint8_t> packet);

// Byte by byte; a byte 255 of the addressee matches anything.
bool MasterAddressMatches(uint32_t addressee, uint32_t local);

// One master on the network page.
struct MasterTile {
  std::string name;  // "FrameMaster<n>"
  uint32_t ip = 0;
  uint8_t state = 0;
  std::string id_text;   // 'T'
  std::string software;  // 'S'
  int counters = 0;      // 'C'
  int left = 0, top = 0;
  int revision = 0;  // grows with every answer taken
};

// The master tiles in the order they came, stacked at left 8 from top 320
// downwards, each next at the previous top + height + 4.
class MasterTiles {
 public:
  int tile_height = 60;
  // The page's shared tile counter (the retransmitter tiles count on it too).
  std::function<int()> NextNumber;

  const std::vector<MasterTile>& tiles() const { return tiles_; }
  MasterTile* Find(uint32_t ip);
  MasterTile& Add(uint32_t ip);
  void Layout();
  void Clear() { tiles_.clear(); }
  // An answer (kind 1 or 3) makes or updates the sender's tile: its state,
  // and a 'T' or 'S' text below 64 bytes or a 2-byte 'C' count; other tags
  // are ignored. True when the message was an answer.
  bool OnAnswer(const MasterMessage& m);

 private:
  std::vector<MasterTile> tiles_;
  int own_counter_ = 0;
};

// What the station does with a command addressed to it.
struct StationStep {
  enum class Confirm { kKeep, kCheck, kUncheck };
  Confirm confirm = Confirm::kKeep;
  bool run_zones = false;
  uint8_t kind = 0;  // of the answer
};
// Nothing when the message is not for `local` or is no command the station
// answers (answers included, so two stations never answer each other).
std::optional<StationStep> StationStepFor(const MasterMessage& m, uint32_t local);

// The station's random wait before it answers: 0..299 ms.
int StationAnswerDelayMs();

// The host name as the 'T' field carries it: a name longer than 23
// characters is cut to its first 22.
std::string StationIdField(const std::string& host_name);

// The station's answer: kind, state 0 when confirming else 255, addressee
// = the asker, sender = local; to an ask 'T' the host name field (when the
// name is known), to an ask 'S' the field "ORMIX". Signed, CRC set; the
// length.
int BuildStationAnswer(radio::RequestArea& p, const MasterMessage& asked, uint8_t kind, bool confirming, uint32_t local,
                       const std::optional<std::string>& host_name, std::string_view password);

// This computer's IPv4 address: the host name (at most 80 characters)
// resolved, the first address that is not 0.
struct LocalAddressLookup {
  std::function<std::optional<std::string>()> HostName;
  std::function<std::optional<std::vector<uint32_t>>(const std::string&)> Resolve;
};
LocalAddressLookup SystemAddressLookup();
struct LocalAddress {
  uint32_t ip = 0;
  // The message to show when the name or its address is unknown (empty
  // for an empty address list).
  std::string error;
};
LocalAddress GetLocalIpAddress(const LocalAddressLookup& lookup);

}  // namespace radio_masters
