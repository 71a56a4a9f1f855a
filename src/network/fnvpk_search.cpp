/*
 * Searches for ФНВ-ПК units and turns their raw answers into display texts and connection strings.
 * Start opens the socket and sends the request, then each Tick hands a waiting datagram to
 * TakeAnswer, which checks it and adds it to units_ unless SameUnit finds it there already. The
 * accessors decode fixed offsets of the stored record on each call, so a unit holds no decoded
 * copies that could go stale.
 */
#include "network/fnvpk_search.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "network/eth_block_exchange.h"
#include "network/eth_block_frames.h"
#include "platform/codepage.h"

namespace network {

namespace {

constexpr size_t kFnvPkDescription = 139, kFnvPkDescriptionSize = 128;

// Reads four bytes, lowest first. They are widened to unsigned before the shift because a high
// byte of 128 or more moved up by 24 would not fit a signed int.
int32_t FnvPkInt(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

IpAddress FnvPkUnit::Ip() const {
  IpAddress a;
  std::memcpy(a.b, &record[49], 4);
  return a;
}

IpAddress FnvPkUnit::Mask() const {
  IpAddress a;
  std::memcpy(a.b, &record[53], 4);
  return a;
}

MacAddress FnvPkUnit::Mac() const {
  MacAddress m;
  std::memcpy(m.b, &record[57], 6);
  return m;
}

std::string FnvPkUnit::TimeText(int which) const {
  // Two times of six 4-byte numbers each lie at offsets 1 and 25; any non-zero `which` picks the
  // second. Each runs from seconds up to the year.
  const uint8_t* t = &record[1 + 24 * (which ? 1 : 0)];
  char text[96];
  // The year counts from 1900; any number the unit sends is shown.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d  %02d.%02d.%04lld", FnvPkInt(t + 8), FnvPkInt(t + 4), FnvPkInt(t),
                FnvPkInt(t + 12), FnvPkInt(t + 16), static_cast<long long>(FnvPkInt(t + 20)) + 1900);
  return text;
}

std::string FnvPkUnit::Description() const {
  const char* text = reinterpret_cast<const char*>(&record[kFnvPkDescription]);
  // A description that fills all 128 bytes has no closing zero, hence the bounded length.
  return cp::Cp1251ToUtf8(std::string(text, strnlen(text, kFnvPkDescriptionSize)));
}

std::string FnvPkUnit::IdentifierText() const {
  std::string text;
  char hex[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", record[63 + static_cast<size_t>(i)]);
    text += hex;
  }
  return text;
}

// The 14 bytes are IP, mask and MAC. Times and identifier are not compared, so a unit answering
// again with a later time is still a repeat, while a changed description makes a new row.
bool FnvPkUnit::SameUnit(const FnvPkUnit& other) const {
  return std::memcmp(&record[49], &other.record[49], 14) == 0 &&
         std::memcmp(&record[kFnvPkDescription], &other.record[kFnvPkDescription], kFnvPkDescriptionSize) == 0;
}

std::string FnvPkConnectionByIp(const FnvPkUnit& unit) { return "udp," + IpToStr(unit.Ip()); }

// The MAC is written as twelve lower-case hex digits without separators, such as
// "budp,0a1b2c3d4e5f".
std::string FnvPkConnectionByMac(const FnvPkUnit& unit) {
  std::string text = "budp,";
  char hex[3];
  for (uint8_t b : unit.Mac().b) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text;
}

std::string FnvPkOpenConnection(const FnvPkUnit& unit) { return "budp," + MacToStr(unit.Mac()) + ":1030,1000"; }

std::string FnvPkListLine(const FnvPkUnit& unit) {
  return "IP: " + IpToStr(unit.Ip()) + " Маска: " + IpToStr(unit.Mask()) + " Mac: " + MacToStr(unit.Mac()) +
         " Описание: " + unit.Description() + "  Id: " + unit.IdentifierText() + "\r\n";
}

void FnvPkSearch::Start(const std::string& interface_address) {
  // If the socket does not open, no ticks are started and no request is sent.
  if (!Open(interface_address, nullptr)) return;
  BeginTicks();
  uint8_t request[16];
  MakeEthFindRequest(request, '5');
  if (SendBlockBytes(socket_, request, sizeof request))
    Message("Выполняется поиск...");
  else
    Message("Не удалось послать данные... (" + socket_.GetErrorText() + ")");
}

bool FnvPkSearch::Tick() {
  std::vector<uint8_t> datagram;
  return NextDatagram(&datagram) && TakeAnswer(datagram);
}

bool FnvPkSearch::TakeAnswer(std::span<const uint8_t> datagram) {
  // This must precede the read of byte 0 and the fixed-length copy, which rely on the full size.
  if (datagram.size() != kFnvPkAnswerSize) {
    Message("Ответило неизвестное устройство ...Байтов=" + std::to_string(datagram.size()) +
            " Ждали=" + std::to_string(kFnvPkAnswerSize));
    return false;
  }
  if (datagram[0] != 'I') {
    Message("Данные непонятного содержания...(не ФНВ-ПК)...");
    return false;
  }
  FnvPkUnit unit;
  std::memcpy(unit.record.data(), datagram.data(), kFnvPkAnswerSize);
  // A repeat is dropped whole, so the row keeps the times of the first answer.
  for (const FnvPkUnit& known : units_)
    if (known.SameUnit(unit)) {
      Message("Повторный ответ ...");
      return false;
    }
  units_.push_back(unit);
  Message("ФНВ-ПК : " + IpToStr(unit.Ip()) + " добавлен в таблицу...");
  return true;
}

}  // namespace network
