// The ФНВ-МЕ settings operation of the search window against the block
// simulator on the loopback network: the version, the login check, the
// settings window, the writes of the changed items in their order with
// the restart after a network item, a write that gets no answer; the
// factory number taken from the registry on a real FTP server (pyftpdlib);
// the ARP key and the engineer's menu items.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "network/eth_block_exchange.h"
#include "network/ui/fnvme_def_form.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/fnvme_set_form.h"
#include "platform/codepage.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/run_program.h"
#include "support/source_files.h"
#include "support/window_test.h"

namespace {

bool FnvMeSetListed(const QListWidget* list, const std::string& text) {
  return !list->findItems(QString::fromStdString(text), Qt::MatchExactly).isEmpty();
}

// Runs `act` once on the modal window named `name` when it shows.
void FnvMeSetWhenShown(const char* name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != name || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

std::vector<std::string> FnvMeSetCommands(const sim::EthBlockSim& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.Log())
    if (line != "V:15") out.push_back(line);
  return out;
}

class FnvMeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    sim::EthBlock first = sim::SampleFnvMe(1, "Entrance 1");
    first.record[13] = 127, first.record[14] = 0, first.record[15] = 0, first.record[16] = 1;
    sim_.AddBlock(first);
    form_ = std::make_unique<TFindFNVME>(nullptr);
    form_->show();
    form_->FormCreate();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
    form_->SpeedButtonIPClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->Found() == 1; }));
    form_->StringGrid1->setCurrentCell(0, 1);
  }
  void TearDown() override {
    form_.reset();
    network::SetBlockPort(network::kBlockPort);
    ParamsIni = saved_params_;
  }
  // Changes the settings of row 0 with `edit`, confirming with OK.
  bool Change(std::function<void(TFnvMESet&)> edit) {
    FnvMeSetWhenShown("FnvMESet", [edit](QWidget* w) {
      auto* set = static_cast<TFnvMESet*>(w);
      edit(*set);
      set->ButtonOK->click();
    });
    return form_->ChangeSettings(0);
  }
  // Any address of 127/8 reaches it: a controller moved to another one is
  // still heard.
  sim::EthBlockSim sim_{"0.0.0.0", 0};
  TFastIniFile* saved_params_ = nullptr;
  std::unique_ptr<TFindFNVME> form_;
};

TEST_F(FnvMeSettingsTest, LoginCheckThenTheChangedItemsAreWrittenInOrder) {
  testsupport::ScriptedDialogs dialogs;
  // A controller with a password asks for the login: a wrong one ends it.
  dialogs.Expect("Введите login", IDOK, "guest");
  dialogs.Expect("Введен неправильный login...", IDOK);
  EXPECT_FALSE(form_->ChangeSettings(0));
  EXPECT_TRUE(FnvMeSetCommands(sim_).empty());
  // A wrong password, then Cancel at the login: nothing shown or written.
  dialogs.Expect("Введите login", IDOK, "");
  dialogs.Expect("Введите password", IDOK, "secret02");
  dialogs.Expect("Введен неправильный password...", IDOK);
  EXPECT_FALSE(form_->ChangeSettings(0));
  dialogs.Expect("Введите login", IDCANCEL);
  EXPECT_FALSE(form_->ChangeSettings(0));
  EXPECT_TRUE(FnvMeSetCommands(sim_).empty());

  // The master login skips the password; only the text changed: field 42
  // and no restart. The version went into the caption.
  dialogs.Expect("Введите login", IDOK, "Galvek");
  std::string caption;
  bool dhcp_shown = false;
  sim_.ClearLog();
  ASSERT_TRUE(Change([&](TFnvMESet& set) {
    caption = set.windowTitle().toStdString();
    dhcp_shown = set.CheckBoxDHCP->isVisible();
    EXPECT_EQ(set.GridText(3), "secret01");
    set.SetGridText(1, "Lobby");
    EXPECT_EQ(set.StringGrid1->item(0, 1)->background().color(), QColor(225, 225, 0));
    EXPECT_EQ(set.StringGrid1->item(3, 1)->background().color(), QColor(Qt::white));
    testsupport::Screenshot(set, "fnvme_settings");
  }));
  EXPECT_EQ(caption, "Настройка ФНВ-МЕ Id=5 Ver=7.2 (12)");
  EXPECT_TRUE(dhcp_shown);
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"V:15", "W@42/16"}));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "Текст успешно записан ..."));
  EXPECT_EQ(form_->StringGrid1->item(0, 1)->text().toStdString(), "Lobby");
  EXPECT_EQ(sim_.Block(0).restarts, 0);

  // Ctrl held at the last key press skips the login check; a new own IP
  // and telnet: field 24, the flags, then the restart at the new address.
  testsupport::PressKeys(*form_->StringGrid1, Qt::Key_Home, Qt::ControlModifier);
  sim_.ClearLog();
  ASSERT_TRUE(Change([](TFnvMESet& set) {
    set.SetGridText(4, "127.0.0.3");
    set.CheckBoxTelnet->click();
    EXPECT_EQ(set.CheckBoxTelnet->styleSheet().toStdString(), "background-color: rgb(225,225,0);");
  }));
  EXPECT_EQ(FnvMeSetCommands(sim_), (std::vector<std::string>{"W@24/4", "W@14/1", "R:15"}));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "IP адрес успешно записан ..."));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "Изменено разрешение работы с Telnet ..."));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "Выполнен перезапуск ФНВ-МЕ ..."));
  EXPECT_EQ(form_->StringGrid1->item(0, 3)->text().toStdString(), "127.0.0.3");
  EXPECT_EQ(sim_.Block(0).record[3] & 0x10, 0x10);
  EXPECT_EQ(sim_.Block(0).restarts, 1);

  // A write that gets no answer stops the sequence: no later item, no
  // restart, the row as it was.
  sim_.DropWritesAt(42);
  sim_.ClearLog();
  ASSERT_TRUE(Change([](TFnvMESet& set) {
    set.SetGridText(1, "Hall");
    set.SetGridText(5, "255.255.255.0");
  }));
  EXPECT_EQ(FnvMeSetCommands(sim_), (std::vector<std::string>{"W@42/16"}));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "Не удалось запиcать - не получен ответ от ФНВ-МЕ ..."));
  EXPECT_TRUE(FnvMeSetListed(form_->ListBox1, "Текст НЕ ЗАПИСАН! ..."));
  EXPECT_EQ(form_->StringGrid1->item(0, 1)->text().toStdString(), "Lobby");
  EXPECT_EQ(sim_.Block(0).restarts, 1);

  // Cancel writes nothing.
  sim_.ClearLog();
  FnvMeSetWhenShown("FnvMESet", [](QWidget* w) {
    auto* set = static_cast<TFnvMESet*>(w);
    set->SetGridText(1, "Other");
    set->ButtonCancel->click();
  });
  EXPECT_FALSE(form_->ChangeSettings(0));
  EXPECT_TRUE(FnvMeSetCommands(sim_).empty());
}

