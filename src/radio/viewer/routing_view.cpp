// Retransmitter and routing packets in the viewer: the envelopes 'R' and
// 'r', the receipt 254, the retransmitter table 'Q' and its request 'q',
// the routing zones 'Z', the link check 207 and the end of a session 255.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/number_text.h"
#include "radio/block_id.h"
#include "radio/levels.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

using radio::ByteAt;

namespace {

// An identifier takes three bytes, so offset 2 covers bytes 2 to 4.
std::string RoutingIdText(std::span<const uint8_t> p, size_t offset) {
  return radio::BlockIdToText(radio::BlockIdAt(p, offset));
}
std::string RoutingNumber(uint8_t value) { return foundation::CFormat("%u", value); }
// The inner packet's type name (from byte 11 on).
std::string RoutingInnerName(std::span<const uint8_t> p) { return radio::PacketTypeNameOf(radio::AreaFrom(p, 11)); }

}  // namespace

// Outside the anonymous namespace because the memory and parameter rows in service_view.cpp use it
// too.
std::string RecipientText(std::span<const uint8_t> p) { return RoutingIdText(p, 2); }
std::string LevelByteText(uint8_t level) {
  // The raw byte follows the converted level in parentheses, so the value received stays visible
  // next to the dB figure.
  return radio::RssiToText(level, false) + foundation::CFormat(" дБ (%u)", level);
}

// The inner packet starts at byte 11 of the envelope. Its own byte 1 (the type) is therefore
// envelope byte 12, and its identifier at byte 2 is envelope byte 13, which is why the sender is
// read from offset 13.
void RetransUpRows(PacketView& v, std::span<const uint8_t> p) {
  v.hide_version = true;
  v.Add("Вложенный пакет", RoutingInnerName(p));
  v.Add("От", RoutingIdText(p, 13));
  v.Add("Был принят ретр.", RoutingIdText(p, 6));
  v.Add("В зоне", RoutingNumber(ByteAt(p, 9)));
  v.Add("С уровнем", LevelByteText(ByteAt(p, 10)));
  v.Add("Сделано ретрансляций", RoutingNumber(ByteAt(p, 5)));
}

// Same envelope layout as 'R' with the inner packet at byte 11, but byte 5 means something else:
// here it is the zone the packet was sent from, there the number of retransmissions made.
void RetransDownRows(PacketView& v, std::span<const uint8_t> p) {
  v.hide_version = true;
  v.Add("Ретранслятор-получатель", RoutingIdText(p, 2));
  v.Add("Зона ретранслятора-получателя", RoutingNumber(ByteAt(p, 9)));
  v.Add("Получатель вложенного пакета", RoutingIdText(p, 13));
  v.Add("Послан из зоны", RoutingNumber(ByteAt(p, 5)));
  v.Add("Вложенный пакет", RoutingInnerName(p));
  v.Add("Получатель", RoutingIdText(p, 13));
}

void RetransReceiptRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RoutingIdText(p, 2));
  v.Add("Отправитель вложенного пакета", RoutingIdText(p, 6));
  v.Add("Зона отправителя", RoutingNumber(ByteAt(p, 9)));
  // Any nonzero byte 11 counts as accepted, matching the title that ViewTitleRetransAnswer picks
  // from the same byte.
  v.Add("Сообщение", ByteAt(p, 11) != 0 ? "Пакет принят" : "Отказ приема пакета");
  v.Add("Количество ретрансляций", RoutingNumber(ByteAt(p, 5)));
}

void RetransTableRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Зона", RoutingNumber(ByteAt(p, 6)));
  v.Add("Уровень фона", LevelByteText(ByteAt(p, 7)));
  const int length = ByteAt(p, 0);
  // Eight bytes precede the entries and one more is counted beyond them; each entry takes five. A
  // length of 19 gives (19 - 9) / 5 = 2 entries, and a remainder that does not fill an entry is
  // dropped. Lengths below 9 give no entries.
  const int count = length >= 9 ? (length - 9) / 5 : 0;
  // Starts as seven blank rows with packed == 0; entries fill it from the top, so the grid gets
  // seven rows however few entries arrive.
  std::vector<RtrTableRow> table(kRtrTableRows);
  // The grid has seven entry rows; further entries have no row.
  for (int i = 0; i < count && i < kRtrTableRows; ++i) {
    // Entry 0 starts at byte 8 and entry 1 at byte 13, with its identifier in bytes 13 to 15, its
    // zone in 16 and its level in 17.
    const size_t o = 8 + 5 * static_cast<size_t>(i);
    RtrTableRow& row = table[static_cast<size_t>(i)];
    row.id = RoutingIdText(p, o);
    row.packed = radio::U24At(p, o);
    row.zone = RoutingNumber(ByteAt(p, o + 3));
    row.level = LevelByteText(ByteAt(p, o + 4));
  }
  // Set even when there are no entries: seven empty rows clear the grid's content, while an unset
  // table means the packet has none to show.
  v.rtr_table = std::move(table);
}

void RetransTableRequestRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RoutingIdText(p, 2));
  v.Add("Идентификатор мастера", RoutingNumber(ByteAt(p, 10)));
  v.Add("Зона", RoutingNumber(ByteAt(p, 11)));
}

void RoutingZoneRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Отправитель", RoutingIdText(p, 2));
  v.Add("Идентификатор мастера", RoutingNumber(ByteAt(p, 10)));
  v.Add("Номер зоны", RoutingNumber(ByteAt(p, 11)));
  v.Add("Уровень сигнала ретр.", RoutingNumber(ByteAt(p, 12)));
}

void LinkCheckRows(PacketView& v, std::span<const uint8_t> p) { v.Add("Адрес мастера", RoutingNumber(ByteAt(p, 6))); }

void SessionEndRows(PacketView& v, std::span<const uint8_t> p) { v.Add("Получатель", RoutingIdText(p, 2)); }

}  // namespace radio_view
