// The site settings dialog and the main window's site commands, offscreen,
// with real files in a temporary data folder.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "channels/channel_tree.h"
#include "channeltree/ui/ch_tree_form.h"
#include "controllers/controller_kinds.h"
#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "lines/ui/search_form.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/register_network.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "sim/gateway_sim.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/obj_cfg_form.h"
#include "shell/shell_helpers.h"
#include "shell/shell_text_helpers.h"
#include "shell/site_editing.h"
#include "shell/ui/progress_form.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "site/found_device.h"
#include "sim/eth_block_sim.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Types the text into the edit as keys, so its "edited" signal fires.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &press);
  }
}

std::string SavePng(QWidget& widget, const std::string& name) {
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  const std::string png = std::string(binary_dir ? binary_dir : ".") + "/" + name;
  widget.grab().save(QString::fromStdString(png), "PNG");
  return png;
}

// Names of the per-type groups the dialog shows.
std::set<std::string> ShownGroups(const TObjCfgForm& form) {
  std::set<std::string> shown;
  for (const QGroupBox* box : form.ConnectionGroups())
    if (!box->isHidden()) shown.insert(box->objectName().toStdString());
  return shown;
}

class SiteDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    WriteFileBytes(prog_.File("ormix.iss"), "");
    ProgramFolder = prog_.path();
    DataFolder = prog_.path();
    controllers::RegisterControllerConnectionKinds();
    EnglishUi = false;
  }
  void TearDown() override {
    shell::SetModalRunner(ModalRunner());
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
  }
  void WriteIni(const std::string& utf8) { WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(utf8)); }
  void MakeForm() {
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->show();
  }
  // The next site dialog is filled in by `fill`, then OK is pressed.
  void AnswerDialogWith(std::function<void(TObjCfgForm&)> fill) {
    shell::SetModalRunner([fill](QDialog& dialog) {
      auto& form = dynamic_cast<TObjCfgForm&>(dialog);
      fill(form);
      form.OKButtonClick();
      return form.result();
    });
  }
  std::string IniText() const { return cp::Cp1251ToUtf8(ReadFileBytes(prog_.File("ormix.ini"))); }

  testsupport::ScopedEnv locale_{"LC_ALL", std::string("ru_RU.UTF-8")};
  testsupport::ScopedDataFolder folders_;
  TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(SiteDialogTest, EachTypeShowsItsOwnGroups) {
  const std::map<int, std::set<std::string>> expected = {
      {0, {"SerialPortGB", "SpeedGB"}},
      {1, {"SerialPortGB", "MzrGB"}},
      {2, {"StringGB"}},
      {3, {"IPGB", "PortGB", "TimeOutGB"}},
      {4, {"SerialPortGB", "SpeedGB"}},
      {5, {"SerialPortGB", "FlowGB", "FastRufGB"}},
      {6, {"SerialPortGB", "SpeedGB", "MzrGB"}},
      {7, {"StringGB"}},
      {8, {"IPGB", "Ruf47GwGB", "ExclusiveGB", "FastRufGB"}},
      {9, {"SerialPortGB", "LutchGB"}},
      {10, {"IPGB", "FastRufGB", "FindGB"}},
      {11, {"IPGB", "MzrGB", "PortGB", "TimeOutGB"}},
  };
  const std::set<int> remote_port_kinds = {0, 2, 5, 6, 9};
  for (const auto& [kind, groups] : expected) {
    SObjectRecord record;
    record.ConnectionKind = kind;
    TObjCfgForm form(nullptr, false, false, record);
    ASSERT_EQ(form.SelectedKind(), kind);
    EXPECT_EQ(ShownGroups(form), groups) << "kind " << kind;
    EXPECT_EQ(!form.RemotePortGB->isHidden(), remote_port_kinds.count(kind) == 1) << "kind " << kind;
    if (kind == 0 || kind == 3 || kind == 8) {
      form.show();
      // Left to right in the type's own order.
      if (kind == 8) {
        EXPECT_LT(form.IPGB->x(), form.Ruf47GwGB->x());
        EXPECT_LT(form.Ruf47GwGB->x(), form.ExclusiveGB->x());
        EXPECT_LT(form.ExclusiveGB->x(), form.FastRufGB->x());
      }
      EXPECT_GT(ReadFileBytes(SavePng(form, "shell_site_dialog_kind" + std::to_string(kind) + ".png")).size(), 1000u);
    }
  }
  // The free-text group's caption is the type's name; the stored texts of
  // each type come back when the type is switched to and fro.
  SObjectRecord record;
  record.SerialText = "3,115200";
  record.LineText = "4,7";
  TObjCfgForm form(nullptr, false, false, record);
  form.SelectKind(6);
  EXPECT_EQ(form.SerialPortCB->currentText(), "COM4");
  EXPECT_EQ(form.MzrAddrUD->value(), 7);
  form.SelectKind(0);
  EXPECT_EQ(form.SerialPortCB->currentText(), "COM3");
  EXPECT_EQ(form.SpeedRG->checkedId(), 1);
  form.SelectKind(7);
  EXPECT_EQ(form.StringGB->title().toStdString(), link_layer::ObjectTypeName(7));
}

