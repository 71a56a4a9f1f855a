// DMX scene frames and scripts: the ".frm" section with its keys in order
// (also with a Russian LC_NUMERIC), loads of damaged sections, the time
// parser, parameter texts and lamp colours, the list's channel operations,
// ".dst" scripts and raw ".dmx" files, and a save that fails half-way.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "lighting/dmx_frame.h"
#include "platform/codepage.h"
#include "foundation/number_text.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using lighting::DMX512FRAME;
using lighting::DMX512FRAME_LIST;

// Keys of a section in file order.
std::vector<std::string> DmxSectionKeys(const std::string& path, const std::string& section) {
  // Works on the raw bytes and not through the ini reader, so the order, the exact number format
  // and keys written twice all show up in the result.
  std::vector<std::string> keys;
  const std::string text = testsupport::ReadFileBytes(path);
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline is still read; start then moves past the end and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The whole header line is compared, so "Frame1" does not match [Frame10]. Any other header
    // closes the section.
    if (!line.empty() && line[0] == '[') inside = line == "[" + section + "]";
    else if (inside && line.find('=') != std::string::npos) keys.push_back(line);
    start = end + 1;
  }
  return keys;
}

// Sets a few channels of each kind and leaves the rest at their defaults. Indexes here count from
// 0 and keys in the file from 1, so Value[2] is expected as C3 and Lamp[9] as T10.
DMX512FRAME DmxSampleFrame() {
  DMX512FRAME f;
  f.Len = 512;
  f.SetValue(2, 200);
  f.SetValue(6, 7);
  f.Lamp[9] = 1;
  f.Lamp[10] = 2;
  f.Lamp[11] = 3;
  f.SetName(0, "Прожектор");
  f.Action = lighting::kDmxSet;
  f.Pause = 1.5;
  return f;
}

// Time is not part of this comparison, so a TIME step needs a check of its own. Pause is compared
// exactly, which works for values such as 1.5 that a double holds without rounding.
bool DmxSameFrame(const DMX512FRAME& a, const DMX512FRAME& b) {
  return a.Len == b.Len && a.Value == b.Value && a.Lamp == b.Lamp && a.Action == b.Action && a.Pause == b.Pause &&
         a.Target == b.Target && a.Name == b.Name;
}

TEST(DmxFrame, FrameFileHoldsExactlyItsKeysInOrder) {
  testsupport::TempDir dir;
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    testsupport::ScopedLocale numeric(LC_NUMERIC, locale);
    // A locale that is not installed is skipped, since the run would not exercise the decimal
    // comma.
    if (!numeric.active()) continue;
    const std::string path = dir.File(std::string("frame_") + (locale[0] == 'C' ? "c" : "ru") + ".frm");
    const DMX512FRAME frame = DmxSampleFrame();
    ASSERT_TRUE(lighting::SaveFrameFile(path, frame));
    // Only channels that differ from zero or have a name get keys, names are stored in code page
    // 1251, and the pause keeps its decimal point under the Russian locale too.
    const std::vector<std::string> expected = {"Len=512", "C3=200", "C7=7",  "T10=1", "T11=2",
                                               "T12=3",   "N1=" + cp::Utf8ToCp1251("Прожектор"), "A=0", "P=1.500000"};
    EXPECT_EQ(DmxSectionKeys(path, "Frame"), expected) << locale;
    DMX512FRAME back;
    ASSERT_TRUE(lighting::LoadFrameFile(path, &back));
    EXPECT_TRUE(DmxSameFrame(back, frame)) << locale;
    EXPECT_EQ(back.GetName(0), "Прожектор");
  }
}

TEST(DmxFrame, DamagedSectionsAreRefusedNotCut) {
  testsupport::TempDir dir;
  const std::string path = dir.File("damaged.frm");
  testsupport::WriteFileBytes(path, "[Frame]\r\nLen=3\r\nC3=200\r\nT1=2\r\nA=3\r\nP=2,25\r\n[Empty]\r\nA=1\r\n"
                                    "[Long]\r\nLen=600\r\n[Wide]\r\nLen=2\r\nC2=300\r\n");
  TFastIniFile ini(path);
  DMX512FRAME f;
  // The missing keys C1, C2, T2 and T3 are no fault, and the pause "2,25" is read with its comma.
  ASSERT_TRUE(f.LoadFromIni(ini, "Frame"));
  EXPECT_EQ(f.Len, 3);
  EXPECT_EQ(f.Value[2], 200);
  EXPECT_EQ(f.Lamp[0], 2);
  EXPECT_EQ(f.Action, lighting::kDmxFader);
  EXPECT_DOUBLE_EQ(f.Pause, 2.25);
  // A section without Len leaves 0 channels, while a section that does not exist leaves the
  // default 512. Both return false, so Len tells them apart.
  EXPECT_FALSE(f.LoadFromIni(ini, "Empty"));
  EXPECT_EQ(f.Len, 0);
  EXPECT_FALSE(f.LoadFromIni(ini, "Missing"));
  EXPECT_EQ(f.Len, 512);
  // More channels than a universe has, a value no byte holds: refused, never
  // cut to 512 or to the low 8 bits.
  for (const char* section : {"Long", "Wide"}) {
    // Each section gets a fresh check, so a fault found in the first cannot make the second look
    // refused.
    foundation::SavedFileCheck check(path, testsupport::ReadFileBytes(path));
    EXPECT_FALSE(f.LoadFromIni(ini, section, &check)) << section;
    EXPECT_FALSE(check.ok()) << section;
  }
  // Reading a file that is not there makes none.
  EXPECT_FALSE(lighting::LoadFrameFile(dir.File("none.frm"), &f));
  EXPECT_FALSE(sys::FileExists(dir.File("none.frm")));
}

