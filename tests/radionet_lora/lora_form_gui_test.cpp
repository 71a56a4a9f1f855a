// The LoRa workbench window on the block simulator (in memory, on a serial
// controller or on a network controller of kind 5): caption and pages
// (screenshot), the draining only off the first page, a silent block, the
// set-up read and written byte by byte, profiles, packet files, the
// statistics and the register dump, the noise floor and its chart, and the
// line search's opener.

#include "radionet/lora/ui/lora_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/window_message.h"
#include "lines/ui/block_windows.h"
#include "link/link_settings.h"
#include "lora_site.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radiocounters/ui/graph_fon.h"
#include "radionet/lora/lora_files.h"
#include "radionet/lora/lora_thread.h"
#include "radionet/lora/ui/lora_radio_group.h"
#include "services/current_connection.h"
#include "site/found_device.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using lora_test::kLoraAt;
using lora_test::LoraSite;
using radionet_lora_ui::TFormLoRa;

// Expected texts are written with a point, while the window uses the system's separator. Every
// point in the text is replaced, so pass only texts whose points are all decimal ones.
std::string LoraUiLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Processes the window's events until `done` holds.
bool LoraPumpUntil(const std::function<bool()>& done) {
  return testsupport::PumpEventsUntil(done);
}

// The parameter chooses the way to the simulated block: false is the serial controller, true the
// network one of kind 5. The simulator, the data folder and the changed globals live as long as
// one test, so no test sees another's packets or settings.
class LoraWindow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // A fatal failure in SetUp skips the test body, so the tests can take a working site for
    // granted.
    ASSERT_TRUE(site_.ready);
    saved_ = CurrentConnection;
    // The form is given only the block's address and finds the connection through this global.
    // site_ goes away with the fixture, so TearDown has to put the former pointer back.
    CurrentConnection = site_.Connection();
  }
  void TearDown() override { CurrentConnection = saved_; }
  LoraSite& site() { return site_; }

  testsupport::TempDir dir_;
  // Declared after dir_ because it takes its path, and destroyed before it; the order of these two
  // members matters.
  testsupport::ScopedDataFolder data_{dir_.path()};
  LoraSite site_{GetParam()};
  // Starts the flag at 1, so that the 0 set by an open window and the value restored afterwards
  // can be told apart.
  testsupport::AskFlag ask_{1};
  testsupport::Setting<int32_t> tries_{TestOpros, 2};
  TZVDConnection* saved_ = nullptr;
};

// Values are bound to a suite by its name, so tests that need the network controller get a class
// of their own, instantiated with true only.
class LoraWindowNetwork : public LoraWindow {};
class LoraWindowSerial : public LoraWindow {};

TEST_P(LoraWindow, CaptionPagesAndPanels) {
  {
    // The inner block destroys the form before the last check, which looks at what its destruction
    // restores.
    TFormLoRa form(nullptr, kLoraAt);
    EXPECT_EQ(AskOnRetryExhausted, 0) << "exchanges never stop to ask";
    EXPECT_EQ(form.windowTitle().toStdString(), "ТДВ-Э через USB (LoRa) ID=94 [ТДВ-Этажный] ПО v1.4");
    ASSERT_EQ(form.PageControl1->count(), 4);
    const char* pages[4] = {"Состояние ", "Приём пакетов  ", "Настройка ТДВ-Э-LoRa  ", "Передача "};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.PageControl1->tabText(i).toStdString(), pages[i]);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.PanelText(0), "Версия ПО: 1.4");
    EXPECT_EQ(form.PanelText(1), "Oбмен УЛЗ: 100 %");
    // Only the network controller offers block transfers; the version read and the EPROM dump of
    // the debug page depend on this flag.
    EXPECT_TRUE(form.Thread()->block_transfers() == GetParam());
    EXPECT_EQ(form.StatusBar1.size(), 5u);
    // Room for the whole set-up page above the graph's first height.
    form.resize(1000, std::max(700, form.minimumSizeHint().height() + 187 - form.PanelGraph->minimumHeight()));
    form.show();
    // Panel 3 is filled while events are processed, after the constructor has returned, so the
    // test waits for its text instead of reading it at once.
    ASSERT_TRUE(LoraPumpUntil([&] { return !form.PanelText(3).empty(); }));
    EXPECT_EQ(form.PanelText(3), "Выполняется приём пакетов");
    EXPECT_EQ(form.ShapeCaptions[0]->text().toStdString(), "Крышка блока закрыта");
    EXPECT_EQ(form.PanelGraph->height(), 187) << "the graph panel's first height, below the splitter";
    EXPECT_FALSE(testsupport::Screenshot(form, GetParam() ? "radionet_lora_window" : "radionet_lora_window_serial").empty());
    form.close();
  }
  EXPECT_EQ(AskOnRetryExhausted, 1) << "restored when the window goes";
}

// The window as it opens and at its least height: the level graph keeps
// the height its scale labels need to stand apart.
TEST_P(LoraWindow, TheLevelGraphKeepsRoomForItsLabels) {
  TFormLoRa form(nullptr, kLoraAt);
  // The needed height is computed from the graph's own labels and font, so the check holds on
  // machines with other fonts.
  const int labels =
      frame_graph::LabelsHeight(form.Graph->QHorTextes, QFontMetrics(form.Graph->font()).height());
  // Guards the checks below: with no labels the needed height would be trivial and any panel would
  // pass.
  EXPECT_GT(labels, 3 * QFontMetrics(form.Graph->font()).height()) << "three labels or more";
  form.show();
  ASSERT_TRUE(LoraPumpUntil([&] { return !form.PanelText(3).empty(); }));
  EXPECT_GE(form.PanelGraph->height(), labels) << "as it opens";
  testsupport::Screenshot(form, "radionet_lora_window_opened");
  form.resize(form.width(), form.minimumSizeHint().height());
  // A resize reaches the nested layouts through further events, so a few rounds are run before the
  // height is read.
  for (int round = 0; round < 4; ++round) QApplication::processEvents();
  EXPECT_GE(form.PanelGraph->height(), labels) << "at the window's least height";
  testsupport::Screenshot(form, "radionet_lora_window_least_height");
  form.close();
}

