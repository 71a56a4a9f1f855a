// The TDV-E workbench's polling by the list with its device panel, the poll
// period, the periodic packet page with the carrier frequency of the sending
// TDV-E, the readings of "Выполнить" that start a periodic packet, the state
// page's buttons, the sends' status and zone, the noise-floor chart, the
// counters window's own openings and the box of a packet round that failed.

#include "radiobench/ui/gpne_form.h"

#include "gasverify/ui/archive_upload_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <fstream>
#include <optional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/gpne_log.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "radiocounters/ui/graph_fon.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/packet_format.h"
#include "radio/send_path.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "site/site_list.h"
#include "support/temp_dir.h"
#include "radio_bench/workbench_on_line.h"

namespace {

constexpr uint8_t kCompanionsTdve = 5;

// Both form timers are stopped on opening, so nothing is polled, refreshed or counted down behind
// a test's back. Tests call `TakePackets`, `RefreshDevicePanel` or `Timer1Timer` themselves at the
// moment they want the effect.
struct CompanionsOnLine : testsupport::WorkbenchOnLine {
  CompanionsOnLine() : WorkbenchOnLine(kCompanionsTdve) {}
  std::unique_ptr<TGpnE> Open() {
    auto form = WorkbenchOnLine::Open();
    form->Timer1->stop();
    form->Timer2->stop();
    return form;
  }
};

// The main receiver as the send path sees it: what it was handed.
class CompanionsSender : public radio::TdveSender {
 public:
  struct Periodic {
    std::vector<uint8_t> packet;
    uint16_t period;
    uint16_t wake;
  };
  uint8_t ReceiverIndex() const override { return 0; }
  bool PacketWaiting() const override { return false; }
  // The span only views the caller's bytes, so they are copied for checks made after the call has
  // returned.
  bool Send(std::span<const uint8_t> packet, uint8_t) override {
    sent.emplace_back(packet.begin(), packet.end());
    return true;
  }
  // Reports success without transmitting, which lets the page go into its running state. The
  // period and the wake word are kept beside the packet because the tests tell the transmissions
  // apart by them.
  bool StartPeriodic(std::span<const uint8_t> packet, uint8_t, uint16_t period, uint16_t wake) override {
    periodic.push_back({std::vector<uint8_t>(packet.begin(), packet.end()), period, wake});
    return true;
  }
  bool IsPaused() const override { return false; }
  void SetPauseRequest(bool on) override { pause = on; }
  // A pause counts as acknowledged as soon as it is requested, so code that waits for the receiver
  // to stop goes on at once. `pause` left true after an operation would mean that the receiver was
  // never released.
  bool PauseAcknowledged() const override { return pause; }
  void SetLineAddress(uint8_t) override {}
  // Pairs are stored as data first, then command, the other way round from the host's
  // `line_commands`. The command is recorded even when it is refused, which is how retries can be
  // counted.
  bool BlockCommand(uint8_t data, uint8_t command) override {
    commands.emplace_back(data, command);
    return acknowledge;
  }
  std::vector<std::vector<uint8_t>> sent;
  std::vector<Periodic> periodic;
  std::vector<std::pair<uint8_t, uint8_t>> commands;
  bool acknowledge = true;
  bool pause = false;
};

class CompanionsHost : public radio::ReceiverHost {
 public:
  bool StartMain(const radio::MainReceiverSetup& s) override {
    setup = s;
    return true;
  }
  // The plan and the client entries are dropped; only the number of starts matters. What the panel
  // shows comes from `receivers` and `clients`, which a test fills by hand.
  void StartListPolling(const radio::TdvePollingPlan&, const std::vector<radio::RADIOCLIENT_ENTRY>&) override {
    ++list_starts;
  }
  void StopListPolling() override { ++list_stops; }
  void StopAll() override {}
  // Every index gets the same sender, so whatever is sent through a receiver ends up in one
  // record.
  radio::TdveSender* FindReceiver(uint8_t) override { return &sender; }
  radio::RadioClientSender* FindClient(std::string_view) override { return nullptr; }
  float MainQuality() const override { return 100; }
  void SetPollPeriod(uint32_t ms) override { periods.push_back(ms); }
  void MainLineCommand(uint8_t command, uint8_t address) override { line_commands.emplace_back(command, address); }
  // Stopping a periodic packet arrives here as period 0, so a stop is seen in `period_changes` and
  // not in the sender.
  bool SetPeriodicPeriod(uint8_t, uint16_t period) override {
    period_changes.push_back(period);
    return true;
  }
  // Returns a copy of the current list on each call. A test can therefore edit `receivers` between
  // refreshes and the form sees the change the next time it asks.
  std::vector<radio::ReceiverPanelState> PanelReceivers() const override { return receivers; }
  std::vector<radio::ClientPanelState> PanelClients() const override { return clients; }
  // Reading the flag also clears it, so one change of addresses causes one new layout and later
  // refreshes only update the tiles.
  bool TakeAddressesChanged() override { return std::exchange(addresses_changed, false); }
  void SetClientLog(size_t index, bool on) override { client_logs.emplace_back(index, on); }
  std::optional<uint16_t> GetPeriodicPeriod(uint8_t) const override { return period_word; }

