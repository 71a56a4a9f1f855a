// The Ethernet block search window against the block simulator with real
// limited broadcasts: the window's thread works inside a network namespace
// joined by a veth pair to the simulator's namespace, so nothing leaves for
// a real network. Skipped where namespaces cannot be made.

#include "network/ui/find_drbf_form.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "controllers/firmware_files.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "network/ui/drbf_din_form.h"
#include "network/ui/drbf_settings_form.h"
#include "network/ui/drbf_test_form.h"
#include "network/ui/fnvme_def_form.h"
#include "network/ui/fnvpk_find_form.h"
#include "instruments/device_registry.h"
#include "foundation/program_globals.h"
#include "link/link_settings.h"
#include "network/block_description.h"
#include "sim/controller_sim.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/net_namespaces.h"
#include "support/progress_recorder.h"
#include "support/run_program.h"
#include "support/source_files.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using N = testsupport::NetNamespaces;

// Puts the calling thread into a namespace until the object goes.
class ThreadInNamespace {
 public:
  explicit ThreadInNamespace(const std::string& name) {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
  }
  ~ThreadInNamespace() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

// A UDP socket made inside a namespace (it stays there), closed when the
// object goes.
class NamespacedUdp {
 public:
  NamespacedUdp(const testsupport::NetNamespaces& ns, const std::string& suffix, const char* address, uint16_t port) {
    ns.RunInside(suffix, [&] {
      fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return;
      const int on = 1;
      ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(port);
      ::inet_pton(AF_INET, address, &at.sin_addr);
      if (::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    });
  }
  ~NamespacedUdp() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A freshly made veth pair carries nothing until the kernel has switched
// its queue on, and on a loaded machine that can come after the first
// datagrams, which are then dropped without a word to the sender. Sends
// limited broadcasts from the tool's end (the way the window's request
// leaves) to a listener of its own on the simulator's side, on another port
// than the simulator's, until one arrives.
bool WaitUntilTheLinkCarriesBroadcasts(const testsupport::NetNamespaces& ns) {
  constexpr uint16_t kProbePort = 1031;
  NamespacedUdp listener(ns, "d", "0.0.0.0", kProbePort);
  NamespacedUdp sender(ns, "t", "10.85.1.1", 0);
  if (listener.fd() < 0 || sender.fd() < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kProbePort);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const char probe[] = "link probe";
  return testsupport::WaitUntil([&] {
    ::sendto(sender.fd(), probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{listener.fd(), POLLIN, 0};
    return ::poll(&p, 1, 100) > 0;
  });
}

std::vector<std::string> Messages(const TFindDRBF& form) {
  std::vector<std::string> out;
  for (int i = 0; i < form.ListBox1->count(); ++i) out.push_back(form.ListBox1->item(i)->text().toStdString());
  return out;
}

bool HasMessage(const TFindDRBF& form, const std::string& text) {
  for (const std::string& m : Messages(form))
    if (m == text) return true;
  return false;
}

std::string Cell(const TFindDRBF& form, int row, int column) {
  const QTableWidgetItem* item = form.StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class FindDrbfFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    std::string error;
    if (!ns_.Create("t", &error) || !ns_.Create("d", &error))
      GTEST_SKIP() << "network namespaces cannot be made here (not root?): " << error;
    const std::string t = ns_.Name("t"), d = ns_.Name("d");
    ASSERT_TRUE(N::Ip({"-n", t, "link", "add", "tb", "type", "veth", "peer", "name", "db", "netns", d}, &error) &&
                N::Ip({"-n", t, "addr", "add", "10.85.1.1/24", "dev", "tb"}, &error) &&
                N::Ip({"-n", d, "addr", "add", "10.85.1.2/24", "dev", "db"}, &error) &&
                N::Ip({"-n", t, "link", "set", "tb", "up"}, &error) &&
                N::Ip({"-n", d, "link", "set", "db", "up"}, &error))
        << error;
    ASSERT_TRUE(WaitUntilTheLinkCarriesBroadcasts(ns_)) << "the veth pair carries no broadcast";
    ASSERT_TRUE(ns_.RunInside("d", [&] { sim_ = std::make_unique<sim::EthBlockSim>("0.0.0.0", 1030); }));
    ASSERT_TRUE(sim_->ok());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    saved_interface_ = LocalNetInterface;
    // The program's interface setting chooses the tool's end of the veth
    // pair, which carries the limited broadcast (the namespace has no
    // default route for "0.0.0.0").
    LocalNetInterface = "10.85.1.1";
  }
  void TearDown() override {
    form_.reset();
    inside_.reset();
    sim_.reset();
    if (!IsSkipped()) {
      ParamsIni = saved_params_;
      LocalNetInterface = saved_interface_;
    }
  }

  // Opens the window inside the tool's namespace and waits for `rows`
  // rows; a veth link may still be coming up when the first request leaves,
  // so a search that found nothing is started again.
  void Open(const std::string& name, int family, int rows) {
    inside_ = std::make_unique<ThreadInNamespace>(ns_.Name("t"));
    ASSERT_TRUE(inside_->entered());
    form_ = std::make_unique<TFindDRBF>(nullptr, name, family);
    form_->show();
    EXPECT_EQ(form_->ComboBox1->currentText().toStdString(), "10.85.1.1");
    for (int attempt = 0; attempt < 5 && rows > 0; ++attempt) {
      if (testsupport::PumpEventsUntil([&] { return form_->Search().Count() >= rows; })) break;
      form_->pmNewFindClick();
    }
    ASSERT_GE(form_->Search().Count(), rows) << testing::PrintToString(Messages(*form_));
  }

  testsupport::NetNamespaces ns_{"drbf"};
  std::unique_ptr<sim::EthBlockSim> sim_;
  std::unique_ptr<ThreadInNamespace> inside_;
  std::unique_ptr<TFindDRBF> form_;
  TFastIniFile* saved_params_ = nullptr;
  std::string saved_interface_;
};

TEST_F(FindDrbfFormTest, LineAdaptersAndDinAdapterAreListedAndARepeatUpdatesTheRow) {
  sim_->AddBlock(sim::SampleEthBlock(1, 7, 1, 0));
  sim_->AddBlock(sim::SampleDinBlock(3));
  Open("ДРБФ-Е", 1, 2);
  EXPECT_EQ(form_->windowTitle().toStdString(), "Поиск ДРБФ-Е");
  EXPECT_TRUE(HasMessage(*form_, "Выполняется поиск..."));
  EXPECT_TRUE(HasMessage(*form_, "ДРБФ-Е: 00-04-A3-01-00-07 добавлен в таблицу..."));
  // Rows in answer order; which of the two came first is the network's.
  const int adapter = Cell(*form_, 0, 2) == "00-04-A3-01-00-07" ? 0 : 1;
  const int din = 1 - adapter;
  EXPECT_EQ(Cell(*form_, adapter, 1), "Block 7");
  EXPECT_EQ(Cell(*form_, adapter, 3), "10.77.1.7");
  EXPECT_EQ(Cell(*form_, adapter, 4), "1.0");
  EXPECT_EQ(Cell(*form_, adapter, 5), "RS-485");
  EXPECT_TRUE(form_->Search().Row(adapter + 1).old_adapter);
  EXPECT_EQ(Cell(*form_, din, 1), "DIN 3");
  EXPECT_EQ(Cell(*form_, din, 4), "1.3");
  EXPECT_EQ(Cell(*form_, din, 5), "ДРБФ-E-DIN");
  EXPECT_EQ(form_->StatusPanel0->text().toStdString(), "Найдено  блоков: 2");
  form_->StringGrid1->selectRow(adapter);
  EXPECT_EQ(form_->StatusPanel1->text().toStdString(), "Версия: 1.0   PIC18F2620 (26k22)");
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(*form_, "find_drbf_form");
  }

  // The same blocks asked by IP: no new row, the message of a repeat.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите IP адрес блока...", 1, "10.85.1.2");
  form_->mFindByIpClick();
  EXPECT_TRUE(HasMessage(*form_, "Выполняется поиск по адресу 10.85.1.2 ..."));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return HasMessage(*form_, "Блок уже в списке ... Данные обновлены..."); }));
  EXPECT_EQ(form_->Search().Count(), 2);
  // 0.1.2.3 is stored and nothing is sent.
  dialogs.Expect("Введите IP адрес блока...", 1, "0.1.2.3");
  const int finds = sim_->FindRequests();
  form_->mFindByIpClick();
  EXPECT_EQ(sim_->FindRequests(), finds);
  // An address that is none is refused, not searched as another block
  // (10.85.1.258 once went out as 10.85.1.2).
  for (const char* typed : {"10.85.1.258", "abc", "10.85.1"}) {
    dialogs.Expect("Введите IP адрес блока...", 1, typed);
    dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
    form_->mFindByIpClick();
    EXPECT_EQ(sim_->FindRequests(), finds) << typed;
  }
}

