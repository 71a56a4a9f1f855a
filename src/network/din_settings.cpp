/*
 * Turns the DIN adapter's flat settings record into the texts and choices of a settings form and
 * back again. Reading pads or cuts the record to its fixed size and formats its fields; writing
 * first parses and range-checks the typed addresses and port numbers, then stores them at the same
 * offsets. The last function combines both directions: it lays the edited form and the form of the
 * shown record over two copies of the present record, and passes the fields that differ into the
 * present one. Errors travel as message texts, with an empty string meaning success.
 */
#include "network/din_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/byte_reader.h"
#include "foundation/edited_fields.h"
#include "foundation/typed_number.h"
#include "network/eth_block_frames.h"
#include "network/ip_address.h"

namespace network {
namespace {

// The typed values of one port, checked: the speed fills 4 bytes, the port
// and the delay 2.
struct DinPortNumbers {
  uint32_t baud = 0;
  uint16_t port = 0, delay = 0;
};

// Fills `out` only after all three numbers pass, so a refused port leaves it unchanged; the first
// bad field in the order speed, port, delay supplies the message.
std::string ReadPortNumbers(const DinPortValues& p, DinPortNumbers* out) {
  const std::optional<int64_t> baud = foundation::ReadFieldInteger(p.baud, 0, UINT32_MAX);
  if (!baud) return foundation::FieldRangeMessage(p.baud, 0, UINT32_MAX);
  const std::optional<int64_t> port = foundation::ReadFieldInteger(p.port, 0, UINT16_MAX);
  if (!port) return foundation::FieldRangeMessage(p.port, 0, UINT16_MAX);
  const std::optional<int64_t> delay = foundation::ReadFieldInteger(p.delay, 0, UINT16_MAX);
  if (!delay) return foundation::FieldRangeMessage(p.delay, 0, UINT16_MAX);
  out->baud = static_cast<uint32_t>(*baud);
  out->port = static_cast<uint16_t>(*port);
  out->delay = static_cast<uint16_t>(*delay);
  return "";
}

std::string ReadAddress(const std::string& text, IpAddress* address) {
  if (TryStrToIp(text, *address)) return "";
  return "Неверный IP адрес: \"" + text + "\"";
}

// Stores the low byte first: a speed of 9600 (0x2580) in 4 bytes becomes 80 25 00 00. `size` must
// not exceed the bytes of `unsigned long`, which is 4 on Windows.
void PutLe(std::span<uint8_t> r, size_t at, unsigned long value, size_t size) {
  for (size_t i = 0; i < size; ++i) r[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The reads advance through the 10-byte port block, so their order is its layout. The format byte
// has to be taken before the delay, although it is unpacked afterwards.
DinPortValues PortFrom(wire::ByteReader reader) {
  DinPortValues p;
  p.type = reader.U8();
  p.baud = std::to_string(reader.U32Le());
  p.port = std::to_string(reader.U16Le());
  const uint8_t format = reader.U8();
  p.delay = std::to_string(reader.U16Le());
  // Parity is held to 0..4 and flow to 0..2, so a stored parity nibble of 9 shows as 4.
  p.parity = std::min(format & 0x0F, 4);
  p.flow = std::min((format >> 4) & 3, 2);
  p.data_bits = (format >> 6) & 1;
  p.stop_bits = (format >> 7) & 1;
  return p;
}

void PortTo(const DinPortValues& p, const DinPortNumbers& n, std::span<uint8_t> r, size_t at) {
  r[at] = static_cast<uint8_t>(p.type);
  PutLe(r, at + 1, n.baud, 4);
  PutLe(r, at + 5, n.port, 2);
  r[at + 7] = DinLineFormat(p);
  PutLe(r, at + 8, n.delay, 2);
}

// What each control of the window shows in the record.
std::vector<foundation::EditedField> DinFields() {
  // Each entry gives an offset and a length, with a bit mask where several controls share one
  // byte. Bytes 0, 1 and those from 100 on have no entry, so the version bytes are not carried
  // over as edits.
  std::vector<foundation::EditedField> f = {{2, 4}, {6, 6}, {12, 4}, {16, 4}, {20, 10, 0xFF, true}, {30, 16, 0xFF, true}};
  // One entry per bit of byte 46, so that changing one switch does not take the other switches
  // along.
  for (uint8_t bit : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}) f.push_back({46, 1, bit});
  for (size_t k = 0; k < 4; ++k) {
    f.push_back({47 + 8 * k, 4});
    f.push_back({51 + 8 * k, 4});
  }
  f.push_back({79, 1});
  for (size_t at : {size_t{80}, size_t{90}}) {
    f.push_back({at, 1});      // server type
    f.push_back({at + 1, 4});  // speed
    f.push_back({at + 5, 2});  // network port
    for (uint8_t bits : {0x0F, 0x30, 0x40, 0x80}) f.push_back({at + 7, 1, bits});  // parity, flow, data, stop
    f.push_back({at + 8, 2});  // delay
  }
  return f;
}

}  // namespace

// Packs four choices into one byte, the inverse of the unpacking in PortFrom: parity 2, flow 1,
// data_bits set and stop_bits clear give 0x02 + 0x10 + 0x40 = 0x52.
uint8_t DinLineFormat(const DinPortValues& p) {
  return static_cast<uint8_t>((p.parity & 0x0F) | (p.flow & 3) << 4 | (p.data_bits ? 0x40 : 0) |
                              (p.stop_bits ? 0x80 : 0));
}

DinFormValues DinFormFromRecord(std::span<const uint8_t> input) {
  // Working on a zero-filled copy keeps the fixed offsets below valid for a short input, whose
  // absent bytes then read as zero.
  std::vector<uint8_t> r(kDinRecordSize);
  std::copy_n(input.begin(), std::min(input.size(), r.size()), r.begin());
  DinFormValues f;
  IpAddress ip, mask, gateway;
  MacAddress mac;
  std::memcpy(ip.b, &r[2], 4);
  std::memcpy(mac.b, &r[6], 6);
  std::memcpy(mask.b, &r[12], 4);
  std::memcpy(gateway.b, &r[16], 4);
  f.ip = IpToStr(ip);
  f.mac = MacToStr(mac);
  f.mask = IpToStr(mask);
  f.gateway = IpToStr(gateway);
  f.serial = FieldText(reinterpret_cast<const char*>(&r[20]), 10);
  f.text = FieldText(reinterpret_cast<const char*>(&r[30]), 16);
  f.dhcp = r[46] & 0x10;
  f.network_discovery = r[46] & 0x20;
  for (size_t k = 0; k < 4; ++k) {
    IpAddress a, m;
    std::memcpy(a.b, &r[47 + 8 * k], 4);
    std::memcpy(m.b, &r[51 + 8 * k], 4);
    f.net_ip[k] = IpToStr(a);
    f.net_mask[k] = IpToStr(m);
    f.net_on[k] = r[46] & (1u << k);
  }
  f.relay = r[79] != 0;
  f.rs232 = PortFrom(wire::ByteReader(std::span<const uint8_t>(r).subspan(80, 10)));
  f.rs485 = PortFrom(wire::ByteReader(std::span<const uint8_t>(r).subspan(90, 10)));
  f.version_minor = r[100];
  f.version_major = r[101];
  return f;
}

// Parses every address and number into locals before the first store, so a refusal for any of them
// leaves `r` as it was.
std::string DinRecordFromForm(const DinFormValues& f, std::span<uint8_t> r) {
  if (r.size() < kDinRecordSize) return "Нет данных адаптера";
  IpAddress ip, mask, gateway;
  std::array<IpAddress, 4> net_ip, net_mask;
  DinPortNumbers rs232, rs485;
  for (std::string error : {ReadAddress(f.ip, &ip), ReadAddress(f.mask, &mask), ReadAddress(f.gateway, &gateway)})
    if (!error.empty()) return error;
  for (size_t k = 0; k < 4; ++k) {
    for (std::string error : {ReadAddress(f.net_ip[k], &net_ip[k]), ReadAddress(f.net_mask[k], &net_mask[k])})
      if (!error.empty()) return error;
  }
  for (std::string error : {ReadPortNumbers(f.rs232, &rs232), ReadPortNumbers(f.rs485, &rs485)})
    if (!error.empty()) return error;
  SetFieldText(reinterpret_cast<char*>(&r[30]), 16, f.text, 15);
  SetFieldText(reinterpret_cast<char*>(&r[20]), 10, f.serial, 9);
  std::memcpy(&r[2], ip.b, 4);
  std::memcpy(&r[12], mask.b, 4);
  std::memcpy(&r[16], gateway.b, 4);
  std::memcpy(&r[6], StrToMac(f.mac).b, 6);
  // Bits 6 and 7 have no control and are kept; the other six are rebuilt from the form. For
  // example, 0xC5 with only the second network and DHCP switched on becomes 0xC0 + 0x02 + 0x10 =
  // 0xD2.
  uint8_t flags = r[46] & 0xC0;
  for (size_t k = 0; k < 4; ++k) {
    std::memcpy(&r[47 + 8 * k], net_ip[k].b, 4);
    std::memcpy(&r[51 + 8 * k], net_mask[k].b, 4);
    if (f.net_on[k]) flags |= static_cast<uint8_t>(1u << k);
  }
  if (f.dhcp) flags |= 0x10;
  if (f.network_discovery) flags |= 0x20;
  r[46] = flags;
  r[79] = f.relay ? 1 : 0;
  PortTo(f.rs232, rs232, r, 80);
  PortTo(f.rs485, rs485, r, 90);
  return "";
}

std::string DinChangesOver(const DinFormValues& form, std::span<const uint8_t> shown, std::span<uint8_t> present) {
  if (present.size() < kDinRecordSize) return "Нет данных адаптера";
  // Both the edited and the shown controls laid over the present record, so
  // that they differ only where the operator changed a control.
  std::vector<uint8_t> edited(present.begin(), present.end());
  // The form is applied to a copy, so a refused value returns its message with `present` still
  // untouched.
  if (std::string refused = DinRecordFromForm(form, edited); !refused.empty()) return refused;
  std::vector<uint8_t> before(present.begin(), present.end());
  // The shown record passes through the same form conversion as the edited one, so clamping
  // affects both alike: a parity nibble of 9 becomes 4 on both sides and does not count as a
  // change.
  DinRecordFromForm(DinFormFromRecord(shown), before);
  const std::vector<foundation::EditedField> fields = DinFields();
  foundation::PutEditedFields(present, before, edited, fields);
  return "";
}

}  // namespace network
