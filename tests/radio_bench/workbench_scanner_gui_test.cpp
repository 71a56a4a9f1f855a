// The frequency scanner opened from the TDV-E workbench (key S after the
// access check) on a simulated controller line: the block's frequency goes
// as a queued EPROM write, the block's '+' from the workbench's ring reaches
// the scanner, and closing mid-scan queues the standard frequency with the
// restore mark. Also the ДГБ commands of a retransmitter tile.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/frames/ui/frame_fr.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radionet/scanner/ui/frscan_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Drives the workbench window against a simulated TDV-E block and judges it mostly by the tasks it
// queues. Input comes in as key presses, button clicks, menu actions and hand-made packets, the
// latter put into the ring or given straight to the network object. Retransmitter tiles follow the
// network object only when SyncRetransTiles is called, so the tests call it after the packets and
// before they look at a tile. The tests do not run the event loop themselves; they call the timer
// and packet handlers directly.
constexpr uint8_t kScanTdve = 5;

// The simulated line and settings file that each test builds first. The device is put on the line
// before Ready is called, and the result is kept in `ready` because a constructor cannot use
// ASSERT; each test checks it before opening the window.
struct ScanOnLine {
  ScanOnLine() {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(kScanTdve, sim::BlockDevice(sim::TdveBlock(kScanTdve, model)));
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
  }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  // Declared before `ini` so that it is destroyed after it: the settings object goes while its
  // folder still exists.
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  bool ready = false;
};

// Tells whether the task's packet carries the record that sets this divider. Byte 0 of the packet
// is its length, and the search stops there, so bytes stored past the packet's end cannot give a
// false match.
bool ScanHasRecord(const radio::RF_TASK& task, uint16_t divider) {
  const auto record = radio::CarrierFrequencyRecord(divider);
  const auto end = task.packet.begin() + task.packet[0];
  return std::search(task.packet.begin(), end, record.begin(), record.end()) != end;
}