  radio::MainReceiverSetup setup;
  CompanionsSender sender;
  int list_starts = 0;
  int list_stops = 0;
  std::vector<uint32_t> periods;
  std::vector<std::pair<uint8_t, uint8_t>> line_commands;
  std::vector<uint16_t> period_changes;
  std::vector<radio::ReceiverPanelState> receivers;
  std::vector<radio::ClientPanelState> clients;
  bool addresses_changed = false;
  std::vector<std::pair<size_t, bool>> client_logs;
  // No value stands for a receiver that has not told its period, which differs from 0, the word of
  // a transmission that has ended.
  std::optional<uint16_t> period_word;
};

// Installs a host maker for the life of a test.
struct CompanionsReceivers {
  // The maker runs while the form is being opened, so this object has to exist before `Open()`.
  // The form's side owns the host and `host` merely points at it, which makes it valid only as
  // long as the form lives. The lambda keeps `this`, so the object must stay where it was
  // constructed.
  CompanionsReceivers() {
    previous = radio::SetReceiverHostMaker([this] {
      auto made = std::make_unique<CompanionsHost>();
      host = made.get();
      return made;
    });
  }
  // The previous maker is put back because the installed one refers to this object. The tests
  // declare the form after it, so the form is destroyed first.
  ~CompanionsReceivers() { radio::SetReceiverHostMaker(previous); }
  CompanionsHost* host = nullptr;
  radio::ReceiverHostMaker previous;
};

// Builds a 12-byte packet: length, type, then the number 0x012C = 300 with the low byte first,
// then 21, which is the meter 21-300. The CRC is set after these bytes because it covers them, and
// before `SetPacket` takes them over.
BUFFER_PACKET CompanionsPacket(uint8_t type, uint8_t level = 90) {
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = type;
  bytes[2] = 0x2C;
  bytes[3] = 0x01;
  bytes[4] = 21;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  packet.Info.Address = kCompanionsTdve;
  packet.Info.Level = level;
  return packet;
}

radio::ReceiverPanelState CompanionsReceiver(const std::string& name, std::initializer_list<uint8_t> addresses) {
  radio::ReceiverPanelState r;
  r.name = name;
  for (uint8_t a : addresses) r.polled[a] = true;
  return r;
}

QAction* CompanionsAction(QWidget& w, const char* name) { return w.findChild<QAction*>(name); }

// Tiles are found by object name, which ends in the decimal tag: address 3 of receiver 0 has the
// tag 3 * 65536 and the name DeviceTile196608. Returns null when the panel has no such tile.
QLabel* CompanionsTile(TGpnE& form, uint32_t tag) {
  return form.PanelDevice->findChild<QLabel*>(QString("DeviceTile%1").arg(tag), Qt::FindDirectChildrenOnly);
}

// A missing tile gives a text of its own, so a failed comparison tells it from a tile with an
// empty hint and no null pointer is followed.
std::string CompanionsHint(TGpnE& form, uint32_t tag) {
  QLabel* tile = CompanionsTile(form, tag);
  return tile ? tile->toolTip().toStdString() : std::string("(no tile)");
}

std::string CompanionsStatus(TGpnE& form) { return form.StatusBar1[0]->text().toStdString(); }

}  // namespace

