// Instrument mode, offscreen: the main window hands its place to the
// instrument list and back, the setting is saved and read at the next
// start, and closing the list ends the program.

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controllers/ui/jur_view_form.h"
#include "engineering/ui/lrg_io_module_form.h"
#include "engineering/ui/tnz_form.h"
#include "engineering/ui/zbbus_io_module_form.h"
#include "gas/ui/torvin_form.h"
#include "foundation/interface_language.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device_registry.h"
#include "instruments/ui/com_sel_form.h"
#include "instruments/ui/device_list_form.h"
#include "intercom/ui/vti_form.h"
#include "network/eth_search_thread.h"
#include "modbus/ui/serial_terminal_forms.h"
#include "network/ui/eth_find_form.h"
#include "platform/codepage.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/ui/instrument_mode_tools.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/netsearch_v2_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/pty_pair.h"
#include "support/qt_dialog_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using testsupport::WriteFileBytes;

class InstrumentModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    WriteFileBytes(prog_.File("ormix.iss"), "");
    InstrumentMode = false;
    ProgramMode = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
  void TearDown() override {
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
    InstrumentMode = false;
    ProgramMode = 0;
    EnglishUi = false;
    shell::SetCommandLineParams({});
  }
  void WriteSettings(const std::string& text) { WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(text)); }
  void Start() {
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->ShowAtStart();
    QApplication::processEvents();
  }
  bool SavedMode() {
    TMYIniFile ini(prog_.File("ormix.ini"));
    return ini.ReadBool("SETUP", "InstrumentMode", false);
  }

  testsupport::ScopedEnv locale_{"LC_ALL", std::string("ru_RU.UTF-8")};
  testsupport::TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(InstrumentModeTest, SwitchingHandsOverTheWindowsPlaceAndBack) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n[DEVICE1]\r\ntype=1\r\nname=ТЭМ\r\naddr=5\r\n");
  Start();
  ASSERT_TRUE(form_->isVisible());
  // The list is made when instrument mode is first entered.
  EXPECT_EQ(form_devices, nullptr);
  form_->setGeometry(120, 90, 820, 540);
  const QRect place = form_->geometry();
  ASSERT_NE(form_->aChangeMode, nullptr);
  EXPECT_EQ(form_->aChangeMode->text(), QString::fromUtf8("Режим приборов"));
  EXPECT_TRUE(form_->ModeMenu->actions().contains(form_->aChangeMode));
  form_->aChangeMode->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_EQ(form_devices->geometry(), place);
  EXPECT_TRUE(form_devices->windowTitle().endsWith(QString::fromUtf8("Режим приборов")));
  EXPECT_EQ(form_devices->group_devices->title(), QString::fromUtf8("Приборы [1]"));
  EXPECT_TRUE(SavedMode());
  // The list's menus repeat the main window's settings and help actions.
  QStringList menus;
  for (QAction* a : form_devices->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{QString::fromUtf8("&Файл"), QString::fromUtf8("&Режим"), QString::fromUtf8("&Приборы"),
                                QString::fromUtf8("&Дополнительно"), QString::fromUtf8("По&мощь")}));
  EXPECT_TRUE(form_devices->menuBar()->actions().front()->menu()->actions().contains(form_->aSetup));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form_devices, "instrument_mode").empty());
  }

  // Back into the ФНВ-[Т/М/МЕ/ПК] mode from the list.
  form_devices->setGeometry(150, 100, 800, 500);
  const QRect moved = form_devices->geometry();
  form_devices->act_change_mode_fnvt->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_devices->isVisible());
  EXPECT_EQ(form_->geometry(), moved);
  EXPECT_EQ(ProgramMode, 2);
  EXPECT_FALSE(SavedMode());
  // The registry was saved with the settings and stays.
  TMYIniFile ini(prog_.File("ormix.ini"));
  EXPECT_EQ(ini.ReadString("DEVICE1", "name", ""), "ТЭМ");
}

