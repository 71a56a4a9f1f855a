// The rules of the lighting script editor: the parameter row and channel
// values typed into the grid, the step kind of the frame menu, frame
// deletion and insertion, dimmer marks, colours, the channel count of a new
// script, ".dst" files (read back by Python's strict configparser) and the
// 44-colour ".pal" palette with its standard colours.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "foundation/typed_number.h"
#include "lighting/dmx_script.h"
#include "lighting/dmx_typed_fields.h"
#include "platform/folders.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using lighting::DMX512FRAME;
using lighting::DMX512FRAME_LIST;

// The shell receives the script between single quotes, so the script must not contain one; the
// callers use double quotes for Python strings. Error output is merged into the result, so a
// Python traceback appears in the failed comparison.
std::string RunPython(const std::string& script) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // The failure is returned as text, so the caller's comparison fails and shows the reason.
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Builds one step of each parameter kind: a pause, a time of day and a jump. It is used for
// whole-file round trips and as a list that a failed load must leave alone.
DMX512FRAME_LIST ThreeFrameScript() {
  DMX512FRAME_LIST frames;
  frames.SetLen(24);
  DMX512FRAME* a = frames.Add();
  a->Action = lighting::kDmxSet;
  a->Pause = 2.5;
  a->Value[0] = 10;
  a->Value[23] = 255;
  a->SetName(0, "Сцена");
  a->Lamp[3] = 1;
  a->Lamp[4] = 2;
  a->Lamp[5] = 3;
  DMX512FRAME* b = frames.Add();
  b->Action = lighting::kDmxTime;
  b->Time = lighting::StrToDmxTime("18:30:15");
  b->Value[1] = 77;
  DMX512FRAME* c = frames.Add();
  c->Action = lighting::kDmxGoto;
  // Targets count from 0, so this jumps back to the TIME step, which the user sees as frame 2.
  c->Target = 1;
  // The name and lamp marks were set on the first frame only. Copying them to the others before
  // saving gives each frame the same channel description.
  frames.SyncChannels();
  return frames;
}

}  // namespace

TEST(DmxScriptEdit, ParameterRowByAction) {
  testsupport::ScopedLocale ru(LC_ALL, "ru_RU.UTF-8");
  struct Case {
    uint8_t action;
    const char* typed;
    double pause;
    int target;
  };
  // Frame numbers are typed from 1 and stored from 0, so "3" becomes 2. Numbers below the range
  // are raised to the lowest value and not refused: a pause of -2 becomes 0, and targets "0" and
  // "-7" become the first frame. Both decimal separators are accepted.
  const Case cases[] = {
      {lighting::kDmxPause, "1,5", 1.5, 0}, {lighting::kDmxPause, "1.5", 1.5, 0}, {lighting::kDmxPause, "-2", 0, 0},
      {lighting::kDmxFader, "65,535", 65.535, 0}, {lighting::kDmxFader, "0,25", 0.25, 0}, {lighting::kDmxGoto, "3", 0, 2},
      {lighting::kDmxGoto, "0", 0, 0},      {lighting::kDmxGoto, "-7", 0, 0},
  };
  for (const Case& c : cases) {
    DMX512FRAME frame;
    frame.Action = c.action;
    // No case expects 9, so a 9 left in the field that the action does not use proves it was not
    // written.
    frame.Pause = 9;
    frame.Target = 9;
    EXPECT_TRUE(lighting::DmxScriptSetParamText(frame, c.typed)) << c.typed;
    if (c.action == lighting::kDmxGoto) {
      EXPECT_EQ(frame.Target, c.target) << c.typed;
      EXPECT_EQ(frame.Pause, 9) << c.typed;
    } else {
      EXPECT_DOUBLE_EQ(frame.Pause, c.pause) << c.typed;
      EXPECT_EQ(frame.Target, 9) << c.typed;
    }
    // False means either unchanged or refused, so a caller has to look at the refusal text to tell
    // the two apart.
    EXPECT_FALSE(lighting::DmxScriptSetParamText(frame, c.typed)) << "the same value again changes nothing";
  }
  // No number, or a fade the controller's 16-bit millisecond register
  // cannot hold, is refused and the stored value stays (text once gave 0 s
  // or the first frame).
  const struct {
    // The fade limit is 65535 ms: "65,535" above is the last value taken, and "65,536" is one
    // millisecond too long.
    uint8_t action;
    const char* typed;
  } refused[] = {{lighting::kDmxSet, "abc"},   {lighting::kDmxPause, ""},  {lighting::kDmxFader, "65,536"},
                 {lighting::kDmxFader, "70"}, {lighting::kDmxGoto, "x"}, {lighting::kDmxSet, "90000"}};
  for (const auto& c : refused) {
    DMX512FRAME frame;
    frame.Action = c.action;
    frame.Pause = 9;
    frame.Target = 9;
    std::string why;
    EXPECT_FALSE(lighting::DmxScriptSetParamText(frame, c.typed, &why)) << c.typed;
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(why)) << c.typed << ": " << why;
    // Neither field may change, whichever of them the action uses.
    EXPECT_EQ(frame.Pause, 9) << c.typed;
    EXPECT_EQ(frame.Target, 9) << c.typed;
  }
  DMX512FRAME time;
  time.Action = lighting::kDmxTime;
  EXPECT_TRUE(lighting::DmxScriptSetParamText(time, "18:00:00"));
  // Times are stored as a fraction of a day: 18 / 24 = 0.75.
  EXPECT_DOUBLE_EQ(time.Time, 0.75);
  // A part out of range is refused, not taken as 0 (25:10:10 once became 00:10:10).
  std::string refusal;
  // Typed times are stricter than StrToDmxTime, which turns the same text into 00:10:10.
  EXPECT_FALSE(lighting::DmxScriptSetParamText(time, "25:10:10", &refusal));
  EXPECT_DOUBLE_EQ(time.Time, 0.75);
  EXPECT_FALSE(refusal.empty());
}