// Page 0: nothing is drained; another page: the next 100 ms tick lets the
// thread drain, and the packet lands in the table.
TEST_P(LoraWindow, DrainsOnlyOffTheFirstPage) {
  TFormLoRa form(nullptr, kLoraAt);
  form.show();
  // The packet waits in the simulated block while page 0 is still the current one.
  site().model->Hear({'P', 'I', 'N', 'G'}, 110, 6);
  const uint32_t steps = form.Thread()->steps();
  // Ten further steps prove that the thread kept running with the packet waiting; a fixed pause
  // would prove nothing on a slow machine.
  ASSERT_TRUE(LoraPumpUntil([&] { return form.Thread()->steps() > steps + 10; }));
  EXPECT_EQ(form.PacketCount(), 0u);
  EXPECT_EQ(site().Taken(42), 0) << "no packet is taken out on the first page";
  EXPECT_FALSE(form.Thread()->read_packets);
  // The next tick of the 100 ms timer lets the thread drain.
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_EQ(form.Timer1->interval(), 100);
  form.PageControl1->setCurrentIndex(1);
  // Taken right after the switch, so the time measured is that from the page change to the flag
  // the timer sets.
  const uint64_t switched = sys::GetTickCount64();
  ASSERT_TRUE(LoraPumpUntil([&] { return form.Thread()->read_packets.load(); }));
  // A loaded machine may hold the event loop up beyond the 100 ms.
  EXPECT_LE(sys::GetTickCount64() - switched, 100u + 5000u);
  // The flag only permits the draining; the packet still has to be fetched by the thread and
  // handed to the window, hence a second wait.
  ASSERT_TRUE(LoraPumpUntil([&] { return form.PacketCount() == 1; }));
  EXPECT_EQ(form.StringGrid1->item(0, 4)->text().toStdString(), "PING");
  EXPECT_EQ(form.StringGrid1->item(0, 3)->text().toStdString(), "+6");
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text().toStdString(), "1 >>");
  form.close();
}

TEST_P(LoraWindow, SilentBlockLeavesTheCaptionAndNoQuality) {
  // Has to precede the form: the block is asked during construction, and the caption and panels
  // are checked right after it, with no events pumped.
  site().block->unanswered.insert(240);
  TFormLoRa form(nullptr, kLoraAt);
  EXPECT_EQ(form.windowTitle().toStdString(), "ТДВ-Э через USB (LoRa)");
  EXPECT_EQ(form.PanelText(1), "Oбмен УЛЗ: 0 %");
  EXPECT_EQ(form.PanelText(0), "");
}

// Records of length 0 are ignored; the 101st packet goes into row 1 again.
TEST_P(LoraWindow, PacketTableRing) {
  TFormLoRa form(nullptr, kLoraAt);
  form.AddPacket(radionet_lora::LORA_PACKET{});
  EXPECT_EQ(form.PacketCount(), 0u);
  // The table holds 100 packets, so number 101 wraps round to the first row. CurrentRow() counts
  // from 1, while the grid's items count from 0.
  for (int i = 1; i <= 101; ++i) {
    const std::string text = "N" + std::to_string(i);
    form.AddPacket(radionet_lora::MakeLoraPacket(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 60, 0, 46000.25));
  }
  EXPECT_EQ(form.CurrentRow(), 1);
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text().toStdString(), "101 >>");
  EXPECT_EQ(form.StringGrid1->item(99, 0)->text().toStdString(), "100") << "the previous row loses its marker";
  EXPECT_EQ(form.StringGrid1->item(0, 4)->text().toStdString(), "N101");
  // Raw level 60 with SNR 0 is 60 - 164 = -104; in the next check the fraction .25 of the day is
  // six o'clock.
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text().toStdString(), LoraUiLocal("-104.0"));
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "06:00:00.000");
  // Coloured: the newest row's number cell lime, the others grey; the data
  // cells in the record's colour.
  form.resize(1000, 700);
  // The packet page must be the current one and the window shown before the grab, otherwise the
  // cells have no geometry to sample.
  form.PageControl1->setCurrentIndex(1);
  form.show();
  QApplication::processEvents();
  const QImage grid = form.StringGrid1->viewport()->grab().toImage();
  auto colour_at = [&](int row, int column) {
    const QRect cell = form.StringGrid1->visualItemRect(form.StringGrid1->item(row, column));
    // One pixel inside the cell's corner shows the background, clear of the text in the middle.
    return grid.pixelColor(cell.left() + 1, cell.top() + 1);
  };
  const QColor newest = colour_at(0, 0), other = colour_at(1, 0), data = colour_at(1, 5);
  EXPECT_TRUE(newest.green() > 240 && newest.red() < 20 && newest.blue() < 20) << newest.name().toStdString();
  EXPECT_TRUE(other.red() > 220 && other.green() > 220 && other.blue() > 220) << other.name().toStdString();
  // The record's colour 0xDDFFBB keeps red in its lowest byte, so the cell is red 0xBB, green
  // 0xFF, blue 0xDD. The tolerance allows for the style's rendering.
  EXPECT_TRUE(std::abs(data.red() - 0xBB) < 10 && data.green() > 240 && std::abs(data.blue() - 0xDD) < 10)
      << data.name().toStdString();
  if (GetParam()) EXPECT_FALSE(testsupport::Screenshot(form, "radionet_lora_packets").empty());
  // Clearing also resets the numbering: the first cell goes from "101 >>" back to a plain 1,
  // without the marker.
  form.ClearTable();
  EXPECT_EQ(form.PacketCount(), 0u);
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text().toStdString(), "1");
}