TEST_F(FindDrbfFormTest, ControllerAnswersAreCheckedAndForeignOnesShownInHex) {
  sim_->AddBlock(sim::SampleEthBlock(2, 4, 2, 6));
  Open("ЛБН-Е", 2, 1);
  EXPECT_EQ(Cell(*form_, 0, 5), "БНМ-Е");
  EXPECT_EQ(Cell(*form_, 0, 4), "2.6");
  // A state answer summing to 1.
  std::vector<uint8_t> bad(136);
  bad[0] = 'I';
  bad[2] = 132;
  bad[3] = 'I';
  bad[135] = static_cast<uint8_t>(1 - 'I' - 132 - 'I');
  sim_->SendRawToLastFinder(bad);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return HasMessage(*form_, "Ошибка в ответе ЛБН-Е..."); }));
  // 50 bytes with both show items: the length line and four hex lines.
  form_->pmUnknown->setChecked(true);
  form_->pmShowBlock->setChecked(true);
  std::vector<uint8_t> foreign(50, 0xAB);
  sim_->SendRawToLastFinder(foreign);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return HasMessage(*form_, "Ответило неизвестное устройство ... Байтов=50  Ждали=136"); }));
  const std::vector<std::string> m = Messages(*form_);
  const size_t at = std::find(m.begin(), m.end(), "Ответило неизвестное устройство ... Байтов=50  Ждали=136") - m.begin();
  ASSERT_GE(m.size(), at + 5);
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "AB ";
  EXPECT_EQ(m[at + 1], sixteen);
  EXPECT_EQ(m[at + 3], sixteen);
  EXPECT_EQ(m[at + 4], "AB AB ");
  EXPECT_EQ(form_->Search().Count(), 1);
}

TEST_F(FindDrbfFormTest, WithoutAnswerTheSearchEndsAfterAHundredTicks) {
  Open("ЗДТ2-Е", 3, 0);
  EXPECT_FALSE(form_->pmNewFind->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return HasMessage(*form_, "Поиск завершен..."); }));
  EXPECT_GE(form_->Search().Ticks(), 101);
  EXPECT_TRUE(form_->pmNewFind->isEnabled());
  EXPECT_EQ(form_->Search().Count(), 0);
  // The one request went out at the start and reached the simulator.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return sim_->FindRequests() >= 1; }));
}

