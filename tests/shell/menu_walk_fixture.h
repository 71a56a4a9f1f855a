#pragma once
// The guard over the program's entries, offscreen: with every family
// registered as the program registers them, the main window starts on two
// sites with no device behind them; every box and modal dialog is answered
// (Cancel/Close, an input box keeps its offered text when the fixture is
// told to answer OK) and its text kept; windows that open modelessly are
// closed after. A box that says a part of the program is missing ("в этой
// версии", "в эту версию", "не установлена", "недоступ…", "еще не", a
// family "не зарегистрировано") fails unless it names one of the few things nothing
// describes how to build; an entry that does nothing at all fails too.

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

#include <cstdio>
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
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "site/controller_identity.h"
#include "site/found_device.h"
#include "site/site_list.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace menuwalk {

using testsupport::WriteFileBytes;

// What the program meets but nothing describes how to build, each with its
// reason; the program's box for each says "не поддерживается" and why. A
// box naming one of these may say the part is missing.
struct AllowedBox {
  const char* text_part;
  const char* reason;
};
constexpr AllowedBox kAllowedBoxes[] = {
    {"Данная функция не поддерживается",
     "controller connection kind 8 (the RUF47GW gateway): the gateway's session protocol is not described"},
    {"Окно настройки ФНВ-ПК не поддерживается",
     "the ФНВ-ПК instrument's own configuration: its protocol and window are not described"},
    {"Обновление прошивки контроллера не поддерживается",
     "the controllers' own firmware update: the controller's loader protocol is not described"},
    {"нет реестра Windows", "the start-up switch reg writes the Windows registry, which this system does not have"},
    {"Вероятно, у Вас не установлена программа для просмотра",
     "the desktop's document viewer is outside the program; the help files are not shipped"},
    {"из object.zvd в object.cfg не поддерживается",
     "the outside translator's file \"object.zvd\": its format is not described"},
    {"Советы дня не поддерживаются", "the tips' texts are not described; a tips file put there is shown"},
    {"Руководство пользователя не поддерживается",
     "the user manual's text is not described; a manual put there is opened"},
    {"История версий не поддерживается",
     "the version history's text is not described; a history file put there is opened"},
};

// Words of a box that says a part of the program is missing (with every
// family registered, a family that is "not registered" is missing too).
constexpr const char* kMissingWords[] = {"в этой версии", "в эту версию", "не установлена", "недоступ", "еще не",
                                         "ещё не",        "не зарегистрирован"};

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
inline bool SaysMissing(const std::string& box) {
  bool missing = false;
  for (const char* word : kMissingWords) missing = missing || box.find(word) != std::string::npos;
  bool allowed = false;
  for (const AllowedBox& a : kAllowedBoxes) allowed = allowed || box.find(a.text_part) != std::string::npos;
  return missing && !allowed;
}

inline bool Skipped(const QString& name) {
  for (const SkippedEntry& e : kSkippedEntries)
    if (name == QString::fromUtf8(e.name)) return true;
  return false;
}

inline void CollectActions(QMenu* menu, std::vector<QAction*>* actions) {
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
      if (answer_inputs_ && request.kind == "input") {
        answer.button = IDOK;
        answer.value = request.value;
      }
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
    const std::string entry_name = action->objectName().toStdString() + " \"" + action->text().toStdString() + "\":";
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
    // entry showed nothing else, until its stand-in has written its mark (a
    // loaded machine may take seconds to start it; an entry that starts
    // nothing fails the walk anyway, so only that case waits the whole time).
    const bool seen_other = !current_.boxes.empty() || !current_.windows.empty() ||
                            (form_ && !form_->StatusText().isEmpty()) ||
                            (guard && guard->isChecked() != checked_before);
    const uint64_t started_by = sys::GetTickCount64() + testsupport::kHungTestMs;
    while (!seen_other && sys::GetTickCount64() < started_by &&
           testsupport::ReadFileBytes(bin_.File("started")) == started_before)
      QThread::msleep(10);
    if (testsupport::ReadFileBytes(bin_.File("started")) != started_before) current_.windows.push_back("outside program");
    *changed_status = (form_ && !form_->StatusText().isEmpty()) || (guard && guard->isChecked() != checked_before);
    if (form_ && form_->StatusText().isEmpty()) form_->SetStatusText(status_before);
    // ORMIX_MENU_WALK_LOG=1 lists what each entry showed (for reading a
    // walk through, not for the checks).
    if (std::getenv("ORMIX_MENU_WALK_LOG")) {
      std::string line = entry_name;
      for (const std::string& box : current_.boxes) line += " [" + box + "]";
      for (const std::string& window : current_.windows) line += " <" + window + ">";
      std::fprintf(stderr, "menu walk: %s\n", line.c_str());
    }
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
      AfterEntry();
      if (CurrentConnection) form_->aDisconnectExecute();
    }
  }

  // Runs after each walked entry (a walk that starts background work waits
  // for its end here).
  virtual void AfterEntry() {}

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
  // An input box is answered OK with the text it offers (the walks that
  // must get past a prompt to the window behind it).
  bool answer_inputs_ = false;
};

}  // namespace menuwalk