TEST_P(LoraWindowNetwork, SetupIsReadAndOnlyChangedBytesWritten) {
  testsupport::ScriptedDialogs dialogs;
  TFormLoRa form(nullptr, kLoraAt);
  // Writing is locked until a read has succeeded, since the form sends only the bytes that differ
  // from what it read.
  EXPECT_FALSE(form.ButtonWrite->isEnabled());
  form.ReadSettings();
  ASSERT_TRUE(form.ButtonWrite->isEnabled());
  EXPECT_EQ(form.LabelFrequency->text().toStdString(), LoraUiLocal("434.000000 МГц"));
  EXPECT_EQ(form.GroupSf->Selected(), 1);
  EXPECT_EQ(form.LabelBitRate->text().toStdString(), "Скорость передачи: 976 бит/c");
  EXPECT_EQ(form.GroupOutPower->ItemText(0).toStdString(), LoraUiLocal("-1.8"));
  EXPECT_EQ(form.ListHops->count(), 0);
  form.resize(1000, 760);
  form.PageControl1->setCurrentIndex(2);
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "radionet_lora_setup").empty());
  // Empties the simulator's log, so that the commands counted below are those of the write alone.
  site().block->ClearTaken();
  form.GroupSf->Click(3);  // SF 9
  dialogs.Expect("Успешно записано...", IDOK);
  form.WriteSettings();
  std::vector<int> written;
  uint8_t selected = 0;
  // Command 100 selects an address and command 101 writes a byte to it. The address of a written
  // byte is therefore the data of the last 100 before it, which is what selected remembers.
  for (const auto& [command, data] : site().block->Taken()) {
    if (command == 100) selected = data;
    if (command == 101) written.push_back(selected);
  }
  // The one click changes two bytes and no others are sent. The new factor 9 shows in the upper
  // half of byte 53, 0x90.
  EXPECT_EQ(written, (std::vector<int>{53, 54}));
  EXPECT_EQ(site().block->Memory(53), 0x90);
  EXPECT_EQ(site().block->Memory(54), 0x6F);
  // The initialising command arrives some time after WriteSettings returns, so it is waited for.
  EXPECT_TRUE(lora_test::LoraWaitFor([&] { return site().Taken(39) == 1; })) << "then the block is initialised";
  site().block->ClearTaken();
  dialogs.Expect("Успешно записано...", IDOK);
  // The first write brought the form's copy of the memory up to date, so nothing differs now.
  // Success is still reported, though no byte goes out.
  form.WriteSettings();
  EXPECT_EQ(site().Taken(101), 0) << "a second write writes nothing";
  // A hopping list of 41 is read back; the hop period refuses what is no byte.
  std::vector<double> list(41, 434.25);
  form.SetHopList(list);
  dialogs.Expect("Успешно записано...", IDOK);
  form.WriteSettings();
  // Reading again replaces the form's list with the block's, so the 41 entries counted next have
  // really been through its memory.
  form.ReadSettings();
  EXPECT_EQ(form.ListHops->count(), 41);
  form.EditHopPeriod->setText("300");
  site().block->ClearTaken();
  // The hop period is one byte and 300 does not fit; the refusal names the bound 255. Neither an
  // address selection nor a write may precede it.
  dialogs.Expect("255", IDOK);
  form.WriteSettings();
  EXPECT_EQ(site().Taken(100) + site().Taken(101), 0) << "nothing written";
}

TEST_P(LoraWindowNetwork, ProfileRoundTripRestoresEveryField) {
  testsupport::ScriptedDialogs dialogs;
  TFormLoRa form(nullptr, kLoraAt);
  // Gives a known starting point before the fields are set one by one.
  form.StandardSettings();
  // Frequencies are set and compared as FrfFromMhz results, so both sides of a comparison have
  // gone through the same conversion.
  form.SetFrequency(radionet_lora::FrfFromMhz(435.125));
  form.GroupOutPin->Click(1);
  form.GroupMaxPower->Click(7);
  form.GroupOutPower->Click(3);
  form.GroupRamp->Click(2);
  form.GroupOcp->Click(20);
  form.CheckOcp->setChecked(false);
  form.GroupLnaGain->Click(4);
  form.GroupLnaLf->Click(3);
  form.CheckLnaHf->setChecked(true);
  form.GroupBandwidth->Click(9);
  form.GroupCodingRate->Click(3);
  form.CheckHeader->setChecked(false);
  form.GroupSf->Click(6);
  form.CheckAgc->setChecked(false);
  form.CheckLowRate->setChecked(true);
  form.CheckFhss->setChecked(true);
  form.EditHopPeriod->setText("17");
  form.SetHopList({433.5, 437.25});
  // A copy taken from the form itself, so the comparison below does not depend on how a clicked
  // index maps to a field's value.
  const radionet_lora::LoraFields saved = form.Fields();
  const std::string file = DataFolder + "LoraProfiles.ini";
  ASSERT_TRUE(form.SaveProfileTo(file, "Тест"));
  // Moves the fields back after saving; otherwise a load that did nothing would pass the
  // comparison.
  form.StandardSettings();
  form.SetHopList({});
  ASSERT_TRUE(form.LoadProfileFrom(file, "Тест"));
  const radionet_lora::LoraFields loaded = form.Fields();
  EXPECT_EQ(form.Frequency(), radionet_lora::FrfFromMhz(435.125));
  EXPECT_EQ(loaded.out_pin, saved.out_pin);
  EXPECT_EQ(loaded.max_power, saved.max_power);
  EXPECT_EQ(loaded.out_power, saved.out_power);
  EXPECT_EQ(loaded.ramp, saved.ramp);
  EXPECT_EQ(loaded.ocp_trim, saved.ocp_trim);
  EXPECT_EQ(loaded.ocp_on, saved.ocp_on);
  EXPECT_EQ(loaded.lna_gain, saved.lna_gain);
  EXPECT_EQ(loaded.lna_boost_lf, saved.lna_boost_lf);
  EXPECT_EQ(loaded.lna_boost_hf, saved.lna_boost_hf);
  EXPECT_EQ(loaded.bandwidth, saved.bandwidth);
  EXPECT_EQ(loaded.coding_rate, saved.coding_rate);
  EXPECT_EQ(loaded.explicit_header, saved.explicit_header);
  EXPECT_EQ(loaded.spreading, saved.spreading);
  EXPECT_EQ(loaded.agc, saved.agc);
  EXPECT_EQ(loaded.low_rate, saved.low_rate);
  EXPECT_EQ(loaded.fhss, saved.fhss);
  EXPECT_EQ(loaded.hop_period, 17);
  EXPECT_EQ(form.HopList(), (std::vector<double>{433.5, 437.25}));
  // Frequencies typed with either separator; one past the register refused.
  dialogs.Expect("Введите частоту", IDOK, "433,92");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers the click at once and the input dialog opens inside this call, which is why
  // its answer was scripted before.
  QApplication::sendEvent(form.LabelFrequency, &press);  // a click on the frequency
  EXPECT_EQ(form.Frequency(), radionet_lora::FrfFromMhz(433.92));
  dialogs.Expect("Введите частоту", IDOK, "868.1");
  form.EditFrequency();
  EXPECT_EQ(form.Frequency(), radionet_lora::FrfFromMhz(868.1));
  dialogs.Expect("Введите частоту", IDOK, "2000");
  // The entry 2000 brings up a second dialog naming the bound 1023, and the earlier 868.1 stays in
  // force.
  dialogs.Expect("1023", IDOK);
  form.EditFrequency();
  EXPECT_EQ(form.Frequency(), radionet_lora::FrfFromMhz(868.1));
  form.EditHop->setText("436,5");
  form.AddHop();
  form.EditHop->setText("439");
  // 439 is not taken into the list, which ends with 436.5; no dialog is scripted for it. The entry
  // before it shows that a comma is accepted.
  form.AddHop();
  EXPECT_EQ(form.HopList(), (std::vector<double>{433.5, 437.25, 436.5}));
}

