// The guard over the main window's menus, offscreen: with every family
// registered as the program registers them, every entry of the main window's
// menus is triggered in the site mode, in the ФНВ-[Т/М/МЕ/ПК] mode and (for
// the instrument list's own menus) in the instrument mode, with no site
// selected and with a site selected that has no device behind it. Every box
// and modal dialog is answered with Cancel/Close and its text kept; windows
// that open modelessly are closed after. The walk fails on a box that says a
// part of the program is missing ("в этой версии", "не установлена",
// "недоступ…", "еще не") unless the box names one of the few things nothing
// describes how to build, and on an entry that does nothing at all (no box,
// no window, no status text, no check mark).

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/ping.h"
#include "foundation/program_globals.h"
#include "instruments/ui/device_list_form.h"
#include "lines/ui/block_windows.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "site/controller_identity.h"
#include "site/found_device.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::WriteFileBytes;

// Boxes that may say a part is missing: only what nothing describes how to
// build. Each names its reason.
struct AllowedBox {
  const char* text_part;
  const char* reason;
};
constexpr AllowedBox kAllowedBoxes[] = {
    {"Вероятно, у Вас не установлена программа для просмотра",
     "the desktop's document viewer is outside the program; the help files are not shipped"},
};

// Words of a box that says a part of the program is missing.
constexpr const char* kMissingWords[] = {"в этой версии", "не установлена", "недоступ", "еще не", "ещё не"};

// Entries not triggered by the walk, each with its reason.
struct SkippedEntry {
  const char* name;
  const char* reason;
};
constexpr SkippedEntry kSkippedEntries[] = {
    {"aExit", "ends the program"},
    {"aChangeMode", "hands the main window's place to the instrument list (walked on its own)"},
    {"aFnvMode", "switches the program mode (walked on its own)"},
    {"aFnvTMode", "switches the program mode (walked on its own)"},
    {"act_exit", "ends the program (the instrument list in instrument mode)"},
    {"act_change_mode", "switches the program mode (walked on its own)"},
    {"act_change_mode_fnvt", "switches the program mode (walked on its own)"},
    {"act_remove_device", "deletes the selected instruments: the walked list is empty, nothing is selected"},
};

// Outside programs the entries start; stand-ins record each start.
constexpr const char* kOutsidePrograms[] = {"xdg-open", "putty", "x-terminal-emulator", "systemctl", "telnet"};

// A box that says a part of the program is missing and is not allowed to.
bool SaysMissing(const std::string& box) {
  bool missing = false;
  for (const char* word : kMissingWords) missing = missing || box.find(word) != std::string::npos;
  bool allowed = false;
  for (const AllowedBox& a : kAllowedBoxes) allowed = allowed || box.find(a.text_part) != std::string::npos;
  return missing && !allowed;
}

bool Skipped(const QString& name) {
  for (const SkippedEntry& e : kSkippedEntries)
    if (name == QString::fromUtf8(e.name)) return true;
  return false;
}

void CollectActions(QMenu* menu, std::vector<QAction*>* actions) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->menu())
      CollectActions(a->menu(), actions);
    else if (!a->isSeparator())
      actions->push_back(a);
  }
}

// What one triggered entry showed.
struct Seen {
  std::vector<std::string> boxes;
  std::vector<std::string> windows;
};

class MenuWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    WriteFileBytes(prog_.File("ormix.iss"), "");
    InstrumentMode = false;
    ProgramMode = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    // The program-wide ping object, as the program makes it before its
    // main window.
    ProgramPing = &ping_;
    sys::MakeFolders(bin_.path());
    for (const char* program : kOutsidePrograms)
      testsupport::WriteShellScript(bin_.File(program), "echo \"$0 $*\" >> '" + bin_.File("started") + "'\nexit 0\n");
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin_.path() + ":" + (path ? path : "/usr/bin:/bin"));
    previous_handler_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      current_.boxes.push_back(request.kind + ": " + request.text);
      DialogAnswer answer;
      answer.button = (request.flags & 0xF) == MB_OK && request.kind == "message" ? IDOK : IDCANCEL;
      if ((request.flags & 0xF) == MB_YESNO) answer.button = IDNO;
      return answer;
    });
    previous_runner_ = shell::SetModalRunner([this](QDialog& dialog) {
      current_.windows.push_back(std::string("modal ") + dialog.metaObject()->className() + " \"" +
                                 dialog.windowTitle().toStdString() + "\"");
      return int(QDialog::Rejected);
    });
    // A modal loop that does not go through the runner is closed too.
    watchdog_.setInterval(100);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      current_.windows.push_back(std::string("modal loop ") + modal->metaObject()->className());
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    });
    watchdog_.start();
  }
  void TearDown() override {
    watchdog_.stop();
    form_.reset();
    ProgramPing = nullptr;
    foundation::SetDialogHandler(previous_handler_);
    shell::SetModalRunner(previous_runner_);
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
    InstrumentMode = false;
    ProgramMode = 0;
  }

  // Two sites on a serial port with nothing behind it: kind 0 and the
  // ФНВ-Т (kind 4, the one the ФНВ-[Т/М/МЕ/ПК] mode lists).
  void Start(int program_mode, bool instrument_mode) {
    sys::MakeFolders(prog_.path() + "site1");
    sys::MakeFolders(prog_.path() + "site2");
    const std::string ini = "[SETUP]\r\nProgramMode=" + std::to_string(program_mode) +
                            "\r\nInstrumentMode=" + (instrument_mode ? "1" : "0") +
                            "\r\nTestOpros=2\r\n"
                            "[OBJECT1]\r\nNAME=Объект без устройств\r\nCfgPath=site1\r\nCONNECTION=0\r\nRS232=7\r\n"
                            "[OBJECT2]\r\nNAME=ФНВ-Т без устройств\r\nCfgPath=site2\r\nCONNECTION=4\r\nRS232=7\r\n"
                            "[PORTS]\r\nCOM7=" + prog_.File("no-such-port") + "\r\n";
    WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(ini));
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->ShowAtStart();
    QApplication::processEvents();
  }

  // Triggers the entry and returns what it showed; a new top-level window is
  // closed after.
  Seen Trigger(QAction* action, const std::set<QWidget*>& keep, bool* changed_status) {
    current_ = Seen();
    const QString status_before = form_ ? form_->StatusText() : QString();
    const bool checked_before = action->isChecked();
    const std::string started_before = testsupport::ReadFileBytes(bin_.File("started"));
    if (form_) form_->SetStatusText(QString());
    QPointer<QAction> guard(action);
    action->trigger();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (keep.count(w) || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
      current_.windows.push_back(std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() +
                                 "\"");
      // Closed, not deleted: its owner may hold it (a window without
      // delete-on-close is the owner's to delete).
      w->close();
    }
    QApplication::processEvents();
    // An outside program runs in the background: waited for only when the
    // entry showed nothing else.
    const bool seen_other = !current_.boxes.empty() || !current_.windows.empty() ||
                            (form_ && !form_->StatusText().isEmpty());
    for (int i = 0; !seen_other && i < 30 && testsupport::ReadFileBytes(bin_.File("started")) == started_before; ++i)
      QThread::msleep(10);
    if (testsupport::ReadFileBytes(bin_.File("started")) != started_before) current_.windows.push_back("outside program");
    *changed_status = (form_ && !form_->StatusText().isEmpty()) || (guard && guard->isChecked() != checked_before);
    if (form_ && form_->StatusText().isEmpty()) form_->SetStatusText(status_before);
    return current_;
  }

  // Walks every entry of the menus; `where` names the pass in the failures.
  void Walk(const std::vector<QAction*>& actions, const std::string& where) {
    std::set<QWidget*> keep;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) keep.insert(w);
    for (QAction* action : actions) {
      if (!action || Skipped(action->objectName()) || !action->isEnabled() || !action->isVisible()) continue;
      const std::string name = action->objectName().toStdString() + " \"" + action->text().toStdString() + "\"";
      SCOPED_TRACE(where + ": " + name);
      bool changed_status = false;
      const Seen seen = Trigger(action, keep, &changed_status);
      for (const std::string& box : seen.boxes) EXPECT_FALSE(SaysMissing(box)) << "a box says a part is missing";
      EXPECT_TRUE(!seen.boxes.empty() || !seen.windows.empty() || changed_status)
          << "the entry does nothing at all";
      if (CurrentConnection) form_->aDisconnectExecute();
    }
  }

  std::vector<QAction*> MainMenuActions() {
    std::vector<QAction*> actions;
    for (QAction* top : form_->menuBar()->actions()) CollectActions(top->menu(), &actions);
    return actions;
  }

  void SelectSite(bool selected) {
    QTreeWidget* list = form_->ListView;
    ASSERT_NE(list, nullptr);
    if (selected) {
      ASSERT_GT(list->topLevelItemCount(), 0);
      list->setCurrentItem(list->topLevelItem(0));
      list->topLevelItem(0)->setSelected(true);
      ASSERT_GE(form_->SelectedSiteIndex(), 0);
    } else {
      list->clearSelection();
      ASSERT_LT(form_->SelectedSiteIndex(), 0);
    }
  }

  testsupport::ScopedEnv locale_{"LC_ALL", std::string("ru_RU.UTF-8")};
  testsupport::TempDir prog_;
  testsupport::TempDir bin_;
  TPing ping_;
  std::optional<testsupport::ScopedEnv> path_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
  DialogHandler previous_handler_;
  ModalRunner previous_runner_;
  QTimer watchdog_;
  Seen current_;
};

TEST_F(MenuWalkTest, EveryMainWindowEntryInBothProgramModes) {
  for (const int mode : {0, 2}) {
    for (const bool selected : {false, true}) {
      Start(mode, false);
      SelectSite(selected);
      if (HasFatalFailure()) return;
      Walk(MainMenuActions(), "ProgramMode=" + std::to_string(mode) + (selected ? ", site selected" : ", no site"));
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

// Every line block kind's "Тест..." and "Настройка..." as the line search
// runs them (a family's registered set-up first), with no device behind
// them: a window, or a box that is not about a missing part.
TEST_F(MenuWalkTest, EveryLineBlockKindsTestAndSetup) {
  Start(0, false);
  std::set<QWidget*> keep;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) keep.insert(w);
  for (int kind = 1; kind < 50; ++kind) {
    SRufDevice device;
    device.kind = static_cast<uint8_t>(kind);
    device.address = 5;
    for (const bool setup : {false, true}) {
      SCOPED_TRACE(std::string(setup ? "Настройка " : "Тест ") + std::to_string(kind) + " " +
                   GetDeviceKindName(device));
      QAction run(nullptr);
      QObject::connect(&run, &QAction::triggered, [&] {
        if (!setup) {
          lines::OpenBlockTestWindow(form_.get(), device);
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
