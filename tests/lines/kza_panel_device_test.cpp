// The КЗА remote panel's core against the controller simulator: the first
// read fills the states, a changed bit is logged with the signal's name
// and state, an unchanged refresh logs nothing, the control status texts,
// the switching of a channel, an old controller's error 16, the name files
// read (short, missing, UTF-8) and written back whole.

#include "lines/kza_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

// The tests place a simulated adapter block behind a simulated controller, change bits in the
// controller's state between refreshes, and check what the panel object shows and logs. The first
// Refresh fills the states, and each later one is compared with the one before. Switching a
// channel starts from the shown state, so it needs a Refresh first. The fixture is a template over
// the site, which lets the same set-up serve a controller with control channels and one without.
constexpr uint8_t kKzaAdapter = 57;
constexpr uint8_t kKzaRow = 9;

// The number passed to the base decides what the controller can do in these tests: with 400 it
// answers for the control channels, with 300 it reports that function as unsupported.
struct KzaSite : linebus::MemorySite {
  KzaSite() : MemorySite(400) {}
};
struct OldKzaSite : linebus::MemorySite {
  OldKzaSite() : MemorySite(300) {}  // signals, but no controls
};

std::shared_ptr<sim::BlockState> KzaAdapterBlock() {
  auto s = std::make_shared<sim::BlockState>();
  s->address = kKzaAdapter;
  s->id = 57;
  // 0096h is 150, the VER=150 expected in the identity text.
  s->version = 0x0096;
  return s;
}

template <typename Site>
class KzaOn : public blocktest::BlockOnLine<Site> {
 protected:
  void SetUp() override {
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    this->Place(kKzaAdapter, KzaAdapterBlock(), 28);
    this->site.controller.WithState([](sim::ControllerState& s) {
      s.panel_signals[kKzaRow].fill(0xFF);
      // One byte stands ahead of the eight bytes that hold the 64 channels. A cleared bit means
      // "on": FEh in the last byte gives channel 7 * 8 + 0 = 56.
      s.panel_states[kKzaRow] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
      // The value is not used here. Another test returns data from the controller through the same
      // call.
      return 0;
    });
  }
  lines::KzaPanel::Params Params(int count = 16) {
    lines::KzaPanel::Params p;
    p.title = "КЗА 1";
    p.address = kKzaAdapter;
    p.row = kKzaRow;
    p.signal_count = count;
    p.signal_file = dir.File("za57.txt");
    p.control_file = dir.File("cntrl57.txt");
    return p;
  }
  void Signals(int byte, uint8_t value) {
    this->site.controller.WithState([=](sim::ControllerState& s) {
      s.panel_signals[kKzaRow][static_cast<size_t>(byte)] = value;
      return 0;
    });
  }
  testsupport::TempDir dir;
};
using Kza = KzaOn<KzaSite>;
using OldKza = KzaOn<OldKzaSite>;

TEST_F(Kza, FirstReadFillsThenChangesAreLogged) {
  // Only three names are given for 16 signals, so signal 14 is logged below with its number and no
  // name.
  ASSERT_TRUE(sys::WriteFileAtomically(dir.File("za57.txt"), cp::Utf8ToCp1251("вход\r\nдверь\r\nнасос\r\n")));
  lines::KzaPanel panel(Params(16));
  panel.clock = [] { return std::string("12:34:56"); };
  EXPECT_EQ(panel.ReadIdentity().rfind("ДРБФ ID=57 VER=150 [", 0), 0u);
  EXPECT_EQ(panel.SignalState(0), "?");
  ASSERT_TRUE(panel.Refresh());
  EXPECT_TRUE(panel.signals_redrawn());
  EXPECT_EQ(panel.SignalState(13), "выкл");
  EXPECT_EQ(panel.status_text(), "Сигналы: считаны успешно, Управление: считано успешно");
  EXPECT_EQ(panel.control_status_text(), "данные достоверны; НЕТ команд управления");
  EXPECT_EQ(panel.ControlState(56), "ВКЛ");  // bit 0 of the last byte
  EXPECT_EQ(panel.ControlState(63), "выкл");
  EXPECT_TRUE(panel.lamp() == lines::Colour::kLime);
  EXPECT_EQ(panel.time_text().rfind("Обмен с ФНВ ", 0), 0u);

  ASSERT_TRUE(panel.Refresh());  // nothing changed
  EXPECT_FALSE(panel.signals_redrawn());
  EXPECT_TRUE(panel.signal_log().empty());
  EXPECT_TRUE(panel.lamp() == lines::Colour::kWhite);  // the lamp blinks

  Signals(1, 0xDF);  // bit 5 of byte 1: signal 14
  Signals(0, 0xFD);  // signal 2
  ASSERT_TRUE(panel.Refresh());
  EXPECT_TRUE(panel.signals_redrawn());
  ASSERT_EQ(panel.signal_log().size(), 2u);
  // The log follows the signal numbers: signal 2 comes first although the test changed the byte of
  // signal 14 before it.
  EXPECT_EQ(panel.signal_log()[0].name, "№2  дверь");
  EXPECT_EQ(panel.signal_log()[1].time, "12:34:56");
  EXPECT_EQ(panel.signal_log()[1].name, "№14  ");
  EXPECT_EQ(panel.signal_log()[1].state, "ВКЛ");
  EXPECT_EQ(panel.SignalState(13), "ВКЛ");
}

