// One legend and one link written in place into the controller simulator on
// a pseudo-terminal, as the legends and links editors do.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editors/legends_editing.h"
#include "editors/links_editing.h"
#include "editors/special_editor.h"
#include "editors_site_fixture.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "site/legend_list.h"
#include "support/ask_flag.h"
#include "support/scripted_dialogs.h"

namespace {

using editorstest::SiteFolder;

constexpr int kCom = 47;

std::vector<uint8_t> Image(const TLegendList& legends) {
  std::vector<uint8_t> image(65536);
  image.resize(static_cast<size_t>(legends.SaveToBlock(image.data(), 65536, true)));
  return image;
}

class InPlaceWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(on_pty.ok());
    on_pty.MapAsCom(kCom);
    // The loaded machine's times, for the controller here and for the
    // connection below.
    controller.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    site.CopyGolden("object.leg");
    ASSERT_TRUE(legends.LoadFromFile(site.File("object.leg")));
  }

  std::unique_ptr<TRS232Connection> Connected(uint16_t version_number) {
    controller.WithState([&](sim::ControllerState& s) { s.version_number = version_number; });
    auto c = std::make_unique<TRS232Connection>(std::to_string(kCom));
    c->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
    EXPECT_TRUE(c->Open()) << c->GetLastErrorText();
    EXPECT_TRUE(c->Connect()) << c->GetLastErrorText();
    c->SetVersionNumber(version_number);
    c->EndUse();
    controller.ClearTranscript();
    return c;
  }
  int Received(uint8_t command) {
    int n = 0;
    for (const auto& e : controller.Transcript()) n += e.received == command;
    return n;
  }

  SiteFolder site;
  TLegendList legends{300};
  sim::ControllerOnPty on_pty{250};
  sim::ControllerSim& controller = on_pty.sim;
};

TEST_F(InPlaceWrites, OneLegendOverItsOwnBytes) {
  auto c = Connected(250);
  // The controller holds the legends as read; legend 5 gets a text of the
  // same length in the editor.
  const std::vector<uint8_t> before = Image(legends);
  sim::SetLegendImage(controller, before);
  SLegend changed = legends.at(5);
  ASSERT_EQ(changed.TextLength(), 13u);
  std::memcpy(changed.text, cp::Utf8ToCp1251("Лифтовой зал!").data(), 13);
  ASSERT_TRUE(legends.ReplaceAt(5, changed));

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Легенда №5 успешно записана", IDOK);
  EXPECT_EQ(editors::WriteLegendInPlace(*c, legends, 5, true, "Дом на линии"), editors::LegendWrite::kWritten);
  const std::vector<uint8_t> after = sim::GetLegendImage(controller);
  const std::vector<uint8_t> expected = Image(legends);
  ASSERT_GE(after.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + static_cast<long>(expected.size())), expected);
  // Only the blocks that hold legend 5 went to the controller.
  const int position = editors::LegendBytePosition(legends, 5);
  const int size = legends.at(5).PackedSize(true);
  EXPECT_EQ(Received(96), (position + size - 1) / 10 - position / 10 + 1);
  EXPECT_NE(site.OperatorLog().find("Легенда №5 прошита в ЗВД объекта: Дом на линии"), std::string::npos);
}

// The last legend: the controller's end mark follows it inside its last
// block, where the read stops counting; the legend is written all the same.
TEST_F(InPlaceWrites, TheLastLegendIsWrittenThoughTheEndMarkFollowsIt) {
  auto c = Connected(250);
  sim::SetLegendImage(controller, Image(legends));
  const int last = legends.count() - 1;
  SLegend changed = legends.at(last);
  const size_t length = changed.TextLength();
  ASSERT_GT(length, 0u);
  std::memset(changed.text, 'x', length);
  ASSERT_TRUE(legends.ReplaceAt(last, changed));
  const int position = editors::LegendBytePosition(legends, last);
  const int size = legends.at(last).PackedSize(true);
  ASSERT_NE((position + size) % 10, 0) << "the end mark must fall inside the legend's last block";

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Легенда №" + std::to_string(last) + " успешно записана", IDOK);
  EXPECT_EQ(editors::WriteLegendInPlace(*c, legends, last, true, "Дом на линии"), editors::LegendWrite::kWritten);
  const std::vector<uint8_t> after = sim::GetLegendImage(controller);
  const std::vector<uint8_t> expected = Image(legends);
  ASSERT_GE(after.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + static_cast<long>(expected.size())), expected);
}

