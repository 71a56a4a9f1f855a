// Radio packet format, catalogue, one-line texts, levels and parameters.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "radio/counter_params.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"

namespace {

// A 128-byte area holding `bytes`, length byte set to `length` (or the
// count of bytes plus the CRC), CRC set.
std::vector<uint8_t> Packet(std::vector<uint8_t> body, int length = -1) {
  std::vector<uint8_t> area(128, 0);
  for (size_t i = 0; i < body.size(); ++i) area[i] = body[i];
  // The body's first byte is a placeholder for the length, so its size plus one CRC byte is the
  // whole packet: a 9-byte body gives length 10 and the CRC at [9].
  area[0] = static_cast<uint8_t>(length < 0 ? body.size() + 1 : length);
  // The length must be in place first, because it decides where the CRC goes. With an explicit
  // length of 0 nothing is written and the packet stays without a CRC.
  radio::SetPacketCrc(area);
  return area;
}

// Every dot is replaced, so pass only the number itself, not a text with other dots in it.
std::string Sep(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

}  // namespace

TEST(RadioPacketFormat, CrcMatchesAnIndependentLoop) {
  const std::string check = "123456789";
  const std::vector<uint8_t> bytes(check.begin(), check.end());
  uint8_t crc = 0;
  // The bits go in lowest first, so the polynomial 0x31 is used in its mirrored form 0x8C and the
  // register shifts right. 0xA1 is the well-known result of this CRC for the digits 1 to 9.
  for (uint8_t b : bytes)
    for (int i = 0; i < 8; ++i, b >>= 1) crc = ((crc ^ b) & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
  EXPECT_EQ(crc, 0xA1);
  EXPECT_EQ(radio::Crc8Maxim(bytes, bytes.size()), 0xA1);

  std::vector<uint8_t> p = Packet({0, 'G', 1, 2, 21, 3, 4, 5, 6});
  EXPECT_TRUE(radio::CheckPacketCrc(p));
  // The loop stops before the CRC byte and changes one bit in each byte it covers. In byte 0 that
  // turns the length 10 into 74, which still lies inside the area but puts the CRC in the wrong
  // place.
  for (size_t i = 0; i + 1 < p[0]; ++i) {
    std::vector<uint8_t> q = p;
    q[i] ^= 0x40;
    EXPECT_FALSE(radio::CheckPacketCrc(q)) << i;
  }
}

TEST(RadioPacketFormat, LengthBytesOutsideThePacketStayInsideTheArea) {
  // A usable length is 2 to 128: it must count at least itself and the CRC, and may not pass the
  // 128-byte area. These values sit just outside both ends and further out.
  for (int length : {0, 1, 129, 200, 255}) {
    std::vector<uint8_t> area(128, 0x55);
    area[0] = static_cast<uint8_t>(length);
    // The copy shows that a refused length leaves the area untouched, besides the 0 returned.
    const std::vector<uint8_t> before = area;
    EXPECT_FALSE(radio::CheckPacketCrc(area)) << length;
    EXPECT_EQ(radio::SetPacketCrc(area), 0) << length;
    EXPECT_EQ(area, before) << length;
  }
}

TEST(RadioPacketFormat, BlockIdHexAndSignatureTexts) {
  const BLOCK_ID id{123, 21};
  char buffer[16];
  // The same id has three spellings: plain, with the number padded to five digits, and as seven
  // digits without the dash.
  EXPECT_EQ(radio::BlockIdToText(id), "21-123");
  EXPECT_STREQ(radio::FormatBlockId(id, buffer), "21-00123");
  EXPECT_EQ(radio::BlockIdToDigits(id), "2100123");
  BLOCK_ID parsed{77, 0};
  // A text with only the year sets the year and keeps the number already there, so the 77
  // survives.
  radio::ParseBlockId(parsed, "21");
  EXPECT_EQ(parsed.Year, 21);
  EXPECT_EQ(parsed.Number, 77);
  radio::ParseBlockIdDigits(parsed, "2100123");
  EXPECT_EQ(parsed.Value(), id.Value());

  const std::vector<uint8_t> three = {3, 0x2B, 0x5E};
  // The separator follows each byte, the last one too. A zero character means no separator at all.
  EXPECT_EQ(radio::PacketHexText(three, ' '), "03 2B 5E ");
  EXPECT_EQ(radio::PacketHexText(three, '\0'), "032B5E");
  std::vector<uint8_t> buffer3(128, 0);
  // Three bytes need exactly these six digits. Asking for four runs out of text, and G is no hex
  // digit.
  EXPECT_TRUE(radio::HexTextToPacket(buffer3, "032B5E", 3));
  EXPECT_FALSE(radio::HexTextToPacket(buffer3, "032B5E", 4));
  EXPECT_FALSE(radio::HexTextToPacket(buffer3, "032G5E", 3));

  const std::vector<uint8_t> fob = {10, ';', 0x01, 0x00, 0x00, 0x80};
  // The four id bytes are read low byte first as 0x80000001. The decimal part shows them as a
  // signed number, the second part as hex.
  EXPECT_EQ(radio::PacketIdHexText(fob), "-2147483647-80000001");

  std::vector<uint8_t> signed_packet = Packet({0, 'e', 1, 0, 21, 0, 0, 0, 0, 0, 0x10});
  radio::SignPacket(signed_packet, "58302947");
  // Signing changes the packet after Packet() has set its CRC, so the CRC has to be set again. The
  // order cannot be swapped.
  radio::SetPacketCrc(signed_packet);
  EXPECT_EQ(radio::PacketSignatureText(signed_packet, "58302947"), "OK");
  EXPECT_NE(radio::PacketSignatureText(signed_packet, "other"), "OK");
  // A dash is a third result beside a right and a wrong signature, given to this packet although
  // the password is the same.
  EXPECT_EQ(radio::PacketSignatureText(Packet({0, 'O', 1, 0, 21, 0, 0}), "58302947"), "-");
}

TEST(RadioPacketText, GoldenLines) {
  std::vector<uint8_t> bad_crc = Packet({0, 'a', 0x34, 0x12, 21, 0, 0, 0, 0, 0, 0x34, 0x12});
  bad_crc[11] ^= 0xFF;
  bad_crc[10] = 0x34;
  bad_crc[11] = 0x12;
  // Twelve body bytes put the CRC at [12]. Only that byte ends up different, so the line still
  // shows the address 0x1234 after the error prefix.
  bad_crc[12] ^= 0x01;
  const std::vector<uint8_t> inner = Packet({0, 'e', 5, 0, 22, 0, 0, 0, 0, 0, 0x20});
  std::vector<uint8_t> envelope_body = {0, 'R', 1, 0, 20, 3, 7, 0, 19, 2, 0};
  // The inner packet goes in whole, with its own length and CRC, starting at [11] of the envelope.
  // Packet() then adds the outer CRC behind it.
  for (size_t i = 0; i < inner[0]; ++i) envelope_body.push_back(inner[i]);

  // Block numbers in the flash lines count 32-byte steps from 0x4100 and round towards zero:
  // 0x4120 gives 1, 0x40F0 is 16 bytes below and gives 0, and 0x40E0 is 32 bytes below and gives
  // -1.
  struct Case {
    // Byte positions count from the length byte, so the leading 0 of each body must stay. Short
    // bodies are deliberate: the second key fob packet lacks the last coordinate byte and its line
    // shows no coordinates.
    std::vector<uint8_t> packet;
    // The whole line is compared, runs of spaces included. Several cases rest on how a byte is
    // read: 0xFE is -2 as a signed value, 0x83 gives function 3 with the top bit taken as the
    // error mark, and the digit bytes 78 56 34 12 00 00 are read backwards as 0000123.45678.
    std::string line;
  } cases[] = {
      {bad_crc, "ERR CRC: Запрос чтения RAM   Adr=1234"},
      {Packet({0, 'F', 1, 0, 21, 0, 0, 0, 0, 0, 0xE0, 0x40}), "Запись во FLASH    Adr=16608 (0x40E0) Blk=-1"},
      {Packet({0, 'F', 1, 0, 21, 0, 0, 0, 0, 0, 0xF0, 0x40}), "Запись во FLASH    Adr=16624 (0x40F0) Blk=0"},
      {Packet({0, 'F', 1, 0, 21, 0, 0, 0, 0, 0, 0x20, 0x41}), "Запись во FLASH    Adr=16672 (0x4120) Blk=1"},
      {Packet(envelope_body), "Ретр 19-7 от>   Id=22-5 >Запрос чтения EPROM   Adr=0020"},
      {Packet({0, ';', 1, 0, 0, 0, 0xFE, 0x02, 0x40}), "Брелок    Кн_1 Кн_2 X=-2 Y=2 Z=64"},
      {Packet({0, ';', 1, 0, 0, 0, 0xFE, 0x02}), "Брелок    Кн_1 Кн_2"},
      {Packet({0, '5', 1, 0, 21, 0, 0, 0, 0, 0, 11, 36, 0x78, 0x56, 0x34, 0x12, 0, 0}),
       "Внешний счётчик    ОТЛД      Сч=0000123.45678 м3 Uбат=" + Sep("3.6") + " B"},
      {Packet({0, 0x30, 1, 2}), "05 30 01 02 27    "},
      {Packet({0, 0x30, 1, 2}, 0), "ERR CRC: Длина 0   "},
      {Packet({0, 1, 1, 0, 21, 0, 0, 0, 0, 0, 2, 30, 10, 0, 0, 1, 10, 0, 0, 2}),
       "Сообщение мастера    от 10.0.0.2 к 10.0.0.1 Управление режимом активности Выключение активности на 30 мин"},
      {Packet({0, 207, 1, 0, 21, 0, 7}), "Проверка         От ТДВ-Э Адрес=7"},
      {Packet({0, 'p', 1, 0, 21, 0, 0, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}),
       "Событие    Параметр:7=-1 (0xFFFFFFFF)"},
      {Packet({0, 'Y', 1, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), "Датчик газа   Не найден датчик"},
      {Packet({0, 'y', 0, 0, 0, 0}), "Запрос ДГ    (все датчики)"},
      {Packet({0, 199, 1, 0, 21, 0, 0, 0, 0, 0, 0, 0xC1}), "Каналы управления      STATE: ON  CTRL: OFF  LOCAL: OFF  ENLOCAL: OFF  ALARM!"},
      {Packet({0, '+', 1, 0, 21, 9, 'F'}), "Сообщение ОК     на обновление ПО (9)"},
      {Packet({0, 'b', 1, 0, 21, 0, 0, 0, 0, 0, 0x83, 0x10, 0x00, 2}), "Запрос MODBUS    Fu=3 A=16 Cnt=2 Exeption"},
      {Packet({0, 'X', 1, 0, 21, 0, 0x85, 0, 0, 0}), "Ответ ЧЭ    Msg=5 Len=3"},
      {Packet({0, 'T', 1, 0, 21, 0, 0, 0, 0, 0, 0xFE, 0x90}), "Температура 1 и 2    T1 = -2 °C  T2 = НЕТ"},
      {Packet({0, '1', 1, 0, 21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "Счётчики 1 и 2         Сч1=5 Сч2=-1"},
      {Packet({0, 'U', 1, 0, 21, 0}), "Запуск перепрошивки   "},
      {Packet({0, 254, 1, 0, 21, 0, 7, 0, 19, 3, 113, 1}), "Обмен с ретр.    От ретр:19-7 Зона 3 Подтв. Ур=-52 дБ"},
      {Packet({0, 'Z', 1, 0, 21, 0, 0, 0, 0, 0, 2, 4, 34}), "Формир. зон    Зона=4 Ур=-97 дБ(34) Мастер=2"},
  };
  // An unknown type still has a name and a colour, and its line falls back to the raw bytes, with
  // the CRC as the last of them.
  EXPECT_EQ(radio::PacketTypeName(0x30), "?");
  EXPECT_EQ(radio::PacketRowColor(Packet({0, 0x30, 1, 2})), 0xFFFFFFu);
  for (const Case& c : cases) EXPECT_EQ(radio::RadioPacketToText(c.packet), c.line);
}

TEST(RadioLevels, TextsColoursAndInterpolation) {
  // Level 0 has no dB value and gets a text of its own.
  EXPECT_EQ(radio::RssiToText(0, false), "-беск.");
  // The scale is straight: 45 dB for every 79 steps, with 34 at -97. So 113 is 79 steps higher and
  // gives -52.
  EXPECT_EQ(radio::RssiToText(34, false), "-97");
  EXPECT_EQ(radio::RssiToText(34, true), Sep("-97.0"));
  EXPECT_EQ(radio::RssiToText(113, false), "-52");
  // Between the end colours 0x0000FF and 0x00FF00 one byte falls as the other rises: level 88 is
  // half way, with 0x7F and 0x80. Level 200 is already at the upper end.
  EXPECT_EQ(radio::LevelColor(88), 0x007F80u);
  EXPECT_EQ(radio::LevelColor(200), 0x00FF00u);
  EXPECT_EQ(radio::LevelColor(48), 0x0000FFu);

  radio::LevelDistanceTable table{};
  // The rows from 128 on hold the measured points, level first and distance second, and the rows
  // below are filled from them by level. The points are out of order here, so the result may not
  // depend on how they were entered.
  table[128] = {100, 10, 1, 20};
  table[129] = {60, 6, 0.6f, 12};
  table[130] = {80, 8, 0.8f, 16};
  radio::BuildLevelDistanceTable(table);
  // Level 90 lies between the points 80 and 100, so the distance is half way from 8 to 10. Its
  // Level stays 0, while a row that is itself a point keeps its level, as row 80 does.
  EXPECT_FLOAT_EQ(table[90].Distance, 9);
  EXPECT_EQ(table[90].Level, 0);
  EXPECT_EQ(table[80].Level, 80);
  // Below the lowest point the line through 60 and 80 is carried on: 6 - 10 x 0.1 = 5. Above the
  // highest point, 100, the distance is 0.
  EXPECT_FLOAT_EQ(table[50].Distance, 5);
  EXPECT_FLOAT_EQ(table[110].Distance, 0);
}

// Levels and values shown round exact halves away from zero, negative
// ones too (the C conversion and nearbyint round them to even).
TEST(RadioLevels, ShownNumbersRoundExactHalvesAwayFromZero) {
  // The first three levels land on exact halves: 73.5 is 39.5 steps above 34, which is 22.5 dB, so
  // -97 + 22.5 = -74.5 and the text is -75. The others are -29.5 and 15.5.
  const struct {
    double level;
    const char* whole;
  } kLevels[] = {{73.5, "-75"}, {152.5, "-30"}, {231.5, "16"}, {34, "-97"}};
  for (const auto& c : kLevels) EXPECT_EQ(radio::RssiValueToText(c.level, false, true), c.whole) << c.level;
  // Kind 2 divides the level by 102.4. Of these three only 64 gives an exact half at two decimals,
  // so it is the one that tells the rounding rules apart.
  EXPECT_EQ(radio::RssiByKindText(32, 2), Sep("0.31"));   // 0.3125
  EXPECT_EQ(radio::RssiByKindText(64, 2), Sep("0.63"));   // 0.625
  EXPECT_EQ(radio::RssiByKindText(160, 2), Sep("1.56"));  // 1.5625
  // 0.625, 2.5, 0.125 and 4.25 are exact in binary and so are true halves. A small negative value
  // that rounds to zero must also lose its minus sign.
  const struct {
    double value;
    int decimals;
    const char* text;
  } kFixed[] = {{0.625, 2, "0.63"}, {-0.625, 2, "-0.63"}, {2.5, 0, "3"},   {-2.5, 0, "-3"},
                {0.125, 2, "0.13"}, {-4.25, 1, "-4.3"},   {1.35, 1, "1.4"}, {-0.04, 1, "0.0"}};
  for (const auto& c : kFixed) EXPECT_EQ(radio::FixedText(c.value, c.decimals), Sep(c.text)) << c.value;
}

TEST(RadioParams, KindsOfMeterPackets) {
  auto param = [](const std::vector<uint8_t>& area, int kind) {
    BUFFER_PACKET b;
    b.SetPacket(area);
    double v = 0;
    // An empty result means that the area was refused or that the packet has no value of this
    // kind. It is not the same as a value of 0.
    return b.SetPacket(area) && radio::GetPacketParam(b, kind, v) ? std::optional<double>(v) : std::nullopt;
  };
  std::vector<uint8_t> g(128, 0);
  g[1] = 'G';
  g[10] = 0xD2; g[11] = 0x04;  // 1234
  g[14] = 6;
  // With length 26 the CRC is at [25], so the correction bytes [25] and [26] are not part of the
  // packet and kind 11 has no value. Length 30 takes them in.
  g[0] = 26;
  EXPECT_FALSE(param(g, 11));
  g[0] = 30;
  g[25] = 0xE8; g[26] = 0x03;  // correction 1.000
  ASSERT_TRUE(param(g, 11));
  // 1234 thousandths plus 6 ten-thousandths make 1.2346, and the correction 0x03E8 = 1000 takes
  // off 1.000.
  EXPECT_NEAR(*param(g, 11), 1.2346 - 1.0, 1e-9);
  std::vector<uint8_t> cal(128, 0);
  cal[0] = 26; cal[1] = 'g'; cal[24] = 0x20;
  EXPECT_EQ(param(cal, 25), -1.0);
  std::vector<uint8_t> ext(128, 0);
  ext[0] = 30; ext[1] = '5'; ext[10] = 221;
  EXPECT_FALSE(param(ext, 10));
  EXPECT_FALSE(param(ext, 27));
  ext[10] = 220;
  ext[16] = 255;  // no answer over RS-485
  EXPECT_FALSE(param(ext, 10));
  EXPECT_FALSE(param(ext, 27));
  ext[16] = 2;
  // These digit bytes run from the highest to the lowest, the reverse of the order in external
  // meters of type 11.
  ext[17] = 0x00; ext[18] = 0x01; ext[19] = 0x23; ext[20] = 0x45;  // 12345 -> 123.45 kWh
  ASSERT_TRUE(param(ext, 10));
  EXPECT_NEAR(*param(ext, 10), 123.45, 1e-9);

  // Kind 18 of a gas meter with state bit 0 clear is 1 whatever the battery.
  std::vector<uint8_t> meter(128, 0);
  meter[0] = 22; meter[1] = 'G'; meter[16] = 10;
  EXPECT_EQ(param(meter, 18), 1.0);
  // Once state bit 0 is set, the battery byte [16] decides: 10 gives 0 and 30 gives 1.
  meter[18] = 1;
  EXPECT_EQ(param(meter, 18), 0.0);
  meter[16] = 30;
  EXPECT_EQ(param(meter, 18), 1.0);
  EXPECT_EQ(param(meter, 24), std::nullopt);
  EXPECT_EQ(param(meter, 1), 0.0);

  BUFFER_PACKET received;
  received.SetPacket(meter);
  // Kind 4 comes from the level stored beside the packet, not from its bytes. The helper above
  // cannot test it, because it makes a buffer of its own and sets no level.
  received.Info.Level = 113;
  double level = 0;
  ASSERT_TRUE(radio::GetPacketParam(received, 4, level));
  EXPECT_DOUBLE_EQ(level, -52.0);

  radio::COUNTER_STATE s;
  s.Bytes[32] = 7; s.Bytes[33] = 3; s.Bytes[34] = 5;
  EXPECT_EQ(radio::CounterLineStateText(s, 0), "Обрыв");
  EXPECT_EQ(radio::CounterLineStateText(s, 1), "Замыкание");
  EXPECT_EQ(radio::CounterLineStateText(s, 2), "Норма");
}

TEST(RadioPacketCatalogue, EnvelopesTakeTheColoursOfTheirInnerPacket) {
  auto envelope = [](uint8_t inner_type) {
    std::vector<uint8_t> area(128, 0);
    area[0] = 30;
    area[1] = 'R';
    // The inner packet starts at [11] with its length, so its type is at [12]. No CRC is set, as
    // the colours do not depend on it.
    area[11] = 12;
    area[12] = inner_type;
    return area;
  };
  EXPECT_EQ(radio::PacketRowColor(envelope('G')), 0xFFFFB7u);
  EXPECT_EQ(radio::PacketTextColor(envelope('G')), 0x000000u);
  EXPECT_EQ(radio::PacketRowColor(envelope('Z')), 0x8000FFu);
  EXPECT_EQ(radio::PacketTextColor(envelope('Z')), 0xFFFFFFu);
  EXPECT_EQ(radio::GasMeterModelName(14), "<ТДВ-К>");
  EXPECT_EQ(radio::GasMeterModelName(0), "<ТДВ-К>");

  std::vector<uint8_t> confirm = {12, '+', 123, 0, 21, 4, 'E'};
  EXPECT_EQ(radio::PacketSenderText(confirm), "21-123 v.4");
  // The byte at [6] decides how [5] is read: after E it is a version, after F a block number.
  confirm[6] = 'F';
  EXPECT_EQ(radio::PacketSenderText(confirm), "21-123 B=4");
  const std::vector<uint8_t> g = {12, 'G', 123, 0, 21, 4};
  EXPECT_EQ(radio::GetPacketRetransAddr(g).Enabled, 0);
  // A packet that is no envelope gives a cleared address, switched off and with a zero id, so
  // callers need no separate check.
  EXPECT_EQ(radio::GetPacketRetransAddr(g).Id.Value(), 0u);
}

TEST(RadioLevels, SourcesListsAndNumberFlags) {
  const std::vector<std::string> sites = {"Дом 1", "Дом 2", "Дом 3", "Дом 4"};
  TTDVE server;
  server.Source = 254;
  std::snprintf(server.ServerName, sizeof server.ServerName, "A");
  std::snprintf(server.TdveName, sizeof server.TdveName, "B");
  EXPECT_EQ(radio::PacketSourceText(server, sites), "A:B");
  TTDVE local;
  // The source is an index from 0 into the site names, so 3 is the fourth one, and 4 is past the
  // end and gives an empty text. 254 marks a server, which is named by its two texts.
  local.Source = 3;
  local.Address = 2;
  EXPECT_EQ(radio::PacketSourceText(local, sites), "Дом 4$2");
  local.Source = 4;
  EXPECT_EQ(radio::PacketSourceText(local, sites), "");
  EXPECT_FALSE(radio::HasSendRoute(TTDVE{}));
  EXPECT_TRUE(radio::HasSendRoute(server));
  TTDVE other_server = server;
  // Only the second name differs, and that is enough to make it another source and another entry
  // in the list.
  other_server.TdveName[0] = 'C';
  EXPECT_FALSE(radio::SameRadioSource(server, other_server));
  EXPECT_TRUE(radio::SameRadioSource(server, server));

  radio::TTDVE_LIST receivers(sites);
  receivers.AddUnique(server);
  receivers.AddUnique(server);
  receivers.AddUnique(other_server);
  EXPECT_EQ(receivers.Count(), 2);
  EXPECT_EQ(receivers.IndexOf(other_server), 1);
  EXPECT_EQ(receivers.Get(2), nullptr);

  radio::BLOCK_RSSI_LIST heard;
  heard.Add(radio::BLOCK_RSSI_LIST::Entry({1, 22}, 50));
  heard.Add(radio::BLOCK_RSSI_LIST::Entry({5, 21}, 60));
  // The same block heard again updates its entry: the count stays 2 and the level becomes 113.
  heard.Add(radio::BLOCK_RSSI_LIST::Entry({1, 22}, 113));
  ASSERT_EQ(heard.Count(), 2);
  // An entry is one 32-bit number, the id in the low 24 bits and the level in the top 8. An index
  // past the end gives all ones.
  EXPECT_EQ(heard.Get(0) & 0xFFFFFF, BLOCK_ID({5, 21}).Value());
  EXPECT_EQ(heard.Get(1) >> 24, 113u);
  EXPECT_EQ(heard.Get(2), 0xFFFFFFFFu);
  // Fourteen characters cover the line break, the number, the padded id and two spaces, and stop
  // before the level.
  EXPECT_EQ(heard.ToText().substr(0, 14), "\n1. 21-00005  ");

  const radio::NumberListFlags flags = radio::ReadNumberList("3,5;7 9").value_or(radio::NumberListFlags{});
  // All 256 flags are checked, so a number set by mistake is found too. If the text were refused,
  // the empty flags used instead would fail at 3.
  for (int n = 0; n < 256; ++n) EXPECT_EQ(flags[static_cast<size_t>(n)], n == 3 || n == 5 || n == 7 || n == 9) << n;
  EXPECT_EQ(radio::ReadNumberList("3, 5")->at(5), 1);
  // An empty text is a valid list, unlike the damaged ones below. As 0 is refused as an entry
  // there, slot 0 stays clear.
  EXPECT_EQ(radio::ReadNumberList("")->at(0), 0) << "an empty list holds no number";
  // A damaged list is no list: never receivers 7, 44 and 255 for "7x,300,-1".
  for (const char* damaged : {"7x,300,-1", "7x", "3,300", "3,-1", "3,0", "abc", "3;5.5"})
    EXPECT_EQ(radio::ReadNumberList(damaged), std::nullopt) << damaged;
  // An index outside 0 to 255 is expected to give the same as slot 0, which is clear here.
  EXPECT_EQ(radio::NumberFlagAt(flags, 300), flags[0]);
}

TEST(RadioMeterPackets, ValuesOfCounterCalibrationAndExternalPackets) {
  std::vector<uint8_t> g(128, 0);
  g[0] = 22;
  g[1] = 'G';
  g[10] = 0xD2;
  g[11] = 0x04;
  g[14] = 6;
  g[15] = 0xFD;  // -3
  g[17] = 7;     // ЛОБУС G4
  g[18] = 0x12;  // half degree, sabotage
  EXPECT_NEAR(radio::CounterVolume(g), 1.2346, 1e-12);
  // The text puts the half behind the whole degrees, while the number adds it: -3 + 0.5 = -2.5.
  // Neither can stand in for the other.
  EXPECT_EQ(radio::CounterTemperatureText(g), "-3,5");
  EXPECT_DOUBLE_EQ(radio::CounterTemperature(g), -2.5);
  const std::string short_line = radio::RadioPacketToText(g);
  EXPECT_NE(short_line.find(" Сч=" + Sep("1.235") + " м3"), std::string::npos) << short_line;
  EXPECT_EQ(short_line.find("САБОТАЖ"), std::string::npos);
  EXPECT_EQ(short_line.find(" H="), std::string::npos);
  // The sabotage bit was set all along. The longer packet is what makes the line show it, together
  // with the hour counters.
  g[0] = 26;
  const std::string long_line = radio::RadioPacketToText(g);
  EXPECT_NE(long_line.find(" САБОТАЖ! H=0 ч C=0 ч"), std::string::npos) << long_line;

  std::vector<uint8_t> a(128, 0), b(128, 0);
  a[16] = 10;
  b[16] = 0xFA;
  b[17] = 0xFF;  // 65530
  // The 16-bit counter has wrapped between b and a: 10 - 65530 is 16 modulo 65536, and 16 steps of
  // 1/64 make 0.25.
  EXPECT_DOUBLE_EQ(radio::GasImpulseTimeDiff(a, b), 0.25);
  // Version 13 has no impulse data. A byte [16] of 0xFF rules the data out in version 15 but is an
  // ordinary value in version 16.
  struct Validity {
    uint8_t version, b16;
    bool valid;
  } validity[] = {{13, 0, false}, {14, 0, true}, {16, 0xFF, true}, {15, 0xFF, false}};
  for (const Validity& v : validity) {
    std::vector<uint8_t> p(128, 0);
    p[5] = v.version;
    p[16] = v.b16;
    EXPECT_EQ(radio::IsGasImpulseDataValid(p), v.valid) << int(v.version) << " " << int(v.b16);
  }
  EXPECT_EQ(radio::CalibrationScaleFromFlags(0x0C), 6);
  EXPECT_EQ(radio::CalibrationScaleFromFlags(0x04), 3);

  std::vector<uint8_t> ext(128, 0);
  ext[0] = 19;
  ext[1] = '5';
  ext[10] = 11;
  const uint8_t digits[] = {0x78, 0x56, 0x34, 0x12, 0, 0};
  for (size_t i = 0; i < 6; ++i) ext[12 + i] = digits[i];
  EXPECT_NEAR(radio::BcdCounterValue(ext), 123.45678, 1e-9);
  EXPECT_EQ(radio::BcdCounterDigits(ext), "0000123.45678");

  // Mercury 203/206: the radio block's relay closes the line also when the
  // meter gave no answer over RS-485.
  std::vector<uint8_t> m203(128, 0);
  m203[0] = 30;
  m203[1] = '5';
  m203[10] = 220;
  m203[14] = 42;
  m203[15] = 0x80;
  m203[16] = 255;
  // The address part is built with the function under test, so these lines check the relay and
  // tariff texts, not the spelling of the address.
  const std::string m203_head = "Меркурий-206(3) №" + radio::MercAddressToText(std::vector<uint8_t>{0, 0, 0, 42}) + " > ";
  EXPECT_EQ(radio::ExternalMeterText(m203), m203_head + "Нет ответа по RS-485...,Реле ТДВ-Э 03 включено,");
  m203[15] = 0x0A;
  // Any value other than 255 here is an answer. It is the number of tariffs, so 1 gives a single
  // energy value, read from the four bytes that follow.
  m203[16] = 1;
  EXPECT_EQ(radio::ExternalMeterText(m203), m203_head + "Реле ЭС ВЫКЛЮЧЕНО, Тарифов=1,Сч1=" +
                                                 radio::MercuryEnergyText(std::vector<uint8_t>{0, 0, 0, 0}) +
                                                 ",Реле ТДВ-Э 03 ВЫКЛЮЧЕНО,");

  // Mercury 230: an unknown first code ends the list at once.
  std::vector<uint8_t> m230(128, 0);
  m230[0] = 24;
  m230[1] = '5';
  m230[10] = 221;
  m230[11] = 1; m230[12] = 2; m230[13] = 3; m230[14] = 4;
  m230[15] = 0x20;  // no such code
  // 17 is a known code, but it is not reached: without knowing the first element's size there is
  // no way to step over it.
  m230[16] = 17;
  radio::MercuryElement e;
  EXPECT_FALSE(radio::GetMercuryElement(m230, 0, e));
  EXPECT_EQ(radio::ExternalMeterText(m230), "Меркурий-230 №01020304 ");
  // Voltage U1 = 230,50 V, then relay 3 off; an element reaching past the
  // list ends it.
  const uint8_t list[] = {17, 0x00, 0x0A, 0x5A, 240, 170, 0, 0};
  for (size_t i = 0; i < sizeof list; ++i) m230[15 + i] = list[i];
  m230[0] = 15 + 6 + 1;  // the list holds bytes 15..20
  ASSERT_TRUE(radio::GetMercuryElement(m230, 0, e));
  EXPECT_EQ(e.Code, 17);
  // The three value bytes come as highest, lowest, middle: 00 0A 5A is 0x005A0A = 23050 hundredths
  // of a volt.
  EXPECT_EQ(e.Value, 23050u);
  EXPECT_EQ(radio::MercuryValueText(e), "U1=230,50 ");
  ASSERT_TRUE(radio::GetMercuryElement(m230, 1, e));
  EXPECT_EQ(radio::MercuryValueText(e), "Реле ВЫКЛ");
  EXPECT_EQ(radio::MercuryStateText(e), "ВЫКЛЮЧЕНО");
  EXPECT_FALSE(radio::GetMercuryElement(m230, 2, e));
  // The list now ends at [19]. The relay's code is still inside but its value at [20] is not, so
  // the element is refused.
  m230[0] = 15 + 5 + 1;  // relay element cut off
  EXPECT_FALSE(radio::GetMercuryElement(m230, 1, e));
  // The low half of the code is the month and the high half the kind of energy: 0x43 is March,
  // 0x95 May and 0x3C December.
  EXPECT_EQ(radio::MercuryParamName(0x43), "Акт. энергия по тарифу 1 за мар");
  EXPECT_EQ(radio::MercuryParamName(0x95), "Акт. энергия тех. потерь за май");
  EXPECT_EQ(radio::MercuryValueText({0x3C, 1500}), "E дек=1,500 ");

  // The first seven bytes add up to 28, and the last one is that sum with every bit inverted,
  // 0xE3.
  const uint8_t record[] = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(~28)};
  EXPECT_TRUE(radio::CheckSumComplement7(record));
}

TEST(RadioDevicePackets, CardsSensorsAndControlDevices) {
  std::vector<uint8_t> card(128, 0);
  card[0] = 12;
  card[1] = 'V';
  card[2] = 0x10;
  EXPECT_EQ(radio::RadioCardText(card), "16 (00000010) Время=0 c Заряжается");
  // While [7] is 0 the card is shown as charging and without a voltage. A value there brings the
  // voltage into the line.
  card[7] = 255;
  EXPECT_NEAR(radio::CardSupplyVoltage(card), 1.024, 1e-12);
  EXPECT_NE(radio::RadioCardText(card).find(" Uак="), std::string::npos);

  std::vector<uint8_t> sensor(128, 0);
  sensor[12] = 0xFE;
  sensor[13] = 0xFF;
  EXPECT_EQ(radio::GasSensorStateText(sensor), "Имитация аварии");
  sensor[12] = 10;
  sensor[13] = 0;
  // The same value 10 reads as warming up or as a plain number, depending on [5].
  sensor[5] = 2;
  EXPECT_EQ(radio::GasSensorStateText(sensor), "10: Прогрев");
  sensor[5] = 0;
  EXPECT_EQ(radio::GasSensorStateText(sensor), "10 (0x000A)");

  EXPECT_EQ(radio::ControlFlagsText(0x41), "ERROR");
  std::vector<uint8_t> kio(128, 0);
  for (size_t i = 0; i < 12; ++i) kio[10 + i] = static_cast<uint8_t>(i);
  // The two low bits pick the colour: none, green, red or yellow. States 4 to 7 use capitals, and
  // 8 to 11 repeat the small letters.
  EXPECT_EQ(radio::KioLedStatesText(kio), ".gry.GRY.gry");
  EXPECT_EQ(radio::ControlChannelStateText(kio, 7), "Обрыв или замыкание линии");
  // There are twelve channels, 0 to 11, so 12 gives an empty text.
  EXPECT_EQ(radio::ControlChannelStateText(kio, 12), "");
}

TEST(RadioParams, CounterStateTexts) {
  radio::COUNTER_STATE s;
  s.Bytes[40] = 0x78;  // every tamper and sabotage bit set
  for (auto text : {radio::InternalTamperText, radio::ExternalTamperText, radio::CaseOpenText, radio::SabotageText})
    EXPECT_EQ(text(s), "-");
  EXPECT_EQ(radio::CounterChannelValueText(s, 0), "-");
  EXPECT_EQ(radio::CounterRecordDateTimeText(s), "-");
  EXPECT_EQ(radio::CounterBatteryText(s), "-");
  // While this byte was 0 the bits set above gave only dashes.
  s.Bytes[32] = 1;
  s.Bytes[40] = 0x48;
  EXPECT_EQ(radio::InternalTamperText(s), "Открыт");
  EXPECT_EQ(radio::ExternalTamperText(s), "Закрыт");
  EXPECT_EQ(radio::SabotageText(s), "Не подключен");
  const float value = 12.5f;
  // The channel value is a float inside a byte array, so it is copied bytewise and not read
  // through a cast pointer. 12.5 is exact in binary, which keeps all five decimals predictable.
  std::memcpy(s.Bytes + 16, &value, sizeof value);
  EXPECT_EQ(radio::CounterChannelValueText(s, 0), Sep("12.50000"));
  s.Bytes[12] = 123;
  s.Bytes[14] = 21;
  EXPECT_EQ(radio::CounterRecordIdText(s), "№ 21-123");
  s.Bytes[41] = 36;
  EXPECT_EQ(radio::CounterBatteryText(s), Sep("3.6"));
  s.Bytes[36] = 1;
  EXPECT_NE(radio::CounterRecordDateTimeText(s), "-");
}

TEST(RadioMeterPackets, FlowLine) {
  // 0.6 l in 1 s every 2 s at 21.5 degrees: 2.16 m3/h.
  std::vector<uint8_t> w = Packet({0, 'w', 1, 0, 21, 0, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x00, 0x06, 0x00, 0x20, 0x00,
                                   21, 0, 0, 0, 0x10});
  // Times count in 1/4096 s: 0x1000 is 1 s and 0x2000 is 2 s. The 6 is in tenths of a litre, and
  // 0.0006 m3 x 3600 = 2.16. The temperature keeps its comma whatever the system separator is.
  EXPECT_EQ(radio::RadioPacketToText(w),
            "Расход    R=" + Sep("2.16") + " м3/ч Период:" + Sep("2.000") + " c T=21,5 °C");
  w[14] = 0x00;
  w[13] = 0x00;
  // Without a new CRC the line would start with the CRC error text.
  radio::SetPacketCrc(w);
  EXPECT_EQ(radio::RadioPacketToText(w),
            "Расход    R=" + Sep("0.0") + " м3/ч Период:" + Sep("2.000") + " c T=21,5 °C");
}
