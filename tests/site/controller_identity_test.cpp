// Controller identity, device names, serial numbers and journal texts.

#include <gtest/gtest.h>

#include <string>

#include "site/controller_identity.h"
#include "site/legend_record.h"

namespace {

// Checks how raw controller and device data turn into class numbers, names and texts, and how
// serial numbers and legend escapes survive the way there and back. Most tests walk a table of
// inputs with the expected text, chosen in neighbouring pairs so that one changed field explains
// the changed result. This helper builds the journal records for the state texts; its address
// defaults to 0 because few of the texts depend on it. The tests share no state and can run in any
// order.
SJurRecord Record(uint8_t type, uint8_t flags, uint8_t value, uint8_t address = 0) {
  SJurRecord r;
  r.type = type;
  r.flags = flags;
  r.value = value;
  r.address = address;
  return r;
}

// The rows are the first and last version of each range. The number is the version less the start
// of its range, as in 1999 - 1000 = 999, except below 1000, where it is the version itself.
TEST(ControllerIdentity, ClassesAndNumbersAtTheBoundaries) {
  struct Case {
    uint16_t v;
    // Classes do not follow the order of the ranges. Class 2 covers two of them with different
    // bases: 65099 gives 99, while 65100 starts again at 0 under another model name.
    int klass;
    int number;
    const char* name;
  } cases[] = {
      {0, 4, 0, "НРДК"},          {100, 4, 100, "НРДК"},        {101, 1, 101, "ФНВ-RS/ТП"},
      {999, 1, 999, "ФНВ-RS/ТП"}, {1000, 6, 0, "ФНВ-Е"},        {1999, 6, 999, "ФНВ-Е"},
      {2000, 7, 0, "ФНВ-ПК"},     {9999, 7, 7999, "ФНВ-ПК"},    {10000, 3, 0, "ФГТ"},
      {64999, 3, 54999, "ФГТ"},   {65000, 2, 0, "ФНВ-Р"},       {65099, 2, 99, "ФНВ-Р"},
      {65100, 2, 0, "ФНВ-РЦ"},    {65535, 2, 435, "ФНВ-РЦ"},
  };
  for (const Case& c : cases) {
    SFnvVersion v = MakeFnvVersion(c.v);
    EXPECT_EQ(GetControllerClass(v), c.klass) << c.v;
    EXPECT_EQ(GetControllerVersionNumber(v), c.number) << c.v;
    EXPECT_EQ(GetControllerModelName(v), c.name) << c.v;
    EXPECT_EQ(IsLineBusController(v), c.klass == 1 || c.klass == 6 || c.klass == 7) << c.v;
  }
}

// The letter tells large memory from small, and a size of 0 gives none. 40000 bytes are about 39
// KB and get the letter of 64, while 2048 bytes are 2 KB and get that of 16.
TEST(ControllerIdentity, VersionTextWithMemoryLetter) {
  SFnvVersion v = MakeFnvVersion(300);
  v.memory_size = 64;
  EXPECT_EQ(FormatControllerVersion(v), "300 б");
  v.memory_size = 16;
  EXPECT_EQ(FormatControllerVersion(v), "300 м");
  v.memory_size = 0;
  EXPECT_EQ(FormatControllerVersion(v), "300");
  v.memory_size = 40000;  // bytes from 1024 up
  EXPECT_EQ(FormatControllerVersion(v), "300 б");
  v.memory_size = 2048;
  EXPECT_EQ(FormatControllerVersion(v), "300 м");
  // Class 2 shows no letter even with a memory size set; the number is 65150 - 65100 = 50.
  SFnvVersion radio = MakeFnvVersion(65150);
  radio.memory_size = 64;
  EXPECT_EQ(FormatControllerVersion(radio), "50");
  SFnvVersion pk = MakeFnvVersion(2400);
  pk.memory_size = 64;
  EXPECT_EQ(FormatControllerVersion(pk), "400 б");
}

// Two separate lookups: the kind alone gives a short name, with a fallback text from 50 on in this
// check, while the model name is picked by id and then, for some ids, by version, address or the
// sub-variants.
TEST(LineDevices, KindAndModelNames) {
  SRufDevice d;
  d.kind = 26;
  EXPECT_EQ(GetDeviceKindName(d), "ФНВ-Т");
  d.kind = 49;
  EXPECT_EQ(GetDeviceKindName(d), "Стенд ЭБ");
  d.kind = 50;
  EXPECT_EQ(GetDeviceKindName(d), "Неизвестное устройство");

  struct Case {
    uint8_t id;
    uint16_t version;
    // These two land in sub_variant1 and sub_variant2. For id 9 the second one picks the name, 15
    // against 5, and with 5 the first one decides between the USB text and the other.
    uint8_t address, s10, s11;
    const char* name;
  } cases[] = {
      {0, 3, 0, 0, 0, "ФНВ-Т c автоопределением CRC/classic"},
      {0, 2, 0, 0, 0, "ФНВ-Т c поддержкой CRC протокола без автоопределения"},
      {0, 0, 0, 0, 0, "ФНВ-Т без поддержки CRC протокола"},
      {0, 0, 5, 0, 0, "ФНВ-Т (неизвестная модель)"},
      {8, 1023, 0, 0, 10, "ФНВ-М (транслирующий ФНВ с поддержкой цифрового звука PIC18F2620)"},
      {8, 1024, 0, 0, 10, "ФНВ-МE-ВИДЕО (ФНВ-М ETHERNET + ФВО)"},
      {8, 0x0600, 0, 0, 0, "ЗОД-ВИДЕО-ETHERNET (MCF52233)"},
      {8, 0x0700, 0, 0, 0, "ФНВ-МE (ФНВ-М ETHERNET PIC18F4620)"},
      {9, 0, 0, 0, 15, "ФНВ-DIN"},
      {9, 0, 0, 0, 5, "ФНВ-М через USB"},
      {9, 0, 0, 1, 5, "ФНВ-М (транслирующий ФНВ с поддержкой цифрового звука)"},
      {18, 0, 0, 0, 0, "ЕГЗ5 ЛЧМ"},
      {30, 0, 0, 0, 0, "ЛБН без id "},
      {59, 114, 0, 0, 0, "ДРБФ RS-232/485"},
      {59, 250, 0, 0, 0, "ДРБФ RS-485 П (для т/с КМ-5)"},
      {59, 400, 0, 0, 0, "ДРБФ RS-485 (smd)"},
      {94, 0, 0, 0, 1, "ТДВ-Этажный"},
      {94, 0, 0, 0, 7, "ТДВ-Этажный через USB"},
      {117, 0, 0, 0, 3, "ЗОД блок экстренной связи + ГР"},
      {160, 100, 0, 0, 0, "ЗФР-М Блок диспетчерского контроля (цифровой)"},
      {160, 99, 0, 0, 0, "ЗФР Блок диспетчерского контроля (аналоговый)"},
      {189, 0, 0, 0, 0, "ОКВ"},
      {254, 0, 0, 0, 0, "ЕГЗ1 (охрано пожарный датчик)"},
      {130, 0, 0, 0, 0, "?"},
      {255, 0, 0, 0, 0, "?"},
  };
  for (const Case& c : cases) {
    SRufDevice dev;
    dev.id = c.id;
    dev.version = c.version;
    dev.address = c.address;
    dev.sub_variant1 = c.s10;
    dev.sub_variant2 = c.s11;
    // The cast makes a failure print the id as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(GetDeviceModelName(dev), c.name) << int(c.id);
  }

  SRufDevice a;
  a.id = 7;
  EXPECT_EQ(GetSerialNumberAddress(a), 0);
  a.id = 9;
  EXPECT_EQ(GetSerialNumberAddress(a), 248);
  a.id = 10;
  EXPECT_EQ(GetSerialNumberAddress(a), 32);
}

// The layout is one byte for the first part, two for the second with the low byte first, and a
// check byte that brings the sum of all four to 0 modulo 256. For 12-3456, 3456 is 0x0D80, so the
// check byte is 256 - (12 + 128 + 13) = 103 = 0x67.
TEST(SerialNumbers, ParseFormatAndCheckByte) {
  uint8_t s[4] = {9, 9, 9, 9};
  ParseSerialNumber(s, "12-3456");
  EXPECT_EQ(s[0], 12);
  EXPECT_EQ(s[1] | (s[2] << 8), 3456);
  EXPECT_EQ(s[3], (256 - (12 + 0x80 + 0x0D)) % 256);
  EXPECT_EQ(s[3], 0x67);
  EXPECT_EQ(FormatSerialNumber(s), "12-3456");
  // One flipped bit breaks the sum, and the text becomes the placeholder instead of a wrong
  // number.
  s[3] ^= 1;
  EXPECT_EQ(FormatSerialNumber(s), "- --");
  // Four zero bytes do satisfy the sum rule, so this input needs a refusal of its own.
  uint8_t zero[4] = {};
  EXPECT_EQ(FormatSerialNumber(zero), "- --");
  uint8_t small[4];
  ParseSerialNumber(small, "3-7");
  EXPECT_EQ(FormatSerialNumber(small), "03-0007");
  // Filled beforehand to show that a failed parse clears the output and leaves no old bytes
  // behind.
  uint8_t none[4] = {1, 2, 3, 4};
  EXPECT_FALSE(ParseSerialNumber(none, "1234"));
  for (uint8_t b : none) EXPECT_EQ(b, 0);
}

// A part that is no whole number in its range is no serial number: never
// its leading digits ("7x-5" as 07-0005) nor its low byte or word ("300-5"
// as 44-0005, "12-70000" as 12-4464).
TEST(SerialNumbers, DamagedPartsGiveNoNumber) {
  // Spaces around either part are accepted, and 255-65535 is the largest number the one-byte and
  // two-byte fields can hold.
  uint8_t s[4] = {};
  EXPECT_TRUE(ParseSerialNumber(s, " 12 - 3456 "));
  EXPECT_EQ(FormatSerialNumber(s), "12-3456");
  EXPECT_TRUE(ParseSerialNumber(s, "255-65535"));
  EXPECT_EQ(FormatSerialNumber(s), "255-65535");
  // 256 and 65536 are the first values past those fields. In "12--1" the second part would be -1,
  // which is out of range as well.
  for (const char* damaged : {"7x-5", "abc-5", "-5", "12-", "12-abc", "12-3456x", "300-5", "256-5", "12-70000",
                              "12-65536", "-1-5", "12--1", "1.5-5"}) {
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ParseSerialNumber(bytes, damaged)) << damaged;
    for (uint8_t b : bytes) EXPECT_EQ(b, 0) << damaged;
  }
}