TEST_P(LoraWindow, PacketFilesFromTheWindow) {
  testsupport::ScriptedDialogs dialogs;
  // Stands for the file of an earlier run. It has to exist before the form, because the
  // constructor does the rotation.
  ASSERT_TRUE(sys::WriteFileAtomically(DataFolder + "LoraPackets.dat", std::string(80, 'p')));
  TFormLoRa form(nullptr, kLoraAt);
  EXPECT_FALSE(sys::FileExists(DataFolder + "LoraPackets.dat")) << "rotated at creation";
  std::string old;
  ASSERT_TRUE(sys::ReadWholeFile(DataFolder + "LoraPackets.old", sys::kArchiveFileLimit, old));
  EXPECT_EQ(old, std::string(80, 'p'));
  // With this option on, AddPacket also appends each packet to the running file. Saving copies
  // that file and not the table, so without it there would be nothing to save.
  form.mPacketsFile->setChecked(true);
  for (const char* text : {"ONE", "TWO"})
    form.AddPacket(radionet_lora::MakeLoraPacket(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), 3), 90, 2, 46000.0));
  const std::string saved = DataFolder + "run.lrpk";
  // The file dialog is scripted with no expected text; the third argument is the path it returns.
  dialogs.Expect("", IDOK, saved);
  form.SavePacketsFile();
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(saved, sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(bytes.size(), 16u + 160u);
  EXPECT_EQ(bytes.substr(0, 12), "LORA_PACKETS");
  // Reopened: every record added again (and appended to the running file).
  form.ClearTable();
  dialogs.Expect("", IDOK, saved);
  form.OpenPacketsFile();
  EXPECT_EQ(form.PacketCount(), 2u);
  EXPECT_EQ(form.StringGrid1->item(1, 4)->text().toStdString(), "TWO");
  // Another extension: passed over without a word; another magic: said so.
  ASSERT_TRUE(sys::WriteFileAtomically(DataFolder + "x.dat", bytes));
  dialogs.Expect("", IDOK, DataFolder + "x.dat");
  form.OpenPacketsFile();
  // The altered magic keeps its twelve letters, so the file has the right size and fails in the
  // comparison alone.
  ASSERT_TRUE(sys::WriteFileAtomically(DataFolder + "y.lrpk", "LORA_PACKEXS" + bytes.substr(12)));
  dialogs.Expect("", IDOK, DataFolder + "y.lrpk");
  dialogs.Expect("Выбран неправильный тип файла...", IDOK);
  form.OpenPacketsFile();
  EXPECT_EQ(form.PacketCount(), 2u);
}

// A save with no whole record in the running file makes no file and says
// so, as does one with no running file at all.
TEST_P(LoraWindow, SavingWithNoWholeRecordSaysSo) {
  testsupport::ScriptedDialogs dialogs;
  TFormLoRa form(nullptr, kLoraAt);
  const std::string target = DataFolder + "none.lrpk";
  dialogs.Expect("", IDOK, target);
  dialogs.Expect("Нет записанных пакетов: файл не создан", IDOK);
  form.SavePacketsFile();
  // One byte short of a record. The file is written after the form was built, as the constructor
  // would have rotated it away.
  ASSERT_TRUE(sys::WriteFileAtomically(DataFolder + "LoraPackets.dat", std::string(79, 'p')));
  dialogs.Expect("", IDOK, target);
  dialogs.Expect("Нет записанных пакетов: файл не создан", IDOK);
  form.SavePacketsFile();
  // Each attempt shows two dialogs, the file choice and then the message, so the messages are
  // entries 1 and 3.
  ASSERT_EQ(dialogs.Shown().size(), 4u);
  EXPECT_EQ(dialogs.Shown()[1].caption, target);
  EXPECT_EQ(dialogs.Shown()[3].caption, target);
  EXPECT_FALSE(sys::FileExists(target));
}

