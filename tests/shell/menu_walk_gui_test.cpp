// The guard over the main window's menus, offscreen: with every family
// registered as the program registers them, every entry of the main window's
// menus is triggered in the site mode, in the ФНВ-[Т/М/МЕ/ПК] mode and (for
// the instrument list's own menus) in the instrument mode, with no site
// selected and with a site selected that has no device behind it, and the
// line search's "Тест..." and "Настройка..." run on every line block kind in
// every variant the search tells apart (identity code, sub-variant, version,
// Alt+Ctrl). The fixture (menu_walk_fixture.h) fails on a box that says a
// part of the program is missing unless it names one of the few things
// nothing describes how to build, and on an entry that does nothing at all
// (no box, no window, no status text, no check mark). The instrument types,
// the equipment-table rows and the "Приборы" entries are walked in
// menu_walk_windows_gui_test.cpp.

#include "menu_walk_fixture.h"

#include "foundation/list_text.h"
#include "lines/block_dispatch.h"
#include "lines/ui/all_test_form.h"

namespace {

using menuwalk::MenuWalkTest;
using menuwalk::Seen;
using menuwalk::SaysMissing;
using menuwalk::CollectActions;

// The words that tell a missing part, each form the program's boxes have
// used, and the boxes of the short list that say why a part is not built.
TEST(MenuWalkPatterns, BoxesThatSayAPartIsMissing) {
  const struct {
    const char* box;
    bool missing;
  } cases[] = {
      {"Советы дня в эту версию программы не входят (их файл: \"/x/tips.txt\")", true},
      {"История версий в эту версию программы не входит", true},
      {"Окно недоступно в этой версии", true},
      {"Окно блока ЕГЗ не поддерживается: семейство блоков этого вида не зарегистрировано.", true},
      {"Советы дня не поддерживаются: их тексты не описаны и с программой не поставляются", false},
      {"Обновление прошивки контроллера не поддерживается: протокол загрузчика контроллера программе не известен.",
       false},
      {"Устройство не нуждается в настройке", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SaysMissing(c.box), c.missing) << c.box;
}

TEST_F(MenuWalkTest, EveryMainWindowEntryInBothProgramModes) {
  for (const int mode : {0, 2}) {
    for (const bool selected : {false, true}) {
      Start(mode, false);
      SelectSite(selected);
      if (HasFatalFailure()) return;
      const std::vector<QAction*> actions = MainMenuActions();
      // The controller's reads, checksum view and channel-file import are
      // among the walked entries in both modes.
      for (const char* name : {"aReadTrace", "aReadProgram", "aReadLegends", "aReadStat", "aViewKS", "aImportTR"}) {
        bool found = false;
        for (QAction* action : actions) found = found || action->objectName() == QString::fromUtf8(name);
        EXPECT_TRUE(found) << name << ", ProgramMode=" << mode;
      }
      Walk(actions, "ProgramMode=" + std::to_string(mode) + (selected ? ", site selected" : ", no site"));
      form_.reset();
      QApplication::processEvents();
    }
  }
}

// A family's entry that works on the selected site, run with none selected,
// tells the operator to select one (as "Подключение" does) and opens
// nothing; with a site selected it opens on that site.
int g_opened_site = -2;
void OpenOnSite(QWidget*, int site_index) { g_opened_site = site_index; }
void RegisterSiteEntryFamily() {
  devkit::AddSiteEntry(devkit::MenuPath(TMainForm::kAdditionalMenu), "aGuardSiteEntry", "Окно объекта ...",
                       &OpenOnSite);
}

TEST_F(MenuWalkTest, ASiteEntryWithoutASiteSaysSelectASite) {
  devkit::RegisterFamily("guard_site_entry", &RegisterSiteEntryFamily);
  for (const int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    Start(mode, false);
    std::vector<QAction*> site_entries = {form_->findChild<QAction*>("aGuardSiteEntry")};
    for (const char* name : {"aLegendEdit", "aTraceEdit", "aProgramEdit", "aTreskEdit", "aCfgRestore", "aCfgEdit2",
                             "aZonesEdit", "aOhrVisardEdit", "aFindDevice", "aViewFind"})
      site_entries.push_back(form_->findChild<QAction*>(name));
    for (QAction* action : site_entries) {
      ASSERT_NE(action, nullptr);
      SCOPED_TRACE(action->objectName().toStdString());
      SelectSite(false);
      g_opened_site = -2;
      form_->SetStatusText(QString());
      action->trigger();
      QApplication::processEvents();
      EXPECT_EQ(form_->StatusText(), QString::fromUtf8("Выделите объект !"));
      EXPECT_TRUE(current_.boxes.empty());
      current_ = Seen();
    }
    SelectSite(true);
    g_opened_site = -2;
    site_entries.front()->trigger();
    EXPECT_EQ(g_opened_site, form_->SelectedSiteIndex());
    form_.reset();
  }
  devkit::ForgetFamily("guard_site_entry");
}

// One found device of each variant the line search tells apart for `kind`:
// the window its "Тест..." opens (with and without Alt+Ctrl held) and the
// one its "Настройка..." opens, over every identity code, sub-variant and
// version the search reads. The first device of each variant stands for it.
struct BlockVariant {
  SRufDevice device;
  bool alt_and_ctrl = false;
  std::string test_window;
  std::string setup_window;
};
// Worked out once for all kinds (about ten million devices are looked at).
const std::vector<BlockVariant>& BlockVariants(uint8_t kind) {
  static const std::vector<std::vector<BlockVariant>> all = [] {
    std::vector<std::vector<BlockVariant>> by_kind(256);
    std::vector<uint16_t> versions = {0, 99, 100};
    for (int high = 1; high < 256; ++high) versions.push_back(static_cast<uint16_t>(high << 8));
    for (int kind = 1; kind < 50; ++kind) {
      std::vector<BlockVariant>& variants = by_kind[static_cast<size_t>(kind)];
      std::set<std::pair<std::string, std::string>> seen;
      std::string last_test, last_alt, last_setup;
      auto add = [&](const SRufDevice& d) {
        std::string test = lines::TestWindowClass(d, false);
        std::string alt = lines::TestWindowClass(d, true);
        std::string setup = lines::SetupWindowClass(d);
        if (!variants.empty() && test == last_test && alt == last_alt && setup == last_setup) return;
        if (seen.insert({test, setup}).second) variants.push_back({d, false, test, setup});
        if (seen.insert({alt, setup}).second) variants.push_back({d, true, alt, setup});
        last_test = std::move(test);
        last_alt = std::move(alt);
        last_setup = std::move(setup);
      };
      SRufDevice d;
      d.kind = static_cast<uint8_t>(kind);
      d.address = 5;
      for (int id = 0; id < 256; ++id) {
        d.id = static_cast<uint8_t>(id);
        for (const uint16_t version : versions) {
          d.version = version;
          add(d);
        }
        d.version = 0;
        for (int sub = 0; sub < 256; ++sub) {
          d.sub_variant2 = static_cast<uint8_t>(sub);
          add(d);
        }
        d.sub_variant2 = 0;
      }
      d.id = 0;
      for (int sub = 0; sub < 256; ++sub) {
        d.sub_variant2 = static_cast<uint8_t>(sub);
        for (const uint16_t version : versions) {
          d.version = version;
          add(d);
        }
      }
    }
    return by_kind;
  }();
  return all[kind];
}

// The variants of the kinds with several windows are all found (a change of
// the search's choice that the walk below would no longer reach fails
// here first).
TEST(MenuWalkBlockVariants, TheSearchsWindowChoicesAreEachFound) {
  std::set<std::string> windows;
  size_t count = 0;
  for (int kind = 1; kind < 50; ++kind)
    for (const BlockVariant& v : BlockVariants(static_cast<uint8_t>(kind))) {
      windows.insert(v.test_window);
      windows.insert(v.setup_window);
      ++count;
    }
  for (const char* window : {"TEgz2sTst", "TEgzTestForm", "TGpn2Test", "TGpnTestForm", "TFnvTMSetupForm",
                             "TAllTestForm", "TFnvT2SetupForm", "EditFnvTParams", "TZodvSetupForm", "TFnvmSetupForm",
                             "TCoTestForm", "TFormZot", "TBrPos", "TFormLoRa", "TGpnE", "TPuskoNal"})
    EXPECT_TRUE(windows.count(window)) << window;
  EXPECT_GE(count, 60u);
}

// Every line block kind's "Тест..." and "Настройка..." as the line search
// runs them (a family's registered set-up first), for each variant the
// search tells apart, with no device behind them: a window, or a box that
// is not about a missing part.
TEST_F(MenuWalkTest, EveryLineBlockKindsTestAndSetup) {
  Start(0, false);
  std::set<QWidget*> keep;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) keep.insert(w);
  for (int kind = 1; kind < 50; ++kind) {
    for (const BlockVariant& variant : BlockVariants(static_cast<uint8_t>(kind))) {
      const SRufDevice& device = variant.device;
      for (const bool setup : {false, true}) {
        if (setup && variant.alt_and_ctrl) continue;  // the keys choose only the test window
        SCOPED_TRACE(std::string(setup ? "Настройка " : "Тест ") + std::to_string(kind) + " " +
                     GetDeviceKindName(device) + " ID " + std::to_string(device.id) + " sub-variant " +
                     std::to_string(device.sub_variant2) + " version " + std::to_string(device.version) +
                     (variant.alt_and_ctrl ? " Alt+Ctrl" : "") + " -> " +
                     (setup ? variant.setup_window : variant.test_window));
        QAction run(nullptr);
        QObject::connect(&run, &QAction::triggered, [&] {
          if (!setup) {
            ShiftState = variant.alt_and_ctrl ? (kAltBit | kCtrlBit) : 0;
            if (!lines::OpenBlockTestWindow(form_.get(), 0, device)) lines::ShowAllTestForm(form_.get(), device.address);
          } else if (const devkit::LineBlockOpener* open =
                         devkit::FindLineBlockWindow(device.kind, devkit::LineBlockCommand::kSetup)) {
            (*open)(form_.get(), 0, device.address);
          } else {
            lines::OpenBlockSetupWindow(form_.get(), 0, device);
          }
        });
        bool changed = false;
        const Seen seen = Trigger(&run, keep, &changed);
        for (const std::string& box : seen.boxes) EXPECT_FALSE(SaysMissing(box)) << box;
      }
    }
  }
  ShiftState = 0;
}

TEST_F(MenuWalkTest, EveryInstrumentListEntryInInstrumentMode) {
  Start(0, true);
  ASSERT_NE(form_devices, nullptr);
  ASSERT_TRUE(form_devices->isVisible());
  std::vector<QAction*> actions;
  for (QAction* top : form_devices->menuBar()->actions()) CollectActions(top->menu(), &actions);
  ASSERT_FALSE(actions.empty());
  Walk(actions, "InstrumentMode=1");
}

}  // namespace