TEST_F(Kza, SignalsBeyondTheCountAreNotLogged) {
  lines::KzaPanel panel(Params(8));
  panel.Refresh();
  // This turns on signals 9 to 16, all of them past the count of 8.
  Signals(1, 0x00);
  panel.Refresh();
  EXPECT_TRUE(panel.signal_log().empty());
  // A count of 0 stands for the full 256 signals.
  EXPECT_EQ(lines::KzaPanel::SignalCountOf(0), 256);
  EXPECT_EQ(lines::KzaPanel::SignalCountOf(8), 8);
}

TEST_F(Kza, ControlChannelIsSwitchedToTheOtherState) {
  lines::KzaPanel panel(Params());
  panel.Refresh();
  std::string error;
  ASSERT_TRUE(panel.ToggleControl(56, &error));  // shows "ВКЛ": 0
  ASSERT_TRUE(panel.ToggleControl(0, &error));   // shows "выкл": 1
  // Valid channels run from 0 to 63. The two records below also show that the refused call wrote
  // nothing.
  EXPECT_FALSE(panel.ToggleControl(64, &error));
  const auto written = site.controller.WithState([](sim::ControllerState& s) { return s.panel_controls; });
  ASSERT_EQ(written.size(), 2u);
  // A record holds the row, the channel and the new value, so channel 56 goes from on to 0 and
  // channel 0 from off to 1.
  EXPECT_EQ(written[0], (std::array<uint8_t, 3>{kKzaRow, 56, 0}));
  EXPECT_EQ(written[1], (std::array<uint8_t, 3>{kKzaRow, 0, 1}));
}

TEST_F(OldKza, AnOldControllerIsNoBrokenLink) {
  lines::KzaPanel panel(Params());
  panel.Refresh();
  EXPECT_EQ(panel.status_text(),
            "Сигналы: считаны успешно, Управление: Данная версия ФНВ не поддерживает запрошенную функцию");
  // The controller did answer, if only with a refusal, so the lamp shows a working link.
  EXPECT_TRUE(panel.lamp() == lines::Colour::kLime);
  std::string error;
  EXPECT_FALSE(panel.ToggleControl(1, &error));
  EXPECT_EQ(error, "Данная версия ФНВ не поддерживает запрошенную функцию");
}

TEST_F(Kza, ASilentControllerTurnsTheLampRed) {
  lines::KzaPanel panel(Params());
  site.controller.SetFault(sim::Fault::kNoReply);
  panel.Refresh();
  EXPECT_TRUE(panel.lamp() == lines::Colour::kRed);
  EXPECT_EQ(panel.status_text().rfind("Сигналы: ", 0), 0u);
  // The wording of the failure is left open. What counts is that both halves of the text are
  // there.
  EXPECT_NE(panel.status_text().find(", Управление: "), std::string::npos);
}

TEST_F(Kza, NamesAreWrittenBackWholeAndAppended) {
  ASSERT_TRUE(sys::WriteFileAtomically(dir.File("za57.txt"), cp::Utf8ToCp1251("один\r\nдва\r\nтри\r\n")));
  lines::KzaPanel panel(Params(8));
  // The three lines of the file are filled up with empty names to the signal count.
  ASSERT_EQ(panel.signal_names().size(), 8u);
  EXPECT_EQ(panel.signal_names()[2], "три");
  EXPECT_EQ(panel.signal_names()[3], "");
  std::vector<std::string> names = panel.signal_names();
  names[5] = "шесть";
  EXPECT_TRUE(panel.SaveNames(names, panel.control_names()).empty());
  const std::vector<std::string> back = lines::ReadPanelNames(dir.File("za57.txt"));
  // Empty names are written as lines too. Otherwise the sixth name would move up when the file is
  // read again.
  ASSERT_EQ(back.size(), 8u);
  EXPECT_EQ(back[0], "один");
  EXPECT_EQ(back[5], "шесть");
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(dir.File("za57.txt"), sys::kArchiveFileLimit, bytes));
  // The raw bytes show the encoding and the line end: four letters of one byte each plus CR and LF
  // make 6.
  EXPECT_EQ(bytes.substr(0, 6), cp::Utf8ToCp1251("один\r\n"));
  // This file did not exist before, and saving creates it with a line for each of the 64 channels.
  EXPECT_EQ(lines::ReadPanelNames(dir.File("cntrl57.txt")).size(), 64u);
}

TEST(KzaNames, MissingAndUtf8Files) {
  testsupport::TempDir dir;
  // A missing file gives an empty list and is not treated as an error.
  EXPECT_TRUE(lines::ReadPanelNames(dir.File("none.txt")).empty());
  // This file is UTF-8 with bare line feeds and no line end after the last name, and both names
  // must still come out whole.
  ASSERT_TRUE(sys::WriteFileAtomically(dir.File("u.txt"), "насос\nдверь"));
  EXPECT_EQ(lines::ReadPanelNames(dir.File("u.txt")), (std::vector<std::string>{"насос", "дверь"}));
  std::string reason;
  // The parent folders do not exist, so the write fails, and the caller must be given a reason to
  // show.
  EXPECT_FALSE(lines::WritePanelNames(dir.File("no/such/folder/za1.txt"), {"x"}, &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
