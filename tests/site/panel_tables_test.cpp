// The operator panel's tables: the fire and guard record files, the message
// list in code page 866, the record encodings and the import of sensors.

#include "site/panel_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "outside_tools.h"
#include "platform/codepage.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string PanelTablesFixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

// A save writes the list's full capacity, not its row count, so lists that were never filled still
// give files of full size.
TEST(PanelFiles, NewTablesSaveAsTheirEmptyImages) {
  TempDir dir;
  TUVL01List fire(256);
  TUVL02List guard(256);
  TUVLMessList messages(512);
  ASSERT_TRUE(fire.SaveToFile(dir.File("object.01")));
  ASSERT_TRUE(guard.SaveToFile(dir.File("object.02")));
  ASSERT_TRUE(messages.SaveToFile(dir.File("object.msg")));
  // 256 records of 8 bytes make 2048 zero bytes; the guard file has the same size, seen below as
  // 4096 hex digits, two to a byte.
  EXPECT_EQ(ReadFileBytes(dir.File("object.01")), std::string(2048, '\0'));
  EXPECT_EQ(sitetest::XxdHex(dir.File("object.02")), std::string(4096, '0'));
  std::string lines;
  for (int i = 0; i < 512; ++i) lines += "|\r\n";
  EXPECT_EQ(ReadFileBytes(dir.File("object.msg")), lines);
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.msg"))));
}

TEST(PanelFiles, GoldenFilesRoundTrip) {
  TUVL01List fire(256);
  // The arguments are type, address, channel, fragment, picket, G and message. Channel 2 comes
  // back as a mask with bit 2 set, which is 4.
  ASSERT_TRUE(fire.AddSensor(8, 5, 2, 1, 299, false, 257));
  const SUvlFireValues v = site::DecodeUvlFire(fire.at(0));
  EXPECT_EQ(v.type, 8);
  EXPECT_EQ(v.heat_mask, 4);
  EXPECT_EQ(v.picket, 299);
  EXPECT_EQ(v.message, 257);
  EXPECT_EQ(v.t_max, 60);
  EXPECT_EQ(v.dt, 4);
  TempDir dir;
  ASSERT_TRUE(fire.SaveToFile(dir.File("object.01")));
  EXPECT_EQ(ReadFileBytes(dir.File("object.01")), ReadFileBytes(PanelTablesFixture("object.01")));
  // Byte by byte: 0x05 is the address and 0x04 the heat mask. 0x2b and 0x01 are the low bytes of
  // picket 299 (0x12B) and message 257 (0x101), whose ninth bits share 0x88 with type 8 and 0x21
  // with fragment 1. 0x7c is 15 * 8 + 4, that is t_max 60 in steps of 4 above dt 4.
  EXPECT_EQ(sitetest::XxdHex(dir.File("object.01")).substr(0, 16), "880504212b017c00");
  TUVL01List back(256);
  ASSERT_TRUE(back.LoadFromFile(PanelTablesFixture("object.01")));
  // Loading counts the zero records too, so the list read back has 256 rows where the saved one
  // had a single sensor; only row 0 is compared.
  EXPECT_EQ(back.count(), 256);
  EXPECT_FALSE(back.IsModified());
  // The explicit length of 8 matters: records contain zero bytes, which would end a plain C string
  // early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.at(0).bytes), 8),
            std::string(reinterpret_cast<const char*>(fire.at(0).bytes), 8));

  TUVLMessList messages(512);
  SUvlMessRecord m;
  // Set takes code page 1251 text, the file holds code page 866, and GetText gives UTF-8, so this
  // round trip passes through all three.
  m.Set(cp::Utf8ToCp1251("Пожарный датчик"), cp::Utf8ToCp1251("Склад №2"));
  // AddUnique returns the index of the message, which is the number a sensor record stores.
  EXPECT_EQ(messages.AddUnique(m), 0);
  m.Set("ABC", "");
  EXPECT_EQ(messages.AddUnique(m), 1);
  ASSERT_TRUE(messages.SaveToFile(dir.File("object.msg")));
  EXPECT_EQ(ReadFileBytes(dir.File("object.msg")), ReadFileBytes(PanelTablesFixture("object.msg")));
  const std::string text = sitetest::IconvToUtf8(dir.File("object.msg"), "CP866");
  EXPECT_EQ(text.substr(0, text.find('\r')), "Пожарный датчик|Склад №2");
  TUVLMessList read(512);
  ASSERT_TRUE(read.LoadFromFile(PanelTablesFixture("object.msg")));
  EXPECT_EQ(read.count(), 512);
  std::string got;
  ASSERT_TRUE(read.GetText(0, 0, 100, &got));
  EXPECT_EQ(got, "Пожарный датчик|Склад №2");
  // The second argument picks the part: 0 for both joined by "|", 1 or 2 for one line. The size
  // counts a terminator, so 4 leaves room for three characters.
  ASSERT_TRUE(read.GetText(0, 2, 4, &got));
  EXPECT_EQ(got, "Скл");
  EXPECT_FALSE(read.GetText(600, 1, 100, &got));
  EXPECT_EQ(got, "?");
}