// The port list names each port once: the system's ports, and the site's
// own port only when the system has no such port.
TEST_F(SiteDialogTest, EachPortIsListedOnce) {
  // Two ports the system has: COM1 and COM3, mapped to files that exist.
  WriteFileBytes(prog_.File("tty1"), "");
  WriteFileBytes(prog_.File("tty3"), "");
  sys::SetComPortMap({{1, prog_.File("tty1")}, {3, prog_.File("tty3")}});
  for (const char* serial : {"1", "3", "7"}) {
    SCOPED_TRACE(serial);
    SObjectRecord record;
    record.ConnectionKind = 0;
    record.SerialText = serial;
    TObjCfgForm form(nullptr, false, false, record);
    std::map<std::string, int> listed;
    for (int i = 0; i < form.SerialPortCB->count(); ++i) ++listed[form.SerialPortCB->itemText(i).toStdString()];
    for (const auto& [name, times] : listed) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(listed.count("COM1"), 1u);
    EXPECT_EQ(listed.count("COM3"), 1u);
    EXPECT_EQ(form.SerialPortCB->currentText().toStdString(), std::string("COM") + serial);
  }
}

// "?" asks the gateway for its ports and keeps the chosen one when the
// gateway still has it; a gateway that cannot be reached gives its box. The
// network search and the channel tree are not in this version: their
// buttons say so.
TEST_F(SiteDialogTest, GatewayPortsAndTheButtonsOfLaterParts) {
  sim::GatewaySim gateway;
  ASSERT_TRUE(gateway.ok());
  gateway.SetPortList("1 2 5");
  SObjectRecord record;
  record.ConnectionKind = 8;
  TObjCfgForm form(nullptr, false, false, record);
  const std::string address = "127.0.0.1:" + std::to_string(gateway.Port());
  form.IPEdit->setText(QString::fromStdString(address));
  form.Ruf47GwPortCB->setCurrentText("5");
  form.GetRuf47GwPortsButton->click();
  ASSERT_EQ(form.Ruf47GwPortCB->count(), 3);
  EXPECT_EQ(form.Ruf47GwPortCB->itemText(1), "2");
  EXPECT_EQ(form.Ruf47GwPortCB->currentText(), "5");
  const std::vector<std::string> commands = gateway.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "GETDL"), commands.end());

  // A chosen port the gateway no longer has: the first one is shown.
  gateway.SetPortList("7 8");
  form.Ruf47GwPortCB->setCurrentText("5");
  form.GetRuf47GwPortsButton->click();
  EXPECT_EQ(form.Ruf47GwPortCB->currentText(), "7");

  testsupport::ScriptedDialogs dialogs;
  gateway.SetFault(sim::GatewaySim::Fault::kNoGreeting);
  dialogs.Expect("Не могу подключиться к шлюзу ruf47gateway " + address + ":4000", IDOK);
  form.GetRuf47GwPortsButton->click();
  EXPECT_EQ(form.Ruf47GwPortCB->count(), 0);

  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