TEST_F(FnvMeSettingsTest, ArpKeyAndTheEngineersItems) {
  int cleared = 0;
  form_->ClearArp = [&] { ++cleared; };
  QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &f6);
  EXPECT_EQ(cleared, 1);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите фамилию наладчика...", IDOK, "Иванов");
  form_->pmNameNaladchikClick();
  EXPECT_EQ(form_->Naladchik, "Иванов");
  dialogs.Expect("Введите пароль доступа...", IDOK, "pw");
  form_->pmFtpPasswordClick();
  EXPECT_EQ(form_->FtpPassword, "pw");
  // The name is kept, the FTP password is not.
  testsupport::TempDir folder;
  TFastIniFile ini(folder.File("params.ini"));
  ParamsIni = &ini;
  form_->close();
  EXPECT_EQ(ini.ReadString("FTP", "Naladchik", ""), "Иванов");
  EXPECT_FALSE(ini.ValueExists("FTP", "Pass"));
  ParamsIni = nullptr;
}

// pyftpdlib serving `root` for root/secret on the loopback; the port.
class FnvMeFtpPeer {
 public:
  explicit FnvMeFtpPeer(const std::string& root) {
    const std::string port_file = program_.Dir().File("port");
    program_.Start({"/usr/bin/python3", testsupport::SourceFile("tests/recorder/recorder_peers.py"), "ftp",
                    "--port-file", port_file, "--root", root});
    program_.WaitUntil([&] { return (port_ = std::atoi(testsupport::ReadFileBytes(port_file).c_str())) != 0; },
                       testsupport::kHungTestMs);
  }
  int port() const { return port_; }

 private:
  testsupport::RunningProgram program_;
  int port_ = 0;
};

