// The radio network page of the workbench on its own receiver over a
// simulated line: a zone answer makes a tile, a forwarded table with the
// diagram on makes its neighbours' tiles and sends each a table request
// wrapped for it, a click on a tile lights the master it hears, and the
// report goes to Report.txt.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/merc_radio_forms.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiobench/ui/block_dialogs.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kNetTdve = 7;

// A radio message as a retransmitter sends it: length and CRC set.
std::vector<uint8_t> NetPageMessage(std::vector<uint8_t> m) {
  m[0] = static_cast<uint8_t>(m.size());
  m.back() = sim::RadioAirCrc(m.data(), m.size() - 1);
  return m;
}

std::vector<uint8_t> NetPageForwarded(uint16_t via, uint8_t year, const std::vector<uint8_t>& inner) {
  std::vector<uint8_t> p{0, 'R', 0, 0, 0, 0, static_cast<uint8_t>(via & 0xFF), static_cast<uint8_t>(via >> 8), year,
                         1, 0};
  p.insert(p.end(), inner.begin(), inner.end());
  p.push_back(0);
  return NetPageMessage(p);
}

}  // namespace

TEST(RetransNetworkPage, TilesFromAnswersAndTablesTheirRequestsMarksAndReport) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kNetTdve, sim::BlockDevice(sim::TdveBlock(kNetTdve, model)));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kNetTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.resize(1400, 800);
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSheetNet);
    // Sending begins once the start-up wait has run down.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));

    model->Hear(NetPageMessage({0, 'Z', 5, 0, 20, 62, 0, 0, 0, 0, 0, 1, 0, 0}), 140);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1") != nullptr; }));

    form.CheckBoxDoDiagram->setChecked(true);
    const std::vector<uint8_t> table =
        NetPageMessage({0, 'Q', 5, 0, 20, 62, 1, 40, 6, 0, 20, 2, 100, 7, 0, 20, 2, 90, 0, 0, 0, 0, 120, 0});
    model->Hear(NetPageForwarded(5, 20, table), 150);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.network().tiles().size() == 3; }));
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim::TdveTransmitted(*model).size() >= 2; }));
    const auto sent = sim::TdveTransmitted(*model);
    for (size_t i = 0; i < 2; ++i) {
      const std::vector<uint8_t>& r = sent[i];
      ASSERT_GE(r.size(), 26u);
      EXPECT_EQ(r[1], 'r');
      EXPECT_EQ(r[2], 6 + i) << "one request per new neighbour";
      EXPECT_EQ(r[9], 2);
      EXPECT_EQ(r[12], 'q');
      EXPECT_EQ(r[22], 2) << "the zone of the request";
    }
    auto* first = form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LabelRtrCnt->text().toStdString(), "Доступно: 3");
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr3") != nullptr; }));

    // A click on the first tile marks its neighbours and lights the master.
    first->Clicked(first);
    EXPECT_TRUE(form.LabelMasterInfo->isVisibleTo(&form));
    EXPECT_NE(form.ShapeMaster->styleSheet().indexOf("#00FF00"), -1);
    auto* second = form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr2");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->LabelInfo->isVisibleTo(&form));
    testsupport::Screenshot(form, "gpne_radio_network");
    form.ClearNetMarks();
    EXPECT_FALSE(form.LabelMasterInfo->isVisibleTo(&form));

    ASSERT_TRUE(form.ShowNetReport(false));
    const std::string report = testsupport::ReadFileBytes(dir.File("Report.txt"));
    EXPECT_EQ(report.rfind("Ретранслятор: 20-5 зона 1\r\n Видно ретрансляторов: 3\r\n", 0), 0u) << report;

    // The tile's meter settings: a Mercury 203 read every 15 minutes, written
    // through the retransmitter and kept in merc203.ini.
    auto* meters = first->PopupMenu1->findChild<QMenu*>("pmEMeters");
    ASSERT_NE(meters, nullptr);
    QAction* write_item = nullptr;
    QAction* read_item = nullptr;
    for (QAction* a : meters->actions()) {
      if (a->text().toStdString() == "Записать настройки электросчётчиков") write_item = a;
      if (a->text().toStdString() == "Изменить настройки электросчётчиков") read_item = a;
    }
    ASSERT_NE(write_item, nullptr);
    ASSERT_NE(read_item, nullptr);
    int tasks = form.tasks().Count();
    std::string shown_retrans;
    auto runner = foundation::SetModalRunner([&](QDialog& d) {
      auto* dialog = dynamic_cast<TFormMercRadioSet*>(&d);
      if (!dialog) return static_cast<int>(QDialog::Rejected);
      shown_retrans = dialog->LabelRetrId->text().toStdString();
      dialog->ComboBoxMeter->setCurrentIndex(0);
      dialog->EditPeriod->setText("15");
      dialog->AddSerial("12345678");
      return static_cast<int>(QDialog::Accepted);
    });
    write_item->trigger();
    EXPECT_EQ(shown_retrans, "20-5");
    ASSERT_EQ(form.tasks().Count(), tasks + 1);
    const radio::RF_TASK& write = *form.tasks().Tasks().back();
    EXPECT_EQ(write.text, "Запись настроек работы с электросчётчиками");
    EXPECT_EQ(write.answerTimeout, 20000u);
    EXPECT_EQ(write.retrans.Zone, 0);
    TFastIniFile kept(dir.File("merc203.ini"));
    EXPECT_EQ(kept.ReadString("Data", "20-5", ""), "000F0000BC614E" + std::string(24, 'F'));

    // Read from the device and left as they were: asked first; No queues
    // nothing, the record is kept all the same.
    tasks = form.tasks().Count();
    read_item->trigger();
    EXPECT_EQ(form.tasks().Count(), tasks + 1) << "the EPROM request";
    foundation::SetModalRunner([](QDialog& d) {
      return static_cast<int>(dynamic_cast<TFormMercRadioSet*>(&d) ? QDialog::Accepted : QDialog::Rejected);
    });
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Настройки не изменены! Действительно записать в ретранслятор?", IDNO);
      const MercRadioRecord same = form.LoadMercuryRadioSettings(first->BlockId()).value();
      form.WriteMercurySettings(radio::MakeRetransAddr(first->BlockId().Value(), 0), same.bytes, true);
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    foundation::SetModalRunner(runner);
    EXPECT_EQ(form.tasks().Count(), tasks + 1);

    // The retransmitter's answer to that request: what it holds is kept in
    // merc203.ini before the editor opens, also when the editor is
    // cancelled (a Mercury 230 read every 30 minutes, meter 00BC614F).
    {
      radio::RF_TASK* read = form.tasks().Tasks().back().get();
      ASSERT_EQ(read->replyKind, 5);
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return read->tries >= 1; }));
      bool editor_shown = false;
      const auto cancel = foundation::SetModalRunner([&](QDialog& d) {
        if (dynamic_cast<TFormMercRadioSet*>(&d)) editor_shown = true;
        return static_cast<int>(QDialog::Rejected);
      });
      std::vector<uint8_t> held{0, 'O', 5, 0, 20, 62, 35, 19, 1, 0x1E, 0x00, 0x00, 0xBC, 0x61, 0x4F};
      held.resize(8 + 19, 0xFF);
      held.push_back(0);
      model->Hear(NetPageForwarded(5, 20, NetPageMessage(held)), 150);
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor_shown; }));
      foundation::SetModalRunner(cancel);
      TFastIniFile stored(dir.File("merc203.ini"));
      EXPECT_EQ(stored.ReadString("Data", "20-5", ""), "011E0000BC614F" + std::string(24, 'F'));
    }

    // A damaged kept record is refused naming the file and its line: no
    // dialog of "no meters" to confirm, nothing queued for the device.
    for (const std::string& damaged : std::vector<std::string>{"abc", "", "7x", "000F0000BC614E" + std::string(23, 'F'),
                                      "000F0000BC614E" + std::string(25, 'F'), "G00F0000BC614E" + std::string(24, 'F')}) {
      SCOPED_TRACE(damaged);
      {
        TFastIniFile kept(dir.File("merc203.ini"));
        kept.WriteString("Data", "20-5", damaged);
        ASSERT_TRUE(kept.Save());
      }
      tasks = form.tasks().Count();
      bool dialog_shown = false;
      foundation::SetModalRunner([&](QDialog&) {
        dialog_shown = true;
        return static_cast<int>(QDialog::Accepted);
      });
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Файл " + dir.File("merc203.ini") + " не загружен: неверное значение в строке 2: 20-5=" + damaged,
                     IDOK);
      write_item->trigger();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_FALSE(dialog_shown);
      EXPECT_EQ(form.tasks().Count(), tasks);
      foundation::SetModalRunner(runner);
    }
  }
  radio::SetReceiverHostMaker(previous);
}