// Kind 10's "Поиск" (and F5) opens the ФНВ-МЕ search of the Ethernet
// devices' family, registered as the program does; the controller chosen
// there becomes the connection text and "Fast RUF" goes back to "НЕТ".
TEST_F(SiteDialogTest, FnvMeSearchGivesTheConnectionAddress) {
  sim::EthBlockSim finder("127.0.0.1", 0);
  ASSERT_TRUE(finder.ok());
  sim::EthBlock block = sim::SampleFnvMe(1, "Entrance 1");
  block.record[13] = 127, block.record[14] = 0, block.record[15] = 0, block.record[16] = 1;
  finder.AddBlock(block);
  network::SetBlockPort(finder.Port());
  TFastIniFile* saved_params = ParamsIni;
  ParamsIni = nullptr;
  devkit::RegisterFamily("network-test", &network::RegisterNetwork);
  struct Restore {
    TFastIniFile* params;
    ~Restore() {
      network::SetBlockPort(network::kBlockPort);
      ParamsIni = params;
      devkit::ForgetFamily("network-test");
    }
  } restore{saved_params};

  SObjectRecord record;
  record.ConnectionKind = 10;
  TObjCfgForm form(nullptr, false, false, record);
  form.SelectKind(10);
  form.FastRufRG->button(1)->click();
  form.IPEdit->setText("10.1.1.1");
  testsupport::ScriptedDialogs dialogs;
  int searches = 0;
  shell::SetModalRunner([&](QDialog& dialog) {
    auto* search = dynamic_cast<TFindFNVME*>(&dialog);
    EXPECT_NE(search, nullptr);
    if (!search) return static_cast<int>(QDialog::Rejected);
    ++searches;
    dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
    search->SpeedButtonIPClick();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return search->Found() == 1; }));
    search->StringGrid1->setCurrentCell(0, 1);
    search->ButtonOKClick();
    return search->result();
  });
  form.FindButton->click();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(form.IPEdit->text(), "127.0.0.1");
  EXPECT_EQ(form.FastRufRG->checkedId(), 0);
  // F5 anywhere in the dialog; a search left with Cancel changes nothing.
  shell::SetModalRunner([&](QDialog& dialog) {
    ++searches;
    EXPECT_NE(dynamic_cast<TFindFNVME*>(&dialog), nullptr);
    return static_cast<int>(QDialog::Rejected);
  });
  QShortcut* f5 = nullptr;
  for (QShortcut* shortcut : form.findChildren<QShortcut*>())
    if (shortcut->key() == QKeySequence(Qt::Key_F5)) f5 = shortcut;
  ASSERT_NE(f5, nullptr);
  emit f5->activated();
  EXPECT_EQ(searches, 2);
  EXPECT_EQ(form.IPEdit->text(), "127.0.0.1");
  // Another kind: no search.
  form.SelectKind(3);
  form.FindFnvMeClick();
  EXPECT_EQ(searches, 2);
  shell::SetModalRunner(ModalRunner());
}

// The link-quality channels: their texts name the channel (levels A2, A3,
// A4), their hints keep the address OK reads back; "..." picks one in the
// channel tree of the monitoring-server client's family.
TEST_F(SiteDialogTest, LinkQualityChannelsAreNamedAndPickedInTheChannelTree) {
  FreeChannelTreeLists();
  CreateChannelTreeLists();
  devkit::RegisterFamily("channels-test", &channels_ui::RegisterChannels);
  struct Lists {
    ~Lists() {
      delete ChTreeForm;
      ChTreeForm = nullptr;
      FreeChannelTreeLists();
      devkit::ForgetFamily("channels-test");
    }
  } lists;
  SConfigA1 a1;
  a1.A1 = 7;
  channels::SetRecordName(a1, "Дом");
  SConfigA2 a2;
  a2.A1 = 7;
  a2.A2 = 8;
  channels::SetRecordName(a2, "Корпус");
  SConfigA3 a3;
  a3.A1 = 7;
  a3.A2 = 8;
  a3.A3 = 5;
  channels::SetRecordName(a3, "Сервис");
  ASSERT_TRUE(A1List->Put(a1) && A2List->Put(a2) && A3List->Put(a3));
  for (uint16_t n : {1, 2}) {
    SConfigA4 c;
    c.A1 = 7;
    c.A2 = 8;
    c.A3 = 5;
    c.A4 = n;
    c.DTYPE = 22;
    channels::SetRecordName(c, n == 1 ? "Связь с ФНВ" : "Связь в РУФ47");
    ASSERT_TRUE(A4List->Put(c));
  }

  SObjectRecord record;
  record.GKPCQual = SData(7, 8, 5, 1);
  record.GKDevQual = SData(7, 8, 5, 9);  // not in the tree: numbers for the missing name
  TObjCfgForm form(nullptr, false, false, record);
  EXPECT_EQ(form.GKPCQualEdit->text(), "Корпус.Сервис.Связь с ФНВ");
  EXPECT_EQ(form.GKPCQualEdit->toolTip(), "7.8.5.1");
  EXPECT_EQ(form.GKDevQualEdit->text(), "Корпус.Сервис.A4=9");
  EXPECT_EQ(form.GKDevQualEdit->toolTip(), "7.8.5.9");

  int shown = 0;
  SData started;
  shell::SetModalRunner([&](QDialog& dialog) {
    auto* tree = dynamic_cast<TChTreeForm*>(&dialog);
    EXPECT_NE(tree, nullptr);
    if (!tree) return static_cast<int>(QDialog::Rejected);
    ++shown;
    started = tree->selectedAddress;
    tree->BuildTree();
    tree->searchCursor = nullptr;
    QTreeWidgetItem* node = tree->FindNode(3, SData(7, 8, 5, 2));
    EXPECT_NE(node, nullptr);
    if (auto* view = tree->findChild<QTreeWidget*>("TreeView")) view->setCurrentItem(node);
    tree->OKClick();
    return static_cast<int>(QDialog::Accepted);
  });
  auto* choose = form.findChild<QPushButton*>(QString(form.GKDevQualEdit->objectName()) + "Choose");
  ASSERT_NE(choose, nullptr);
  choose->click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(started, SData(7, 8, 5, 9));  // the tree starts on the channel held
  EXPECT_EQ(form.GKDevQualEdit->text(), "Корпус.Сервис.Связь в РУФ47");
  EXPECT_EQ(form.GKDevQualEdit->toolTip(), "7.8.5.2");
  shell::SetModalRunner(ModalRunner());
}