TEST(DmxFrame, TimesAndParameterTexts) {
  const struct {
    const char* text;
    const char* shown;
  } times[] = {{"25:10:10", "00:10:10"}, {"7:5", "07:05:00"}, {"12:60", "12:00:00"}, {"23:59:59", "23:59:59"},
               {"24:00:00", "00:00:00"}, {"abc", "00:00:00"}, {" 9:08:07", "09:08:07"}};
  // Each part is judged by itself: "25:10:10" loses only its hour and "12:60" only its minutes.
  // Missing parts count as 0, so "7:5" is 07:05:00.
  for (const auto& t : times) EXPECT_EQ(lighting::DmxTimeText(lighting::StrToDmxTime(t.text)), t.shown) << t.text;

  testsupport::ScopedLocale numeric(LC_NUMERIC, "C");
  DMX512FRAME f;
  f.Action = lighting::kDmxGoto;
  // The default target is frame 0, shown to the user as 1.
  EXPECT_EQ(f.GetParamText(), "1");
  EXPECT_EQ(f.GetActionName(), "GOTO");
  f.Action = lighting::kDmxPause;
  // The expected texts are built with the separator the system reports, so the test does not
  // depend on the machine's regional settings.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  for (const auto& [pause, text] : std::vector<std::pair<double, std::string>>{
           {0.25, "0" + sep + "25"}, {1.5, "1" + sep + "5"}, {2.0, "2"}, {0.125, "0" + sep + "125"}})
  {
    f.Pause = pause;
    EXPECT_EQ(f.GetParamText(), text + " с") << pause;
  }
  // A pause from a damaged file beyond any count of milliseconds is shown
  // whole.
  f.Pause = 1.3e93;
  // 1.3e93 has 94 digits before the point; more than 90 bytes means they were written out and not
  // shortened to an exponent.
  EXPECT_GT(f.GetParamText().size(), 90u) << f.GetParamText();
  EXPECT_EQ(f.GetParamText().find(foundation::SystemDecimalSeparator()), std::string::npos);
  EXPECT_TRUE(f.GetParamText().ends_with(" с"));
  f.Action = 9;
  EXPECT_EQ(f.GetActionName(), "-");
  EXPECT_EQ(f.GetParamText(), "");
  f.Action = lighting::kDmxTime;
  f.Time = lighting::StrToDmxTime("06:30:00");
  EXPECT_EQ(f.GetParamText(), "06:30:00");
}