// "Режим" marks the mode in use, in every mode and after each switch; back
// from the instrument list through "Режим ФНВ-[RS/ТП/Е]" the main window
// shows its menu and site list, enabled, and takes input again.
TEST_F(InstrumentModeTest, TheModeInUseIsMarkedAndTheMainWindowTakesInputAgain) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом\r\nCONNECTION=0\r\nRS232=1\r\n");
  Start();
  ASSERT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->menuBar()->isVisible()) << "at start";
  EXPECT_TRUE(form_->ListView->isVisible()) << "at start";
  auto marked = [this] {
    QStringList checked;
    for (QAction* a : form_->ModeMenu->actions())
      if (a->isChecked()) checked << a->objectName();
    return checked;
  };
  EXPECT_EQ(marked(), QStringList{"aFnvMode"});
  form_->aFnvTMode->trigger();
  EXPECT_EQ(marked(), QStringList{"aFnvTMode"});
  form_->aChangeMode->trigger();
  QApplication::processEvents();
  EXPECT_EQ(marked(), QStringList{"aChangeMode"});
  ASSERT_TRUE(form_devices->isVisible());
  form_devices->act_change_mode->trigger();
  QApplication::processEvents();
  EXPECT_EQ(marked(), QStringList{"aFnvMode"});
  EXPECT_EQ(ProgramMode, 0);
  // The main window is back whole: shown, enabled, its menu bar and list
  // visible, and no modal window or pop-up left to swallow the input.
  ASSERT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_devices->isVisible());
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_TRUE(form_->menuBar()->isVisible());
  EXPECT_TRUE(form_->menuBar()->isEnabled());
  EXPECT_TRUE(form_->ListView->isVisible());
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::activeWindow(), form_.get());
}

TEST_F(InstrumentModeTest, ARestartOpensInInstrumentModeAndClosingTheListEndsTheProgram) {
  WriteSettings("[SETUP]\r\nInstrumentMode=1\r\n");
  Start();
  ASSERT_NE(form_devices, nullptr);
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_FALSE(form_->isVisible());

  bool main_closed = false;
  QObject::connect(qApp, &QApplication::lastWindowClosed, form_.get(), [&] { main_closed = !form_->isVisible(); });
  QTimer::singleShot(0, form_devices, [] { form_devices->close(); });
  // A fallback so a window that does not end the program fails the test.
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QApplication::exit(3); });
  fallback.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(main_closed);
  EXPECT_FALSE(form_devices->isVisible());
}

TEST_F(InstrumentModeTest, ToolSwitchesStartInInstrumentModeWithoutSavingIt) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n");
  shell::SetCommandLineParams({"-modbus"});
  // "-modbus" opens the Modbus tool once the list shows: its first step is
  // the direct connection dialog, which the operator cancels here.
  bool asked_for_port = false;
  testsupport::WhenShown<TComSelForm>([&](TComSelForm* select) {
    asked_for_port = true;
    select->CancelButton->click();
  });
  Start();
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(SavedMode());
  testsupport::PumpEventsUntil([&] { return asked_for_port; });
  EXPECT_TRUE(asked_for_port);
  EXPECT_EQ(CurrentConnection, nullptr);
}

// The entries of a menu and of its sub-menus, by sub-menu title ("" for the
// menu's own).
std::map<QString, QList<QAction*>> Entries(QMenu* menu) {
  std::map<QString, QList<QAction*>> entries;
  for (QAction* a : menu->actions()) {
    if (a->menu())
      entries[a->menu()->title()] = a->menu()->actions();
    else if (!a->isSeparator())
      entries[QString()].append(a);
  }
  return entries;
}