TEST(DmxScriptEdit, ChannelValuesOutOfRangeAreRefusedNotWrapped) {
  DMX512FRAME frame;
  frame.Value[4] = 9;
  std::string refusal;
  // The result has three states, so the caller can tell a cell that needs no update from one whose
  // text was refused.
  EXPECT_EQ(lighting::DmxScriptSetValueText(frame, 4, "200", &refusal), lighting::DmxCellEdit::kChanged);
  EXPECT_EQ(frame.Value[4], 200);
  EXPECT_EQ(lighting::DmxScriptSetValueText(frame, 4, "200", &refusal), lighting::DmxCellEdit::kUnchanged);
  // Cut to a byte, 300 would become 44 and -1 would become 255, both believable channel values.
  for (const char* bad : {"300", "-1", "1x", ""}) {
    // Cleared for each case, so a message from the previous one cannot satisfy the check below.
    refusal.clear();
    EXPECT_EQ(lighting::DmxScriptSetValueText(frame, 4, bad, &refusal), lighting::DmxCellEdit::kRefused) << bad;
    EXPECT_EQ(frame.Value[4], 200) << bad;
    EXPECT_NE(refusal.find("255"), std::string::npos) << refusal;
  }
}

TEST(DmxScriptEdit, FrameTypeMenu) {
  DMX512FRAME frame;
  frame.Value.fill(7);
  lighting::DmxScriptSetAction(frame, lighting::kDmxPause);
  EXPECT_EQ(frame.Action, lighting::kDmxPause);
  EXPECT_EQ(frame.Pause, 1);
  // A step that waits needs a length, so a pause of 0 is replaced by 1 s when the kind changes.
  frame.Pause = 0;
  lighting::DmxScriptSetAction(frame, lighting::kDmxFader);
  EXPECT_EQ(frame.Pause, 1);
  frame.Pause = 4;
  lighting::DmxScriptSetAction(frame, lighting::kDmxPause);
  EXPECT_EQ(frame.Pause, 4) << "a pause already set stays";
  // Changing between kinds that show a scene keeps the channel values; only the change to GOTO
  // below clears them.
  EXPECT_EQ(frame.Value[100], 7);
  lighting::DmxScriptSetAction(frame, lighting::kDmxGoto);
  for (uint8_t v : frame.Value) ASSERT_EQ(v, 0);
}