TEST_F(SiteDialogTest, LimitsAutoFolderOkAndCancel) {
  SObjectRecord record;
  record.Folder = DataFolder;
  const SObjectRecord before = record;
  {
    TObjCfgForm form(nullptr, false, false, record);
    form.SetAutoFolder(true);
    EXPECT_FALSE(form.OKButton->isEnabled());
    Type(form.NameEdit, QString(45, QChar(u'Ж')));
    EXPECT_EQ(form.NameEdit->text().size(), 39);
    EXPECT_EQ(form.CfgPathEdit->text(), QString::fromStdString(DataFolder) + QString(39, QChar(u'Ж')) + "/");
    EXPECT_TRUE(form.OKButton->isEnabled());
    form.CfgPathEdit->setText(QString(300, 'x'));
    EXPECT_EQ(form.CfgPathEdit->text().size(), 240);
    form.CfgPathEdit->setText(QString::fromStdString(ProgramFolder).chopped(1));
    EXPECT_FALSE(form.OKButton->isEnabled());
    form.reject();
  }
  EXPECT_EQ(record.Name, before.Name);
  EXPECT_EQ(record.Folder, before.Folder);

  // Without the auto-folder flag (an existing site) the folder stays.
  record.Name = "Дом";
  record.Folder = prog_.path() + "dom/";
  TObjCfgForm form(nullptr, false, false, record);
  Type(form.NameEdit, "а");
  EXPECT_EQ(form.CfgPathEdit->text().toStdString(), prog_.path() + "dom/");
  form.SelectKind(3);
  form.IPEdit->setText("10.0.0.7");
  form.TimeOutEdit->setText("1500");
  form.RemoteComRG->button(0)->click();
  form.GKPeriodEdit->setText("750");
  form.GKWriteTrafficCB->setChecked(true);
  form.DispCB->setCurrentIndex(3);
  form.OKButtonClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(record.Name, "Дома");
  EXPECT_EQ(record.ConnectionKind, 3);
  EXPECT_EQ(record.NetworkText, "10.0.0.7,2001,1500");
  EXPECT_EQ(record.Address, 3);
  EXPECT_EQ(record.GKPeriod, 750);
  EXPECT_EQ(record.GKWriteTraffic, 1);
  EXPECT_TRUE(sys::FolderExists(prog_.path() + "dom/LOG"));
}

TEST_F(SiteDialogTest, ModeTwoOffersOnlyItsTypesAndHidesDispatchAndDriver) {
  SObjectRecord record;
  TObjCfgForm form(nullptr, true, false, record);
  std::vector<int> kinds;
  for (int i = 0; i < form.FnvCB->count(); ++i) kinds.push_back(form.FnvCB->itemData(i).toInt());
  EXPECT_EQ(kinds, (std::vector<int>{4, 5, 8, 9, 10}));
  EXPECT_TRUE(form.DispGB->isHidden());
  EXPECT_FALSE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.GorKevTabSheet)));
}

TEST_F(SiteDialogTest, RemotePortDefaultsAndStoredPort) {
  SObjectRecord record;
  record.RemoteComType = 2;
  record.RemoteComPort = 1234;
  TObjCfgForm form(nullptr, false, false, record);
  EXPECT_EQ(form.RemoteCOMPortEdit->text(), "1234");
  EXPECT_TRUE(form.RemoteCOMAddrEdit->isEnabled());
  form.RemoteComRG->button(3)->click();
  EXPECT_EQ(form.RemoteCOMPortEdit->text(), "4001");
  form.RemoteComRG->button(0)->click();
  EXPECT_FALSE(form.RemoteCOMPortEdit->isEnabled());
}