TEST(PanelFiles, ShortAndMissingFiles) {
  TempDir dir;
  WriteFileBytes(dir.File("short.01"), std::string(1000, '\x01'));
  TUVL01List fire(256);
  EXPECT_FALSE(fire.LoadFromFile(dir.File("short.01")));
  // 1000 bytes hold 125 whole records of 8. The load reports failure yet keeps them, whereas a
  // missing file leaves the list empty.
  EXPECT_EQ(fire.count(), 125);  // what the file holds stays
  EXPECT_FALSE(fire.LoadFromFile(dir.File("none.01")));
  EXPECT_EQ(fire.count(), 0);
  TUVL02List full(256);
  ASSERT_TRUE(full.LoadFromBytes(std::string(2048, '\x02')));
  EXPECT_FALSE(full.InsertEmpty(3));  // full: refused, nothing changed
  EXPECT_EQ(full.at(3).bytes[0], 2);
  EXPECT_FALSE(full.IsModified());
  full.Delete(0);
  // The rows above the deleted one move down, and the last slot is zeroed instead of keeping a
  // stale copy of its record.
  EXPECT_EQ(full.at(255).bytes[0], 0);
  EXPECT_TRUE(full.IsModified());

  // A first part over 16 characters runs on into line 2, "|" included.
  TUVLMessList messages(512);
  ASSERT_TRUE(messages.LoadFromBytes("ABCDEFGHIJKLMNOPQR|xy\r\n|\r\nno bar\r\n"));
  std::string got;
  messages.GetText(0, 2, 100, &got);
  EXPECT_EQ(got, "QR|xy");
  messages.GetText(2, 1, 100, &got);
  EXPECT_EQ(got, "no bar");
  EXPECT_EQ(messages.count(), 3);
}

