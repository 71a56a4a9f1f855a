// The line search's tools on a simulated line over a pseudo-terminal: the
// threshold scanner and the talk window on the focused device (registered
// by their families, or the box that this version lacks them), the talk
// warning over a connection that carries no talk, and the "Приборы" entries
// with their adapter checks, remembered texts and registered windows.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "controllers/controller_kinds.h"
#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "lines/adapter_instruments.h"
#include "link/connection_kinds.h"
#include "sim/line_blocks_sim.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kToolDevice = 46;

// What the test family's windows were opened with.
struct ToolCall {
  // The opener's tag: "scanner" or a window's class name in the family below, "by kind" or
  // "TBrPos" in the test of the searched site.
  std::string what;
  std::string text;
  // -1 lies outside uint8_t, so a call recorded without its address could not match a device's
  // address.
  int address = -1;
  std::string folder;
};
// Global because the openers live in the kit's registry and not in the fixture, so each test has
// to start from an emptied list.
std::vector<ToolCall> g_tool_calls;

// Every opener here records its arguments instead of showing a real window, so the tests can check
// what the search handed over.
void RegisterToolsFamily() {
  devkit::AddLineToolWindow(devkit::LineTool::kScanner, [](QWidget*, int32_t, uint8_t address) {
    g_tool_calls.push_back({"scanner", "", address});
    return 1;
  });
  // The lambda copies the pointer, not the characters; that holds after the loop because string
  // literals live as long as the program.
  for (const char* window : {"TMerc230", "TUpsTestForm", "TFCC101"})
    devkit::AddAdapterInstrumentWindow(window, [window](QWidget* owner, const std::string& text, uint8_t address) {
      g_tool_calls.push_back({window, text, address});
      return std::make_unique<QDialog>(owner);
    });
  // Only this kind of opener is given a folder; the other records leave ToolCall::folder empty.
  devkit::AddAdapterSiteInstrumentWindow(
      "TTem106Form", [](QWidget* owner, const std::string& text, uint8_t address, const std::string& folder) {
        g_tool_calls.push_back({"TTem106Form", text, address, folder});
        return std::make_unique<QDialog>(owner);
      });
}

class SearchTools : public blocktest::BlockWindow {
 protected:
  void SetUp() override { g_tool_calls.clear(); }
  void TearDown() override {
    // The registration would outlive the test: a scanner opener left behind would break the test
    // that first expects the family to be missing. It also runs for tests that never called
    // Register().
    devkit::ForgetFamily("search-tools-test");
    BlockWindow::TearDown();
  }
  // Called by the test itself and not by SetUp(), so that a test can look at the behaviour without
  // the family first.
  void Register() { devkit::RegisterFamily("search-tools-test", &RegisterToolsFamily); }
  // The object name of the "Приборы" entry captioned `caption`.
  static std::string Entry(const char* caption) {
    // The object name carries the entry's position in the table, counted from 0: the third model
    // is "pmInstrument2". Looking it up by caption keeps the tests independent of the table's
    // order.
    const auto all = lines::AdapterInstruments();
    for (size_t i = 0; i < all.size(); ++i)
      if (std::string(all[i].caption) == caption) return "pmInstrument" + std::to_string(i);
    // An unknown caption fails the test without stopping it; the empty name is returned only to
    // complete the call.
    ADD_FAILURE() << caption;
    return "";
  }
  // The base class, and with it `dir`, is built before this member, so the path is ready here.
  testsupport::ScopedDataFolder data{dir.path()};
};

TEST_F(SearchTools, ScannerOpensOnTheFocusedDeviceOrSaysItIsMissing) {
  Place(kToolDevice, 3, sim::UoBlock(kToolDevice));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Окно сканера порога не поддерживается: семейство этого окна не зарегистрировано.", IDOK);
    OpenFromSearch([](QDialog&) { return 0; }, "aScaner", 0);
  }
  Register();
  OpenFromSearch([](QDialog&) { return 0; }, "aScaner", 0);
  // The list is not cleared between the two openings, so a size of 1 also shows that the refused
  // one called no opener.
  ASSERT_EQ(g_tool_calls.size(), 1u);
  EXPECT_EQ(g_tool_calls[0].what, "scanner");
  EXPECT_EQ(g_tool_calls[0].address, kToolDevice);
}

TEST_F(SearchTools, TalkNeedsAControllerThatCarriesIt) {
  Place(kToolDevice, 44, sim::UoBlock(kToolDevice));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Разговор возможен при работе через ФНВ-М или ФНВ-МЕ", IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, "pmSpeak", 0);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
}

TEST(SearchToolKinds, TalkGoesThroughTheFnvMAndFnvMEOnly) {
  controllers::RegisterControllerConnectionKinds();
  EXPECT_TRUE(link_layer::CarriesTalk(5));
  EXPECT_TRUE(link_layer::CarriesTalk(10));
  // 9 and 11 stand on either side of the accepted 10, so a range check in place of exact kinds
  // would fail here.
  for (const int kind : {0, 3, 8, 9, 11, 77}) EXPECT_FALSE(link_layer::CarriesTalk(kind)) << kind;
}