TEST_F(FindDrbfFormTest, SettingsActionWritesOnlyTheChangedTextToABlockFoundByBroadcast) {
  sim_->AddBlock(sim::SampleEthBlock(1, 2, 2, 18));
  Open("ДРБФ-Е", 1, 1);
  form_->StringGrid1->selectRow(0);
  EXPECT_TRUE(form_->ButtonSettings->isEnabled());
  sim_->ClearLog();
  bool shown = false;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
    if (!settings) return static_cast<int>(QDialog::Rejected);
    shown = true;
    EXPECT_EQ(settings->windowTitle().toStdString(), "Настройка ДРБФ-Е   Версия: 2.18");
    settings->EditText->setText(QString::fromUtf8("Подвал"));
    settings->BitBtnOKClick();
    return settings->result();
  });
  form_->StringGrid1DblClick();
  foundation::SetModalRunner(previous);
  ASSERT_TRUE(shown);
  EXPECT_EQ(sim_->Log(), (std::vector<std::string>{"W@35/16"}));
  EXPECT_TRUE(HasMessage(*form_, "Текст успешно записан..."));
  EXPECT_EQ(Cell(*form_, 0, 1), "Подвал");
  EXPECT_EQ(sim_->Block(0).restarts, 0);
}

TEST_F(FindDrbfFormTest, TestActionOpensTheLineAdapterTestWindow) {
  sim_->AddBlock(sim::SampleEthBlock(1, 2, 2, 18));
  Open("ДРБФ-Е", 1, 1);
  form_->StringGrid1->selectRow(0);
  EXPECT_TRUE(form_->ButtonTest->isEnabled());
  std::string opened;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    if (auto* test = dynamic_cast<TDrbfeTst*>(&dialog))
      opened = test->windowTitle().toStdString() + (test->Broadcast ? " broadcast" : " by IP") +
               (test->SecondVariant() ? " 2" : " 1");
    return static_cast<int>(QDialog::Rejected);
  });
  form_->ButtonTest->click();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(opened, "Тесты ДРБФ-Е broadcast 2");
}

// "Тестирование" of an I/O controller or a code-reader block that falls
// silent: the probe counts its attempts in the progress window, Esc ends
// them, the box tells it and no test window opens.
TEST_F(FindDrbfFormTest, TestActionOfASilentBlockShowsTheProbeAndStopsOnEsc) {
  struct Case {
    const char* name;
    int family;
  };
  // Each family's search lists its own block only.
  sim_->AddBlock(sim::SampleEthBlock(2, 4, 2, 6));
  sim_->AddBlock(sim::SampleEthBlock(3, 5, 2, 6));
  for (const Case& c : {Case{"ЛБН-Е", 2}, Case{"ЗДТ2-Е", 3}}) {
    SCOPED_TRACE(c.name);
    form_.reset();
    inside_.reset();
    sim_->SetFault(sim::EthBlockSim::Fault::kNone);
    Open(c.name, c.family, 1);
    form_->StringGrid1->selectRow(0);
    ASSERT_TRUE(form_->ButtonTest->isEnabled());
    sim_->SetFault(sim::EthBlockSim::Fault::kSilent);
    sim_->ClearLog();
    const int32_t saved_wait = TimeOutUdp;
    TimeOutUdp = 200;
    testsupport::ProgressRecorder progress;
    progress.cancel_at_call = 1;
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удается прочитать данные...", IDOK);
    int windows = 0;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog&) {
      ++windows;
      return static_cast<int>(QDialog::Rejected);
    });
    form_->ButtonTest->click();
    foundation::SetModalRunner(previous);
    TimeOutUdp = saved_wait;
    ASSERT_FALSE(progress.shows.empty());
    EXPECT_EQ(progress.shows.front(),
              std::make_pair(form_->Attempts(), "Подключение к " + std::string(c.name) + " (ESC-прервать)..."));
    EXPECT_EQ(progress.positions, std::vector<int>{1}) << "Esc ends the attempts";
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(windows, 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !sim_->Log().empty(); }));
    EXPECT_EQ(sim_->Log(), std::vector<std::string>{"k@0"});
  }
}

TEST_F(FindDrbfFormTest, DinAdapterSettingsAreWrittenWithTheAccessPassword) {
  sim_->AddBlock(sim::SampleDinBlock(4));
  Open("ДРБФ-Е", 1, 1);
  form_->StringGrid1->selectRow(0);
  sim_->ClearLog();
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* din = dynamic_cast<TFormDrbfEDin*>(&dialog);
    if (!din) return static_cast<int>(QDialog::Rejected);
    din->EditText->setText("DIN-new");
    din->OkClick();
    return din->result();
  });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите пароль доступа (задан в ДРБФ-Е)", IDOK, "secret");
  form_->StringGrid1DblClick();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(sim_->Log(), (std::vector<std::string>{"w"}));
  EXPECT_TRUE(HasMessage(*form_, "Успешно записанов ДРБФ-Е-DIN..."));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sim_->Block(0).record[30])), "DIN-new");

  // "Перезапуск" asks for the same password: cancelled, nothing goes out;
  // confirmed, the adapter's own restart frame.
  sim_->ClearLog();
  dialogs.Expect("Введите пароль доступа (задан в ДРБФ-Е)", IDCANCEL);
  form_->mRestartClick();
  EXPECT_TRUE(sim_->Log().empty());
  dialogs.Expect("Введите пароль доступа (задан в ДРБФ-Е)", IDOK, "din-pass");
  form_->mRestartClick();
  EXPECT_EQ(sim_->Log(), (std::vector<std::string>{"R:23"}));
  EXPECT_TRUE(HasMessage(*form_, "Выполнен перезапуск ДРБФ-Е-DIN..."));
  EXPECT_EQ(sim_->Block(0).restarts, 1);

  // "Обновить прошивку по IP адресу...": the row goes over to its IP, then
  // a DIN adapter is sent to its web interface.
  ASSERT_FALSE(form_->Search().Row(1).by_ip);
  dialogs.Expect("Для обновления ПО ДРБФ-Е-DIN необходимо использовать web-интерфейс...", IDOK);
  form_->pmProgIP->trigger();
  EXPECT_TRUE(form_->Search().Row(1).by_ip);
  EXPECT_EQ(form_->UpdateThread(), nullptr);
}