TEST(GpnECompanions, ListPollingStartsAndStopsAsOneWithItsDevicePanel) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  CompanionsHost& host = *made.host;
  // The workbench's own receiver goes last in the list, with its own line address. The tag 1 used
  // below is therefore that receiver's tile.
  host.receivers = {CompanionsReceiver("Склад", {3, 7}), CompanionsReceiver("Дом", {kCompanionsTdve})};
  host.receivers[0].address_fault[3] = true;
  host.receivers[1].packets = 9;
  radio::ClientPanelState client;
  client.name = "Офис";
  client.host = "10.0.0.7";
  client.port = 3600;
  client.state = 3;
  client.packets = 12;
  host.clients = {client};
  form->ring().Push(CompanionsPacket('S'));
  // The packet is taken before list polling starts, so there is one heard receiver to forget when
  // the polling stops further down.
  form->TakePackets();
  ASSERT_EQ(form->receive_path().heard().Count(), 1);
  EXPECT_TRUE(form->PanelDevice->isHidden());

  // Triggering a checkable action flips its mark first. The same call therefore starts the polling
  // here and stops it later.
  form->mOprosTdve->trigger();
  ASSERT_TRUE(form->mOprosTdve->isChecked());
  EXPECT_EQ(host.list_starts, 1);
  EXPECT_FALSE(form->PanelDevice->isHidden());
  // Receiver, its addresses, the next receiver (the own one last), the client.
  ASSERT_EQ(form->DeviceTiles().size(), 6u);
  const QLabel* fault = CompanionsTile(*form, 3u * 65536u);
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(fault->geometry(), QRect(8, 32, 26, 26));
  EXPECT_TRUE(fault->styleSheet().contains("rgb(255,0,0)"));
  // The first receiver stands at 4 and its two addresses at 32 and 60, so the next receiver begins
  // at 60 + 28 + 4 = 92.
  EXPECT_EQ(CompanionsTile(*form, 1)->geometry(), QRect(4, 92, 26, 26));
  EXPECT_EQ(CompanionsHint(*form, 1), "Дом") << "the first refresh comes with the task timer";
  // A client's hint is complete from the layout on, whereas a receiver's tile carries just its
  // name until it is refreshed.
  EXPECT_EQ(CompanionsHint(*form, radio::kClientTileBit), "Сервер радиопакетов Офис (10.0.0.7:3600)\nПринято пакетов: 12");

  // The task timer refreshes the tiles, or lays the panel out anew when a
  // receiver's addresses changed.
  host.receivers[0].address_packets[7] = 4;
  host.receivers[0].noise = 98;
  form->RefreshDevicePanel();
  EXPECT_EQ(CompanionsHint(*form, 1), "Дом\nПринято пакетов: 9");
  EXPECT_EQ(CompanionsHint(*form, 7u * 65536u), "ТДВ-Э A=7\nПринято пакетов: 4\nУровень фона: -61 дБ");
  // A newly polled address has no tile to refresh. The flag set next is what makes the panel lay
  // itself out again and grow from six tiles to seven.
  host.receivers[1].polled[6] = true;
  host.addresses_changed = true;
  form->RefreshDevicePanel();
  EXPECT_EQ(form->DeviceTiles().size(), 7u);
  EXPECT_NE(CompanionsTile(*form, 1u + 6u * 65536u), nullptr);

  // A client tile's menu switches the server's log lines.
  QLabel* server = CompanionsTile(*form, radio::kClientTileBit);
  ASSERT_NE(server, nullptr);
  // The menu belongs to the tile that was pressed, so the press comes before the menu item is
  // triggered. That is where the client index 0 in the recorded call comes from.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), server->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(server, &press);
  EXPECT_FALSE(form->pmServerLog->isChecked());
  // The popup is closed and its item triggered directly, so the test does not depend on where the
  // menu appears on the screen.
  form->PopupMenuClient->close();
  form->pmServerLog->trigger();
  ASSERT_EQ(host.client_logs.size(), 1u);
  EXPECT_EQ(host.client_logs[0], (std::pair<size_t, bool>{0, true}));

  // Unchecked, the list polling stops, the receivers heard are forgotten and
  // the panel goes.
  const int stops = host.list_stops;
  form->mOprosTdve->trigger();
  EXPECT_FALSE(form->mOprosTdve->isChecked());
  EXPECT_EQ(host.list_stops, stops + 1);
  EXPECT_EQ(host.list_starts, 1);
  EXPECT_TRUE(form->PanelDevice->isHidden());
  EXPECT_EQ(form->receive_path().heard().Count(), 0);
  // The panel's own item stops it too and clears the menu's mark.
  form->mOprosTdve->trigger();
  ASSERT_EQ(host.list_starts, 2);
  form->pmStopThreads->trigger();
  EXPECT_FALSE(form->mOprosTdve->isChecked());
  // One stop came from the unchecking above; the new start and the panel's own item together add
  // the other two.
  EXPECT_EQ(host.list_stops, stops + 3);
  EXPECT_TRUE(form->PanelDevice->isHidden());
}

TEST(GpnECompanions, PollPeriodFromFiftyUpIsGivenToEveryReceiver) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  testsupport::ScriptedDialogs dialogs;
  // The three answers are used up in order, one for each call below. 49 is under the limit and 12a
  // is not a number, so neither changes the period or reaches the host.
  for (const char* typed : {"49", "12a", "5000"})
    dialogs.Expect("Введите значение в миллисекундах (50...1000)", IDOK, typed);
  for (int i = 0; i < 3; ++i) form->mPeriodClick();
  EXPECT_EQ(made.host->periods, std::vector<uint32_t>{5000});
  EXPECT_EQ(form->settings().period, 5000);
}