// A type without a name falls back to its decimal number, as 21 and 230 do.
TEST(JournalTexts, TypeNamesAndStateTexts) {
  EXPECT_EQ(GetJournalTypeName(0), "Устройство");
  EXPECT_EQ(GetJournalTypeName(20), "Охранная зона ЕГЗ5");
  EXPECT_EQ(GetJournalTypeName(255), "Сброс тревоги оператором ");
  EXPECT_EQ(GetJournalTypeName(205), "Перезагрузка устройства");
  EXPECT_EQ(GetJournalTypeName(21), "21");
  EXPECT_EQ(GetJournalTypeName(230), "230");

  // For types 3 and 4 the low bits of the value are the loop number and the top bits its
  // condition: 0x85 is loop 5 with bit 7 set, 0xC1 is loop 1 with bits 7 and 6, which gives both
  // words. The bracket repeats the whole value in decimal, 133 and 193.
  struct Case {
    // Numbers hide in the same byte in other ways: 0xF6 is -10 as a signed byte, 123 is 12.3 in
    // tenths, and for type 200 the count shown is the value plus one. For type 249 the address and
    // value form a 16-bit index shown from one, so 0x0101 reads 258, while 0xFFFF means no link.
    SJurRecord record;
    const char* text;
  } cases[] = {
      {Record(3, 0x80, 0x85), "обрыв шлейфа №5 [inf=133]"},
      {Record(3, 0x80, 0x05), "срабатывание шлейфа №5 [inf=5]"},
      {Record(4, 0x80, 0xC1), "обрыв замыкание шлейфа №1 [inf=193]"},
      {Record(3, 0x40, 0x02), "неисправность шлейфа №2 [inf=2]"},
      {Record(3, 0x00, 0x02), "норма шлейфа №2 [inf=2]"},
      {Record(1, 0x20, 0x00), "ОПРОС ВЫКЛЮЧЕН"},
      {Record(1, 0x40, 0x00), "НЕИСПРАВЕН"},
      {Record(1, 0x00, 0xF6), "-10 °C"},
      {Record(0, 0x00, 0x00), "ОК"},
      {Record(204, 0xFF, 0x80), "Концентрация больше 12 %НКПР"},
      {Record(204, 0x00, 123), "Концентрация в %НКПР=12.3"},
      {Record(204, 0xFF, 0x00), "Неизвестная ошибка !"},
      {Record(16, 0x00, 0x88), "Идет проверка: калибровка в норме"},
      {Record(5, 0x00, 0x07), "Замыкание шлейфа ДД №1 ! [inf=7]"},
      {Record(5, 0x00, 0x00), "Норма шлейфа ДД [inf=0]"},
      {Record(5, 0x00, 0x02), "Обрыв шлейфа ДД ! [inf=2]"},
      {Record(2, 0x00, 0x13), "Справа А= 63 Ч=  2"},
      {Record(10, 0x00, 0x11), "Кнопка \"ТЕСТ\" нажата: ГАЗ !"},
      {Record(10, 0x00, 0x06), "???"},
      {Record(17, 0x00, 0x05), "Питание от батарей; Требуется замена батарей; "},
      {Record(18, 0x00, 0x00), "норма [0]"},
      {Record(18, 0x00, 0x21), "Право=> РЫЧАГ  [33]"},
      {Record(200, 0x00, 0x02), "кол-во повторов 3"},
      {Record(248, 0x00, 0x05, 7), "зона №7: О Т "},
      {Record(249, 0x80, 0x01, 0x01), "тревога, связь №  258"},
      {Record(249, 0x00, 0xFF, 0xFF), "связь не найдена"},
      {Record(250, 0x00, 0x00), ""},
      {Record(230, 0x12, 0x34), "id=230 ev=18 inf=52"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDeviceStateText(c.record), c.text) << int(c.record.type);
  // Cut to the buffer.
  EXPECT_EQ(GetDeviceStateText(Record(1, 0x20, 0), 6), "ОПРОС");

  EXPECT_EQ(GetOmvrStateName(3), "набор номера диспетчерской №1");
  EXPECT_EQ(GetOmvrStateName(10), "ожидание (ничего не делает)");
  // A negative state has to give the idle text and must not be used as an index.
  EXPECT_EQ(GetOmvrStateName(-1), "ожидание (ничего не делает)");
}

// Packed, an escape such as $196 counts as one byte: 2 + 3 = 5 against 8 + 3 = 11 unpacked, the
// same 3 bytes being added in both forms.
TEST(LegendRecord, PackedSizeAndEscapes) {
  SLegend box(1, 0, "$196$196");
  EXPECT_EQ(box.PackedSize(true), 5);
  EXPECT_EQ(box.PackedSize(false), 11);
  EXPECT_EQ(DecodeLegendEscapes(box), std::string("\xC4\xC4"));

  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  SLegend raw(2, 3, std::string("A\xC4" "B"));
  EXPECT_EQ(EncodeLegendEscapes(raw), "A$196B");
  // An escape needs three digits after the sign; anything shorter stays as text.
  SLegend plain(2, 3, "$12x $ $1");
  EXPECT_EQ(DecodeLegendEscapes(plain), "$12x $ $1");
  // An escape of a code above 255 is no byte: never that code modulo 256
  // ("$300" is no ',').
  SLegend wide(2, 3, "A$300$255$256");
  EXPECT_EQ(DecodeLegendEscapes(wide), "A$300\xFF$256");
  EXPECT_FALSE(LegendEscapesAreBytes("A$300"));
  // Only complete three-digit escapes are judged, so $30 and $2x5 do not count against the text.
  EXPECT_TRUE(LegendEscapesAreBytes("A$255 $30 $2x5"));

  // Text is cut to 149 characters on construction, and Truncate can only shorten: asking for 150
  // afterwards leaves the 10.
  SLegend longer(0, 0, std::string(200, 'x'));
  EXPECT_EQ(longer.TextLength(), 149u);
  longer.Truncate(10);
  EXPECT_EQ(longer.TextLength(), 10u);
  longer.Truncate(150);
  EXPECT_EQ(longer.TextLength(), 10u);
  // Each 0xB0 becomes the four characters $176, so 100 of them would need 400; the result stops at
  // the same limit of 149.
  SLegend many(0, 0, std::string(100, '\xB0'));
  EXPECT_EQ(EncodeLegendEscapes(many).size(), 149u);
}

}  // namespace