// Another operator switches Telnet and debugging while the settings window
// is open; this one allows the broadcast search: the flags byte goes with
// only that bit changed over the adapter's byte as read just before the
// write. An adapter silent by then gets nothing, and a box says so.
TEST_F(FindDrbfFormTest, SettingsGoOverTheAdapterAsItIsJustBeforeTheWrite) {
  sim_->AddBlock(sim::SampleEthBlock(1, 2, 2, 18));
  Open("ДРБФ-Е", 1, 1);
  form_->StringGrid1->selectRow(0);
  const int32_t saved_wait = TimeOutUdp;
  TimeOutUdp = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "answering");
    sim_->ClearLog();
    uint8_t theirs = 0;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      auto* settings = dynamic_cast<TDrbfESet*>(&dialog);
      if (!settings) return static_cast<int>(QDialog::Rejected);
      sim_->Change(0, [&](sim::EthBlock& b) {
        b.record[35] ^= network::kFlagTelnet | network::kFlagDebug;
        theirs = b.record[35];
      });
      if (silent) sim_->SetFault(sim::EthBlockSim::Fault::kSilent);
      settings->CheckBoxBroadCast->setChecked(!settings->CheckBoxBroadCast->isChecked());
      settings->BitBtnOKClick();
      return settings->result();
    });
    testsupport::ScriptedDialogs dialogs;
    if (silent) dialogs.Expect("Не удалось прочитать настройки ДРБФ-Е перед записью.\nНичего не записано.", IDOK);
    form_->StringGrid1DblClick();
    foundation::SetModalRunner(previous);
    if (silent) {
      EXPECT_TRUE(sim_->Log().empty()) << testing::PrintToString(sim_->Log());
      EXPECT_EQ(sim_->Block(0).record[35], theirs);
      sim_->SetFault(sim::EthBlockSim::Fault::kNone);
    } else {
      EXPECT_EQ(sim_->Log(), (std::vector<std::string>{"W@34/1", "R"}));
      EXPECT_EQ(sim_->Block(0).record[35], theirs ^ network::kFlagBroadcast);
      EXPECT_TRUE(HasMessage(*form_, "Настройки ДРБФ-Е успешно записаны..."));
    }
  }
  TimeOutUdp = saved_wait;
}

// Another operator (or the adapter's web page) changes the RS-485 speed and
// the relay while the DIN window is open; this one renames the adapter:
// the frame carries the new text over the adapter's record as read just
// before, the speed and the relay as the other operator left them. A
// silent adapter gets nothing, and a box says so.
TEST_F(FindDrbfFormTest, DinSettingsGoOverTheAdapterAsItIsJustBeforeTheWrite) {
  sim_->AddBlock(sim::SampleDinBlock(4));
  Open("ДРБФ-Е", 1, 1);
  form_->StringGrid1->selectRow(0);
  const int32_t saved_wait = TimeOutUdp;
  TimeOutUdp = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  const uint8_t speed[4] = {0x00, 0xC2, 0x01, 0x00};  // 115200
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "answering");
    sim_->ClearLog();
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      auto* din = dynamic_cast<TFormDrbfEDin*>(&dialog);
      if (!din) return static_cast<int>(QDialog::Rejected);
      sim_->Change(0, [&](sim::EthBlock& b) {
        std::memcpy(&b.record[91], speed, 4);
        b.record[79] = 1;
      });
      if (silent) sim_->SetFault(sim::EthBlockSim::Fault::kSilent);
      din->EditText->setText(silent ? "DIN-silent" : "DIN-new");
      din->OkClick();
      return din->result();
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите пароль доступа (задан в ДРБФ-Е)", IDOK, "din-pass");
    if (silent)
      dialogs.Expect("Не удалось прочитать настройки ДРБФ-Е-DIN перед записью.\nНичего не записано.", IDOK);
    form_->StringGrid1DblClick();
    foundation::SetModalRunner(previous);
    const sim::EthBlock b = sim_->Block(0);
    EXPECT_EQ(std::memcmp(&b.record[91], speed, 4), 0) << "the speed the operator left alone";
    EXPECT_EQ(b.record[79], 1) << "the relay the operator left alone";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.record[30])), "DIN-new");
    if (silent) {
      EXPECT_TRUE(sim_->Log().empty()) << testing::PrintToString(sim_->Log());
      sim_->SetFault(sim::EthBlockSim::Fault::kNone);
    } else {
      EXPECT_EQ(sim_->Log(), (std::vector<std::string>{"w"}));
      EXPECT_TRUE(HasMessage(*form_, "Успешно записанов ДРБФ-Е-DIN..."));
    }
  }
  TimeOutUdp = saved_wait;
}

TEST_F(FindDrbfFormTest, CompareAllCountsChangedAndMissingDescriptions) {
  for (int i = 1; i <= 3; ++i) sim_->AddBlock(sim::SampleEthBlock(2, i, 2, 6));
  Open("ЛБН-Е", 2, 3);
  const testsupport::TempDir dir;
  const std::string saved = DataFolder;
  DataFolder = dir.path();
  // Block 1 unchanged, block 2 saved with another IP, block 3 without a file.
  for (int row = 1; row <= 3; ++row) {
    ZIB_FIND_INFO_DRBF block = form_->Search().Row(row).Block();
    const std::string mac = MacToStr(block.Mac);
    if (mac == "00-04-A3-02-00-03") continue;
    if (mac == "00-04-A3-02-00-02") block.Ip = StrToIp("10.9.9.9");
    network::SaveBlockDescription(block, dir.File(network::DrbfDescriptionFileName(block)), false);
  }
  form_->pmCompareAllClick();
  DataFolder = saved;
  EXPECT_TRUE(HasMessage(*form_, "IP:  10.77.2.2 в файле: 10.9.9.9"));
  EXPECT_TRUE(HasMessage(*form_, "Обнаружено ЛБН-Е c изменениями: 2"));
  EXPECT_TRUE(HasMessage(*form_, std::string(38, '*')));
}