TEST_F(SiteDialogTest, BadInputShowsAMessageAndSavesNothing) {
  testsupport::ScriptedDialogs dialogs;
  // A file where the folder should go: the folder cannot be made.
  WriteFileBytes(prog_.File("blocked"), "");
  struct Case {
    std::function<void(TObjCfgForm&)> fill;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {[](TObjCfgForm& f) { f.NameEdit->setText("a/b"); }, "Название объекта"},
      {[](TObjCfgForm& f) { f.SelectKind(3); f.IPEdit->setText("10.0.0.300"); }, "Неверный IP адрес"},
      {[](TObjCfgForm& f) { f.SelectKind(3); f.IPEdit->setText("10.0.0.3"); f.PortEdit->setText("70000"); },
       "Неверный номер порта"},
      {[](TObjCfgForm& f) { f.RemoteComRG->button(3)->click(); f.RemoteCOMPortEdit->setText("0"); },
       "Неверный номер порта"},
      // A poll period with a leftover is refused, not cut to 500.
      {[](TObjCfgForm& f) { f.GKPeriodEdit->setText("500x"); },
       "Значение «500x» не принято: введите число от 0 до 2147483647"},
      {[](TObjCfgForm& f) { f.GKPeriodEdit->setText("2,5"); }, "Значение «2,5» не принято"},
      // "ФНВ-RS/ТП" and the line adapter take the port typed whole too.
      {[](TObjCfgForm& f) { f.SelectKind(0); f.SerialPortCB->setCurrentText("COMX"); },
       "Неверный последовательный порт: \"COMX\""},
      {[](TObjCfgForm& f) { f.SelectKind(0); f.SerialPortCB->setCurrentText("COM0"); },
       "Неверный последовательный порт: \"COM0\""},
      {[this](TObjCfgForm& f) { f.CfgPathEdit->setText(QString::fromStdString(prog_.File("blocked/site"))); },
       "Неверная директория"},
  };
  for (const Case& c : cases) {
    SObjectRecord record;
    record.Name = "Дом";
    record.Folder = prog_.path() + "ok/";
    TObjCfgForm form(nullptr, false, false, record);
    c.fill(form);
    dialogs.Expect(c.message_part, IDOK);
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Rejected) << c.message_part;
    EXPECT_EQ(record.Name, "Дом");
    EXPECT_EQ(record.Folder, prog_.path() + "ok/");
    EXPECT_EQ(record.ConnectionKind, 0);
  }
  // "disp.txt" that is not text: the built-in list and a note in the dialog.
  WriteFileBytes(prog_.File("disp.txt"), std::string("\xFF\xFE\x10\x04\x00\x00", 6));
  SObjectRecord record;
  TObjCfgForm form(nullptr, false, false, record);
  EXPECT_EQ(form.DispCB->count(), 32);
  EXPECT_FALSE(form.DispErrorLabel->isHidden());
  EXPECT_NE(form.DispErrorLabel->text().indexOf("disp.txt"), -1);
}

