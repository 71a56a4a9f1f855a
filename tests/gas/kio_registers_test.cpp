// The KIO register block decoders, the serial number's forms and check word,
// the write queue and the module information text.

#include <gtest/gtest.h>

#include <string>

#include "gas/kio_registers.h"
#include "platform/codepage.h"

namespace {

using namespace gas;

// Fills zeroed register blocks by hand and compares what the decoders make of them; no serial line
// and no thread takes part. A serial number is followed from its typed text to packed bytes, on to
// registers and back out of a block, and the write queue then takes its own word form of it. The
// last tests go through the module's information text, a chain of keyed entries kept within a
// fixed length. Each test builds its own block, list or text, so they can run in any order.
KioBlock BlockWithState(int channel, uint16_t state) {
  KioBlock block{};
  block[static_cast<size_t>(channel)] = state;
  return block;
}

TEST(KioDecode, ChannelStateTexts) {
  // A state register carries line flags in its low byte and a sensor code in its high byte. 0x0502
  // gives both texts, bit 1 first and then code 5; 0x0500 gives the code's text alone. Bit 0 wins
  // over the rest, so 0x00FF reads just as switched off. Codes 0x0B and 0x19 still read as normal.
  const struct {
    uint16_t state;
    const char* text;
    const char* lines;
  } cases[] = {
      {0x00C0, "ТРЕВОГА !!!, ТРЕВОГА", "ТРЕВОГА !!!\nТРЕВОГА"},
      {0x00FF, "ВЫКЛЮЧЕН", "ВЫКЛЮЧЕН"},
      {0x0001, "ВЫКЛЮЧЕН", "ВЫКЛЮЧЕН"},
      {0x0502, "Обрыв линии, E4 Пыль в опорн.датчике", "Обрыв линии\nE4 Пыль в опорн.датчике"},
      {0x0500, "E4 Пыль в опорн.датчике", "E4 Пыль в опорн.датчике"},
      {0x0000, "Норма", "Норма"},
      {0x0B00, "Норма", "Норма"},
      {0x1900, "Норма", "Норма"},
      {0x1800, "Прогрев ЧЭ", "Прогрев ЧЭ"},
      {0x003C, "Замыкание линии, Пониженное Uпит, Ошибка обмена, Ошибка КС",
       "Замыкание линии\nПониженное Uпит\nОшибка обмена\nОшибка КС"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const KioBlock block = BlockWithState(3, c.state);
    EXPECT_EQ(KioStateText(block, 3), c.text);
    EXPECT_EQ(KioStateLines(block, 3), c.lines);
  }
}

TEST(KioDecode, ValuesAddressVersionAndControlWord) {
  KioBlock block{};
  // Readings start at register 12 and are signed hundredths: 0xFF38 is -200, that is -2.00.
  block[12 + 2] = 0xFF38;
  EXPECT_TRUE(KioChannelValid(block, 2));
  EXPECT_DOUBLE_EQ(KioConcentration(block, 2), -2.0);
  // A channel's bit in either mask register makes its reading invalid, and an invalid reading
  // comes out as 0.0 instead of the stored -2.0.
  block[kKioRegMaskB] = 1 << 2;
  EXPECT_FALSE(KioChannelValid(block, 2));
  EXPECT_DOUBLE_EQ(KioConcentration(block, 2), 0.0);
  block[kKioRegMaskB] = 0;
  block[kKioRegMaskA] = 1 << 2;
  EXPECT_DOUBLE_EQ(KioConcentration(block, 2), 0.0);
  block[kKioRegMaskA] = 0;
  block[2] = 0x0100;  // a sensor code makes the reading invalid
  EXPECT_DOUBLE_EQ(KioConcentration(block, 2), 0.0);
  // Channels are 0 to 11. Index 12 has to be refused, since 12 + 12 is register 24, where the
  // voltages begin.
  EXPECT_FALSE(KioChannelValid(block, 12));

  block[24] = 100;
  // The current is unsigned with 500 as the full scale over 65536: 65535 gives just under 500,
  // where a signed reading would give a small negative value.
  block[36] = 65535;
  EXPECT_NEAR(KioVoltage(block, 0), 10.13, 1e-9);
  EXPECT_NEAR(KioCurrent(block, 0), 65535 * 500.0 / 65536, 1e-9);

  // The high byte has to be the complement of the address: 0x05 goes with 0xFA. With 0x0505 the
  // pair does not match and the address reads as 0.
  block[kKioRegAddress] = 0xFA05;
  EXPECT_TRUE(KioAddressValid(block));
  EXPECT_EQ(KioAddressOf(block), 5);
  block[kKioRegAddress] = 0x0505;
  EXPECT_FALSE(KioAddressValid(block));
  EXPECT_EQ(KioAddressOf(block), 0);

  block[kKioRegVersion] = 0x0102;
  block[kKioRegChecksum] = 0x00AB;
  EXPECT_EQ(KioVersionText(block), "1.2");
  EXPECT_EQ(KioChecksumText(block), "00AB");

  // Bit 0 of each channel's state becomes that channel's bit in the control word: channels 1 and
  // 11 set theirs, while channel 5 with 0x00C0 sets none. Of the mask register the 0x4000 is kept
  // and the low twelve bits are dropped.
  KioBlock control{};
  control[kKioRegMaskA] = 0x4000 | 0x0FFF;
  control[1] = 0x0041;
  control[11] = 0x0001;
  control[5] = 0x00C0;
  EXPECT_EQ(KioControlWord(control), 0x4000 | (1 << 1) | (1 << 11));
}

TEST(KioSerialNumber, PackParseTextAndCheckWord) {
  const KioSerial serial = KioSerialParse("12-12345");
  // The number is stored two decimal digits to a byte, lowest pair first (45 23 01), then the
  // prefix 12, two zero bytes and the check word.
  EXPECT_EQ(serial, (KioSerial{0x45, 0x23, 0x01, 0x12, 0x00, 0x00, 0xB9, 0xCA}));
  EXPECT_EQ(KioSerialText(serial), "12-012345");
  // Without a dash the whole text is the number and the prefix is 0.
  EXPECT_EQ(KioSerialParse("7"), KioSerialPack(7, 0));
  EXPECT_EQ(KioSerialParse("  12-012345"), serial);
  EXPECT_EQ(KioSerialText(KioSerial{}), "-------");
  const auto registers = KioSerialRegisters(serial);
  // Read registers hold the earlier byte low (45 23 gives 0x2345), written words hold it high
  // (0x4523). Mixing up the two forms would give a module a wrong serial.
  EXPECT_EQ(registers, (std::array<uint16_t, 4>{0x2345, 0x1201, 0x0000, 0xCAB9}));
  EXPECT_TRUE(KioSerialCheckOk(registers));
  EXPECT_FALSE(KioSerialCheckOk(std::array<uint16_t, 4>{0x2345, 0x1201, 0x0000, 0x0000}));
  EXPECT_EQ(KioSerialWriteWords(serial), (std::array<uint16_t, 4>{0x4523, 0x0112, 0x0000, 0xB9CA}));
  KioBlock block{};
  for (size_t k = 0; k < 4; ++k) block[kKioRegSerial + k] = registers[k];
  EXPECT_TRUE(KioSerialEqual(KioSerialOf(block), serial));
}

TEST(KioSerialNumber, TextsWithoutDigitsGiveTheAllZeroSerial) {
  // The unknown serial's text reads back as the unknown serial (a module
  // list saved with it loads as it was), not as 00-000000 with a check word.
  for (const char* text : {"", "-------", "  -"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(KioSerialZero(KioSerialParse(text)));
    EXPECT_EQ(KioSerialText(KioSerialParse(text)), "-------");
  }
  EXPECT_EQ(KioSerialText(KioSerialParse("0-0")), "00-000000");
}

TEST(KioWriteTasks, QueueOrderAndSerialRefusal) {
  KIO_WRITE_TASK_LIST list;
  KioQueueRegisterWrite(list, 5, 0, 0x0008);
  // The all-zero serial is refused and leaves nothing in the queue, so two tasks remain to be
  // popped.
  EXPECT_FALSE(KioQueueSerialWrite(list, 5, KioSerial{}));
  EXPECT_TRUE(KioQueueSerialWrite(list, 5, KioSerialPack(12, 12345)));
  EXPECT_EQ(list.Size(), 2u);
  KIO_WRITE_TASK task;
  ASSERT_TRUE(list.Pop(task));
  EXPECT_EQ(task.first, 0);
  EXPECT_EQ(task.count, 1);
  EXPECT_EQ(task.values[0], 0x0008);
  ASSERT_TRUE(list.Pop(task));
  EXPECT_EQ(task.first, kKioRegNewSerial);
  EXPECT_EQ(task.count, 4);
  EXPECT_EQ(task.values[0], 0x4523);
  EXPECT_FALSE(list.Pop(task));
  KioQueueRegisterWrite(list, 1, 1, 1);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
}

TEST(KioInformation, PartsCoverTheArea) {
  size_t registers = 0;
  for (int k = 0; k < kKioInfoParts; ++k) {
    const KioInfoPart part = KioInfoPartOf(k);
    // The offset counts bytes, two for each register, so every part starts where the one before it
    // ended: 48 + 7 * 64 = 496 registers.
    EXPECT_EQ(part.offset, registers * 2);
    registers += part.count;
  }
  EXPECT_EQ(KioInfoPartOf(0).first, 0x3010);
  EXPECT_EQ(KioInfoPartOf(0).count, 48);
  EXPECT_EQ(KioInfoPartOf(7).first, 0x31C0);
  EXPECT_EQ(registers, 496u);
}

TEST(KioInformation, LookUpAndAppend) {
  const std::string text = cp::Utf8ToCp1251("0~Котельная1~Вход2~Склад");
  KIO_INFO info;
  EXPECT_EQ(info.GetValue('0'), "");
  info.SetText(text);
  // An entry is a key character, a tilde and the value. The character just before the next tilde
  // is already the next key, so the 1 after the first name is not part of it.
  EXPECT_EQ(cp::Cp1251ToUtf8(info.GetValue('0')), "Котельная");
  EXPECT_EQ(cp::Cp1251ToUtf8(info.GetValue('1')), "Вход");
  EXPECT_EQ(cp::Cp1251ToUtf8(info.GetValue('2')), "Склад");
  EXPECT_EQ(info.GetValue('3'), "");

  // Of the two ones the first ends the value and the second is the next key.
  info.SetText(cp::Utf8ToCp1251("0~Блок 11~Север"));
  EXPECT_EQ(cp::Cp1251ToUtf8(info.GetValue('0')), "Блок 1");
  EXPECT_EQ(cp::Cp1251ToUtf8(info.GetValue('1')), "Север");

  // A tilde inside a value cuts it: the b before it is taken for a key.
  info.SetText("0~ab~cd1~x");
  EXPECT_EQ(info.GetValue('0'), "a");

  KIO_INFO empty;
  empty.valid = true;
  for (int n = 0; n <= 12; ++n) empty.AppendValue(KioInfoKey(n), "");
  // Keys run on from '0' by character code, so 10, 11 and 12 are ':', ';' and '<'; 13 empty
  // entries take 26 characters.
  EXPECT_EQ(empty.Text(), "0~1~2~3~4~5~6~7~8~9~:~;~<~");
  EXPECT_EQ(empty.Text().size(), 26u);

  KIO_INFO last;
  last.SetText("<~" + std::string(300, 'z'));
  // A value is cut at 255 characters when looked up.
  EXPECT_EQ(last.GetValue('<'), std::string(255, 'z'));

  KIO_INFO full;
  full.SetText(std::string(990, 'a'));
  // A text of 990 characters takes nothing more, while one of 980 is filled up to 991. That is one
  // less than the 992 bytes of the 496 registers.
  full.Append("bcd");
  EXPECT_EQ(full.Text().size(), 990u);
  KIO_INFO nearly;
  nearly.SetText(std::string(980, 'a'));
  nearly.Append(std::string(50, 'b'));
  EXPECT_EQ(nearly.Text().size(), 991u);
  KIO_INFO cut;
  cut.SetText(std::string(2000, 'q'));
  EXPECT_EQ(cut.Text().size(), 991u);
}

}  // namespace