// The ФНВ-ПК search over the same veth pair: one row per unit, a repeat
// and a short answer reported, a unit added to the instrument list by MAC.
TEST_F(FindDrbfFormTest, FirmwareUpdateRunsThroughTheProgressWindowAndFreesTheButtons) {
  sim_->AddBlock(sim::SampleEthBlock(3, 6, 1, 0));
  Open("ЗДТ2-Е", 3, 1);
  form_->StringGrid1->selectRow(0);
  ASSERT_TRUE(form_->ButtonProg->isEnabled());
  sim_->ClearLog();
  testsupport::ProgressRecorder progress;
  // A HEX file of 1000 bytes made by srec_cat: E = 1023, so after the 512
  // bytes moved away, eight blocks, the first starting with the sum of bytes
  // 516..1023 and E.
  const testsupport::TempDir dir;
  std::vector<uint8_t> body(1000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 3 + (i >> 7));
  {
    std::ofstream out(dir.File("fw.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  ASSERT_TRUE(testsupport::RunProgram(
      {"srec_cat", dir.File("fw.bin"), "-binary", "-o", dir.File("fw.hex"), "-intel"}));
  std::vector<uint8_t> image(0x10000, 0xFF);
  ASSERT_EQ(LoadHexImage(image.data(), nullptr, dir.File("fw.hex"), 0x10000), 1000);
  ASSERT_TRUE(form_->StartFirmwareUpdate(1, image, 1000));
  ASSERT_NE(form_->UpdateThread(), nullptr);
  form_->UpdateThread()->StartStepMs = 1;
  EXPECT_FALSE(form_->ButtonProg->isEnabled());
  EXPECT_FALSE(form_->ButtonTest->isEnabled());
  EXPECT_FALSE(form_->ButtonSettings->isEnabled());
  {
    // Nor does a double click (or F4) on the row: no window opens and no
    // request of the settings reaches the block while it is being flashed.
    bool window_opened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        window_opened = true;
        modal->close();
      }
    });
    closer.start(20);
    form_->StringGrid1DblClick();
    EXPECT_FALSE(window_opened);
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->UpdateThread() == nullptr; }));
  EXPECT_TRUE(HasMessage(*form_, "Перепрошивка ЗДТ2-Е выполнена успешно...")) << testing::PrintToString(Messages(*form_));
  std::vector<std::string> writes;
  for (int k = 0; k < 8; ++k) writes.push_back("F@" + std::to_string(0x8100 + 64 * k) + ":76");
  writes.push_back("U:12");
  EXPECT_EQ(sim_->Log(), writes);
  const sim::EthBlock block = sim_->Block(0);
  uint16_t sum = 0;
  for (size_t i = 516; i < 1000; ++i) sum = static_cast<uint16_t>(sum + body[i]);
  sum = static_cast<uint16_t>(sum + 24 * 0xFF);  // 1000..1023 are the image's filling
  const uint8_t header[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0xFF, 0x03};
  EXPECT_TRUE(std::equal(header, header + 4, block.flash.begin() + 0x8100));
  EXPECT_TRUE(std::equal(body.begin() + 516, body.end(), block.flash.begin() + 0x8100 + 4));
  ASSERT_EQ(progress.shows.size(), 3u);
  EXPECT_EQ(progress.shows[0], (std::pair<int, std::string>{8, "Выполняется смена прошивки ЗДТ2-Е (ESC-отмена)..."}));
  EXPECT_EQ(progress.shows[1], (std::pair<int, std::string>{100, "Ожидание завершения перепрошивки ЗДТ2-Е (ESC-отмена)..."}));
  EXPECT_EQ(progress.shows[2].first, 0) << "the progress window is hidden at the end";
  EXPECT_TRUE(form_->ButtonProg->isEnabled());

  testsupport::ScriptedDialogs dialogs;
  // A socket that cannot be opened from the chosen interface (an address
  // the system does not hold) is told in a box, and no update starts.
  const std::string interface_address = form_->Search().Interface;
  form_->Search().Interface = "192.0.2.1";
  dialogs.Expect("Не удалось подсоединиться к ЗДТ2-Е! IP:255.255.255.255", IDOK);
  EXPECT_FALSE(form_->StartFirmwareUpdate(1, image, 1000));
  EXPECT_EQ(form_->UpdateThread(), nullptr);
  form_->Search().Interface = interface_address;

  // A block without the loader's flash address is refused with a box.
  form_->Search().Row(1).Block().FlashAdrH = 0x20;
  dialogs.Expect("ЗДТ2-Е указал неизвестный адрес расположения прошивки!", IDOK);
  EXPECT_FALSE(form_->StartFirmwareUpdate(1, image, 1000));
  EXPECT_EQ(form_->UpdateThread(), nullptr);

  // The file is chosen among Intel HEX files; one that does not read as
  // Intel HEX is named in a box, and cancelling the choice does nothing.
  sim_->ClearLog();
  dialogs.Expect("Intel HEX file (*.hex)|*.hex|Все файлы (*.*)|*.*", IDOK, dir.File("fw.bin"));
  dialogs.Expect("Не удалось прочитать файл: \"" + dir.File("fw.bin") + "\" !", IDOK);
  form_->pmProgClick();
  EXPECT_EQ(dialogs.Shown().at(dialogs.Shown().size() - 2).caption, "Выбор файла прошивки");
  dialogs.Expect("Intel HEX file (*.hex)", IDCANCEL);
  form_->pmProgClick();
  EXPECT_EQ(form_->UpdateThread(), nullptr);
  EXPECT_TRUE(sim_->Log().empty());
}