TEST_F(SiteDialogTest, AddEditGroupAndDeleteThroughTheMainWindow) {
  WriteIni("[SETUP]\r\nTestOpros=3\r\n[Other]\r\nKey=Значение\r\n");
  MakeForm();
  testsupport::ScriptedDialogs dialogs;
  for (const char* name : {"Первый", "Второй", "Третий"}) {
    AnswerDialogWith([name](TObjCfgForm& f) {
      Type(f.NameEdit, QString::fromUtf8(name));
      f.SerialPortCB->setCurrentText("COM5");
    });
    form_->aAddObject->trigger();
  }
  ASSERT_EQ(SiteCount, 3);
  ASSERT_EQ(form_->ListView->topLevelItemCount(), 3);
  EXPECT_EQ(form_->ListView->topLevelItem(2)->text(1), "Третий");
  EXPECT_EQ(form_->SelectedSiteIndex(), 2);
  EXPECT_EQ(SiteRecords[1].Folder, prog_.path() + "Второй/");
  EXPECT_TRUE(sys::FileExists(prog_.path() + "Второй/object.par"));
  EXPECT_NE(IniText().find("[OBJECT3]\r\nCfgPath=" + prog_.path() + "Третий/"), std::string::npos);
  EXPECT_NE(IniText().find("[Other]\r\nKey=Значение\r\n"), std::string::npos);

  // Cancel adds nothing.
  shell::SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  form_->aAddObject->trigger();
  EXPECT_EQ(SiteCount, 3);

  // Two checked sites edited together; the third keeps its values.
  form_->ListView->topLevelItem(0)->setCheckState(0, Qt::Checked);
  form_->ListView->topLevelItem(2)->setCheckState(0, Qt::Checked);
  AnswerDialogWith([](TObjCfgForm& f) {
    EXPECT_TRUE(f.ObjectGB->isHidden());
    EXPECT_TRUE(f.FnvGB->isHidden());
    EXPECT_EQ(f.windowTitle(), "Параметры группы объектов");
    f.SerialPortCB->setCurrentText("COM9");
    f.GKPeriodEdit->setText("900");
  });
  form_->aEditObject->trigger();
  for (int i : {0, 2}) {
    EXPECT_EQ(SiteRecords[static_cast<size_t>(i)].SerialText, "9");
    EXPECT_EQ(SiteRecords[static_cast<size_t>(i)].GKPeriod, 900);
  }
  EXPECT_EQ(SiteRecords[0].Name, "Первый");
  EXPECT_EQ(SiteRecords[1].SerialText, "5");
  EXPECT_EQ(SiteRecords[1].GKPeriod, 500);
  SObjectRecord reread;
  reread.Folder = SiteRecords[2].Folder;
  ASSERT_EQ(LoadObjectPar(reread), kObjectParComplete);
  EXPECT_EQ(reread.SerialText, "9");
  EXPECT_EQ(reread.GKPeriod, 900);

  // One site edited alone: its line and its file follow.
  form_->ListView->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  form_->ListView->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  form_->SelectSite(0);
  AnswerDialogWith([](TObjCfgForm& f) {
    EXPECT_FALSE(f.ObjectGB->isHidden());
    f.NameEdit->setText("Первый дом");
  });
  form_->aEditObject->trigger();
  EXPECT_EQ(form_->ListView->topLevelItem(0)->text(1), "Первый дом");
  EXPECT_EQ(SiteRecords[2].Name, "Третий");
  SObjectRecord first;
  first.Folder = SiteRecords[0].Folder;
  ASSERT_EQ(LoadObjectPar(first), kObjectParComplete);
  EXPECT_EQ(first.Name, "Первый дом");

  // Delete asks first: No keeps the site, Yes removes it from the list and the file.
  form_->ListView->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  form_->ListView->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  form_->SelectSite(1);
  dialogs.Expect("Удалить объект \"Второй\"", IDNO);
  form_->aDeleteObject->trigger();
  EXPECT_EQ(SiteCount, 3);
  dialogs.Expect("Удалить объект \"Второй\"", IDYES);
  form_->aDeleteObject->trigger();
  ASSERT_EQ(SiteCount, 2);
  EXPECT_EQ(SiteRecords[1].Name, "Третий");
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 2);
  TMYIniFile ini(prog_.File("ormix.ini"));
  EXPECT_EQ(ini.ReadString("OBJECT2", "CfgPath", ""), prog_.path() + "Третий/");
  // The last section went with the move: no keys of a deleted site stay
  // for a site added later.
  EXPECT_FALSE(ini.SectionExists("OBJECT3"));
  EXPECT_TRUE(sys::FileExists(prog_.path() + "Второй/object.par"));  // the folder stays
}

TEST_F(SiteDialogTest, ThirtyNinthSiteIsRefused) {
  std::string ini = "[SETUP]\r\n";
  for (int i = 1; i <= kMaxObjects; ++i) {
    const std::string n = std::to_string(i);
    sys::MakeFolders(prog_.path() + "s" + n);
    ini.append("[OBJECT").append(n).append("]\r\nCfgPath=s").append(n).append("\r\nNAME=Объект ").append(n);
    ini.append("\r\n");
  }
  WriteIni(ini);
  MakeForm();
  ASSERT_EQ(SiteCount, kMaxObjects);
  testsupport::ScriptedDialogs dialogs;
  shell::SetModalRunner([](QDialog&) -> int {
    ADD_FAILURE() << "the dialog opened for a 39th site";
    return QDialog::Rejected;
  });
  dialogs.Expect("Объектов не может быть более 38 !", IDOK);
  form_->aAddObject->trigger();
  EXPECT_EQ(SiteCount, kMaxObjects);
  dialogs.Expect("Объектов не может быть более 38 !", IDOK);
  EXPECT_FALSE(form_->AddObject(siteedit::NewObjectRecord(), true));
}