// The list's "Приборы" and "Дополнительно" menus, its tool buttons and its
// pop-up menu reach the tools the main window has: the Modbus and M-Bus tools, both
// terminals, the Mercury 230 window, the network search v2, ping, the
// terminal connection, the network adapters, the multi-stream terminal, the
// audio test and the font of the lists.
TEST_F(InstrumentModeTest, TheListReachesTheMainWindowsTools) {
  WriteSettings("[SETUP]\r\nInstrumentMode=1\r\n[DEVICE1]\r\ntype=1\r\nname=ТЭМ\r\naddr=5\r\n");
  Start();
  ASSERT_TRUE(form_devices->isVisible());
  ASSERT_NE(form_devices->devices_menu, nullptr);
  ASSERT_NE(form_devices->additional_menu, nullptr);
  auto main_action = [this](const char* name) {
    QAction* a = form_->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  std::map<QString, QList<QAction*>> devices = Entries(form_devices->devices_menu);
  EXPECT_TRUE(devices[QString::fromUtf8("Электросчетчики")].contains(main_action("aMerc230")));
  EXPECT_TRUE(devices[QString::fromUtf8("Устройства с интерфейсом Ethernet")].contains(main_action("aEthernetV2")));
  EXPECT_EQ(devices[QString()],
            (QList<QAction*>{main_action("aGDU31"), main_action("aTorvinD"), main_action("aLrgDin"),
                             main_action("aDmx512"),
                             main_action("aVTI"), main_action("aModbusTNZ"), main_action("aZibXXX"),
                             main_action("aAHP"), main_action("aBVDO2DIH6DI6"), main_action("aZbBus"),
                             main_action("aKVF"), main_action("aDirectKZA"), main_action("aGOUF"),
                             main_action("aGOUFTP"), main_action("aMODBUS"), main_action("aMBus"),
                             main_action("aSerTerminal"), main_action("aMIPEX"),
                             main_action("aGPT79804")}));
  EXPECT_EQ(devices[QString::fromUtf8("Теплорегуляторы...")],
            (QList<QAction*>{main_action("aECL210"), main_action("aVelgur"), main_action("aZib500Tcp"),
                             main_action("aZib500")}));
  EXPECT_TRUE(devices[QString::fromUtf8("Блоки бесперебойного питания")].contains(main_action("aDirectAPC")));
  std::map<QString, QList<QAction*>> additional = Entries(form_devices->additional_menu);
  EXPECT_EQ(additional[QString()],
            (QList<QAction*>{main_action("aTelnet"), main_action("aPing"), main_action("aSerialTerminal"),
                             main_action("aNetInterfaces"), form_devices->act_kub_usb, main_action("aMultiTerm"),
                             main_action("aTestAudio"),
                             main_action("aChTree"),
                             main_action("aGKTree"), main_action("aGorKevFiles"), main_action("aCfgChange"),
                             main_action("aRadioMap2")}));
  EXPECT_TRUE(form_devices->list_popup->actions().contains(form_->aMainFont));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form_devices, "instrument_mode_tools").empty());
  }

  // The tool buttons and the meter entry run the main window's tools: the
  // Modbus tool and the meter window first ask for the port (cancelled here).
  for (const char* name : {"modbus_button", "aMerc230"}) {
    SCOPED_TRACE(name);
    bool asked_for_port = false;
    testsupport::WhenShown<TComSelForm>([&](TComSelForm* select) {
      asked_for_port = true;
      select->CancelButton->click();
    });
    if (auto* button = form_devices->findChild<QToolButton*>(name))
      button->click();
    else
      main_action(name)->trigger();
    EXPECT_TRUE(asked_for_port);
  }
  bool terminal_params_shown = false;
  shell::SetModalRunner([&terminal_params_shown](QDialog& dialog) {
    terminal_params_shown = dynamic_cast<TSerialTerminalParamForm*>(&dialog) != nullptr;
    return int(QDialog::Rejected);
  });
  auto* terminal_button = form_devices->findChild<QToolButton*>("serial_terminal_button");
  ASSERT_NE(terminal_button, nullptr);
  EXPECT_EQ(terminal_button->toolTip(), QString::fromUtf8("Терминал RS-232 ..."));
  terminal_button->click();
  EXPECT_TRUE(terminal_params_shown);

  // The font of the lists, from the pop-up menu.
  shell::SetModalRunner([](QDialog& dialog) {
    auto& fonts = dynamic_cast<QFontDialog&>(dialog);
    QFont font = fonts.currentFont();
    font.setPointSize(17);
    fonts.setCurrentFont(font);
    fonts.accept();
    return fonts.result();
  });
  form_->aMainFont->trigger();
  shell::SetModalRunner(ModalRunner());
  EXPECT_EQ(form_devices->list_devices->font().pointSize(), 17);
  EXPECT_EQ(form_->ListView->font().pointSize(), 17);

  // The network search v2 over the list, finding the simulator on loopback.
  sim::NetSearchV2Sim simulator("127.0.0.1", 0);
  ASSERT_TRUE(simulator.ok());
  simulator.AddDevice(sim::SampleNetSearchDevice(1));
  network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", simulator.Port()});
  QWidget* owner = nullptr;
  int rows = -1;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (FormEthFind == nullptr || FormEthFind->Devices().Count() == 0) return;
    owner = FormEthFind->parentWidget();
    rows = FormEthFind->Devices().Count();
    FormEthFind->reject();
  });
  poll.start();
  auto* search_button = form_devices->findChild<QToolButton*>("eth_find_v2_button");
  ASSERT_NE(search_button, nullptr);
  EXPECT_EQ(search_button->toolTip(), QString::fromUtf8("Поиск Ethernet v2 (ФНВ-ПК-RF.2)..."));
  search_button->click();
  poll.stop();
  network::SetSearchRoute(network::SearchRoute());
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(owner, form_devices);
}