TEST(GpnECompanions, PeriodicPageStartsAndStopsItsPacketWithTheChosenWakeFrequency) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  CompanionsSender& sender = made.host->sender;
  // A start is refused while this countdown is not 0. With the form's timers stopped nothing would
  // run it down, so it is cleared by hand.
  form->send_path().busy_countdown = 0;
  EXPECT_EQ(form->EditPeriodicPacket->text().toStdString(), "01");
  EXPECT_FALSE(form->BitBtnStopPeriodic->isEnabled());
  // Commas, small letters and a single digit are all accepted: the text is read as the bytes 5A FF
  // 01.
  form->EditPeriodicPacket->setText("5a,FF,1");
  form->CheckBoxPeriodicCrc->setChecked(true);
  form->BitBtnStartPeriodic->click();
  ASSERT_EQ(sender.periodic.size(), 1u);
  const std::vector<uint8_t> bytes{0x5A, 0xFF, 0x01};
  std::vector<uint8_t> with_crc = bytes;
  // The checksum is taken over the three typed bytes and added behind them, so four bytes are
  // sent.
  with_crc.push_back(radio::Crc8Maxim(bytes, bytes.size()));
  EXPECT_EQ(sender.periodic[0].packet, with_crc);
  EXPECT_EQ(sender.periodic[0].period, 0xE000 + 320) << "the USB model (firmware 5)";
  EXPECT_EQ(sender.periodic[0].wake, 0) << "wake-up frequency 1";
  EXPECT_FALSE(form->BitBtnStartPeriodic->isEnabled());
  EXPECT_TRUE(form->BitBtnStopPeriodic->isEnabled());
  // The start button is disabled while a packet runs, and a click on a disabled button does
  // nothing. Each new start in this test therefore needs a stop first.
  form->BitBtnStopPeriodic->click();
  EXPECT_EQ(made.host->period_changes, std::vector<uint16_t>{0});
  EXPECT_TRUE(form->BitBtnStartPeriodic->isEnabled());

  // The second wake-up frequency of the menu reaches the next transmission.
  CompanionsAction(*form, "mFr2")->trigger();
  form->BitBtnStartPeriodic->click();
  ASSERT_EQ(sender.periodic.size(), 2u);
  EXPECT_EQ(sender.periodic[1].wake, 1728);
  CompanionsAction(*form, "mFr1")->trigger();
  form->BitBtnStopPeriodic->click();
  form->BitBtnStartPeriodic->click();
  EXPECT_EQ(sender.periodic.back().wake, 0);

  // While the start-up ticks run, nothing starts and nothing is stopped.
  form->BitBtnStopPeriodic->click();
  // The click below has to leave the record at three transmissions and the start button enabled,
  // so the page must not show a start that was refused.
  form->send_path().busy_countdown = 5;
  form->BitBtnStartPeriodic->click();
  EXPECT_EQ(sender.periodic.size(), 3u);
  EXPECT_TRUE(form->BitBtnStartPeriodic->isEnabled());
  form->send_path().busy_countdown = 0;

  // More bytes than a packet takes are refused with a box naming the
  // limit: nothing starts (once the first 128 did).
  std::string bytes_129;
  // One byte more than the limit of 128. The whole text is refused, and the count of transmissions
  // stays at three.
  for (int i = 0; i < 129; ++i) bytes_129 += "5A ";
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Пакет: не более 128 байтов", IDOK);
    form->EditPeriodicPacket->setText(QString::fromStdString(bytes_129));
    form->BitBtnStartPeriodic->click();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  EXPECT_EQ(sender.periodic.size(), 3u);
  EXPECT_TRUE(form->BitBtnStartPeriodic->isEnabled());

  // The typed settings of the page are kept.
  form->EditPeriodicPacket->setText("0A 0B");
  // Closing the window is what writes the page's settings to the ini file. The defaults passed to
  // the reads below differ from the expected values, so a key that was not written fails the test.
  form->reject();
  EXPECT_EQ(line.ini->ReadString("GpnE", "EditPeriodicPacket", ""), "0A 0B");
  EXPECT_TRUE(line.ini->ReadBool("GpnE", "PeriodicCrc", false));
}

TEST(GpnECompanions, CarrierFrequencyOfTheSendingTdveAndItsEpromDefault) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  CompanionsSender& sender = made.host->sender;
  using Commands = std::vector<std::pair<uint8_t, uint8_t>>;
  // A frequency goes out as a divider of 2.5 kHz steps above 430 MHz: 433.92 gives 3.92 / 0.0025 =
  // 1568 = 0x0620. Command 57 takes the low byte, and commands 58 and 59 both take the high byte.
  form->ButtonF433->click();
  EXPECT_EQ(sender.commands, (Commands{{0x20, 57}, {0x06, 58}, {0x06, 59}}));
  EXPECT_EQ(CompanionsStatus(*form), "Установлена частота 433.92 МГц");
  sender.commands.clear();
  form->ButtonF439->click();
  EXPECT_EQ(sender.commands, (Commands{{0x10, 57}, {0x0E, 58}, {0x0E, 59}})) << "divider 3600";
  EXPECT_EQ(CompanionsStatus(*form), "Установлена частота 439.00 МГц");

  // A typed frequency: either separator; outside the dividers 97..3902 it is
  // refused with the range and nothing is written.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите частоту в МГц", IDOK, "439,5");
  // 450 MHz would need the divider 20 / 0.0025 = 8000, far above 3902. The box after it holds a
  // valid frequency but is cancelled, so it must not write either.
  dialogs.Expect("Введите частоту в МГц", IDOK, "450");
  dialogs.Expect("Введите частоту в МГц", IDCANCEL, "433.92");
  sender.commands.clear();
  form->ButtonFSel->click();
  EXPECT_EQ(sender.commands, (Commands{{0xD8, 57}, {0x0E, 58}, {0x0E, 59}})) << "divider 3800";
  EXPECT_EQ(CompanionsStatus(*form), "Установлена частота 439" + sep + "50");
  sender.commands.clear();
  form->ButtonFSel->click();
  EXPECT_TRUE(sender.commands.empty());
  EXPECT_NE(CompanionsStatus(*form).find("«450»"), std::string::npos) << CompanionsStatus(*form);
  form->ButtonFSel->click();
  EXPECT_TRUE(sender.commands.empty());

  // Back to the EPROM frequency: command 51 with 90, tried up to 10 times.
  form->ButtonFEprom->click();
  EXPECT_EQ(sender.commands, (Commands{{90, 51}}));
  EXPECT_EQ(CompanionsStatus(*form), "Установлена частота по умолчанию...");
  sender.commands.clear();
  // Commands are still recorded but now refused, so every attempt shows up: the form gives up
  // after ten, reports the error and releases the pause even though it failed.
  sender.acknowledge = false;
  form->ButtonFEprom->click();
  EXPECT_EQ(sender.commands.size(), 10u);
  EXPECT_EQ(CompanionsStatus(*form), "Ошибка установки частоты...");
  EXPECT_FALSE(sender.pause) << "the receiver runs again";
}