TEST_F(FindDrbfFormTest, ListIsSavedLoadedAndEveryBlockChecked) {
  sim_->AddBlock(sim::SampleEthBlock(2, 4, 4, 1));
  sim_->AddBlock(sim::SampleEthBlock(2, 5, 4, 1));
  Open("ЛБН-Е", 2, 2);
  testsupport::TempDir dir;
  form_->SaveListTo(dir.File("site.find"));
  form_->LoadListFrom(dir.File("site.find"));
  ASSERT_EQ(form_->Search().Count(), 2);
  EXPECT_TRUE(HasMessage(*form_, "ЛБН-Е: 00-04-A3-02-00-04 из файла добавлен в таблицу...") ||
              HasMessage(*form_, "ЛБН-Е: 00-04-A3-02-00-05 из файла добавлен в таблицу..."));
  EXPECT_EQ(form_->StatusPanel0->text().toStdString(), "Найдено ЛБН-Е: 2");
  EXPECT_EQ(form_->StringGrid1->currentRow(), 0);
  EXPECT_TRUE(form_->pmByBroadcast->isChecked());
  EXPECT_FALSE(form_->pmByIp->isChecked());

  // Both answer the broadcast; then a garbled answer and silence.
  TimeOutUdp = 300;
  form_->pmCheckClick();
  std::vector<std::string> m = Messages(*form_);
  EXPECT_EQ(std::count(m.begin(), m.end(), "IP:10.77.2.4 - Широковещательный") +
                std::count(m.begin(), m.end(), "IP:10.77.2.5 - Широковещательный"),
            2);
  EXPECT_EQ(std::count(m.begin(), m.end(), "       OK..."), 2);
  EXPECT_FALSE(form_->Search().Row(1).unreachable);
  form_->ListBox1->clear();
  sim_->SetFault(sim::EthBlockSim::Fault::kWrongChecksum);
  form_->pmCheckClick();
  m = Messages(*form_);
  EXPECT_GE(std::count(m.begin(), m.end(), "        Ошибка в ответе ЛБН-Е..."), 2);
  EXPECT_EQ(std::count(m.begin(), m.end(), "       Не отвечает..."), 2);
  EXPECT_TRUE(form_->Search().Row(2).unreachable);
  TimeOutUdp = 3000;
}

// "Проверить доступность" waits for a found block and asks them all;
// "Добавить в список приборов" is there for the ЛБН-Е family only and puts
// the selected block into the instrument list at its IP address.
TEST_F(FindDrbfFormTest, AvailabilityAndInstrumentListButtonsFollowTheFoundBlocksAndTheFamily) {
  {
    inside_ = std::make_unique<ThreadInNamespace>(ns_.Name("t"));
    ASSERT_TRUE(inside_->entered());
    TFindDRBF adapters(nullptr, "ДРБФ-Е", 1);
    EXPECT_FALSE(adapters.button_export->isEnabled());
    EXPECT_FALSE(adapters.ButtonCheck->isEnabled());
    inside_.reset();
  }
  sim_->AddBlock(sim::SampleEthBlock(2, 4, 4, 1));
  sim_->AddBlock(sim::SampleEthBlock(2, 5, 4, 1));
  Open("ЛБН-Е", 2, 2);
  EXPECT_TRUE(form_->button_export->isEnabled());
  ASSERT_TRUE(form_->ButtonCheck->isEnabled());

  TimeOutUdp = 300;
  form_->ListBox1->clear();
  form_->ButtonCheck->click();
  std::vector<std::string> m = Messages(*form_);
  EXPECT_EQ(std::count(m.begin(), m.end(), "       OK..."), 2) << testing::PrintToString(m);
  TimeOutUdp = 3000;

  const size_t before = DeviceRegistry.devices.size();
  form_->StringGrid1->selectRow(1);
  const std::string ip = Cell(*form_, 1, 3), text = Cell(*form_, 1, 1);
  form_->button_export->click();
  ASSERT_EQ(DeviceRegistry.devices.size(), before + 1);
  const rs_device& added = *DeviceRegistry.devices.back();
  EXPECT_EQ(added.type, 13u);
  EXPECT_EQ(added.get_conn().value, "udp," + ip + ":1030");
  EXPECT_EQ(added.get_name().value, text);
  DeviceRegistry.devices.pop_back();

  // An emptied list has nothing to check.
  form_->mClearListClick();
  EXPECT_FALSE(form_->ButtonCheck->isEnabled());
  EXPECT_TRUE(form_->button_export->isEnabled());
}

TEST_F(FindDrbfFormTest, ListAndDescriptionSavesOnAFullDiskAreShownAndTheListLoadsWhatItCan) {
  for (int n = 4; n <= 6; ++n) sim_->AddBlock(sim::SampleEthBlock(2, n, 4, 1));
  Open("ЛБН-Е", 2, 3);
  testsupport::TempDir dir;
  const std::string list = dir.File("site.find");
  form_->SaveListTo(list);
  const std::string described = dir.File("00-04-A3-02-00-05.drbf");
  const std::string kept = testsupport::ReadFileBytes(described);
  ASSERT_FALSE(kept.empty());

  // Every write stops half-way: the box names the files, none is lost.
  testsupport::ScriptedDialogs dialogs;
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 9; });
  dialogs.Expect("Список " + list + " сохранен не полностью:", IDOK);
  form_->SaveListTo(list);
  form_->StringGrid1->selectRow(0);
  const std::string chosen = dir.File("one.drbf");
  dialogs.Expect("*.drbf", IDOK, chosen);
  dialogs.Expect("Файл \"" + chosen + "\" не записан, прежний файл сохранен", IDOK);
  form_->mSaveAsClick();
  sys::SetWriteFaultHookForTests(nullptr);
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_NE(dialogs.Shown()[0].text.find(described), std::string::npos) << dialogs.Shown()[0].text;
  EXPECT_EQ(testsupport::ReadFileBytes(described), kept);

  // One description lost otherwise: the others load, the lost one is named.
  const std::string lost = dir.File("00-04-A3-02-00-04.drbf");
  ASSERT_EQ(std::remove(lost.c_str()), 0);
  dialogs.Expect("Не все блоки списка " + list + " загружены:\nНе найден файл: " + lost, IDOK);
  form_->LoadListFrom(list);
  EXPECT_EQ(form_->Search().Count(), 2);
  EXPECT_TRUE(HasMessage(*form_, "Не найден файл: " + lost));
  EXPECT_TRUE(HasMessage(*form_, "ЛБН-Е: 00-04-A3-02-00-05 из файла добавлен в таблицу..."));
  EXPECT_TRUE(HasMessage(*form_, "ЛБН-Е: 00-04-A3-02-00-06 из файла добавлен в таблицу..."));
}