TEST(DmxFrame, LampColoursComeFromTheRedGreenBlueTriple) {
  DMX512FRAME f;
  f.Len = 512;
  f.Lamp[9] = 1;
  f.Lamp[10] = 2;
  f.Lamp[11] = 3;
  f.Value[9] = 10;
  f.Value[10] = 20;
  f.Value[11] = 30;
  // Any channel of the lamp gives the colour of the whole lamp, with red in the low byte: 10, 20
  // and 30 make 0x1E140A.
  for (int channel : {9, 10, 11}) EXPECT_EQ(f.GetColor(channel), 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(f.GetColor(8), 0xFFFFFFu);
  f.Lamp[511] = 1;  // a red channel with no room for its lamp
  EXPECT_EQ(f.GetColor(511), 0xFFFFFFu);
  // A GOTO step has no lamp colour to show, so even a marked channel reads as white.
  f.Action = lighting::kDmxGoto;
  EXPECT_EQ(f.GetColor(10), 0xFFFFFFu);
  f.SetValue(512, 9);
  f.SetName(600, "x");
  f.SetName(1, "Очень длинное имя канала");
  // The cut is at 16 characters, not bytes; in UTF-8 each of these Cyrillic letters takes two.
  EXPECT_EQ(f.GetName(1), "Очень длинное им");
}

TEST(DmxFrame, ScriptListAndFile) {
  DMX512FRAME_LIST list;
  EXPECT_EQ(list.GetLen(), 512);
  // An empty list has no frame to insert after, so nothing is added and the result is null.
  EXPECT_EQ(list.InsertAfter(0), nullptr);
  list.Add()->Action = lighting::kDmxTime;
  list.Get(0)->Time = lighting::StrToDmxTime("07:00");
  list.Add()->Action = lighting::kDmxGoto;
  ASSERT_NE(list.InsertAfter(1), nullptr);  // after the last: appended
  EXPECT_EQ(list.Count(), 3);
  // Zero is not kept as a channel count; the list goes back to the full 512.
  list.SetLen(0);
  EXPECT_EQ(list.GetLen(), 512);
  list.SetLen(24);
  EXPECT_EQ(list.Get(2)->Len, 24);
  list.SetName(3, "Зал");
  list.Get(0)->Lamp[5] = 2;
  // The lamp mark was set on frame 0 alone, and this call carries it to the other frames.
  list.SyncChannels();
  EXPECT_EQ(list.Get(2)->Lamp[5], 2);
  EXPECT_EQ(list.GetName(3), "Зал");

  testsupport::TempDir dir;
  const std::string path = dir.File("script.dst");
  {
    // The writer lives in its own block, so it is gone before the file is opened for reading.
    TFastIniFile ini(path, true);
    list.SaveToIni(ini);
    ASSERT_TRUE(ini.Save());
  }
  DMX512FRAME_LIST back;
  TFastIniFile ini(path);
  foundation::SavedFileCheck check(path, testsupport::ReadFileBytes(path));
  ASSERT_TRUE(back.LoadFromIni(ini, check)) << check.error();
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetLen(), 24);
  EXPECT_EQ(back.Get(0)->GetParamText(), "07:00:00");
  EXPECT_EQ(back.Get(1)->GetActionName(), "GOTO");
  // A GOTO step stores its target, counted from 0, in G and has no P key. Lamp marks and names are
  // repeated in each frame's section.
  EXPECT_EQ(DmxSectionKeys(path, "Frame1"), (std::vector<std::string>{"Len=24", "T6=2", "N4=" + cp::Utf8ToCp1251("Зал"), "A=4", "G=0"}));
  // A count larger than the sections: the frames up to the first gap.
  testsupport::WriteFileBytes(path, "[Setup]\r\nCount=5\r\n[Frame0]\r\nLen=10\r\nA=0\r\n[Frame2]\r\nLen=4\r\n");
  TFastIniFile gap(path);
  foundation::SavedFileCheck gap_check(path, testsupport::ReadFileBytes(path));
  ASSERT_TRUE(back.LoadFromIni(gap, gap_check)) << gap_check.error();
  // Frame1 is missing, so reading stops there and Frame2 is not taken, although Count says 5.
  EXPECT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetLen(), 10);
  back.Clear();
  EXPECT_EQ(back.GetLen(), 512);

  // A first frame without its count stays an empty frame of 0 channels; the
  // program writes it back with "Len=0" and reads its own file again, with
  // the frames behind it.
  testsupport::WriteFileBytes(path, "[Setup]\r\nCount=2\r\n[Frame0]\r\nA=0\r\n[Frame1]\r\nLen=4\r\nC1=9\r\n");
  {
    TFastIniFile first(path);
    foundation::SavedFileCheck first_check(path, testsupport::ReadFileBytes(path));
    ASSERT_TRUE(back.LoadFromIni(first, first_check)) << first_check.error();
  }
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Get(0)->Len, 0);
  {
    TFastIniFile written(path, true);
    back.SaveToIni(written);
    ASSERT_TRUE(written.Save());
  }
  // The count is written even when it is 0. Without the Len key this frame would look the same as
  // the damaged one it was loaded from.
  EXPECT_EQ(DmxSectionKeys(path, "Frame0"), (std::vector<std::string>{"Len=0", "A=0", "P=0.000000"}));
  TFastIniFile again(path);
  foundation::SavedFileCheck again_check(path, testsupport::ReadFileBytes(path));
  ASSERT_TRUE(back.LoadFromIni(again, again_check)) << again_check.error();
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Get(0)->Len, 0);
  EXPECT_EQ(back.Get(1)->Len, 4);
  EXPECT_EQ(back.Get(1)->Value[0], 9);
}

TEST(DmxFrame, RawFilesAndFailedSaves) {
  testsupport::TempDir dir;
  const std::string raw = dir.File("big.dmx");
  // The file is longer than a universe: the first 512 bytes become channels and the rest is
  // ignored. An empty file is refused.
  testsupport::WriteFileBytes(raw, std::string(1000, '\x05'));
  DMX512FRAME f;
  ASSERT_TRUE(lighting::LoadRawFrameFile(raw, &f));
  EXPECT_EQ(f.Len, 512);
  EXPECT_EQ(f.Value[511], 5);
  testsupport::WriteFileBytes(raw, "");
  EXPECT_FALSE(lighting::LoadRawFrameFile(raw, &f));

  // A save that stops half-way leaves the old file whole.
  const std::string path = dir.File("keep.frm");
  ASSERT_TRUE(lighting::SaveFrameFile(path, DmxSampleFrame()));
  const std::string before = testsupport::ReadFileBytes(path);
  DMX512FRAME other;
  // The second frame has to differ from the saved one, or equal bytes afterwards would prove
  // nothing.
  other.Len = 3;
  {
    testsupport::ScopedWriteFault full(path, 5);
    EXPECT_FALSE(lighting::SaveFrameFile(path, other));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

}  // namespace