TEST(GpnECompanions, ReadingsStartTheirPeriodicPacketAndTheStateButtonsClearTheBlock) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  CompanionsSender& sender = made.host->sender;
  form->send_path().busy_countdown = 0;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер", IDOK, "21-300");
  form->pmReadOne->trigger();
  ASSERT_EQ(sender.periodic.size(), 1u);
  // Five bytes: the length, a 0, then the number 300 as 0x2C 0x01 with the low byte first, then
  // 21. This is the typed 21-300 taken apart.
  EXPECT_EQ(sender.periodic[0].packet, (std::vector<uint8_t>{5, 0, 0x2C, 0x01, 21}));
  EXPECT_EQ(form->settings().one_id, "21-300");
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  EXPECT_TRUE(form->BitBtnStopPeriodic->isEnabled());

  // The page is changed first so that the return to the packets page is seen to come from the
  // command and not from the step before.
  form->PageControl1->setCurrentWidget(form->TabSheetState);
  form->pmAutoReadOne->trigger();
  ASSERT_EQ(sender.periodic.size(), 2u);
  EXPECT_EQ(sender.periodic[1].packet, std::vector<uint8_t>{255});
  EXPECT_EQ(sender.periodic[1].period, 0xE000 + 320);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);

  // Any frequency: the divider typed is the wake word; one beyond 16 bits
  // is refused with its range.
  dialogs.Expect("", IDOK, "2000");
  form->mAutoReadAnyFr->trigger();
  ASSERT_EQ(sender.periodic.size(), 3u);
  EXPECT_EQ(sender.periodic[2].packet, std::vector<uint8_t>{255});
  // The typed divider is passed on unchanged as the wake word.
  EXPECT_EQ(sender.periodic[2].wake, 2000);
  // A wake word has 16 bits, at most 65535. Cut down to that size 70000 would become 4464, a
  // different and valid-looking divider, so it has to be refused before the conversion. The second
  // expected box is that refusal.
  dialogs.Expect("", IDOK, "70000");
  dialogs.Expect("«70000»", IDOK);
  form->mAutoReadAnyFr->trigger();
  EXPECT_EQ(sender.periodic.size(), 3u);

  // "Очистка", "Очистить статистику" and "Инициализация".
  for (int i = 0; i < 3; ++i) form->ring().Push(CompanionsPacket('S'));
  form->TakePackets();
  ASSERT_EQ(form->LabelPacketCounter->text().toStdString(), "3");
  form->ButtonReset->click();
  EXPECT_EQ(form->LabelPacketCounter->text().toStdString(), "0");
  // One more packet is counted after the reset. It shows that counting goes on from 0, and gives
  // the buttons below something to clear.
  form->ring().Push(CompanionsPacket('S'));
  form->TakePackets();
  EXPECT_EQ(form->LabelPacketCounter->text().toStdString(), "1");
  form->SpeedButtonZero->click();
  form->ButtonInit->click();
  using Commands = std::vector<std::pair<uint8_t, uint8_t>>;
  // The three clicks are compared in their order, each pair being command and line address.
  EXPECT_EQ(made.host->line_commands, (Commands{{40, kCompanionsTdve}, {40, kCompanionsTdve}, {39, kCompanionsTdve}}));
  EXPECT_EQ(form->receive_path().received_count(), 0);
}

TEST(GpnECompanions, SentPacketsReportInTheStatusAndTakeTheZoneOfTheirRetransmittersTile) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  CompanionsSender& sender = made.host->sender;
  form->send_path().busy_countdown = 0;
  form->mLog->setChecked(true);
  // The tile's id is the same value that the address of the packet is built from below. This match
  // is how the send path finds the tile and its zone 3.
  form->network().Add(BLOCK_ID::FromValue(5 + (21u << 16)), 3, 0);
  std::vector<uint8_t> packet(13, 0);
  packet[0] = 13;
  packet[1] = 'e';
  ASSERT_TRUE(form->send_path().SendPacket(form->send_path().DefaultSendInfo(), packet, 13,
                                           radio::MakeRetransAddr(5 + (21u << 16), 0)));
  ASSERT_EQ(sender.sent.size(), 1u);
  // The 13 bytes of the packet travel inside a longer one: 12 more bytes are added for the
  // retransmitter, and the zone is among them at index 9.
  ASSERT_EQ(sender.sent[0].size(), 25u);
  EXPECT_EQ(sender.sent[0][9], 3) << "the zone of the retransmitter's tile";
  EXPECT_EQ(CompanionsStatus(*form), "Пакет успешно послан...");
}

TEST(GpnECompanions, NoiseFloorChartTakesTheMainReceiversNoiseInDecibels) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  ASSERT_EQ(GraphFon, nullptr);
  // No chart is open yet, so this value is lost: the chart opened next has to start with no
  // points.
  form->OnReceiverNoise(0, kCompanionsTdve, 113 * 128);
  form->mFonGraph->trigger();
  // A `QPointer` turns null when its window is destroyed, so it can be compared with the global
  // pointer without holding on to a dead window.
  QPointer<TGraphFon> chart = GraphFon;
  ASSERT_FALSE(chart.isNull());
  EXPECT_EQ(chart->parent(), form.get());
  form->mFonGraph->trigger();
  EXPECT_EQ(GraphFon, chart.data()) << "one chart";
  EXPECT_TRUE(chart->Points().empty());
  form->OnReceiverNoise(0, kCompanionsTdve, 113 * 128);
  form->OnReceiverNoise(0, 9, 34 * 128);  // another address: not the chart's
  ASSERT_EQ(chart->Points().size(), 1u);
  // The noise is given in 128ths, so 113 * 128 stands for 113, shown as -52 dB. The value for
  // address 9 must leave no point.
  EXPECT_NEAR(chart->Points()[0].db, -52.0, 1e-4);
  chart->close();
  EXPECT_EQ(GraphFon, nullptr);
  form->mFonGraph->trigger();
  ASSERT_NE(GraphFon, nullptr);
  // The chart is a child of the form and is destroyed with it. The global pointer has to be
  // cleared then, or the next opening would find a window that no longer exists.
  form.reset();
  EXPECT_EQ(GraphFon, nullptr) << "gone with the workbench";
}