TEST_P(LoraWindow, StatisticsAndRegisterDump) {
  testsupport::ScriptedDialogs dialogs;
  TFormLoRa form(nullptr, kLoraAt);
  form.show();
  {
    // The simulator shares these counters, hence its mutex; the block releases it before the
    // window asks for the numbers.
    std::lock_guard<std::mutex> l(site().model->mutex);
    site().model->good_packets = 90;
    site().model->crc_errors = 5;
    site().model->lost_packets = 5;
  }
  // The counters add up to 100 and 95 of them count as received, so just one of the two groups of
  // five lowers the quality.
  dialogs.Expect(LoraUiLocal("Качество связи по радио: 95.000 %"), IDOK);
  form.ShowStatistics();
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown().back().caption, "Статистика радиоприема в блоке ТДВ-Э");
  {
    std::lock_guard<std::mutex> l(site().model->mutex);
    site().model->good_packets = site().model->crc_errors = site().model->lost_packets = 0;
  }
  dialogs.Expect("Утеряно (принято, но не было места в буфере): 0", IDOK);
  form.ShowStatistics();
  // With all counters at zero there is no share to compute, so the quality line is left out
  // instead of showing a made-up figure.
  EXPECT_EQ(dialogs.Shown().back().text.find("Качество"), std::string::npos);
  // The register dump on the debug page, failing at 0x10.
  form.mDebug->trigger();
  ASSERT_EQ(form.PageControl1->count(), 5);
  EXPECT_EQ(form.PageControl1->tabText(4).toStdString(), "Отладка  ");
  // Command 18 reads a register; only its request for 0x10 goes unanswered, so the registers
  // before it still succeed.
  site().block->unanswered_by_data.insert({18, 0x10});
  form.DumpRegisters();
  auto* list = form.findChild<QListWidget*>("ListMessages");
  ASSERT_NE(list, nullptr);
  // One heading, registers 0x01 to 0x0F and one error line: the dump starts at 1 and stops at the
  // first register that fails.
  ASSERT_EQ(list->count(), 1 + 15 + 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), "LoRa регистры:");
  EXPECT_EQ(list->item(1)->text().toStdString(), "0x01: 00");
  EXPECT_EQ(list->item(15)->text().toStdString(), "0x0F: 00");
  EXPECT_EQ(list->item(16)->text().toStdString(), "Ошибка чтения регистра 0x10");
  EXPECT_FALSE(form.Thread()->pause_requested()) << "the thread is never left parked";
}

// The debug page's tools: the modem's version register (block command 16,
// refused at once without block transfers), the modem status register, the
// EPROM dump (block command 102); the thread is resumed after each.
TEST_P(LoraWindow, DebugPageTools) {
  {
    std::lock_guard<std::mutex> l(site().model->mutex);
    site().model->registers[0x42] = 0x12;
    // 0x5F is 010 11111 in binary. The five low bits light the five indicators, and the upper
    // three give 2, shown as the coding rate 4/6.
    site().model->registers[0x18] = 0x5F;
  }
  TFormLoRa form(nullptr, kLoraAt);
  form.mDebug->trigger();
  auto* list = form.findChild<QListWidget*>("ListMessages");
  ASSERT_NE(list, nullptr);
  form.ReadVersion();
  if (GetParam()) {
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Версия SX1276: 0x12");
  } else {
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(form.PanelText(4), "Не удается выполнить команду 20...");
    // The refusal happens in the program: the block never sees the command.
    EXPECT_EQ(site().Taken(16), 0);
  }
  EXPECT_FALSE(form.Thread()->pause_requested());
  form.RefreshModemStatus();
  auto* coding = form.findChild<QLabel*>("LabelCodingRate");
  ASSERT_NE(coding, nullptr);
  EXPECT_EQ(coding->text().toStdString(), "Скорость кодирования: 4/6");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(form.findChild<QLabel*>(QString("ModemShape%1").arg(i))->property("colour").toUInt(), 0x00FF00u);
  site().block->unanswered_by_data.insert({18, 0x18});
  form.RefreshModemStatus();
  EXPECT_EQ(list->item(list->count() - 1)->text().toStdString(), "Ошибка чтения регистра REG_LR_MODEMSTAT");
  // A failed read must not leave the former state standing, so the indicator changes its colour
  // and the coding rate is emptied.
  EXPECT_EQ(form.findChild<QLabel*>("ModemShape0")->property("colour").toUInt(), 0x00FFFFu);
  EXPECT_TRUE(coding->text().isEmpty());
  form.DumpEprom();
  if (GetParam()) {
    // Two lines precede sixteen rows of sixteen bytes, which makes 18 and puts row 20 at item 4.
    // Address 37 is 0x25, the sixth byte of that row. The messages of the earlier tools are gone
    // from the list.
    ASSERT_EQ(list->count(), 18);
    EXPECT_EQ(list->item(0)->text().toStdString(), "EPROM:");
    EXPECT_EQ(list->item(4)->text().toStdString().substr(0, 24), "20  FF FF FF FF FF 6C 93") << "the frequency at 37";
    EXPECT_EQ(form.Image()[37], 0x6C) << "the dump replaces the window's image";
  } else {
    EXPECT_EQ(list->count(), 0) << "no block transfers: nothing shown";
  }
  EXPECT_FALSE(form.Thread()->pause_requested());
  // A text longer than the block's buffer is refused, not cut.
  form.EditMessage->setText(QString(300, 'x'));
  form.SendMessage();
  // Zero means that nothing was handed to the thread; the reason is shown in panel 4.
  EXPECT_EQ(form.Thread()->transmit_request(), 0);
  EXPECT_EQ(form.PanelText(4), "Не более 255 байтов");
  // So is a character the radio's code page has no byte for.
  form.EditMessage->setText(QString::fromUtf8("Привет 日本"));
  form.SendMessage();
  EXPECT_EQ(form.Thread()->transmit_request(), 0);
  EXPECT_EQ(form.PanelText(4), "Недопустимый символ в тексте");
}