// The main road: a newcomer adds a site in the dialog, connects to the
// controller simulator on a pseudo-terminal and reads its table.
TEST_F(SiteDialogTest, AddedSiteConnectsAndReadsTheTable) {
  sim::ControllerOnPty on_pty{250};
  sim::ControllerSim& sim = on_pty.sim;
  ASSERT_TRUE(on_pty.ok());
  sim.WithState([](sim::ControllerState& s) {
    s.device_count = 2;
    s.rows[0] = {0, 1, 3, 0x10, 21, 0, 0x0F, 0x03};
    s.rows[1] = {1, 2, 3, 0x30, 19, 0, 0x3F, 0};
    return 0;
  });
  WriteIni("[PORTS]\r\nCOM57=" + on_pty.pty.SlavePath() + "\r\n");
  MakeForm();
  TProgressForm progress(form_.get());
  AnswerDialogWith([](TObjCfgForm& f) {
    Type(f.NameEdit, "Дом на линии");
    f.SelectKind(0);
    f.SerialPortCB->setCurrentText("COM57");
  });
  form_->aAddObject->trigger();
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].SerialText, "57");
  form_->aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  form_->aReadTable->trigger();
  EXPECT_EQ(form_->StatusText(), "ОК (2 устройств)");
  EXPECT_TRUE(sys::FileExists(prog_.path() + "Дом на линии/object.cfg"));
  // The controller's version record kept with the site.
  SFnvVersion version = SiteRecords[0].Version;
  version.journal_records ^= 0x5A5A;
  ASSERT_TRUE(form_->SaveObjectVersion(0, version, 12));
  SObjectRecord reread;
  reread.Folder = SiteRecords[0].Folder;
  ASSERT_EQ(LoadObjectPar(reread), kObjectParComplete);
  EXPECT_EQ(std::memcmp(&reread.Version, &version, sizeof version), 0);
  EXPECT_EQ(reread.ZoneCount, 12);
  EXPECT_FALSE(form_->VersionText().isEmpty());
  form_->aDisconnectExecute();
}

TEST_F(SiteDialogTest, SiteListKeysKeepTheKeyboardState) {
  MakeForm();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  QCoreApplication::sendEvent(form_->ListView, &press);
  EXPECT_EQ(ShiftState, kCtrlBit | kAltBit);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier);
  QCoreApplication::sendEvent(form_->ListView, &release);
  EXPECT_EQ(ShiftState, kShiftBit);
  ShiftState = 0;
  // A sent release leaves Qt's keyboard state at the press: Ctrl and Alt go.
  EXPECT_TRUE(testsupport::LetGoOfKeys());
}

TEST_F(SiteDialogTest, MenusAndDialogReadInEnglish) {
  testsupport::ScopedEnv english("LC_ALL", std::string("en_US.UTF-8"));
  MakeForm();
  ASSERT_TRUE(EnglishUi);
  QStringList captions;
  for (QAction* action : form_->menuBar()->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"&File", "&Mode", "F&NV", "&Config", "&Devices", "&Additionally", "&Help"}));
  SObjectRecord record;
  TObjCfgForm dialog(form_.get(), false, false, record);
  EXPECT_EQ(dialog.OKButton->text(), "OK");
  EXPECT_EQ(dialog.CancelButton->text(), "Cancel");
}

TEST_F(SiteDialogTest, MenusReadInRussianWithTheirEntries) {
  MakeForm();
  ASSERT_FALSE(EnglishUi);
  QStringList captions;
  for (QAction* action : form_->menuBar()->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"&Файл", "&Режим", "Ф&НВ", "&Конфигурация", "&Приборы", "&Дополнительно", "По&мощь"}));
  EXPECT_TRUE(form_->ConfigMenu->actions().contains(form_->aAddObject));
  EXPECT_EQ(form_->aAddObject->text(), "Добавить объект...");
  EXPECT_EQ(form_->aEditObject->text(), "Параметры объекта ...");
  const QRect place = form_->menuBar()->actionGeometry(form_->ConfigMenu->menuAction());
  form_->ConfigMenu->popup(form_->menuBar()->mapToGlobal(place.bottomLeft()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_->ConfigMenu->isVisible());
  const QPixmap shot = form_->screen()->grabWindow(0);
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  const std::string png = std::string(binary_dir ? binary_dir : ".") + "/shell_main_form_menu.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png), "PNG"));
  form_->ConfigMenu->hide();
}

}  // namespace