TEST(GpnECompanions, CountersOpenBythemselvesOnMeterPacketsOnlyAndFromTheirButton) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->mAutoWindow->setChecked(true);
  // Packets of these four types must not bring up the counters window even with the option on. The
  // packet of type S after the loop differs only in its type byte and does open it.
  for (uint8_t type : {uint8_t{'+'}, uint8_t{'B'}, uint8_t{'O'}, uint8_t{'p'}}) {
    form->ring().Push(CompanionsPacket(type));
    form->TakePackets();
    EXPECT_EQ(Cnts, nullptr) << "type " << static_cast<int>(type);
  }
  form->ring().Push(CompanionsPacket('S'));
  form->TakePackets();
  QPointer<TCnts> window = Cnts;
  ASSERT_FALSE(window.isNull());
  window->close();
  // A closed window is deleted later, from the event loop. Without this wait the button below
  // could meet the old window and not open a new one.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));

  // "Счетчики" on the left strip: the window and the packet page, and the
  // window a Ctrl start opens next.
  auto* button = form->Panel1->findChild<QPushButton*>("ButtonCnts");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(form->mCounters->shortcut(), QKeySequence(Qt::Key_F3));
  // The companion windows' function keys.
  const struct {
    const char* item;
    Qt::Key key;
  } keys[] = {{"mBrelok", Qt::Key_F4},   {"mRadioPos", Qt::Key_F6}, {"mFonGraph", Qt::Key_F7},
              {"mRadioTemp", Qt::Key_F8}, {"mPoverka", Qt::Key_F9},  {"mStend", Qt::Key_F10},
              {"mPoverkaInd", Qt::Key_F11}};
  for (const auto& k : keys) {
    const QAction* item = form->findChild<QAction*>(k.item);
    ASSERT_NE(item, nullptr) << k.item;
    EXPECT_EQ(item->shortcut(), QKeySequence(k.key)) << k.item;
  }
  button->click();
  ASSERT_NE(Cnts, nullptr);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  EXPECT_EQ(form->settings().last_start, 1);
  ASSERT_NE(form->Panel1->findChild<QPushButton*>("ButtonBreloks"), nullptr);
}

TEST(GpnECompanions, AFailedPacketRoundEndsWithItsBoxAndTheLogDescribesEachPacket) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->mLog->setChecked(true);
  form->ring().Push(CompanionsPacket('S'));
  form->TakePackets();
  // The log is read after the packet was taken, since the description is written during
  // `TakePackets`.
  std::ifstream in(line.dir.File("ТДВ-К.log"));
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find(" Описание: "), std::string::npos) << log.str();

  // The hook fails for every packet, and two are pushed. A single box therefore shows that the
  // round ends at the first failure and leaves the second packet in the ring.
  form->receive_path().windows.Positions = [](const BUFFER_PACKET&) { throw std::runtime_error("broken"); };
  form->ring().Push(CompanionsPacket('S'));
  form->ring().Push(CompanionsPacket('S'));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("WM_NEWBUFPACKET...", IDOK);
    // The exception must not leave this call: it is turned into the box, whose text names the
    // message being handled.
    form->TakePackets();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Ошибка");
  }
  form->receive_path().windows.Positions = nullptr;
  form->TakePackets();
  // Three packets were pushed in all, but the one whose handling failed is not counted: the first
  // and the last make 2.
  EXPECT_EQ(form->receive_path().received_count(), 2) << "the packet left in the ring is taken next time";
}

TEST(GpnECompanions, FirstShowOpensTheWindowsOfTheCommandLineAndOfACtrlStart) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  {
    auto form = line.Open();
    // The arguments are set between opening and showing, because the first show acts on them. The
    // check that `Cnts` is still null proves that opening alone does not.
    form->start_arguments = {"ormix", "obj1", "-connect", "-adr5", "-CNTS"};
    ASSERT_EQ(Cnts, nullptr);
    form->show();
    ASSERT_NE(Cnts, nullptr);
    EXPECT_EQ(Breloks, nullptr);
    form->hide();
    Cnts->close();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return Cnts == nullptr; }));
    // The counters window was closed and has gone by now, so if the second show acted on the
    // arguments again, a new one would appear.
    form->show();
    EXPECT_EQ(Cnts, nullptr) << "the first show only";
  }
  // Ctrl held at the start, the key-fob list opened last: it opens again.
  line.ini->WriteInteger("GpnE", "LastStart", 1);
  // The keyboard state is global and outlives the form, so it is saved here and put back below.
  // Otherwise later tests would start as if Ctrl were held.
  const uint8_t kept = ShiftState;
  ShiftState = kCtrlBit;
  {
    // A new form is needed because the windows open on a form's first show only. It comes after
    // the ini write so that it reads the stored value.
    auto form = line.Open();
    form->start_arguments = {"ormix"};
    form->show();
    // This window may appear only after `show()` has returned, so events are run until it is
    // there.
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return Breloks != nullptr; }));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  }
  ShiftState = kept;
  EXPECT_EQ(Breloks, nullptr);
}