TEST_P(LoraWindow, NoiseFloorInThePanelAndTheSharedChart) {
  TFormLoRa form(nullptr, kLoraAt);
  // GraphFon is one global pointer for the whole program. It must be free here, or the chart
  // checked below could be one left open elsewhere.
  ASSERT_EQ(GraphFon, nullptr);
  form.OpenNoiseChart();
  ASSERT_NE(GraphFon, nullptr);
  EXPECT_TRUE(GraphFon->FixedRange());
  EXPECT_EQ(GraphFon->RangeMin(), -165);
  EXPECT_EQ(GraphFon->RangeMax(), 0);
  form.ShowNoiseLevel(60);
  EXPECT_EQ(form.PanelText(2), LoraUiLocal("Фон: -104.0 dBm"));
  form.ShowNoiseLevel(68);
  // The step from 60 to 68 is 8 dB, yet the panel moves from -104 to -103 only: it shows a running
  // mean in which the new value counts one eighth.
  EXPECT_EQ(form.PanelText(2), LoraUiLocal("Фон: -103.0 dBm"));
  ASSERT_EQ(GraphFon->Points().size(), 2u);
  EXPECT_EQ(GraphFon->Points()[1].db, -96.0) << "the chart gets the level, not the average";
  // The graph's line takes the averaged level, shifted by 164 onto the graph's scale that starts
  // at 0: -103 becomes 61.
  EXPECT_EQ(form.Graph->Level1Value, -103 + 164);
  // Closing empties the global pointer at once, which the next run of this test relies on in its
  // first check.
  GraphFon->close();
  EXPECT_EQ(GraphFon, nullptr);
}

// Options of the window: the poll period, the automatic sending, the level
// line and its keys, the stored settings, the desktop shortcut.
TEST_P(LoraWindow, OptionsKeysSettingsAndShortcut) {
  testsupport::ScriptedDialogs dialogs;
  TFastIniFile params(DataFolder + "params.ini");
  params.WriteInteger("FormLoRa", "Period", 3);
  params.WriteInteger("FormLoRa", "GraphHeight", 150);
  TFastIniFile* saved_params = ParamsIni;
  // The form reads its settings through this global while it is built and stores them on its way
  // out. params must therefore outlive the forms, and the old pointer comes back only after the
  // last one is gone.
  ParamsIni = &params;
  {
    TFormLoRa form(nullptr, kLoraAt);
    EXPECT_EQ(form.Thread()->period_ms.load(), 100u) << "a stored period below 5 becomes 100";
    EXPECT_EQ(form.Graph->CurLineColor, 0xFF00FFu) << "no stored look: magenta current line";
    // Only the first entry is accepted. The other three are too small, no number and more than a
    // day, and each leaves the 10 in place.
    for (const auto& [typed, period] :
         std::vector<std::pair<const char*, uint32_t>>{{"10", 10}, {"9", 10}, {"abc", 10}, {"86400001", 10}}) {
      dialogs.Expect("Введите значение в миллисекундах", IDOK, typed);
      form.SetPollPeriod();
      EXPECT_EQ(form.Thread()->period_ms.load(), period) << typed;
    }
    // Automatic sending: the counter follows the text and advances.
    form.CheckAuto->setChecked(true);
    form.CheckAddCnt->setChecked(true);
    form.EditCounter->setText("1");
    // Each tick sends the text with the counter and adds one: starting from 1, three ticks send 1,
    // 2 and 3 and leave 4. A period out of range is replaced by 1000 ms.
    for (const auto& [period, interval] :
         std::vector<std::pair<const char*, int>>{{"20", 1000}, {"7000000", 1000}, {"500", 500}}) {
      form.EditAutoPeriod->setText(period);
      form.AutoSendTick();
      EXPECT_EQ(form.TimerAuto->interval(), interval) << period;
    }
    EXPECT_EQ(form.EditMessage->text().toStdString(), "MESSAGE 3");
    EXPECT_EQ(form.EditCounter->text().toStdString(), "4");
    form.CheckAuto->setChecked(false);
    // The level line: out of range -60, no number 0 dBm; the keys within
    // 1..164.
    for (const auto& [typed, value] : std::vector<std::pair<const char*, int>>{{"-200", 104}, {"5", 104}, {"abc", 164}}) {
      dialogs.Expect("Введите значение в децибелах", IDOK, typed);
      form.ToggleLevelLine();
      EXPECT_TRUE(form.Graph->Level2On);
      EXPECT_EQ(form.Graph->Level2Value, value) << typed;
      // The second call switches the line off and asks nothing, so one scripted answer serves both
      // calls.
      form.ToggleLevelLine();
      EXPECT_FALSE(form.Graph->Level2On);
    }
    dialogs.Expect("Введите значение в децибелах", IDOK, "-1");
    form.ToggleLevelLine();
    form.LevelLineKey('+');
    // From -1, stored as 163, the first key reaches 164 and this one must stay there; panel 4 then
    // shows 164 - 164 = 0.
    form.LevelLineKey('+');
    EXPECT_EQ(form.Graph->Level2Value, 164);
    EXPECT_EQ(form.PanelText(4), "Линия уровня=0");
    form.LevelLineKey('/');
    EXPECT_EQ(form.Graph->Level2Value, 60);
    // Leaves the line on at 120, the state the settings are checked for after the form is gone.
    form.LevelLineKey('*');
    EXPECT_EQ(form.Graph->Level2Value, 120);
    form.close();
    // The shortcut: without a site, said so; with the third site selected,
    // its arguments.
    dialogs.Expect("Объект не выбран.", IDOK);
    form.CreateShortcut();
  }
  // Read from params after the form's block has ended, so these are the values the form stored
  // itself: the period typed above and the line left by the last key.
  EXPECT_EQ(params.ReadInteger("FormLoRa", "Period", 0), 10);
  EXPECT_TRUE(params.ReadBool("FormLoRa", "LevelLine2", false));
  EXPECT_EQ(params.ReadInteger("FormLoRa", "LevelLine2Value", 0), 120);
  EXPECT_TRUE(params.SectionExists("GraphLora"));
  // The height stored beforehand survives a run in which the window was never shown.
  EXPECT_EQ(params.ReadInteger("FormLoRa", "GraphHeight", 0), 150);
  {
    // Three sites with index 2 connected: the shortcut counts sites from 1, hence obj3, and takes
    // the block address 7 from the form's second argument.
    testsupport::Setting<int> sites(SiteCount, 3);
    testsupport::Setting<int> connected(ConnectedSiteIndex, 2);
    TFormLoRa form(nullptr, 7, ConnectedSiteIndex);
    form.shortcut_folder = DataFolder;
    dialogs.Expect("Ярлык \"ТДВ-Э-LoRa\" успешно создан", IDOK);
    form.CreateShortcut();
    std::string link;
    // Either file name will do; the second read is tried only when the first fails.
    ASSERT_TRUE(sys::ReadWholeFile(DataFolder + "ТДВ-Э-LoRa.lnk.desktop", sys::kArchiveFileLimit, link) ||
                sys::ReadWholeFile(DataFolder + "ТДВ-Э-LoRa.desktop", sys::kArchiveFileLimit, link));
    EXPECT_NE(link.find("obj3 -connect -adr7"), std::string::npos) << link;
  }
  ParamsIni = saved_params;
}