TEST_F(FindDrbfFormTest, NextSerialNumberIsTakenFromTheFtpList) {
  // The FTP server inside the window's namespace, on its loopback.
  std::string error;
  ASSERT_TRUE(N::Ip({"-n", ns_.Name("t"), "link", "set", "lo", "up"}, &error)) << error;
  testsupport::TempDir root, peer;
  std::filesystem::create_directories(root.path() + "/prochivki/LBN-E");
  std::filesystem::create_directories(root.path() + "/prochivki/ZDT2E");
  testsupport::WriteFileBytes(root.path() + "/prochivki/LBN-E/Lbn-E.txt",
                              cp::Utf8ToCp1251("01.12.2026 9:00:00 Петров  N 41 MAC: 00-04-A3-02-00-29 ORMIX\r\n"
                                               "30.11.2026 9:00:00 Петров  N 40 MAC: 00-04-A3-02-00-28 ORMIX\r\n"));
  testsupport::WriteFileBytes(root.path() + "/prochivki/ZDT2E/ЗДТ-2Е.TXT", "no numbers here\r\n");
  const std::string port_file = peer.File("port");
  const pid_t pid = testsupport::SpawnProgram({"ip", "netns", "exec", ns_.Name("t"), "/usr/bin/python3",
                                               testsupport::SourceFile("tests/recorder/recorder_peers.py"), "ftp",
                                               "--port-file", port_file, "--root", root.path()},
                                              peer.File("out"));
  ASSERT_GT(pid, 0);
  int port = 0;
  testsupport::WaitUntil([&] { return (port = std::atoi(testsupport::ReadFileBytes(port_file).c_str())) > 0; });
  ASSERT_GT(port, 0) << testsupport::ReadFileBytes(peer.File("out"));
  Open("ЛБН-Е", 2, 0);
  // The local copy of the list goes into the data folder, not the test's own.
  const testsupport::TempDir data;
  const std::string saved_data_folder = DataFolder;
  DataFolder = data.path();
  struct Restore {
    const std::string& saved;
    ~Restore() { DataFolder = saved; }
  } restore{saved_data_folder};
  form_->FtpHost = "127.0.0.1:" + std::to_string(port);
  form_->FtpUser = "root";
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите фамилию наладчика...", IDOK, "Иванов");
  dialogs.Expect("Введите пароль доступа...", IDOK, "secret");
  EXPECT_EQ(form_->TakeNextSerialFromFtp(2), 42);
  const std::string list = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(root.path() + "/prochivki/LBN-E/Lbn-E.txt"));
  const size_t first_end = list.find("\r\n");
  ASSERT_NE(first_end, std::string::npos);
  const std::string top = list.substr(0, first_end);
  EXPECT_NE(top.find(" Иванов  N 42 MAC: 00-04-A3-02-00-2A ORMIX"), std::string::npos) << top;
  EXPECT_NE(list.find("N 41 MAC"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFileBytes(data.File("Lbn-E.txt")),
            testsupport::ReadFileBytes(root.path() + "/prochivki/LBN-E/Lbn-E.txt"));

  // A list without a number: nothing changes, 0; the surname is not asked again.
  const std::string before = testsupport::ReadFileBytes(root.path() + "/prochivki/ZDT2E/ЗДТ-2Е.TXT");
  EXPECT_EQ(form_->TakeNextSerialFromFtp(3), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(root.path() + "/prochivki/ZDT2E/ЗДТ-2Е.TXT"), before);

  // A block still on its factory MAC: the next number from the list goes
  // through the factory dialog into the settings window.
  ZIB_FIND_INFO_DRBF fresh;
  fresh.Mac = StrToMac("00-04-A3-02-00-00");
  fresh.Ip = StrToIp("10.85.1.2");
  TDrbfESet settings(form_.get(), "ЛБН-Е", 2);
  settings.ShowFindInfo(fresh);
  settings.CheckBoxDebug->setChecked(true);
  dialogs.Expect("Получить новый серийный номер с FTP?", IDYES);
  QTimer::singleShot(0, [&] {
    auto* factory = static_cast<TFnvmeDef*>(form_->findChild<QDialog*>("FnvmeDef"));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->Number(), 43);
    EXPECT_EQ(factory->LabelPrev->text().toStdString(), "Номер получен по FTP...Использование обязательно!");
    factory->EditIp->setText("192.168.1.77");
    factory->BitBtnOK->click();
  });
  form_->OfferFactorySerial(settings, fresh);
  EXPECT_EQ(settings.EditText->text().toStdString(), "Number 43");
  EXPECT_EQ(settings.EditMAC->text().toStdString(), "00-04-A3-02-00-2B");
  EXPECT_EQ(settings.EditIP->text().toStdString(), "192.168.1.77");
  EXPECT_FALSE(settings.CheckBoxDebug->isChecked());
  EXPECT_NE(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(root.path() + "/prochivki/LBN-E/Lbn-E.txt"))
                .find("N 43 MAC: 00-04-A3-02-00-2B"),
            std::string::npos);
  // A block with its own serial number is not asked.
  fresh.Mac = StrToMac("00-04-A3-02-00-2B");
  form_->OfferFactorySerial(settings, fresh);
  testsupport::StopProgram(pid);

  // A server that is not there: the FTP message box, 0.
  dialogs.Expect("Не установлено FTP соединение...", IDOK);
  form_->FtpHost = "127.0.0.1:1";
  EXPECT_EQ(form_->TakeNextSerialFromFtp(2), 0);
}