TEST(GpnECompanions, ARetransmittersInformationOpensInAMessageWindowBesideItsTile) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  radio::RetransTile& tile = form->network().Add(BLOCK_ID::FromValue(300 + (21u << 16)), 2, 60);
  tile.dgb_title = "Параметры ДГБ V1.60";
  tile.dgb_info = {"Версия ПО: 1.60", "Напряжение: 12.5 В"};
  // The title and the lines are filled in before this call, which brings the frames into step with
  // the tiles, so that the frame comes with its information icon.
  form->SyncRetransTiles();
  TFrameRtr* frame = form->TabSheetNet->findChild<TFrameRtr*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(frame, nullptr);
  // The form itself is never shown here, so `isVisible` would be false for everything in it.
  // `isVisibleTo` asks whether the icon would be seen if the frame were.
  ASSERT_TRUE(frame->ImageInfo->isVisibleTo(frame));
  const QPointF at = frame->ImageInfo->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, frame->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // The press goes to the frame, at the centre of the icon in the frame's coordinates. The frame
  // works out by position that the icon was hit.
  QCoreApplication::sendEvent(frame, &press);
  ASSERT_NE(CntMsg, nullptr);
  QPointer<TCntMsg> window = CntMsg;
  EXPECT_EQ(window->parent(), form.get());
  EXPECT_EQ(window->windowTitle().toStdString(), "Параметры ДГБ V1.60");
  ASSERT_EQ(window->ListBox1->count(), 2);
  EXPECT_EQ(window->ListBox1->item(1)->text().toStdString(), "Напряжение: 12.5 В");
  // The window is placed from the form's corner plus the tile's position, 8 to the right and 56
  // down, so it appears next to its tile.
  EXPECT_EQ(window->pos(), QPoint(form->geometry().left() + tile.left + 8, form->geometry().top() + tile.top + 56));
  form.reset();
  EXPECT_TRUE(window.isNull());
}

TEST(GpnECompanions, ReceiverErrorsGoToTheErrorListWhileItIsOpen) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  form->OnReceiverError(0, kCompanionsTdve, "Нет байта в буфере радиоприема...");
  ASSERT_EQ(FormGpneLog, nullptr);
  form->mDebugWindow->trigger();
  QPointer<TFormGpneLog> list = FormGpneLog;
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(list->windowTitle().toStdString(), "Сообщения об ошибках:");
  EXPECT_EQ(list->ListBox1->count(), 0) << "messages of a closed list are not kept";
  form->OnReceiverError(0, kCompanionsTdve, "Не удается послать пакет...");
  form->OnReceiverError(0, kCompanionsTdve, "Нет байта в буфере радиоприема...");
  ASSERT_EQ(list->ListBox1->count(), 2);
  // Each line carries the name of the first site before the message. The name is empty when no
  // sites are loaded, and the search below works either way.
  const std::string site = SiteRecords.empty() ? std::string() : SiteRecords[0].Name;
  const std::string last = list->ListBox1->item(1)->text().toStdString();
  EXPECT_NE(last.find(": " + site + ": Нет байта в буфере радиоприема..."), std::string::npos) << last;
  EXPECT_EQ(list->ListBox1->currentRow(), 1) << "the newest line is selected";
  // Every line of the copied text ends with CR LF, the last one included.
  EXPECT_EQ(list->LinesText().substr(list->LinesText().size() - 2), "\r\n");
  list->ButtonClear->click();
  EXPECT_EQ(list->ListBox1->count(), 0);
  EXPECT_EQ(list->LinesText(), "");
  list->ButtonClose->click();
  // Closing clears the global pointer at once, without running events, so the menu can open a new
  // list straight away.
  EXPECT_EQ(FormGpneLog, nullptr);
  form->mDebugWindow->trigger();
  ASSERT_NE(FormGpneLog, nullptr);
  form.reset();
  EXPECT_EQ(FormGpneLog, nullptr);
}

// "Отправить данные в FumeVault..." opens the archive upload window with no
// data; a second request only brings it forward, with the wait message.
TEST(GpnECompanions, UploadMenuOpensTheOneArchiveUploadWindowEmpty) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  QAction* upload = CompanionsAction(*form, "mFumeVault");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->text().toStdString(), "Отправить данные в FumeVault...");
  upload->trigger();
  QPointer<gasverify_ui::TFormFumeVault> window = gasverify_ui::FormFumeVault;
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->data, "");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Дождитесь завершения отправки данных...", IDOK);
  upload->trigger();
  // The second request shows the wait message and keeps the same window, so an upload under way is
  // not replaced.
  EXPECT_EQ(gasverify_ui::FormFumeVault, window.data());
  window->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
}