// Every action of a menu and of its sub-menus.
void CollectActions(QMenu* menu, std::set<QAction*>* actions) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->menu())
      CollectActions(a->menu(), actions);
    else if (!a->isSeparator())
      actions->insert(a);
  }
}

// The main window's "Приборы" and "Дополнительно" (the site mode) and the
// list's menus of the same names (the instrument mode) against the tool
// table: every entry of the site mode is a tool of the table; a tool that is
// built (the main window has its action) is in both modes, one that is not
// built is in neither.
TEST_F(InstrumentModeTest, BothModesReachEveryBuiltTool) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n");
  Start();
  ASSERT_TRUE(form_->isVisible());
  std::set<QAction*> site;
  CollectActions(form_->TopMenu(TMainForm::kDevicesMenu), &site);
  CollectActions(form_->TopMenu(TMainForm::kAdditionalMenu), &site);
  form_->aChangeMode->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(form_devices->isVisible());
  std::set<QAction*> list;
  CollectActions(form_devices->devices_menu, &list);
  CollectActions(form_devices->additional_menu, &list);

  std::set<std::string> tools;
  int built = 0;
  for (const shell::InstrumentModeTool& tool : shell::InstrumentModeTools()) {
    if (!tool.action) continue;
    SCOPED_TRACE(tool.action);
    tools.insert(tool.action);
    QAction* in_site = form_->findChild<QAction*>(tool.action);
    QAction* in_list = form_->findChild<QAction*>(tool.shown_action());
    if (in_site) {
      ++built;
      EXPECT_TRUE(site.count(in_site)) << "a built tool is in the main window's menus";
      EXPECT_TRUE(in_list && list.count(in_list)) << "and in the list's";
    } else {
      EXPECT_TRUE(in_list == nullptr || !list.count(in_list)) << "a tool not built is in neither mode";
    }
  }
  EXPECT_GT(built, 50);
  for (QAction* a : site)
    EXPECT_TRUE(tools.count(a->objectName().toStdString()))
        << a->objectName().toStdString() << " \"" << a->text().toStdString() << "\" is not in the tool table";
  std::set<std::string> shown;
  for (const shell::InstrumentModeTool& tool : shell::InstrumentModeTools())
    if (tool.action) shown.insert(tool.shown_action());
  // The list's own entry, the KUB-XXX loader, is no tool of the main window.
  for (QAction* a : list)
    if (a != form_devices->act_kub_usb)
      EXPECT_TRUE(shown.count(a->objectName().toStdString())) << a->objectName().toStdString();

  // The tools the engineers missed in instrument mode, by their captions.
  std::set<QString> captions;
  for (QAction* a : list) captions.insert(a->text());
  for (const char* caption :
       {"Ethernet v2 ...", "Поиск ФНВ-МЕ ...", "Поиск ЗИБ-500 ...", "Поиск ДРБФ-Е ...", "Поиск ЛБН-Е ...",
        "Поиск БНМ-Е ...", "Поиск ЗДТ2-Е ...", "Каналы ...", "ФНВ-ПК ...", "Срабатывания ИГ (ЗФР-Л)...",
        "Срабатывания ИФГЗ (ЗФР-Л) ...", "Контроллер термоплетей ТНЗ ...", "Электросчетчик СЭТ-4ТМ"})
    EXPECT_TRUE(captions.count(QString::fromUtf8(caption))) << caption;
  auto* fnv_pk_button = form_devices->findChild<QToolButton*>("fnv_pk_button");
  ASSERT_NE(fnv_pk_button, nullptr);
  EXPECT_EQ(fnv_pk_button->toolTip(), QString::fromUtf8("Поиск ФНВ-ПК-RF ..."));
}