// The line search opens the window for a ТДВ-Э of the LoRa variant.
// The stored poll period bounds the thread's polling: within a day, one
// below the least the period box takes (10 ms) or no number alone read as
// 100 ms; a -1 is no 49.7-day period.
TEST_P(LoraWindow, StoredPollPeriodIsReadWithinItsRange) {
  TFastIniFile params(DataFolder + "params.ini");
  TFastIniFile* saved_params = ParamsIni;
  ParamsIni = &params;
  // The two ends are treated differently: a value below 10 falls back to 100, while one above a
  // day is cut to 86400000. Read as an unsigned number, -1 would be 4294967295 and land at the
  // wrong end.
  const std::pair<const char*, uint32_t> rows[] = {{"-1", 100},         {"7x", 100},        {"7", 100},
                                                   {"10", 10},          {"250", 250},       {"86400000", 86400000},
                                                   {"86400001", 86400000}, {"4294967295", 86400000}};
  for (const auto& [stored, period] : rows) {
    params.WriteString("FormLoRa", "Period", stored);
    // The period is read during construction, so each stored value needs a form of its own.
    TFormLoRa form(nullptr, kLoraAt);
    EXPECT_EQ(form.Thread()->period_ms.load(), period) << stored;
  }
  ParamsIni = saved_params;
}

TEST_P(LoraWindow, LineSearchOpensIt) {
  // Clears any earlier registration first, so that the class found below comes from this test's
  // own call; the last line removes it again for the tests that follow.
  devkit::ForgetFamily("radionet_lora");
  devkit::RegisterFamily("radionet_lora", &radionet_lora_ui::RegisterLoraWindows);
  ASSERT_NE(devkit::FindLineBlockWindowClass("TFormLoRa"), nullptr);
  std::string caption;
  // The replaced runner notes the title and returns at once instead of starting a modal loop,
  // which would wait for a user.
  const ModalRunner previous = foundation::SetModalRunner([&caption](QDialog& d) {
    caption = d.windowTitle().toStdString();
    return static_cast<int>(QDialog::Rejected);
  });
  SRufDevice device;
  device.kind = 41;
  device.id = 94;
  device.sub_variant2 = 20;
  device.address = kLoraAt;
  // True says that a window was found and run, although the runner returned Rejected.
  EXPECT_TRUE(lines::OpenBlockTestWindow(nullptr, -1, device));
  foundation::SetModalRunner(previous);
  EXPECT_EQ(caption, "ТДВ-Э через USB (LoRa) ID=94 [ТДВ-Этажный] ПО v1.4");
  devkit::ForgetFamily("radionet_lora");
}

// The names Serial and Kind5 become part of the test names, so a failure shows over which
// controller it happened.
INSTANTIATE_TEST_SUITE_P(SerialAndNetwork, LoraWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kind5" : "Serial"; });
INSTANTIATE_TEST_SUITE_P(Network, LoraWindowNetwork, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Kind5"); });

// The shared noise-floor chart and the counters' own charts.
class GraphFonWindow : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
};

// A window that takes message 1039.
class GraphFonOwner final : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (e->type() == TWindowMessageEvent::EventType()) {
      auto* m = static_cast<TWindowMessageEvent*>(e);
      // The message carries the address of the closing chart. It is only kept for comparison and
      // must not be used as an object, since the chart may be gone by then.
      if (m->Message() == 1039) closed.push_back(reinterpret_cast<TGraphFon*>(m->WParam()));
      // Window messages with other numbers end here too; all other events go on to QWidget.
      return true;
    }
    return QWidget::event(e);
  }
  std::vector<TGraphFon*> closed;
};