namespace {

// The timer's reading items: the wake-up transmission of the automatic
// reading turns the start and stop buttons, a periodic transmission shows
// the time it has left until its word is 0, and the reading items and the
// zone button wait for the start-up ticks.
TEST(GpnECompanions, TheTimerShowsThePeriodicTimeLeftAndHoldsTheReadingsDuringStartUp) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  CompanionsReceivers made;
  auto form = line.Open();
  form->PageControl1->setCurrentWidget(form->TabSheetState);  // the start-up ticks do not count here
  form->send_path().busy_countdown = 5;
  // The timer is called by hand. One call has to disable the three reading items and the zone
  // button, and a call after the countdown reaches 0 enables them again.
  form->Timer1Timer();
  for (QAction* item : {form->mAutoRead, form->pmAutoReadOne, form->pmReadOne})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  EXPECT_FALSE(form->ButtonZona->isEnabled());
  form->send_path().busy_countdown = 0;
  form->Timer1Timer();
  for (QAction* item : {form->mAutoRead, form->pmAutoReadOne, form->pmReadOne})
    EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
  EXPECT_TRUE(form->ButtonZona->isEnabled());

  // Automatic reading: the wake-up transmission starts and its stop button
  // is the one enabled; switched off, the buttons go back.
  form->mAutoRead->setChecked(true);
  form->Timer1Timer();
  ASSERT_EQ(made.host->sender.periodic.size(), 1u);
  EXPECT_EQ(made.host->sender.periodic[0].packet, std::vector<uint8_t>{255});
  EXPECT_FALSE(form->BitBtnStartPeriodic->isEnabled());
  EXPECT_TRUE(form->BitBtnStopPeriodic->isEnabled());
  form->mAutoRead->setChecked(false);
  form->Timer1Timer();
  EXPECT_TRUE(form->BitBtnStartPeriodic->isEnabled());
  EXPECT_FALSE(form->BitBtnStopPeriodic->isEnabled());

  // A periodic transmission: the time left from the receiver's period word.
  form->BitBtnStartPeriodic->click();
  ASSERT_TRUE(form->BitBtnStopPeriodic->isEnabled());
  // The rows run on one transmission, so the word 0, which ends it, has to come last. At the rate
  // of 960 for 100 seconds, 95 would be 9.9, and it is shown as 9: the fraction is dropped.
  const struct {
    std::optional<uint16_t> word;
    const char* shown;
    bool running;
  } ticks[] = {{std::nullopt, "", true}, {960, "Считывание...ещё 100 c", true}, {95, "Считывание...ещё 9 c", true},
               {0, "", false}};
  for (const auto& t : ticks) {
    made.host->period_word = t.word;
    // Cleared before each call, so a text left by the row before cannot pass for a new one. The
    // rows without a text rely on this.
    form->StatusBar1[1]->clear();
    form->Timer1Timer();
    EXPECT_EQ(form->StatusBar1[1]->text().toStdString(), t.shown);
    EXPECT_EQ(form->BitBtnStopPeriodic->isEnabled(), t.running);
    EXPECT_EQ(form->BitBtnStartPeriodic->isEnabled(), !t.running);
  }
}

// Keys typed in any control of the window keep the program's keyboard
// state (Ctrl read when a window opens or closes), and Shift+Ctrl+L shows
// the journal menu kept for service copies.
TEST(GpnECompanions, KeysOfItsControlsKeepTheKeyboardStateAndShiftCtrlLShowsTheJournal) {
  CompanionsOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->show();
  const uint8_t saved = ShiftState;
  // `state` is what the program must hold after the event. The key itself has to be added on a
  // press and taken away on a release: Shift pressed with Alt held carries Alt alone but must give
  // both bits, and its release carries both but must leave Alt.
  struct Key {
    QEvent::Type type;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint8_t state;
  };
  // As the window system gives them: a modifier key's event carries the
  // modifiers held before it.
  const Key keys[] = {{QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, kCtrlBit},
                      {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, 0},
                      {QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier, kShiftBit | kAltBit},
                      {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::AltModifier, kAltBit},
                      {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0}};
  // In the window and in an edit of the window (the key goes there first).
  for (QWidget* target : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->EditFilter1)}) {
    // A key sent to the edit is tested as real typing, which needs the window active and the edit
    // focused. Activation arrives through the event loop, hence the wait.
    if (target != form.get()) {
      form->activateWindow();
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return QApplication::activeWindow() == form.get(); }));
      target->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), target);
    }
    for (const Key& k : keys) {
      // A leftover value is put in before each key, so a row expecting 0 passes only if the event
      // really rewrote the state.
      ShiftState = 0x80;
      QKeyEvent event(k.type, k.key, k.modifiers);
      QApplication::sendEvent(target, &event);
      EXPECT_EQ(ShiftState, k.state) << target->objectName().toStdString() << " key " << k.key;
    }
  }
  // S typed in an edit asks for the access code of the frequency scanner.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL);
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(form->EditFilter1, &s);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  ASSERT_FALSE(form->mJournal->menuAction()->isVisible());
  // With Ctrl held the letter's text is a control character: L is the twelfth letter, so 0x0C.
  QKeyEvent l(QEvent::KeyPress, Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier, "\x0c");
  QWidget* focus = QApplication::focusWidget();
  // The key goes to the focused control, as it would when typed, and to the form itself if the
  // focus is elsewhere. Either way the window has to recognise the combination.
  QApplication::sendEvent(focus && focus->window() == form.get() ? focus : form.get(), &l);
  EXPECT_TRUE(form->mJournal->menuAction()->isVisible());
  ShiftState = saved;
}

}  // namespace