// The controller's journal window of the site mode does not stay over the
// instrument list when the mode changes.
TEST_F(InstrumentModeTest, TheControllerJournalClosesWhenTheModeChanges) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n");
  Start();
  // As "Журнал контроллера" opens it: owned by the main window, deleted
  // when closed.
  QPointer<TJurViewForm> journal = new TJurViewForm(form_.get());
  journal->setAttribute(Qt::WA_DeleteOnClose);
  journal->show();
  QApplication::processEvents();
  ASSERT_TRUE(journal->isVisible());
  form_->aChangeMode->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(form_devices->isVisible());
  EXPECT_TRUE(journal.isNull() || !journal->isVisible());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) EXPECT_TRUE(w == form_devices) << w->metaObject()->className();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(journal.isNull());
}

// The desktop shortcuts of the TNZ window ("-tnz -par=<address>"), of the
// LRG-DIN window ("-lrg -a=<address>"), of the talk-unit window ("-vti"),
// of the ТОРВИН-Д window ("-torvind"), and the switches of the ЕЗМ-GSM
// logger ("-kvf") and of the ZB modules ("-zbbus", "-bvdo2dih6di6" with
// "-par=<address>"): the program starts in instrument mode, opens the
// window after the port is chosen, and ends when the window closes. "-tnz"
// or "-zbbus" without "-par=" asks the address as the menu entry does.
TEST_F(InstrumentModeTest, ShortcutSwitchesOpenTheirWindowAndTheProgramEndsWithIt) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n[PORTS]\r\nCOM61=" + line.SlavePath() + "\r\n");
  const struct {
    std::vector<std::string> params;
    const char* typed;   // the address typed when asked (null: none asked)
    const char* window;  // the window opened: its kind and its address or port
  } cases[] = {
      {{"-tnz", "-par=17"}, nullptr, "tnz 17"},
      {{"-tnz"}, "5", "tnz 5"},
      {{"-lrg", "-a=5"}, nullptr, "lrg 5"},
      {{"-vti"}, nullptr, "vti 61"},
      {{"-kvf"}, nullptr, "kvf"},
      {{"-torvind"}, nullptr, "torvind"},
      {{"-zbbus", "-par=12"}, nullptr, "FormZbBus 12"},
      {{"-zbbus"}, "7", "FormZbBus 7"},
      {{"-BVDO2DIH6DI6", "-par=3"}, nullptr, "FormBvDo2Dih6Di6 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.front() + (c.typed ? " (asked)" : ""));
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    shell::SetCommandLineParams(c.params);
    testsupport::ScriptedDialogs dialogs;  // no switch is refused
    if (c.typed) dialogs.Expect("", IDOK, c.typed);
    std::vector<std::string> opened;
    const ModalRunner previous = shell::SetModalRunner([&](QDialog& dialog) {
      if (qobject_cast<TComSelForm*>(&dialog) != nullptr) return dialog.exec();
      if (auto* tnz = dynamic_cast<engineering_ui::TFormTnz*>(&dialog))
        opened.push_back("tnz " + std::to_string(tnz->address()));
      else if (auto* lrg = dynamic_cast<engineering_ui::TLrgForm*>(&dialog))
        opened.push_back("lrg " + std::to_string(lrg->session().address));
      else if (auto* vti = dynamic_cast<TFormVti*>(&dialog))
        opened.push_back("vti " + std::to_string(vti->PortNumber));
      else if (dynamic_cast<gas_ui::TFormTorvinD*>(&dialog))
        opened.push_back("torvind");
      else if (dialog.windowTitle() == QString::fromUtf8("Устройство сбора данных ЕЗМ-GSM"))
        opened.push_back("kvf");
      else if (auto* zb = dynamic_cast<engineering_ui::TFormZbModule*>(&dialog))
        opened.push_back(zb->objectName().toStdString() + " " + std::to_string(zb->session().address));
      else
        opened.push_back(dialog.metaObject()->className());
      EXPECT_TRUE(form_devices && form_devices->isVisible()) << "the window opens over the instrument list";
      return int(QDialog::Rejected);
    });
    testsupport::WhenShown<TComSelForm>([](TComSelForm* select) {
      for (int i = 0; i < select->ListView->topLevelItemCount(); ++i)
        if (select->ListView->topLevelItem(i)->data(0, Qt::UserRole).toInt() == 61)
          select->ListView->setCurrentItem(select->ListView->topLevelItem(i));
      select->OKButton->click();
    });
    Start();
    form_->RunStartupSwitches();
    ASSERT_NE(form_devices, nullptr);
    // The window closes at once here; with it the list closes and so does
    // the main window, the last one, which ends the program.
    testsupport::PumpEventsUntil([&] { return !form_devices->isVisible(); });
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " is left open";
    shell::SetModalRunner(previous);
    EXPECT_EQ(opened, std::vector<std::string>{c.window});
    EXPECT_EQ(CurrentConnection, nullptr);
    EXPECT_FALSE(SavedMode()) << "a start-up switch does not save the mode";
    form_.reset();
  }
  // No port chosen: no window, and the instrument list stays.
  shell::SetCommandLineParams({"-vti"});
  bool asked_for_port = false;
  testsupport::WhenShown<TComSelForm>([&](TComSelForm* select) {
    asked_for_port = true;
    select->CancelButton->click();
  });
  Start();
  testsupport::PumpEventsUntil([&] { return asked_for_port; });
  EXPECT_TRUE(asked_for_port);
  QApplication::processEvents();
  EXPECT_TRUE(form_devices->isVisible());
}