TEST_F(FindDrbfFormTest, FnvPkSearchListsEachUnitOnce) {
  const std::string boiler_room = "\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF";  // "Котельная" in code page 1251
  sim_->AddBlock(sim::SampleFnvPk(1, boiler_room));
  sim_->AddBlock(sim::SampleFnvPk(1, boiler_room));  // the same unit answering twice
  inside_ = std::make_unique<ThreadInNamespace>(ns_.Name("t"));
  ASSERT_TRUE(inside_->entered());
  TFindFNVPK form(nullptr);
  form.FormCreate();
  form.show();
  EXPECT_EQ(form.ComboBox1->currentText().toStdString(), "10.85.1.1");
  auto heard = [&](const std::string& text) {
    for (int i = 0; i < form.ListBox1->count(); ++i)
      if (form.ListBox1->item(i)->text().toStdString() == text) return true;
    return false;
  };
  // On a loaded machine a search may end before the second answer comes:
  // search again, and after the last new search wait for its answers too.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (testsupport::PumpEventsUntil([&] { return heard("Повторный ответ ..."); })) break;
    testsupport::PumpEventsUntil([&] { return form.Search().Finished(); });
    form.NewSearchClick();
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.Search().Units().empty(); }));
  ASSERT_EQ(form.Search().Units().size(), 1u);
  EXPECT_TRUE(heard("ФНВ-ПК : 10.77.5.1 добавлен в таблицу..."));
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Найдено ФНВ-ПК: 1");
  EXPECT_EQ(form.StringGrid1->item(0, 3)->text().toStdString(), "00-04-A3-05-00-01");
  EXPECT_EQ(form.StringGrid1->item(0, 4)->text().toStdString(), "03:04:05  02.01.2026");
  EXPECT_EQ(form.StringGrid1->item(0, 6)->text().toStdString(), "Котельная");
  sim_->SendRawToLastFinder(std::vector<uint8_t>(100, 'I'));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard("Ответило неизвестное устройство ...Байтов=100 Ждали=267"); }));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(form, "fnvpk_find_form");
  }
  const size_t before = DeviceRegistry.devices.size();
  form.AddToInstruments(1, true);
  ASSERT_EQ(DeviceRegistry.devices.size(), before + 1);
  EXPECT_EQ(DeviceRegistry.devices.back()->get_conn().value, "budp,0004a3050001");
  EXPECT_EQ(DeviceRegistry.devices.back()->type, 19u);
  DeviceRegistry.devices.pop_back();
  form.close();
}

// The stored UDP time-out comes back within what the window's own box lets
// through (50 to 60000 ms); a value that is no number is the default.
TEST_F(FindDrbfFormTest, AStoredTimeOutOpensWithinItsRange) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  const int32_t saved_timeout = TimeOutUdp;
  ParamsIni = &ini;
  for (const auto& c : testsupport::StoredTimeoutCases(3000, 50, 60000, 1500)) {
    testsupport::StoreTimeout(ini, "FindDRBF", "TimeOutUdp", c);
    TimeOutUdp = 777;
    Open("ДРБФ-Е", 1, 0);
    EXPECT_EQ(TimeOutUdp, c.expected) << testsupport::Describe(c);
    form_.reset();
    inside_.reset();
  }
  ParamsIni = nullptr;
  // And the stored attempt count within the box's 1 to 100 (999999999 was
  // once kept: a block that never answers held the window for ever).
  ParamsIni = &ini;
  auto attempts = testsupport::StoredTimeoutCases(3, 1, 100, 7);
  attempts.push_back({true, "999999999", 100});
  for (const auto& c : attempts) {
    testsupport::StoreTimeout(ini, "FindDRBF", "Attempts", c);
    Open("ДРБФ-Е", 1, 0);
    EXPECT_EQ(form_->Attempts(), c.expected) << testsupport::Describe(c);
    form_.reset();
    inside_.reset();
  }
  ParamsIni = nullptr;
  TimeOutUdp = saved_timeout;
}

// The table's pop-up holds the row and list commands and the "Наладка"
// items; the engineer's name comes from and goes back to section "FTP".
TEST(FindDrbfFormMenus, TablePopupHoldsItsCommandsAndTheEngineerNameIsKept) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  ini.WriteString("FTP", "Naladchik", "Петров");
  {
    TFindDRBF form(nullptr, "ДРБФ-Е", 1);
    EXPECT_EQ(form.Naladchik, "Петров");
    std::vector<std::string> items;
    QMenu* service = nullptr;
    for (QAction* a : form.StringGrid1->actions()) {
      items.push_back(a->text().toStdString());
      if (a->menu()) service = a->menu();
    }
    EXPECT_EQ(items, (std::vector<std::string>{
                         "&Настройка", "Тестирование", "Обновить прошивку...", "Обновить прошивку по IP адресу...",
                         "Сохранить в файл...", "Сравнить с файлом...", "Сравнить все найденные с файлами",
                         "Выполнять обращение по IP адресу", "Выполнять обращение по широковещательному адресу",
                         "Обновить текущий по IP адресу", "Перезапуск", "Проверить доступность всех",
                         "Очистить список найденных", "Наладка", "ARP -D"}));
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->actions().size(), 2);
    EXPECT_EQ(service->actions()[1]->text().toStdString(), "Фамилия наладчика");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите фамилию наладчика...", IDOK, "Сидоров");
    service->actions()[1]->trigger();
    form.close();
  }
  EXPECT_EQ(ini.ReadString("FTP", "Naladchik", ""), "Сидоров");
  ParamsIni = saved;
}

}  // namespace
