/*
 * Builds and reads master messages, and keeps the state behind both roles of the workbench. As
 * controller, it has received bytes parsed and checked by ReadMasterMessage, and
 * MasterTiles::OnAnswer then creates or updates the sender's tile. As station, the same parsed
 * message goes to StationStepFor, whose step supplies the answer kind for BuildStationAnswer.
 * Addresses stay in one form throughout, with the first dotted number in the low byte, so
 * comparing, packing and local lookup agree.
 */
#include "radio/masters/master_messages.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "network/ip_address.h"
#include "radio/packet_format.h"

namespace radio_masters {

namespace {

void MasterPutIp(radio::RequestArea& p, size_t at, uint32_t ip) {
  for (size_t i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(ip >> (8 * i));
}

// Call this last, once the length and all fields are in place. The signature comes before the CRC
// because the CRC has to cover it.
void MasterSeal(radio::RequestArea& p, std::string_view password) {
  radio::SignPacket(std::span<uint8_t>(p), password);
  radio::SetPacketCrc(std::span<uint8_t>(p));
}

std::string MasterFieldText(const MasterMessage& m) { return std::string(m.field.begin(), m.field.end()); }

}  // namespace

std::string MasterIpText(uint32_t ip) {
  return foundation::CFormat("%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
}

uint32_t MasterIpFromText(const std::string& text) {
  IpAddress a;
  if (!TryStrToIp(text, a)) return 0;
  return static_cast<uint32_t>(a.b[0]) | static_cast<uint32_t>(a.b[1]) << 8 | static_cast<uint32_t>(a.b[2]) << 16 |
         static_cast<uint32_t>(a.b[3]) << 24;
}

std::optional<uint32_t> MasterIpFromTypedText(const std::string& text) {
  IpAddress typed;
  if (!TryStrToIp(text, typed)) return std::nullopt;
  return MasterIpFromText(IpToStr(typed));
}

int BuildMasterRequestPacket(radio::RequestArea& p, uint16_t argument, uint32_t addressee_ip, uint32_t sender_ip,
                             std::string_view password) {
  // Clears what an earlier request left in the buffer, including bytes 2..9, which are not set one
  // by one below.
  p.fill(0);
  p[0] = kMasterRequestLength;
  p[1] = kMasterType;
  p[10] = kMasterRequest;
  p[11] = 0;
  MasterPutIp(p, 12, addressee_ip);
  MasterPutIp(p, 16, sender_ip);
  p[20] = static_cast<uint8_t>(argument & 0xFF);
  p[21] = static_cast<uint8_t>(argument >> 8);
  MasterSeal(p, password);
  return p[0];
}

std::optional<MasterMessage> ReadMasterMessage(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  MasterMessage m;
  m.length = r.U8();
  const uint8_t type = r.U8();
  r.Skip(8);
  m.command = r.U8();
  m.argument = r.U8();
  m.addressee = r.U32Le();
  m.sender = r.U32Le();
  // The length is checked against the bytes given before it is used to cut the packet for the CRC
  // test; otherwise the cut could run past the end.
  if (!r.ok() || type != kMasterType || m.length < kMasterBasicLength || m.length > packet.size()) return std::nullopt;
  // A damaged message neither makes a tile nor switches the station.
  if (!radio::CheckPacketCrc(packet.first(m.length))) return std::nullopt;
  // A field that does not fit is dropped, but the message itself is still returned. With length 28
  // the reader sees 27 bytes: 20 of header, tag, n and at most 5 of text.
  if (m.length >= 22) {
    // The field's bytes must lie before the CRC.
    wire::ByteReader f(packet.first(m.length - 1u));
    f.Skip(20);
    const uint8_t tag = f.U8();
    const uint8_t n = f.U8();
    const std::span<const uint8_t> text = f.Take(n);
    if (f.ok() && text.size() == n) {
      m.has_field = true;
      m.tag = tag;
      m.field.assign(text.begin(), text.end());
    }
  }
  return m;
}

bool MasterAddressMatches(uint32_t addressee, uint32_t local) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t a = static_cast<uint8_t>(addressee >> (8 * i));
    const uint8_t l = static_cast<uint8_t>(local >> (8 * i));
    if (a != 255 && a != l) return false;
  }
  return true;
}

// The pointer leads into the tile vector, so a later Add or Clear can invalidate it.
MasterTile* MasterTiles::Find(uint32_t ip) {
  for (auto& t : tiles_)
    if (t.ip == ip) return &t;
  return nullptr;
}

// Does not look for an existing tile with this address; OnAnswer calls Find first to keep one tile
// per sender. Growing the vector may move the tiles, so references taken earlier must not be kept.
MasterTile& MasterTiles::Add(uint32_t ip) {
  MasterTile tile;
  tile.name = "FrameMaster" + std::to_string(NextNumber ? NextNumber() : ++own_counter_);
  tile.ip = ip;
  tiles_.push_back(std::move(tile));
  Layout();
  return tiles_.back();
}

// Recomputes every position from the top, so it must run again after tile_height changes. With
// height 60 the tops are 320, 384, 448.
void MasterTiles::Layout() {
  int top = 320;
  for (auto& t : tiles_) {
    t.left = 8;
    t.top = top;
    top += tile_height + 4;
  }
}

bool MasterTiles::OnAnswer(const MasterMessage& m) {
  if (!m.IsAnswer()) return false;
  MasterTile* tile = Find(m.sender);
  if (!tile) tile = &Add(m.sender);
  tile->state = m.argument;
  // State and revision are updated before the field is looked at, so an answer with no field, or
  // with one that is ignored, still counts.
  ++tile->revision;
  if (!m.has_field) return true;
  if (m.tag == kMasterFieldId && m.field.size() < kMasterTextLimit) {
    tile->id_text = MasterFieldText(m);
  } else if (m.tag == kMasterFieldSoftware && m.field.size() < kMasterTextLimit) {
    tile->software = MasterFieldText(m);
  } else if (m.tag == kMasterFieldCounters && m.field.size() == 2) {
    // Low byte first: bytes 0x2C, 0x01 give 300.
    tile->counters = m.field[0] | m.field[1] << 8;
  }
  return true;
}

std::optional<StationStep> StationStepFor(const MasterMessage& m, uint32_t local) {
  if (local == 0 || !MasterAddressMatches(m.addressee, local)) return std::nullopt;
  StationStep step;
  if (m.command == kMasterAsk) {
    step.kind = kMasterAskAnswer;
    return step;
  }
  if (m.command != kMasterSwitch) return std::nullopt;
  step.kind = kMasterSwitchAnswer;
  // Argument 0 confirms, 1 confirms and runs the zones, 2 runs the zones and leaves the
  // confirmation as it is; anything else unchecks it.
  switch (m.argument) {
    case 0:
      step.confirm = StationStep::Confirm::kCheck;
      break;
    case 1:
      step.confirm = StationStep::Confirm::kCheck;
      step.run_zones = true;
      break;
    case 2:
      step.run_zones = true;
      break;
    default:
      step.confirm = StationStep::Confirm::kUncheck;
      break;
  }
  return step;
}

int StationAnswerDelayMs() {
  static std::mutex guard;
  // Seeded once and shared by all callers, hence the lock: the generator changes its state on
  // every draw.
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(guard);
  return std::uniform_int_distribution<int>(0, 299)(generator);
}

std::string StationIdField(const std::string& host_name) {
  // A name of exactly 23 characters stays whole, while one of 24 is cut to 22.
  return host_name.size() > 23 ? host_name.substr(0, 22) : host_name;
}

int BuildStationAnswer(radio::RequestArea& p, const MasterMessage& asked, uint8_t kind, bool confirming, uint32_t local,
                       const std::optional<std::string>& host_name, std::string_view password) {
  // Writes a complete basic answer first, so the branch without a field can return it as it
  // stands.
  radio::BuildMasterPacket(p, kind, confirming ? 0 : 255, asked.sender, local, password);
  std::string text;
  uint8_t tag = 0;
  if (asked.command == kMasterAsk && asked.argument == kMasterFieldId && host_name) {
    tag = kMasterFieldId;
    text = StationIdField(*host_name);
  } else if (asked.command == kMasterAsk && asked.argument == kMasterFieldSoftware) {
    tag = kMasterFieldSoftware;
    text = std::string(kStationSoftware);
  } else {
    return p[0];
  }
  p[20] = tag;
  p[21] = static_cast<uint8_t>(text.size());
  std::memcpy(&p[22], text.data(), text.size());
  // The field starts at [20], where the basic form had its CRC, so the length is set anew and the
  // packet sealed again. "ORMIX" gives 21 + 2 + 5 = 28.
  p[0] = static_cast<uint8_t>(kMasterBasicLength + 2 + text.size());
  MasterSeal(p, password);
  return p[0];
}

LocalAddressLookup SystemAddressLookup() {
  LocalAddressLookup lookup;
  lookup.HostName = []() -> std::optional<std::string> {
    char name[81] = {};
    // The array has 81 zeroed bytes and only 80 are offered, so the name stays terminated even if
    // it is cut short.
    if (::gethostname(name, 80) != 0) return std::nullopt;
    name[80] = '\0';
    return std::string(name);
  };
  lookup.Resolve = [](const std::string& name) -> std::optional<std::vector<uint32_t>> {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::vector<uint32_t> out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      if (a->ai_family != AF_INET || !a->ai_addr) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      // The address is in network order in memory, so reading it by bytes gives the dotted order
      // on any host.
      const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr.s_addr);
      out.push_back(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    ::freeaddrinfo(found);
    return out;
  };
  return lookup;
}

LocalAddress GetLocalIpAddress(const LocalAddressLookup& lookup) {
  LocalAddress result;
  // An unset function is treated like a failed lookup.
  const std::optional<std::string> name = lookup.HostName ? lookup.HostName() : std::nullopt;
  if (!name) {
    result.error = "Не удается определить имя компьютера...";
    return result;
  }
  const auto list = lookup.Resolve ? lookup.Resolve(*name) : std::nullopt;
  if (!list) {
    result.error = "Не удается определить IP адрес...";
    return result;
  }
  // Zero addresses are skipped. If none is left, ip stays 0 with no error text, so callers must
  // test ip as well.
  for (uint32_t ip : *list)
    if (ip != 0) {
      result.ip = ip;
      break;
    }
  return result;
}

}  // namespace radio_masters