// A pause longer than a fade can be (16 bits of milliseconds) does not
// become a FADER: the step would be taken here and fail only when played.
TEST(DmxScriptEdit, APauseTooLongForAFadeDoesNotBecomeAFader) {
  DMX512FRAME frame;
  frame.Action = lighting::kDmxPause;
  frame.Pause = 100;
  std::string refusal;
  // 100 s is 100000 ms, more than 65535. The kind and the pause must both stay, so the frame is
  // not left half changed.
  EXPECT_FALSE(lighting::DmxScriptSetAction(frame, lighting::kDmxFader, &refusal));
  EXPECT_EQ(frame.Action, lighting::kDmxPause);
  EXPECT_DOUBLE_EQ(frame.Pause, 100);
  // Searching with rfind from position 0 tests that the message starts with this text. Only the
  // start of the limit is checked below, so its decimal separator does not matter.
  EXPECT_EQ(refusal.rfind("Значение «100» не принято: введите число от 0", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("до 65"), std::string::npos) << refusal;
  // The limit itself is still allowed.
  frame.Pause = lighting::kDmxLongestFade;
  EXPECT_TRUE(lighting::DmxScriptSetAction(frame, lighting::kDmxFader, &refusal));
  EXPECT_EQ(frame.Action, lighting::kDmxFader);
}

TEST(DmxScriptEdit, DeleteAndInsertFrames) {
  DMX512FRAME_LIST frames;
  frames.Add();
  int current = 0;
  // A script keeps at least one frame, so the call refuses and leaves the current index alone.
  EXPECT_FALSE(lighting::DmxScriptDeleteFrame(frames, &current)) << "the only frame stays";
  EXPECT_EQ(frames.Count(), 1);
  EXPECT_EQ(current, 0);

  DMX512FRAME copied;  // empty: Len 0
  // The return value is the index of the new frame, directly after the given one.
  EXPECT_EQ(lighting::DmxScriptInsertFrame(frames, 0, copied), 1);
  EXPECT_EQ(frames.Count(), 2);
  EXPECT_TRUE(lighting::DmxScriptDeleteFrame(frames, &current));
  EXPECT_EQ(frames.Count(), 1);
  EXPECT_EQ(current, -1) << "deleting frame 0 leaves no current frame";
  // This is refused on two grounds: one frame is left and no frame is current.
  EXPECT_FALSE(lighting::DmxScriptDeleteFrame(frames, &current));

  frames.Get(0)->SetName(2, "Зал");
  copied = *frames.Get(0);
  copied.Value[2] = 99;
  copied.SetName(2, "чужое");
  // Index 5 lies beyond the list, so the copy goes to the end and gets index 1.
  EXPECT_EQ(lighting::DmxScriptInsertFrame(frames, 5, copied), 1) << "no frame column: appended";
  EXPECT_EQ(frames.Get(1)->Value[2], 99);
  // The channel values come from the copied frame but the names do not, because all frames of a
  // script share one set of channel names.
  EXPECT_EQ(frames.Get(1)->GetName(2), "Зал") << "names follow frame 0";
}

TEST(DmxScriptEdit, DimmerMarksOnEveryFrame) {
  DMX512FRAME_LIST frames;
  frames.Add();
  frames.Add();
  // Marks three neighbouring channels as 1, 2 and 3 for red, green and blue, in every frame.
  lighting::DmxScriptRgbDimmer(frames, 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(frames.Get(i)->Lamp[3], 1);
    EXPECT_EQ(frames.Get(i)->Lamp[5], 3);
  }
  // An RGB lamp started on the green channel frees the old red one.
  lighting::DmxScriptRgbDimmer(frames, 4);
  // The old lamp covered 3 to 5 and the new one covers 4 to 6. Channel 3 must lose its mark, or it
  // would be a red channel without its own green and blue.
  EXPECT_EQ(frames.GetLamp(3), 0);
  EXPECT_EQ(frames.GetLamp(4), 1);
  EXPECT_EQ(frames.GetLamp(6), 3);
  // Channel 5 is the green one of the lamp at 4 to 6, and making it a single dimmer breaks up the
  // whole lamp, not just its own mark.
  lighting::DmxScriptSingleDimmer(frames, 5);
  for (int c = 3; c <= 6; ++c) EXPECT_EQ(frames.Get(1)->Lamp[c], 0) << c;
  lighting::DmxScriptRgbDimmer(frames, 510);
  EXPECT_EQ(frames.GetLamp(510), 1);
  EXPECT_EQ(frames.GetLamp(511), 2) << "marks beyond channel 512 are not set";
}

TEST(DmxScriptEdit, ColoursIntoChannelsAndLamps) {
  DMX512FRAME frame;
  frame.Lamp[10] = 1;
  frame.Lamp[11] = 2;
  frame.Lamp[12] = 3;
  const uint32_t colour = 0x00302010;  // red 0x10, green 0x20, blue 0x30
  // Index 12 is the blue channel, yet all three are written: the lamp's first channel is found
  // from the mark of the one given.
  lighting::DmxScriptApplyColor(frame, 12, colour);
  EXPECT_EQ(frame.Value[10], 0x10);
  EXPECT_EQ(frame.Value[11], 0x20);
  EXPECT_EQ(frame.Value[12], 0x30);
  // A channel outside any lamp takes only the red part of the colour, and its neighbour stays as
  // it was.
  lighting::DmxScriptApplyColor(frame, 0, colour);
  EXPECT_EQ(frame.Value[0], 0x10);
  EXPECT_EQ(frame.Value[1], 0);
  frame.Lamp[511] = 1;
  lighting::DmxScriptApplyColor(frame, 511, colour);  // positions beyond 511 skipped
  EXPECT_EQ(frame.Value[511], 0x10);
}

TEST(DmxScriptEdit, ChannelCountOfANewScript) {
  // 1..512 is taken; anything else is refused with the range (0, 600 and
  // an empty text once gave 512 channels).
  const std::pair<const char*, int> cases[] = {{"24", 24}, {"1", 1}, {"512", 512}, {"0", 0}, {"600", 0}, {"", 0}};
  for (const auto& [typed, count] : cases) {
    std::string refusal;
    const std::optional<uint16_t> taken = lighting::DmxScriptChannelCount(typed, &refusal);
    // Zero can stand for a refusal here because it is never an accepted count.
    EXPECT_EQ(taken.value_or(0), count) << typed;
    EXPECT_EQ(foundation::HoldsFieldRangeMessage(refusal), count == 0) << typed;
  }
}

TEST(DmxScriptFile, SavedAndReloadedIsIdenticalAndStrictIni) {
  testsupport::TempDir dir;
  const std::string path = dir.File("scene.dst");
  DMX512FRAME_LIST frames = ThreeFrameScript();
  ASSERT_TRUE(lighting::SaveScriptFile(path, frames));
  DMX512FRAME_LIST back;
  ASSERT_TRUE(lighting::LoadScriptFile(path, back));
  // Checked with ASSERT because the loop below dereferences the result of Get for each index.
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetLen(), 24);
  for (int i = 0; i < 3; ++i) {
    const DMX512FRAME& a = *frames.Get(i);
    const DMX512FRAME& b = *back.Get(i);
    EXPECT_EQ(a.Len, b.Len);
    EXPECT_EQ(a.Value, b.Value) << i;
    EXPECT_EQ(a.Lamp, b.Lamp) << i;
    EXPECT_EQ(a.Name, b.Name) << i;
    EXPECT_EQ(a.Action, b.Action) << i;
    // The parameter text covers whichever field the action uses: the pause, the time or the
    // target. It also compares times as shown, to the second, and not as raw fractions of a day.
    EXPECT_EQ(a.GetParamText(), b.GetParamText()) << i;
  }
  // Saving what was read gives the same bytes again.
  const std::string again = dir.File("again.dst");
  ASSERT_TRUE(lighting::SaveScriptFile(again, back));
  EXPECT_EQ(testsupport::ReadFileBytes(path), testsupport::ReadFileBytes(again));
  // Python's strict configparser refuses duplicate sections and keys.
  const std::string out = RunPython(
      "import configparser,sys\n"
      "c=configparser.ConfigParser(strict=True,interpolation=None)\n"
      "c.read_file(open(\"" + path + "\",encoding=\"latin-1\"))\n"
      "print(c.get(\"Setup\",\"Count\"), len([s for s in c.sections() if s.startswith(\"Frame\")]))");
  // The count key and the number of frame sections must agree. The file is read as Latin-1 because
  // that accepts any byte, while the names in code page 1251 are not valid UTF-8.
  EXPECT_EQ(out, "3 3\n");
}