// "Новый номер ретранслятора" for a retransmitter reached through itself:
// its OK under the new number, relayed by itself, completes the write and
// its tile on the network page takes the new number.
TEST(RetransNetworkPage, ARetransmitterRenumberedThroughItselfShowsItsNewNumber) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kNetTdve, sim::BlockDevice(sim::TdveBlock(kNetTdve, model)));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kNetTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.PageControl1->setCurrentWidget(form.TabSheetNet);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    model->Hear(NetPageMessage({0, 'Z', 5, 0, 20, 62, 0, 0, 0, 0, 0, 1, 0, 0}), 140);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1") != nullptr; }));

    auto runner = foundation::SetModalRunner([](QDialog& d) {
      auto* dialog = dynamic_cast<TAskId*>(&d);
      if (!dialog || dialog->windowTitle().toStdString() != "Новый номер ретранслятора")
        return static_cast<int>(QDialog::Rejected);
      dialog->EditNum->setText("124");
      return static_cast<int>(QDialog::Accepted);
    });
    const bool queued = form.ChangeRetransSerial(radio::MakeRetransAddr((BLOCK_ID{5, 20}).Value(), 1));
    foundation::SetModalRunner(runner);
    ASSERT_TRUE(queued);
    radio::RF_TASK* task = form.tasks().Tasks().back().get();
    ASSERT_TRUE(task->newIdWrite);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->tries >= 1; }));
    model->Hear(NetPageForwarded(124, 20, NetPageMessage({0, '+', 124, 0, 20, 0, 0, 0})), 150);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->Finished(); }));
    EXPECT_EQ(task->state, radio::RF_TASK::kDone) << task->tile->hint;
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          auto* tile = form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
          return tile && tile->LabelId->text().toStdString() == "20-124";
        }));
    EXPECT_NE(form.network().Find(BLOCK_ID{124, 20}), nullptr);
    EXPECT_EQ(form.network().Find(BLOCK_ID{5, 20}), nullptr);
    form.ClearTasks();
  }
  radio::SetReceiverHostMaker(previous);
}