// Depth-first search by exact caption, going down into submenus. A submenu's own caption is
// compared before its contents, the first match wins, and nullptr means that no item has the
// caption.
QAction* ScanTileAction(QMenu* menu, const std::string& text) {
  for (QAction* a : menu->actions()) {
    if (a->text().toStdString() == text) return a;
    if (a->menu())
      if (QAction* inner = ScanTileAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

}  // namespace

TEST(WorkbenchScanner, KeySOpensTheScannerWhosePacketsAndTasksGoThroughTheWorkbench) {
  ScanOnLine line;
  ASSERT_TRUE(line.ready);
  // The window gets bare pointers to the connection and the settings, so it is declared after
  // `line` and destroyed before it.
  auto form = std::make_unique<TGpnE>(nullptr, kScanTdve, 0, line.site.connection.get(), line.ini.get(),
                                      line.dir.path(), line.dir.path());
  form->show();
  {
    // The answer is scripted before the key is sent, because sendEvent handles the key, and with
    // it the access check, before it returns.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, std::string(foundation::kServiceAccessCode));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(form.get(), &press);
  }
  ASSERT_NE(FrScan, nullptr);
  radionet_scanner_ui::TFrScan* scanner = FrScan;
  EXPECT_TRUE(form->mSendEND->isChecked());
  EXPECT_EQ(form->mSendEND->text().toStdString(), "Посылать \"Завершение сеанса\" на сервисный пакет")
      << "the item the scanner ticks, under its own caption";
  EXPECT_EQ(form->ShowFrequencyScanner(), scanner) << "at most one";
  EXPECT_FALSE(testsupport::Screenshot(*scanner, "workbench_frscan").empty());

  scanner->EditBlockId->setText("9-123");
  scanner->EditPackets->setText("2");
  scanner->CheckBoxSetFrTdve->setChecked(false);
  // The end divider is 147, which is 50 above the 97 that the first write must carry.
  scanner->TdveEndFr->SetDivider(97 + 2 * 25);
  // The ticks are given by hand so that the scan moves at known points: one before the start
  // button, one between it and the button of FrStart, and two before the write is expected in the
  // queue.
  scanner->Timer1Timer();
  scanner->BitBtnStart->click();
  scanner->Timer1Timer();
  ASSERT_NE(FrStart, nullptr);
  FrStart->BitBtnStart->click();
  scanner->Timer1Timer();
  scanner->Timer1Timer();
  ASSERT_EQ(form->tasks().Count(), 1);
  const radio::RF_TASK& write = *form->tasks().Tasks()[0];
  EXPECT_EQ(write.text, "Запись значения несущей частоты...");
  // "9-123" is year 9, number 123; the year goes above the low 16 bits, so the address is 9 *
  // 65536 + 123 = 589947.
  EXPECT_EQ(write.Addressee(), 123u + (9u << 16));
  EXPECT_TRUE(ScanHasRecord(write, 97));
  EXPECT_EQ(write.packet[5], radionet_scanner::kFastOption);

  // The block's '+' comes through the workbench's ring.
  std::vector<uint8_t> ack{10, '+', 123, 0, 9, 0, 0, 90, 0, 0};
  // The checksum is set after the other bytes are filled in. Bytes 2 to 4 hold the number, low
  // byte first, and the year: 123, 0, 9 is the block the scanner is working with.
  radio::SetPacketCrc(ack);
  BUFFER_PACKET packet;
  packet.SetPacket(ack);
  packet.Info.Level = 100;
  form->ring().Push(packet);
  // Pushing only stores the packet; this call takes it out of the ring and hands it on to the
  // scanner.
  form->TakePackets();
  EXPECT_TRUE(scanner->scan().BlockFrequencyChanged());

  // Closed now: 1568 goes to the block with the restore mark.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Добавлено задание по установке стандартной частоты...", IDOK);
    scanner->close();
  }
  EXPECT_EQ(FrScan, nullptr);
  // The restore is the newest task, so it is taken from the back; the first write may still be
  // queued ahead of it.
  const radio::RF_TASK& restore = *form->tasks().Tasks().back();
  EXPECT_TRUE(restore.restoresFrequency);
  EXPECT_TRUE(ScanHasRecord(restore, 1568));
  EXPECT_FALSE(form->mSendEND->isChecked()) << "put back as it was";
  form->tasks().ClearTasks();
  form->close();
}

TEST(WorkbenchScanner, DgbCommandsOfARetransmitterTileQueueTheirRequests) {
  ScanOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = std::make_unique<TGpnE>(nullptr, kScanTdve, 0, line.site.connection.get(), line.ini.get(),
                                      line.dir.path(), line.dir.path());
  std::vector<uint8_t> zone{14, 'Z', 5, 0, 20, 62, 0, 0, 0, 0, 0, 1, 0, 0};
  radio::SetPacketCrc(zone);
  // The packet names unit 5 of year 20 with 62 as its firmware byte, and this is what gives the
  // tile its identity.
  ASSERT_TRUE(form->network().OnRetransPacket(zone));
  form->SyncRetransTiles();
  auto* tile = form->TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
  ASSERT_NE(tile, nullptr);
  struct Case {
    const char* item;
    uint8_t param;
    size_t length;
  };
  // Two items share parameter 251 and differ in packet length, 19 against 16, so the length has to
  // be checked as well.
  const Case cases[] = {{"Запросить состояние ДГБ Kenit", 250, 16},
                        {"Обновление ПО ДГБ Kenit", 249, 16},
                        {"однократное считывание данных ДГБ Kenit", 251, 19},
                        {"Выполнить однократное считывание данных", 251, 16}};
  for (const Case& c : cases) {
    // Emptying the queue each round makes task 0 the request of the item just triggered.
    form->tasks().ClearTasks();
    QAction* action = ScanTileAction(tile->PopupMenu1, c.item);
    ASSERT_NE(action, nullptr) << c.item;
    action->trigger();
    ASSERT_EQ(form->tasks().Count(), 1) << c.item;
    const radio::RF_TASK& task = *form->tasks().Tasks()[0];
    EXPECT_EQ(task.Type(), 'P') << c.item;
    EXPECT_EQ(task.packet[0], c.length) << c.item;
    EXPECT_EQ(task.packet[10], c.param) << c.item;
    EXPECT_EQ(task.Addressee(), 5u + (20u << 16)) << c.item;
    EXPECT_TRUE(task.retrans.Enabled) << c.item;
  }
  // One block's data: its number typed, refused when it is no identifier.
  form->tasks().ClearTasks();
  QAction* one = ScanTileAction(tile->PopupMenu1, "Считывание данных с одного радиоблока");
  ASSERT_NE(one, nullptr);
  {
    // The replies are used in turn: "9-x" has no number after the dash, so the refusal message
    // follows and nothing is queued.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите номер", IDOK, "9-x");
    dialogs.Expect("Неверный номер радиоблока", IDOK);
    one->trigger();
  }
  EXPECT_EQ(form->tasks().Count(), 0);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите номер", IDOK, "9-300");
    one->trigger();
  }
  ASSERT_EQ(form->tasks().Count(), 1);
  const radio::RF_TASK& task = *form->tasks().Tasks()[0];
  // The typed number 300 needs two bytes, low first: 300 = 1 * 256 + 44, so 44 and 1 are expected,
  // followed by the year 9.
  EXPECT_EQ(task.packet[10], 251);
  EXPECT_EQ(std::vector<uint8_t>(task.packet.begin() + 11, task.packet.begin() + 15),
            (std::vector<uint8_t>{5, 300 & 0xFF, 300 >> 8, 9}));
  form->tasks().ClearTasks();
  form->close();
}