TEST_F(FnvMeSettingsTest, FactoryNumberFromTheFtpRegistry) {
  testsupport::TempDir root, data;
  std::filesystem::create_directories(root.path() + "/prochivki/FNV-ME");
  const std::string remote = root.path() + "/prochivki/FNV-ME/ФНВ-МЕ.txt";
  testsupport::WriteFileBytes(remote, cp::Utf8ToCp1251("Реестр номеров ФНВ-МЕ\r\n"
                                                       "01.12.2026 9:00:00 Петров  N 123 MAC: 00-04-A3-FF-00-7B ORMIX\r\n"
                                                       "30.11.2026 9:00:00 Петров  N 122 MAC: 00-04-A3-FF-00-7A ORMIX\r\n"));
  FnvMeFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  const std::string saved_folder = DataFolder;
  DataFolder = data.path() + "/";
  form_->FtpHost = "127.0.0.1:" + std::to_string(peer.port());
  form_->FtpUser = "root";

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите фамилию наладчика...", IDOK, "Иванов");
  dialogs.Expect("Введите пароль доступа...", IDOK, "secret");
  EXPECT_EQ(form_->GetNumberFromFtp(), 124);
  const std::string list = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(remote));
  EXPECT_EQ(list.find("Реестр номеров ФНВ-МЕ\r\n"), 0u);
  const size_t entry = list.find(" Иванов  N 124 MAC: 00-04-A3-FF-00-7C ORMIX\r\n");
  ASSERT_NE(entry, std::string::npos) << list;
  EXPECT_LT(entry, list.find("N 123"));
  EXPECT_EQ(testsupport::ReadFileBytes(data.path() + "/ФНВ-МЕ.txt"), testsupport::ReadFileBytes(remote));
  EXPECT_NE(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(data.path() + "/ФНВ-МЕ.bak")).find("N 123"),
            std::string::npos);

  // A controller on the factory MAC: the next number goes through the
  // factory dialog into the settings window, and from there to the
  // controller (the name is not asked again in this run).
  sim::EthBlock fresh = sim::SampleFnvMe(9, "");
  fresh.record[13] = 127, fresh.record[14] = 0, fresh.record[15] = 0, fresh.record[16] = 1;
  const uint8_t factory_mac[6] = {0, 1, 2, 3, 4, 5};
  std::memcpy(&fresh.record[17], factory_mac, 6);
  std::memset(&fresh.record[55], 0, 8);  // no login, no password
  fresh.fnvme_version[3] = 5;             // an older controller: its serial port is set up too
  sim_.AddBlock(fresh);
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form_->SpeedButtonIPClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->Found() == 2; }));
  dialogs.Expect("Получить для ФНВ-МЕ новый номер с FTP ?", IDYES);
  FnvMeSetWhenShown("FnvmeDef", [](QWidget* w) {
    auto* factory = static_cast<TFnvmeDef*>(w);
    EXPECT_EQ(factory->Number(), 125);
    EXPECT_EQ(factory->LabelPrev->text().toStdString(), "Номер получен по FTP...Использование обязательно!");
    factory->EditIp->setText("127.0.0.5");
    factory->BitBtnOK->click();
    FnvMeSetWhenShown("FnvMESet", [](QWidget* s) {
      auto* set = static_cast<TFnvMESet*>(s);
      EXPECT_EQ(set->GridText(1), "Number 125");
      EXPECT_EQ(set->GridText(7), "00-04-A3-FF-00-7D");
      EXPECT_FALSE(set->CheckBoxDebug->isChecked());
      EXPECT_EQ(set->EditBaudVal->value(), 100);
      set->ButtonOK->click();
    });
  });
  sim_.ClearLog();
  EXPECT_TRUE(form_->ChangeSettings(1));
  // Rate constant, text, own IP, then the MAC last, and the restart.
  EXPECT_EQ(FnvMeSetCommands(sim_), (std::vector<std::string>{"W@12/2", "W@42/16", "W@24/4", "W@28/6", "R:15"}));
  EXPECT_EQ(form_->StringGrid1->item(1, 2)->text().toStdString(), "00-04-A3-FF-00-7D");
  EXPECT_EQ(form_->StringGrid1->item(1, 3)->text().toStdString(), "127.0.0.5");

  // The server gone: the FTP box, 0.
  form_->FtpHost = "127.0.0.1:1";
  dialogs.Expect("Не удалось подсодиниться к FTP...", IDOK);
  EXPECT_EQ(form_->GetNumberFromFtp(), 0);
  EXPECT_EQ(form_->StatusPanel1->text().toStdString(), "Не установлено FTP соединение...");

  // A version 7 controller on the factory MAC: the factory dialog (here
  // with its own proposal, the server being gone) sets its text, MAC and
  // IP; its debug mode and serial rate stay as they are, so neither the
  // rate constant nor the flags are written.
  sim::EthBlock newer = sim::SampleFnvMe(10, "");
  newer.record[13] = 127, newer.record[14] = 0, newer.record[15] = 0, newer.record[16] = 1;
  std::memcpy(&newer.record[17], factory_mac, 6);
  std::memset(&newer.record[55], 0, 8);
  newer.record[3] |= 0x20;  // debug mode on
  sim_.AddBlock(newer);
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form_->SpeedButtonIPClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->Found() == 3; }));
  dialogs.Expect("Получить для ФНВ-МЕ новый номер с FTP ?", IDYES);
  dialogs.Expect("Не удалось подсодиниться к FTP...", IDOK);
  int rate_shown = 0;
  FnvMeSetWhenShown("FnvmeDef", [&rate_shown](QWidget* w) {
    auto* factory = static_cast<TFnvmeDef*>(w);
    factory->EditIp->setText("127.0.0.6");
    factory->BitBtnOK->click();
    FnvMeSetWhenShown("FnvMESet", [&rate_shown](QWidget* s) {
      auto* set = static_cast<TFnvMESet*>(s);
      EXPECT_TRUE(set->CheckBoxDebug->isChecked());
      rate_shown = set->EditBaudVal->value();
      set->ButtonOK->click();
    });
  });
  sim_.ClearLog();
  EXPECT_TRUE(form_->ChangeSettings(2));
  EXPECT_NE(rate_shown, 100);
  EXPECT_EQ(FnvMeSetCommands(sim_), (std::vector<std::string>{"W@42/16", "W@24/4", "W@28/6", "R:15"}));
  DataFolder = saved_folder;
}

}  // namespace