namespace {

// The line search window the main window opened, if any.
TSearchForm* SearchWindowOf(QWidget& main_window) {
  for (QMainWindow* window : main_window.findChildren<QMainWindow*>())
    if (auto* search = dynamic_cast<TSearchForm*>(window)) return search;
  return nullptr;
}

// "obj2 -connect -adr17" selects the second site, connects and opens the
// line search on the site's kept list;
// the radio block window's switch of a desktop shortcut ("-dm") is left to
// that window without a box; a switch of a part the program has not
// ("reg") is reported and the program goes on.
TEST_F(SiteDialogTest, StartupSwitchesSelectConnectAndReportTheRest) {
  sim::ControllerOnPty on_pty{250};
  ASSERT_TRUE(on_pty.ok());
  sys::MakeFolders(prog_.path() + "a");
  sys::MakeFolders(prog_.path() + "b");
  // The site's kept search list: a line adapter at 5 and one at 17.
  std::string kept;
  for (const uint8_t address : {5, 17}) {
    SRufDevice device;
    device.address = address;
    device.kind = 28;
    device.id = 57;
    kept += device.FormatLine() + "\r\n";
  }
  WriteFileBytes(prog_.path() + "b/find.csv", kept);
  WriteIni("[OBJECT1]\r\nCfgPath=a\r\nNAME=Первый\r\nCONNECTION=0\r\nRS232=56\r\n"
           "[OBJECT2]\r\nCfgPath=b\r\nNAME=Второй\r\nCONNECTION=0\r\nRS232=57\r\n[PORTS]\r\nCOM57=" +
           on_pty.pty.SlavePath() + "\r\n");
  MakeForm();
  testsupport::ScriptedDialogs dialogs;  // no box for the shortcut's switches
  shell::SetCommandLineParams({"obj2", "-connect", "-adr17", "-dm"});
  form_->RunStartupSwitches();
  shell::SetCommandLineParams({});
  // The line search on the site's kept list (its first showing then tests
  // the "-adr" device of the program's command line).
  TSearchForm* search = SearchWindowOf(*form_);
  ASSERT_NE(search, nullptr) << "the line search is open";
  EXPECT_TRUE(search->isVisible());
  EXPECT_EQ(search->ListView->topLevelItemCount(), 2);
  search->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(form_->SelectedSiteIndex(), 1);
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  EXPECT_EQ(ConnectedSiteIndex, 1);
  EXPECT_FALSE(form_->VersionText().isEmpty());
  form_->aDisconnectExecute();

  dialogs.Expect("Ключ \"reg\" не поддерживается", IDOK);
  dialogs.Expect("Объект 9 не найден", IDOK);
  shell::SetCommandLineParams({"obj9", "reg"});
  form_->RunStartupSwitches();
  shell::SetCommandLineParams({});
  EXPECT_EQ(CurrentConnection, nullptr);
}

}  // namespace

namespace {

// The controller records the shell keeps with a site, and the UDP wait read
// from the main window's own section of "params.ini".
TEST_F(SiteDialogTest, SavesControllerRecordsWithTheSiteAndReadsTheUdpWait) {
  WriteFileBytes(prog_.File("params.ini"), "[MainForm]\r\nTimeOutUdp=750\r\n");
  WriteIni("[OBJECT1]\r\nCfgPath=dom\r\nNAME=Дом\r\n");
  std::filesystem::create_directories(prog_.File("dom"));
  TimeOutUdp = 3000;
  MakeForm();
  EXPECT_EQ(TimeOutUdp, 750);
  ASSERT_EQ(SiteCount, 1);

  SFnvChecksums checksums;
  for (int i = 0; i < 6; ++i) checksums.checksums[i] = static_cast<uint16_t>(0x1100 + i), checksums.changed[i] = 46000 + i;
  SFnvStamp zones;
  zones.value = 0xBEEF;
  zones.changed = 46010.5;
  SOmvrVersion omvr;
  for (int i = 0; i < 13; ++i) omvr.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_TRUE(form_->SaveObjectChecksums(0, checksums, zones));
  ASSERT_TRUE(form_->SaveObjectOmvrVersion(0, omvr));
  EXPECT_FALSE(form_->SaveObjectChecksums(1, checksums, zones)) << "no second site";

  SObjectRecord reread;
  reread.Folder = SiteRecords[0].Folder;
  ASSERT_EQ(LoadObjectPar(reread), kObjectParComplete);
  EXPECT_EQ(std::memcmp(&reread.Checksums, &checksums, sizeof checksums), 0);
  // The record is packed as the file holds it: its fields are copied out
  // before they are compared (a reference to them may be misaligned).
  const auto zone_value = reread.ZoneChecksum.value;
  const double zone_changed = reread.ZoneChecksum.changed;
  EXPECT_EQ(zone_value, 0xBEEF);
  EXPECT_EQ(zone_changed, 46010.5);
  EXPECT_EQ(std::memcmp(&reread.OmvrVersion, &omvr, sizeof omvr), 0);

  form_.reset();
  WriteFileBytes(prog_.File("params.ini"), "");
  MakeForm();
  EXPECT_EQ(TimeOutUdp, 3000) << "the default without the key";
}

}  // namespace