TEST_F(GraphFonWindow, RawLevelsAndRunningMeans) {
  GraphFonOwner owner;
  auto* graph = new TGraphFon(&owner);
  // Levels follow (raw - 34) * 45 / 79 - 97: raw 34 gives -97, raw 0 about -116.4 and raw 113
  // gives -97 + 45 = -52.
  graph->AddLevelAt(34, 46000.0);
  graph->AddLevelAt(0, 46000.1);
  graph->AddLevelAt(113, 46000.2);
  ASSERT_EQ(graph->Points().size(), 3u);
  EXPECT_NEAR(graph->Points()[0].db, -97.0, 1e-9);
  EXPECT_NEAR(graph->Points()[1].db, -116.4, 0.05);
  EXPECT_NEAR(graph->Points()[2].db, -52.0, 1e-9);
  EXPECT_EQ(graph->LabelValue->text().toStdString(), LoraUiLocal("-52.0 дБ"));
  auto* mean = new TGraphFon(&owner);
  // The mean covers the last three raw values, or as many as there are: 30, then 45, then 60, and
  // with the fourth (60 + 90 + 120) / 3 = 90. The result is converted to dB afterwards.
  mean->SetAveraging(3);
  for (uint8_t raw : {30, 60, 90, 120}) mean->AddLevelNow(raw);
  const double expected[4] = {30, 45, 60, 90};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(mean->Points()[i].db, (expected[i] - 34) * 45 / 79 - 97, 1e-9);
  // A click on a point in the right quarter: its level, day and time, the
  // label inside the window.
  graph->resize(400, 300);
  graph->show();
  QApplication::processEvents();
  // A point has a position only on a chart with a size, so the window is resized and shown first.
  const std::optional<QPointF> last = graph->PointPosition(2);
  ASSERT_TRUE(last);
  graph->ClickAt(last->toPoint());
  ASSERT_TRUE(graph->LabelPoint->isVisible());
  EXPECT_EQ(graph->LabelPoint->text().toStdString().substr(0, std::string("Уровень=-52").size()), "Уровень=-52");
  EXPECT_NE(graph->LabelPoint->text().toStdString().find(" дБ\n"), std::string::npos);
  EXPECT_NE(graph->LabelPoint->text().toStdString().find(" дек "), std::string::npos) << "day 46000 is in December";
  // The last point lies at the right edge, where a label opening to the right would leave the
  // window.
  EXPECT_LE(graph->LabelPoint->geometry().right(), graph->width());
  graph->close();
  QApplication::processEvents();
  // Drops whatever the first chart's closing reported, so that the count below concerns the next
  // two charts only.
  owner.closed.clear();
  // A counters-owned chart closing: its owner hears of it, the shared
  // pointer is left alone.
  TGraphFon* shared = new TGraphFon(&owner);
  // Being the one GraphFon points to is what makes a chart the shared one; both charts are
  // otherwise built alike and have the same owner.
  GraphFon = shared;
  mean->close();
  QApplication::processEvents();
  ASSERT_EQ(owner.closed.size(), 1u);
  EXPECT_EQ(owner.closed[0], mean);
  EXPECT_EQ(GraphFon, shared);
  shared->close();
  QApplication::processEvents();
  EXPECT_EQ(GraphFon, nullptr);
  EXPECT_EQ(owner.closed.size(), 1u) << "the shared chart sends no message";
}

// The noise-floor chart's own look when no owner sets another: its caption
// and level title, the light-yellow background, the level axis from -100 dB
// (wider only for a point below it), and the time labels under "Время".
TEST_F(GraphFonWindow, ItsOwnCaptionBackgroundAndAxes) {
  GraphFonOwner owner;
  auto* graph = new TGraphFon(&owner);
  EXPECT_EQ(graph->windowTitle().toStdString(), "Уровень фона");
  EXPECT_EQ(graph->AxisTitle.toStdString(), "Уровень фона, дБ");
  EXPECT_FALSE(graph->ShownAxes()) << "no point, no axes";
  graph->AddLevelAt(60, 46000.75);                    // about -82.2 dB
  // Ninety seconds after 18:00 is 18:01:30, and the label below shows 18:01, with the seconds
  // dropped.
  graph->AddLevelAt(113, 46000.75 + 90.0 / 86400);  // -52.0 dB
  auto axes = graph->ShownAxes();
  ASSERT_TRUE(axes);
  EXPECT_EQ(axes->low, -100.0);
  // The upper end follows the data, one above the highest point of -52, while the lower end keeps
  // its default because both points lie over -100.
  EXPECT_EQ(axes->high, -51.0);
  EXPECT_EQ(axes->first_time.toStdString(), "09.12.25 18:00");
  EXPECT_EQ(axes->last_time.toStdString(), "09.12.25 18:01");
  graph->AddLevelAt(0, 46000.76);  // -116.4 dB
  axes = graph->ShownAxes();
  ASSERT_TRUE(axes);
  EXPECT_EQ(axes->low, -118.0) << "a point below -100 dB stays on the chart";
  // A fixed range overrides both the default and the data: the points lie between -116.4 and -52,
  // yet the axis runs from -165 to 0.
  graph->SetVerticalRange(-165, 0);
  axes = graph->ShownAxes();
  ASSERT_TRUE(axes);
  EXPECT_EQ(axes->low, -165.0);
  EXPECT_EQ(axes->high, 0.0);
  graph->resize(400, 300);
  graph->show();
  QApplication::processEvents();
  // Grabbed after the show and the event round, so that the chart is painted at its final size.
  const QImage chart = graph->Chart->grab().toImage();
  // The top left corner: the top right one carries the last level.
  const QColor corner = chart.pixelColor(2, 2);
  EXPECT_GE(corner.red(), 250);
  EXPECT_GE(corner.green(), 250);
  EXPECT_LE(corner.blue(), 140) << "light yellow at the top, not " << corner.name().toStdString();
  testsupport::Screenshot(*graph, "graph_fon");
  graph->close();
  QApplication::processEvents();
}

}  // namespace