TEST_F(SearchTools, InstrumentEntriesWantALineAdapter) {
  Place(kToolDevice, 3, sim::UoBlock(kToolDevice));
  testsupport::ScriptedDialogs dialogs;
  // No family is registered in this test, yet the adapter message is the one expected: the
  // device's kind is checked before the window is looked for and before any text is asked.
  dialogs.Expect("Выберите ДРБФ !", IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, Entry("Теплосчетчик СПТ943").c_str(), 0);
  ASSERT_EQ(dialogs.Shown().size(), 1u);  // nothing asked
}

TEST_F(SearchTools, AnInstrumentTextIsRememberedPerModel) {
  // The texts are kept in [DATA] of "params.ini".
  struct ParamsIniSwap {
    explicit ParamsIniSwap(const std::string& path) : ini(std::make_unique<TFastIniFile>(path)) { ParamsIni = ini.get(); }
    // The old pointer goes back before `ini` is destroyed, since members die after the
    // destructor's body; ParamsIni therefore never points at a deleted file object.
    ~ParamsIniSwap() { ParamsIni = saved; }
    // Members are initialized before the constructor's body runs, so this takes the old pointer
    // before ParamsIni is replaced.
    TFastIniFile* saved = ParamsIni;
    std::unique_ptr<TFastIniFile> ini;
  } params_ini(dir.File("params.ini"));
  Register();
  Place(kToolDevice, lines::kAdapterKind, sim::UoBlock(kToolDevice));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "5,x1 x2");
    OpenFromSearch([](QDialog&) { return 0; }, Entry("Электросчетчик «Меркурий 230»").c_str());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // Nothing is remembered yet, so the box offers the model's default; the typed "5,x1 x2" is
    // what the window gets and what the next prompt offers.
    EXPECT_EQ(dialogs.Shown()[0].value, "0,x7 x4 x9 x1 x5 x8");
  }
  ASSERT_EQ(g_tool_calls.size(), 1u);
  EXPECT_EQ(g_tool_calls[0].what, "TMerc230");
  EXPECT_EQ(g_tool_calls[0].text, "5,x1 x2");
  EXPECT_EQ(g_tool_calls[0].address, kToolDevice);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL, "9");
    OpenFromSearch([](QDialog&) { return 0; }, Entry("Электросчетчик «Меркурий 230»").c_str(), 0);
    EXPECT_EQ(dialogs.Shown()[0].value, "5,x1 x2");
  }
  EXPECT_EQ(foundation::ReadIniDataString("Mercury230", ""), "5,x1 x2");  // a cancel keeps it
  {
    // The ГРАН-ЭЛЕКТРО meter keeps its own number, not the Меркурий 200's.
    foundation::WriteIniDataString("Mercury200", "11111111");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "22222222");
    OpenFromSearch([](QDialog&) { return 0; }, Entry("Электросчетчик «ГРАН-ЭЛЕКТРО СС101»").c_str());
    EXPECT_EQ(dialogs.Shown()[0].value, "26241929");
  }
  EXPECT_EQ(foundation::ReadIniDataString("CC101", ""), "22222222");
  EXPECT_EQ(foundation::ReadIniDataString("Mercury200", ""), "11111111");
}