// The English interface: the mode entries of both windows and the list's
// menus read in English.
TEST_F(InstrumentModeTest, TheModeEntriesFollowTheEnglishInterface) {
  testsupport::ScopedEnv english("LC_ALL", std::string("C"));
  WriteSettings("[SETUP]\r\nInstrumentMode=1\r\n");
  Start();
  ASSERT_TRUE(EnglishUi);
  EXPECT_EQ(form_->aChangeMode->text(), "Devices");
  EXPECT_EQ(form_->aFnvMode->text(), "FNV-[RS/TP/E]");
  EXPECT_EQ(form_->aFnvTMode->text(), "FNV-[T/M/ME/PK]");
  EXPECT_EQ(form_devices->act_change_mode->text(), "FNV-[RS/TP/E]");
  EXPECT_EQ(form_devices->act_change_mode_fnvt->text(), "FNV-[T/M/ME/PK]");
  QStringList menus;
  for (QAction* a : form_devices->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Mode", "&Devices", "&Additionally", "&Help"}));
  // The main window's tools the list's menus carry.
  const std::pair<const char*, const char*> tools[] = {{"aTelnet", "Telnet client ..."},
                                                        {"aSerialTerminal", "RS-232 Terminal ..."},
                                                        {"aMODBUS", "MODBUS ..."},
                                                        {"aMBus", "M-BUS ..."}};
  for (const auto& [name, caption] : tools) {
    QAction* tool = form_->findChild<QAction*>(name);
    ASSERT_NE(tool, nullptr) << name;
    EXPECT_EQ(tool->text(), caption) << name;
  }
}

}  // namespace
// "Обновление KUB-XXX через USB ..." of the list's "Дополнительно" starts
// the maker's loader from the program folder, not waited for; without it
// the box names the file it looked for.
TEST_F(InstrumentModeTest, TheKubLoaderEntryStartsTheMakersLoaderOrSaysItIsMissing) {
  WriteSettings("[SETUP]\r\nInstrumentMode=1\r\n");
  Start();
  ASSERT_NE(form_devices, nullptr);
  QAction* kub = form_devices->act_kub_usb;
  ASSERT_NE(kub, nullptr);
  EXPECT_TRUE(form_devices->additional_menu->actions().contains(kub));
  EXPECT_EQ(kub->text().toStdString(), "Обновление KUB-XXX через USB ...");
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Не найдена программа:\n" + prog_.File("kub50xLoader.exe") + "\nПереустановитье программу ORMIX !",
                 IDOK);
    kub->trigger();
  }
  testsupport::WriteShellScript(prog_.File("kub50xLoader.exe"),
                                testsupport::RecordArgumentsScript(prog_.File("kub-started")));
  {
    testsupport::ScriptedDialogs no_boxes;
    kub->trigger();
    const auto arguments = testsupport::ReadRecordedArguments(prog_.File("kub-started"));
    ASSERT_TRUE(arguments.has_value()) << "the loader was not started";
    EXPECT_TRUE(arguments->empty());
  }
}