// "Изменить настройки" reads the set-up block by the retransmitter's
// firmware: the newer read (reply kind 3) from 20 on, the older one (EPROM
// 15, 17 bytes, reply kind 2) before; each answer opens its editor.
TEST(WorkbenchScanner, SetupReadOfATileFollowsItsFirmware) {
  ScanOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = std::make_unique<TGpnE>(nullptr, kScanTdve, 0, line.site.connection.get(), line.ini.get(),
                                      line.dir.path(), line.dir.path());
  // 19 is the last firmware below the change at 20 and must give reply kind 2; 62 lies above it
  // and must give kind 3.
  const std::pair<uint8_t, uint8_t> cases[] = {{19, 2}, {62, 3}};
  for (const auto& [firmware, kind] : cases) {
    // Both rounds use the same unit identifier, so the network is emptied to let the second
    // firmware start from a new entry.
    form->network().Clear();
    std::vector<uint8_t> zone{14, 'Z', 5, 0, 20, firmware, 0, 0, 0, 0, 0, 1, 0, 0};
    radio::SetPacketCrc(zone);
    ASSERT_TRUE(form->network().OnRetransPacket(zone));
    form->SyncRetransTiles();
    TFrameRtr* tile = nullptr;
    // A tile dropped by the last round can still be a child of the tab, marked gpneGone, so the
    // live one is picked by that mark and not by its name.
    for (TFrameRtr* t : form->TabSheetNet->findChildren<TFrameRtr*>())
      if (!t->property("gpneGone").toBool()) tile = t;
    ASSERT_NE(tile, nullptr);
    form->tasks().ClearTasks();
    QAction* setup = ScanTileAction(tile->PopupMenu1, "Изменить настройки");
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    // The cast prints the firmware as a number; a uint8_t would be streamed as a character.
    ASSERT_EQ(form->tasks().Count(), 1) << int(firmware);
    EXPECT_EQ(form->tasks().Tasks()[0]->replyKind, kind) << int(firmware);
    EXPECT_EQ(form->tasks().Tasks()[0]->answerTimeout, 20000u) << int(firmware);
  }
  form->tasks().ClearTasks();
  form->close();
}

// The ДГБ information mark of a tile goes once its lines are opened and
// comes back with the unit's next state record.
TEST(WorkbenchScanner, DgbMarkGoesWhenItsLinesAreOpened) {
  ScanOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = std::make_unique<TGpnE>(nullptr, kScanTdve, 0, line.site.connection.get(), line.ini.get(),
                                      line.dir.path(), line.dir.path());
  std::vector<uint8_t> state{0, 'p', 5, 0, 20, 62, 0, 0, 0, 0, 250, 96, 71, 255, 1, 24, 252, 1, 254, 255, 0, 3, 2, 0};
  // The order matters: the inner record gets its length (24) and checksum first, then it is
  // wrapped, and only then does the outer packet get its own length, 11 + 24 + 1 = 36, and
  // checksum.
  state[0] = static_cast<uint8_t>(state.size());
  radio::SetPacketCrc(state);
  std::vector<uint8_t> relayed{0, 'R', 0, 0, 0, 0, 5, 0, 20, 1, 0};
  relayed.insert(relayed.end(), state.begin(), state.end());
  relayed.push_back(0);
  relayed[0] = static_cast<uint8_t>(relayed.size());
  radio::SetPacketCrc(relayed);
  // The unit is entered directly here, where the tests above use a 'Z' packet.
  form->network().Add(BLOCK_ID{5, 20}, 1, 62);
  ASSERT_TRUE(form->network().OnRetransPacket(relayed));
  form->SyncRetransTiles();
  auto* tile = form->TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
  ASSERT_NE(tile, nullptr);
  // The window is not shown in this test, so isVisible would be false in any case; isVisibleTo
  // asks whether the mark would show if the tile did.
  EXPECT_TRUE(tile->ImageInfo->isVisibleTo(tile));
  form->ShowRetransInfo(BLOCK_ID{5, 20});
  EXPECT_FALSE(tile->ImageInfo->isVisibleTo(tile));
  // The very same bytes are sent again, so the mark comes back for a new record even when its
  // contents have not changed.
  ASSERT_TRUE(form->network().OnRetransPacket(relayed));
  form->SyncRetransTiles();
  EXPECT_TRUE(tile->ImageInfo->isVisibleTo(tile));
  form->close();
}