// A meter's new identifier confirmed under that identifier: the open radio
// counters window moves the meter's tile to the new number.
TEST(RetransNetworkPage, AMetersConfirmedNewIdentifierMovesItsCounterTile) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kNetTdve, sim::BlockDevice(sim::TdveBlock(kNetTdve, model)));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kNetTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.PageControl1->setCurrentWidget(form.TabSheetPackets);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    QPointer<TCnts> counters = form.ShowCountersWindow();
    ASSERT_FALSE(counters.isNull());
    const uint32_t old_id = (BLOCK_ID{123, 10}).Value(), new_id = (BLOCK_ID{456, 11}).Value();
    model->Hear(NetPageMessage({0, 'G', 123, 0, 10, 4, 0x11, 0x22, 0x33, 0x44, 0x55, 0}), 120);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return counters->FindCounter(old_id) != nullptr; }));

    // The task is looked at after it is done: it stays in the queue until the
    // test clears it, not deleted by the queue's timer meanwhile.
    form.tasks().auto_delete_done = false;
    radio::RF_TASK* task = form.tasks().QueueTdvkIdWrite(TTDVE{}, old_id, new_id, radio::ClearRetransAddr());
    ASSERT_NE(task, nullptr);
    // The meter listens after its service packet and gets the write.
    model->Hear(NetPageMessage({0, 'S', 123, 0, 10, 4, 0, 0, 0, 0, 0, 0}), 120);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->tries >= 1; }));
    model->Hear(NetPageMessage({0, '+', 200, 1, 11, 0, 0, 0}), 120);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->Finished(); }));
    EXPECT_EQ(task->state, radio::RF_TASK::kDone) << task->tile->hint;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return counters->FindCounter(new_id) != nullptr; }));
    EXPECT_EQ(counters->FindCounter(old_id), nullptr);
    form.ClearTasks();
    counters->close();
  }
  radio::SetReceiverHostMaker(previous);
}