// A name typed again in the controller and panel editor keeps the legend
// where it stands: the same name changes nothing, another one of the same
// length is written by the legends editor over its own bytes in the
// controller, and every other legend there stays as it was.
TEST_F(InPlaceWrites, ARenameElsewhereKeepsTheLegendOnItsOwnBytes) {
  auto c = Connected(250);
  sim::SetLegendImage(controller, Image(legends));
  const uint16_t crc = legends.Crc(true);
  const int index = 3;
  const SLegend before = legends.at(index);
  ASSERT_LT(index + 1, legends.count());
  const uint32_t node = editors::NodeData(before.row, before.channel);

  editors::RenameNode(legends, node, legends.GetText(before.row, before.channel));
  EXPECT_FALSE(legends.IsModified());
  EXPECT_EQ(legends.Crc(true), crc);
  EXPECT_EQ(legends.at(index).row, before.row);

  const std::string renamed(before.TextLength(), 'x');
  editors::RenameNode(legends, node, renamed);
  EXPECT_TRUE(legends.IsModified());
  ASSERT_EQ(legends.at(index).row, before.row);
  ASSERT_EQ(legends.at(index).channel, before.channel);
  EXPECT_EQ(legends.GetText(before.row, before.channel), renamed);
  ASSERT_EQ(legends.at(index).PackedSize(true), before.PackedSize(true));

  // The legends editor opens the saved file and writes that legend alone.
  ASSERT_TRUE(legends.SaveToFile(site.File("object.leg")));
  TLegendList reopened(300);
  ASSERT_TRUE(reopened.LoadFromFile(site.File("object.leg")));
  const int at = [&] {
    for (int i = 0; i < reopened.count(); ++i)
      if (reopened.at(i).row == before.row && reopened.at(i).channel == before.channel) return i;
    return -1;
  }();
  ASSERT_EQ(at, index);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Легенда №" + std::to_string(at) + " успешно записана", IDOK);
  EXPECT_EQ(editors::WriteLegendInPlace(*c, reopened, at, true, "Дом на линии"), editors::LegendWrite::kWritten);
  const std::vector<uint8_t> after = sim::GetLegendImage(controller);
  const std::vector<uint8_t> expected = Image(reopened);
  ASSERT_GE(after.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(InPlaceWrites, RefusalsSendNothing) {
  testsupport::ScriptedDialogs dialogs;
  {
    auto c = Connected(250);
    dialogs.Expect("Воспользуйтесь функцией \"записать все легенды\".", IDOK);
    EXPECT_EQ(editors::WriteLegendInPlace(*c, legends, 3, false, "Дом"), editors::LegendWrite::kLengthRefused);
    EXPECT_TRUE(controller.Transcript().empty());
  }
  {
    auto c = Connected(65010);  // a radio controller
    dialogs.Expect("Для ФНВ-Р нельзя записать 1 легенду !\nЗапишите все легенды.", IDOK);
    EXPECT_EQ(editors::WriteLegendInPlace(*c, legends, 3, true, "Дом"), editors::LegendWrite::kRadioRefused);
    EXPECT_TRUE(controller.Transcript().empty());
  }
}

TEST_F(InPlaceWrites, LinkFourAfterFiveHundredProgramCommands) {
  auto c = Connected(250);
  STrace link;
  link.device1 = 1;
  link.channel1 = 2;
  link.device2 = 3;
  link.channel2 = 4;
  link.length = 15;
  // The controller's program capacity, read just before the write.
  controller.WithState([](sim::ControllerState& s) { s.capacities[2] = 500; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Связь №4 успешно записана", IDOK);
  EXPECT_TRUE(editors::WriteLinkInPlace(*c, link, 4, "Дом на линии"));
  const auto records = controller.WithState([](sim::ControllerState& s) { return s.records; });
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records.count(503), 1u);
  EXPECT_EQ(records.at(503), (sim::Record5{15, 2, 1, 4, 3}));
  EXPECT_EQ(Received(80), 1);
  EXPECT_NE(site.OperatorLog().find("Связь №4 успешно записана в ЗВД объекта: Дом на линии"), std::string::npos);

  // A controller that stops answering: the failure box, nothing stored.
  testsupport::AskFlag no_question(0);
  c->set_byte_answer_ms(TRS232Connection::kByteAnswerMs);
  controller.SetFault(sim::Fault::kNoReply);
  dialogs.Expect("Ошибка записи связи №5 !", IDOK);
  EXPECT_FALSE(editors::WriteLinkInPlace(*c, link, 5, "Дом на линии"));
  EXPECT_EQ(controller.WithState([](sim::ControllerState& s) { return s.records.size(); }), 1u);
}

}  // namespace