TEST(DmxScriptFile, FailedSaveKeepsTheOldFileAndMissingFileLoadsNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.File("keep.dst");
  DMX512FRAME_LIST frames = ThreeFrameScript();
  ASSERT_TRUE(lighting::SaveScriptFile(path, frames));
  const std::string before = testsupport::ReadFileBytes(path);
  // The extra frame makes the new content differ, so equal bytes after the failed save show that
  // the old file survived.
  frames.Add();
  {
    testsupport::ScopedWriteFault fault(path, 40);
    EXPECT_FALSE(lighting::SaveScriptFile(path, frames));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  DMX512FRAME_LIST untouched = ThreeFrameScript();
  EXPECT_FALSE(lighting::LoadScriptFile(dir.File("none.dst"), untouched));
  // A failed load must leave the caller's list as it was, here with its three frames.
  EXPECT_EQ(untouched.Count(), 3);
  EXPECT_FALSE(sys::FileExists(dir.File("none.dst")));
}

// A pause typed into the file by hand with either decimal separator loads
// as that number; a text that is no number, or a pause below 0, refuses the
// file (it is not taken as no pause).
TEST(DmxScriptFile, PauseWithADecimalCommaLoadsWhole) {
  testsupport::TempDir dir;
  struct Case {
    const char* written;
    double pause;  // negative: refused
  };
  const Case cases[] = {{"1,5", 1.5}, {"1.5", 1.5}, {"0,25", 0.25}, {"2", 2.0},
                        {"1.500000", 1.5}, {"abc", -1}, {"-1", -1}, {"", -1}};
  for (const Case& c : cases) {
    const std::string path = dir.File("hand.dst");
    // P is the eighth line of this text, and the refusal is expected to give that number, so
    // adding or removing a line here changes the expected message.
    testsupport::WriteFileBytes(path, std::string("[Setup]\r\nCount=1\r\n[Frame0]\r\nLen=2\r\nC1=5\r\nC2=6\r\n"
                                                  "A=2\r\nP=") + c.written + "\r\n");
    // The list starts with three frames, so a refused file (still 3) and a loaded one (now 1) can
    // be told apart.
    DMX512FRAME_LIST frames = ThreeFrameScript();
    std::string error;
    const bool loaded = lighting::LoadScriptFile(path, frames, &error);
    if (c.pause < 0) {
      EXPECT_FALSE(loaded) << c.written;
      EXPECT_EQ(frames.Count(), 3) << c.written;
      EXPECT_NE(error.find("в строке 8: P="), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(frames.Count(), 1) << c.written;
    EXPECT_DOUBLE_EQ(frames.Get(0)->Pause, c.pause) << c.written;
  }
}

TEST(DmxPalette, FileHoldsAllKeysAndStandardColoursTouchShapesBelow34) {
  testsupport::TempDir dir;
  lighting::DmxPalette palette = lighting::DmxResourcePalette();
  EXPECT_EQ(palette[0], 0xFFFFFFu);
  EXPECT_EQ(palette[4], 0x0000FFu) << "red is 0x00BBGGRR";
  EXPECT_EQ(palette[33], 0xFF0080u);
  EXPECT_EQ(palette[43], 0xFFFFFFu);
  // A marker colour in every entry shows which ones the standard colours write: 0 to 33 may
  // change, and 34 to 43 must keep it.
  for (uint32_t& c : palette) c = 0x123456;
  lighting::DmxSetStandardColours(palette);
  EXPECT_EQ(palette[24], 0xFF0000u);
  for (int i = 34; i < lighting::kDmxPaletteSize; ++i) EXPECT_EQ(palette[static_cast<size_t>(i)], 0x123456u) << i;

  const std::string path = dir.File("my.pal");
  ASSERT_TRUE(lighting::SaveDmxPalette(path, palette));
  const std::string out = RunPython(
      "import configparser\n"
      "c=configparser.ConfigParser(strict=True,interpolation=None)\n"
      "c.read(\"" + path + "\")\n"
      "print(len(c[\"Colors\"]), c[\"Colors\"][\"24\"], c[\"Colors\"][\"43\"])");
  // Colours are written as decimal numbers: 0xFF0000 is 16711680 and the marker 0x123456 is
  // 1193046. All 44 entries get a key.
  EXPECT_EQ(out, "44 16711680 1193046\n");
  // A file with some keys sets those shapes only.
  testsupport::WriteFileBytes(path, "[Colors]\r\n3=255\r\n40=65280\r\n");
  // Loading starts from the built-in colours, so entry 4, which has no key in the file, must still
  // be red afterwards.
  lighting::DmxPalette loaded = lighting::DmxResourcePalette();
  ASSERT_TRUE(lighting::LoadDmxPalette(path, loaded));
  EXPECT_EQ(loaded[3], 255u);
  EXPECT_EQ(loaded[40], 0x00FF00u);
  EXPECT_EQ(loaded[4], 0x0000FFu);
}
