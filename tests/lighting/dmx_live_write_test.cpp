// The channel editor's live write steps: the whole frame after a change of
// the channel count, else the first run of changed channels aligned to
// registers and cut at 200 channels; and the editor's input rules.

#include "lighting/dmx_live_write.h"

#include <gtest/gtest.h>

namespace {

using lighting::DmxLiveWrite;

lighting::DMX512FRAME LiveFrame(uint16_t len) {
  lighting::DMX512FRAME f;
  f.Len = len;
  return f;
}

// Runs steps until nothing differs; each step as "kind@register+count".
std::vector<std::string> LiveSteps(const lighting::DMX512FRAME& frame, lighting::DMX512FRAME sent) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 600; ++guard) {
    const DmxLiveWrite step = lighting::NextLiveWrite(frame, sent);
    if (step.kind == DmxLiveWrite::kNothing) break;
    if (step.kind == DmxLiveWrite::kWholeFrame) {
      out.push_back("frame");
      sent = frame;
      continue;
    }
    const std::vector<uint16_t> values = lighting::LiveWriteValues(frame, step);
    EXPECT_EQ(values.size(), step.registers);
    out.push_back(std::string(step.kind == DmxLiveWrite::kOneRegister ? "one" : "many") + "@" +
                  std::to_string(step.first_register) + "+" + std::to_string(step.registers));
    lighting::MarkLiveWriteSent(frame, step, sent);
  }
  EXPECT_EQ(frame.Value, sent.Value);
  return out;
}

TEST(DmxLiveWrite, RunsAlignedToRegistersAndCutAt200) {
  const lighting::DMX512FRAME sent = LiveFrame(512);
  lighting::DMX512FRAME frame = sent;
  frame.Value[9] = 10;  // channels 10 and 11
  frame.Value[10] = 11;
  EXPECT_EQ(LiveSteps(frame, sent), (std::vector<std::string>{"many@4+1", "one@5+1"}));
  const DmxLiveWrite first = lighting::NextLiveWrite(frame, sent);
  EXPECT_EQ(lighting::LiveWriteValues(frame, first), (std::vector<uint16_t>{10u << 8}));

  frame = sent;
  for (int i = 0; i < 250; ++i) frame.Value[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(LiveSteps(frame, sent), (std::vector<std::string>{"many@0+100", "many@100+25"}));

  frame = sent;
  frame.Value[511] = 7;  // the last channel alone
  frame.Value[0] = 1;
  EXPECT_EQ(LiveSteps(frame, sent), (std::vector<std::string>{"one@0+1", "one@255+1"}));
  EXPECT_EQ(lighting::LiveWriteValues(frame, lighting::NextLiveWrite(frame, LiveFrame(512)))[0], 1);

  // Channels beyond the count are not sent; a new count sends the frame.
  frame = LiveFrame(100);
  frame.Value[200] = 9;
  EXPECT_EQ(lighting::NextLiveWrite(frame, LiveFrame(100)).kind, DmxLiveWrite::kNothing);
  EXPECT_EQ(lighting::NextLiveWrite(frame, LiveFrame(512)).kind, DmxLiveWrite::kWholeFrame);
}

TEST(DmxLiveWrite, InputRules) {
  EXPECT_EQ(lighting::DmxFileNameWithExtension("scene", ".frm"), "scene.frm");
  EXPECT_EQ(lighting::DmxFileNameWithExtension("scene.frm", ".frm"), "scene.frm");
  EXPECT_EQ(lighting::DmxFileNameWithExtension("scene.FRM", ".frm"), "scene.FRM.frm");
  EXPECT_EQ(lighting::DmxFileNameWithExtension("a.dmx", ".dmx"), "a.dmx");
}

}  // namespace