TEST(PanelImport, RangesTypesAndMessages) {
  TUVL01List fire(256);
  TUVL02List guard(256);
  TUVLMessList messages(512);
  std::string text;
  struct Case {
    unsigned fragment;
    unsigned picket;
    const char* error;
  };
  // Fragments 1 to 32 and pickets up to 999 pass. The cases share one text, so the last one also
  // shows that success clears an earlier error.
  const Case cases[] = {
      {0, 1, "Неверный номер фрагмента 0 для устройства №7 канал 1 (Датчик) для 01 УВЛ !"},
      {33, 1, "Неверный номер фрагмента 33 для устройства №7 канал 1 (Датчик) для 01 УВЛ !"},
      {1, 1000, "Неверный номер пикета 1000 для устройства №7 канал 1 (Датчик) для 01 УВЛ !"},
      {32, 999, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportUvlFireSensor(&fire, &messages, 1, 7, 1, c.fragment, c.picket, false, "Датчик", &text),
              c.error[0] == 0);
    EXPECT_EQ(text, c.error);
  }
  ASSERT_EQ(fire.count(), 1);
  EXPECT_EQ(site::DecodeUvlFire(fire.at(0)).fragment, 0);  // 32 kept in five bits
  EXPECT_EQ(site::DecodeUvlFire(fire.at(0)).picket, 999);
  // The range check comes before the message is added: "Дверь" leaves no entry, which the message
  // count of 1 below relies on.
  EXPECT_FALSE(ImportUvlGuardSensor(&guard, &messages, 2, 9, 3, 1, 1000, true, "Дверь", &text));
  EXPECT_EQ(text, "Неверный номер пикета 1000 для устройства №9 канал 3 (Дверь) для 02 УВЛ !");

  // Names equal but for letter case share one message.
  ASSERT_TRUE(ImportUvlFireSensor(&fire, &messages, 2, 8, 0, 1, 1, false, "дАТЧИК", &text));
  EXPECT_EQ(messages.count(), 1);
  EXPECT_EQ(site::DecodeUvlFire(fire.at(1)).message, 0);
  // A 40-character name: characters 1-16 and 17-32.
  ASSERT_TRUE(ImportUvlFireSensor(&fire, &messages, 4, 9, 0, 1, 1, false, "АБВГДЕЖЗИЙКЛМНОП0123456789abcdefXXXXXXXX",
                                  &text));
  std::string line;
  // Characters 33 to 40, the run of X, are dropped.
  messages.GetText(1, 1, 100, &line);
  EXPECT_EQ(line, "АБВГДЕЖЗИЙКЛМНОП");
  messages.GetText(1, 2, 100, &line);
  EXPECT_EQ(line, "0123456789abcdef");
  EXPECT_FALSE(ImportUvlFireSensor(&fire, &messages, 3, 9, 0, 1, 1, false, "Х", &text));
  EXPECT_EQ(text, "Неверный тип устройства для 01 УВЛ для устройства №9 (Х)");
  // Unlike a bad fragment or picket, a bad type is found only after the name has been stored, so
  // "Х" is the third message although no sensor row uses it.
  EXPECT_EQ(messages.count(), 3);  // the message stays

  // Guard: microwave direction byte, contact bit, G as 128.
  ASSERT_TRUE(ImportUvlGuardSensor(&guard, &messages, 1, 10, 0x5A, 2, 300, true, "Объём", &text));
  ASSERT_TRUE(ImportUvlGuardSensor(&guard, &messages, 2, 11, 3, 2, 300, false, "Окно", &text));
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(0)).direction, 0x5A);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(0)).g, 128);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(1)).contacts, 8);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(1)).picket, 300);
  EXPECT_FALSE(ImportUvlGuardSensor(&guard, &messages, 4, 11, 3, 2, 300, false, "Окно", &text));
  EXPECT_EQ(text, "Неверный тип устройства для 02 УВЛ для устройства №11 (Окно)");

  // Merge: the later row of the address takes the type and the heat channel.
  TUVL01List two(4);
  two.AddSensor(1, 5, 0, 1, 1, false, 0);
  two.AddSensor(2, 5, 0, 1, 1, false, 0);
  // Both rows have address 5 and only the second changes: its type becomes 2 | 8 = 10, and channel
  // 3 sets heat bit 8. With an empty name no message list is needed.
  ASSERT_TRUE(MergeUvlFireSensor(&two, nullptr, 8, 5, 3, 0, 0, false, "", &text));
  EXPECT_EQ(two.at(1).bytes[0], 2 | 8);
  EXPECT_EQ(two.at(1).bytes[2], 8);
  EXPECT_EQ(two.at(0).bytes[0], 1);
  EXPECT_FALSE(MergeUvlFireSensor(&two, nullptr, 8, 6, 3, 0, 0, false, "", &text));
  EXPECT_EQ(text, "Устройство с адресом 6 не найдено в панели 01 УВЛ !");
  EXPECT_FALSE(MergeUvlFireSensor(&two, nullptr, 3, 5, 3, 0, 0, false, "", &text));
  EXPECT_EQ(text, "Неверный тип устройства для 01 УВЛ для устройства №5");

  // Full lists.
  TUVLMessList one(1);
  TUVL01List none(0);
  // The order of these two calls matters: this one fails for want of a row but still puts "А" into
  // the only message slot, so the next call, whose fire list has room, fails on the message.
  EXPECT_FALSE(ImportUvlFireSensor(&none, &one, 1, 3, 0, 1, 1, false, "А", &text));
  EXPECT_EQ(text, "Слишком много строк 01 УВЛ для устройства №3 (А)");
  EXPECT_FALSE(ImportUvlFireSensor(&fire, &one, 1, 3, 0, 1, 1, false, "Б", &text));
  EXPECT_EQ(text, "Слишком много сообщений УВЛ, устройство №3 (Б)");
}

TEST(PanelRecords, EncodeDecodeRoundTrip) {
  SUvlFireValues f;
  f.type = 0x11;
  f.address = 200;
  f.heat_mask = 0x81;
  // 124 is 31 steps of 4, the most five bits hold; with dt 7 in the other three bits the shared
  // byte is full. Message 511 likewise fills its nine bits.
  f.t_max = 124;
  f.dt = 7;
  f.fragment = 31;
  f.picket = 999;
  f.g = 1;
  f.message = 511;
  const SUvlFireValues f2 = site::DecodeUvlFire(site::EncodeUvlFire(f));
  EXPECT_EQ(f2.type, f.type);
  EXPECT_EQ(f2.t_max, 124);
  EXPECT_EQ(f2.dt, 7);
  EXPECT_EQ(f2.picket, 999);
  EXPECT_EQ(f2.g, 1);
  EXPECT_EQ(f2.message, 511);
  EXPECT_EQ(site::EncodeUvlFire(f).bytes[7], 0);
  SUvlGuardValues g;
  g.type = 4;
  // Picket 768 (0x300) and message 256 (0x100) have zero low bytes, so they survive only if their
  // high bits are packed and unpacked correctly.
  g.picket = 768;
  g.g = 128;
  g.message = 256;
  const SUvlGuardValues g2 = site::DecodeUvlGuard(site::EncodeUvlGuard(g));
  EXPECT_EQ(g2.picket, 768);
  EXPECT_EQ(g2.g, 128);
  EXPECT_EQ(g2.message, 256);
  // A channel of 8 or more leaves the masks unchanged.
  EXPECT_EQ(MakeUvlFireRecord(8, 1, 8, 1, 1, false, 0).bytes[2], 0);
  EXPECT_EQ(MakeUvlGuardRecord(2, 1, 9, 1, 1, false, 0).bytes[3], 0);
}