// A block window of another family works on the files of the site that
// was searched (its names, signal names, positions), not on the first
// site's: it is opened with the search's site, by kind and by class alike.
TEST_F(SearchTools, ABlockWindowOfAnotherFamilyGetsTheSearchedSite) {
  constexpr int kSite = 2;
  struct Case {
    uint8_t kind;
    uint8_t shift;
    // Kind 43 with no keys held reaches the opener registered by kind; kind 41 with Alt and Ctrl
    // reaches the one registered by class.
    const char* opened;
  } cases[] = {{43, 0, "by kind"}, {41, kAltBit | kCtrlBit, "TBrPos"}};
  devkit::RegisterFamily("search-sites-test", [] {
    devkit::AddLineBlockWindow(43, devkit::LineBlockCommand::kTest, [](QWidget*, int32_t site, uint8_t address) {
      // ToolCall has no field for the site, so its number travels as text and is compared with
      // std::to_string(kSite).
      g_tool_calls.push_back({"by kind", std::to_string(site), address});
      return 0;
    });
    devkit::AddLineBlockWindowClass("TBrPos", [](QWidget*, int32_t site, uint8_t address) {
      g_tool_calls.push_back({"TBrPos", std::to_string(site), address});
      return 0;
    });
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    g_tool_calls.clear();
    Place(kToolDevice, c.kind, sim::UoBlock(kToolDevice));
    ShiftState = c.shift;
    OpenFromSearch([](QDialog&) { return 0; }, "aTest", 0, kSite);
    ASSERT_EQ(g_tool_calls.size(), 1u);
    EXPECT_EQ(g_tool_calls[0].what, c.opened);
    EXPECT_EQ(g_tool_calls[0].text, std::to_string(kSite));
    EXPECT_EQ(g_tool_calls[0].address, kToolDevice);
  }
  // TearDown() forgets only "search-tools-test", so this test drops its own family.
  devkit::ForgetFamily("search-sites-test");
}

// A ТЭМ-106 behind an adapter keeps its dumps in the folder of the site
// that was searched, not in the data folder.
TEST_F(SearchTools, TheTem106GetsTheSearchedSitesFolder) {
  // The fixture makes `dir` itself the data folder; moving it to a subfolder makes the site's
  // folder and DataFolder differ, without which the last two checks could not both hold.
  testsupport::ScopedDataFolder other_data{dir.File("data/")};
  // Declared before the setting that points ParamsIni at it, so it is destroyed after that
  // setting.
  TFastIniFile params(dir.File("params.ini"));
  testsupport::Setting<TFastIniFile*> params_ini{ParamsIni, &params};
  Register();
  Place(kToolDevice, lines::kAdapterKind, sim::UoBlock(kToolDevice));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "12");
  OpenFromSearch([](QDialog&) { return 0; }, Entry("Теплосчетчик ТЭМ-106").c_str(), 1, 1);
  ASSERT_EQ(g_tool_calls.size(), 1u);
  EXPECT_EQ(g_tool_calls[0].what, "TTem106Form");
  EXPECT_EQ(g_tool_calls[0].text, "12");
  EXPECT_EQ(g_tool_calls[0].address, kToolDevice);
  EXPECT_EQ(g_tool_calls[0].folder, dir.path());
  EXPECT_NE(g_tool_calls[0].folder, DataFolder);
}

TEST_F(SearchTools, AModelWithoutItsWindowSaysSo) {
  // The block is of the adapter kind, so the adapter check passes and the missing window is what
  // remains to be reported.
  Place(kToolDevice, lines::kAdapterKind, sim::UoBlock(kToolDevice));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Окно прибора «Теплосчетчик ЭЛСИ-Т-2000» не поддерживается: семейство приборов этого типа не "
                 "зарегистрировано.",
                 IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, Entry("Теплосчетчик ЭЛСИ-Т-2000").c_str(), 0);
}

TEST_F(SearchTools, TheUpsEntryTakesAUpsBlockToo) {
  Register();
  Place(kToolDevice, lines::kUpsBlockKind, sim::UoBlock(kToolDevice));
  OpenFromSearch([](QDialog&) { return 0; }, Entry("Бесперебойник APC Smart UPS").c_str());
  ASSERT_EQ(g_tool_calls.size(), 1u);
  EXPECT_EQ(g_tool_calls[0].what, "TUpsTestForm");
  // Only the kind changes, the simulated block stays. The refusal names both accepted devices,
  // unlike the adapter-only message of the other instruments.
  kind_ = 3;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Выберите ДРБФ или UPS !", IDOK);
  OpenFromSearch([](QDialog&) { return 0; }, Entry("Бесперебойник APC Smart UPS").c_str(), 0);
}

TEST(AdapterInstrumentTable, Ce6827AddressText) {
  std::string text;
  // A byte each: 300 is refused rather than cut to 44.
  EXPECT_FALSE(lines::Ce6827AddressText("300", "5", &text));
  EXPECT_FALSE(lines::Ce6827AddressText("5", "-1", &text));
  EXPECT_TRUE(lines::Ce6827AddressText("44", "5", &text));
  EXPECT_EQ(text, "44,5");
  // Spaces around a number are dropped, and 255 is the largest value a byte holds.
  EXPECT_TRUE(lines::Ce6827AddressText(" 7 ", "255", &text));
  EXPECT_EQ(text, "7,255");
  EXPECT_FALSE(lines::Ce6827AddressText("12a", "5", &text));
  EXPECT_FALSE(lines::Ce6827AddressText("1", "", &text));
}

TEST(AdapterInstrumentTable, EveryModelOnceWithItsInputs) {
  const auto all = lines::AdapterInstruments();
  // A fixed count: adding or removing a model means changing this number too.
  EXPECT_EQ(all.size(), 29u);
  for (const lines::AdapterInstrument& entry : all) {
    if (entry.key) {
      EXPECT_NE(entry.input_caption, nullptr) << entry.caption;
      EXPECT_GT(entry.max_length, 0) << entry.caption;
    }
    for (const lines::AdapterInstrument& other : all) {
      // Entries are told apart by address, which works because both loops take references into the
      // same `all`; copies would make an entry clash with itself. Keys must differ because two
      // models sharing one would overwrite each other's remembered text.
      if (&other != &entry && entry.key && other.key) {
        EXPECT_STRNE(entry.key, other.key);
      }
    }
  }
}

}  // namespace