TEST(PanelTextForms, TablesAsTextAndBack) {
  TUVL01List fire(256);
  ASSERT_TRUE(fire.AddSensor(8, 5, 2, 1, 299, true, 257));
  const std::string fire_text = site::FormatUvlFireText(fire);
  EXPECT_EQ(fire_text.substr(0, fire_text.find('\n') + 1),
            "  8      5              4    60     4        1   299 1       257\r\n");
  // The text form also covers the whole capacity: one sensor and 255 empty rows.
  EXPECT_EQ(std::count(fire_text.begin(), fire_text.end(), '\n'), 256);
  TUVL01List fire_back(256);
  site::ParseUvlFireText(fire_text, &fire_back);
  EXPECT_EQ(fire_back.count(), 256);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fire_back.at(0).bytes), 8),
            std::string(reinterpret_cast<const char*>(fire.at(0).bytes), 8));
  // A damaged line (eight numbers of nine, a number's leading digits, an
  // address past a byte, ten numbers) is an empty row: none of its numbers
  // is taken, none is cut to its field.
  for (const char* damaged : {"8 5 4 60 4 1 299 1\r\n", "8 5x 4 60 4 1 299 1 257\r\n", "8 261 4 60 4 1 299 1 257\r\n",
                              "8 5 4 60 4 1 299 1 257 3\r\n", "8 5 4 60 4 1 1024 1 257\r\n"}) {
    site::ParseUvlFireText(damaged, &fire_back);
    // Parsing replaces the former rows, so the 256 from above become one. Address 261 cut to a
    // byte would have passed as 5, the address of the good line.
    ASSERT_EQ(fire_back.count(), 1) << damaged;
    EXPECT_EQ(site::DecodeUvlFire(fire_back.at(0)).type, 0) << damaged;
    EXPECT_EQ(site::DecodeUvlFire(fire_back.at(0)).address, 0) << damaged;
    EXPECT_FALSE(site::IsWholeUvlFireLine(damaged)) << damaged;
  }
  EXPECT_TRUE(site::IsWholeUvlFireLine("  8      5              4    60     4        1   299 1       257\r\n"));

  // The guard G column holds 128.
  TUVL02List guard(4);
  site::ParseUvlGuardText("  2     11           0        8        2   300 128       256\r\nbad\r\n", &guard);
  // The unreadable second line still takes a row, so the rows after a bad line keep their
  // positions.
  ASSERT_EQ(guard.count(), 2);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(0)).g, 128);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(0)).message, 256);
  EXPECT_EQ(site::DecodeUvlGuard(guard.at(1)).type, 0);
  EXPECT_EQ(site::FormatUvlGuardText(guard).substr(0, 62),
            "  2     11           0        8        2   300 128       256\r\n");

  TUVLMessList messages(4);
  // Overlong parts are cut at different ends: the last 16 characters before the bar stay, dropping
  // "01", but the first 15 after it, dropping "fg".
  site::ParseUvlMessText(cp::Utf8ToCp1251("Тревога|Склад\r\nбез черты\r\n0123456789ABCDEFGH|0123456789abcdefg\r\n"), &messages);
  ASSERT_EQ(messages.count(), 3);
  std::string text;
  messages.GetText(0, 0, 100, &text);
  EXPECT_EQ(text, "Тревога|Склад");
  messages.GetText(1, 0, 100, &text);
  EXPECT_EQ(text, "|");
  messages.GetText(2, 0, 100, &text);
  EXPECT_EQ(text, "23456789ABCDEFGH|0123456789abcde");  // 16 before, 15 after
  // Three messages in a list of four give four lines, the unused one as a bare bar. This text is
  // in code page 1251, unlike the saved file.
  EXPECT_EQ(site::FormatUvlMessText(messages), cp::Utf8ToCp1251("Тревога|Склад\r\n|\r\n23456789ABCDEFGH|0123456789abcde\r\n|\r\n"));
}

}  // namespace
