// The GDU-31 methane alarm window on the workbench, with the program's own
// receiver on a simulated line and ЗУТ modules in the TDV-E's air: the menu
// item (and "-dm" at the first show) opens the window once and searches,
// the modules answer as tiles, a MIPEX element's status record comes
// through the pass-through, the threshold goes to the module's EPROM as a
// resent task, the verification dates come back block by block, a DYNAMENT
// element answers in its frames, and an identifier change is acknowledged
// under the new identifier; a module that answers every poll with an
// empty segment ends the pass-through after its tries.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "gas/ui/gdu_radio_form.h"
#include "gas/ui/gdu_radio_tiles.h"
#include "link/line_bus_fixture.h"
#include "foundation/ui/modal_runner.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/block_dialogs.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "sim/zut_module_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kGduTdve = 6;
constexpr int kGduWaitMs = 20 * static_cast<int>(sim::kLoadedMachineAnswerMs);

struct GduOnAir {
  GduOnAir() {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(kGduTdve, sim::BlockDevice(sim::TdveBlock(kGduTdve, model)));
    ready = site.Ready();
    mipex = std::make_shared<sim::ZutRadioModule>(1077, 23, sim::ZutRadioModule::Element::kMipex);
    mipex->Attach(model);
    dynament = std::make_shared<sim::ZutRadioModule>(1078, 23, sim::ZutRadioModule::Element::kDynament);
    dynament->Attach(model);
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 60);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~GduOnAir() { radio::SetReceiverHostMaker(previous); }

  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::ZutRadioModule> mipex, dynament;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

}  // namespace

TEST(GduWorkbenchOnAir, TheWindowTalksToTheModulesThroughTheRadioBlock) {
  GduOnAir air;
  ASSERT_TRUE(air.ready);
  // The module keeps one verification date.
  air.mipex->SetEprom(40 + 4 * 3, {0x05, 0x03, 0x18, 0xE0});
  // A firmware image the workbench chose before.
  std::vector<uint8_t> image(40, 0x5A);
  const std::string firmware = air.dir.File("zut.bin");
  std::ofstream(firmware, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  air.ini->WriteString("GpnE", "Firmware", firmware);
  testsupport::ScriptedDialogs dialogs;
  {
    TGpnE form(nullptr, kGduTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.PageControl1->setCurrentWidget(form.TabSheetPackets);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    ASSERT_NE(form.mDM, nullptr);
    EXPECT_EQ(form.mDM->text().toStdString(), "Окно \"Сигнализатор ГДУ-31\"");
    form.mDM->trigger();
    ASSERT_NE(gas_ui::FormGd, nullptr);
    QPointer<gas_ui::TFormGd> window = gas_ui::FormGd;
    EXPECT_EQ(window->parentWidget(), &form);
    form.mDM->trigger();
    EXPECT_EQ(gas_ui::FormGd, window.data()) << "one window";

    // The searches bring both modules as tiles.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->gd_list().Count() == 2; }));
    EXPECT_GE(air.mipex->Snapshot().searches, 1);
    gas_ui::TFrameGd* tile = window->gd_list().FindById({1077, 23});
    ASSERT_NE(tile, nullptr);
    tile->OnSelect(tile);

    // The MIPEX element's status record through the pass-through.
    window->ButtonDynConfigClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 3; }));
    EXPECT_EQ(window->MipexFields[0]->text().toStdString(), "123456");
    EXPECT_EQ(window->MipexFields[1]->text().toStdString(), "2000");
    EXPECT_EQ(window->ListResult->item(1)->text().toStdString(), "Длина ответа: 72");
    window->PageControlModule->setCurrentWidget(window->TabSheetElement);
    window->PageControlModule->setCurrentWidget(window->TabSheetInfo);
    ASSERT_EQ(window->state(), 0);

    // Zero: the element is calibrated and says so.
    window->ButtonPgsZeroClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 0; }));
    // At least once: the zero command is one segment, its own start; when
    // its acknowledgement comes late on a loaded machine the bench sends it
    // again and the element takes it again, as a real element would.
    EXPECT_GE(air.mipex->Snapshot().zero_calibrations, 1);
    EXPECT_EQ(window->ListResult->item(window->ListResult->count() - 2)->text().toStdString(),
              "Калибровка нуля выполнена...");

    // The threshold as typed, resent until the module acknowledges it.
    air.mipex->SetFault(sim::ZutRadioModule::Fault::kSilent, 1);
    dialogs.Expect("Введите значение в %", IDOK, "0,88");
    tile->OnThreshold(tile);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return air.mipex->Snapshot().eprom[33] == 88; }));
    radio::RF_TASK* task = form.tasks().Count() ? form.tasks().Tasks().back().get() : nullptr;
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->answerTimeout, 500u);
    EXPECT_TRUE(task->retryOnTimeout);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->Finished(); }));
    EXPECT_EQ(task->state, radio::RF_TASK::kDone);

    // The dates, four blocks of the table.
    window->ButtonReadDataClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 0; }));
    EXPECT_EQ(window->ListResult->item(window->ListResult->count() - 1)->text().toStdString(),
              "Поверка: 05/03/2024");

    // The DYNAMENT module: its element's live data and its zero, in frames.
    gas_ui::TFrameGd* dyn = window->gd_list().FindById({1078, 23});
    ASSERT_NE(dyn, nullptr);
    dyn->OnSelect(dyn);
    window->ShowServicePages();
    window->ButtonCurDataDynClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 3; }));
    EXPECT_EQ(window->LabelLiveReceived->text().toStdString(), "Получено данных: 20 (ожид. 20)");
    EXPECT_EQ(window->DynLive[0]->text().toStdString(), "291");
    window->PageControlModule->setCurrentWidget(window->TabSheetElement);
    window->PageControlModule->setCurrentWidget(window->TabSheetInfo);
    window->ButtonPgsZeroClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 0; }));
    EXPECT_GE(air.dynament->Snapshot().zero_calibrations, 1);  // at least once, as above
    EXPECT_EQ(window->ListResult->item(window->ListResult->count() - 1)->text().toStdString(),
              "Калибровка нуля выполнена...");

    // A new identifier typed for the MIPEX module: the record goes to the old
    // one, which takes it and acknowledges under the new one; the old tile
    // keeps the new identifier pending and the module's next data packet
    // comes as a tile of its own.
    const auto kept_runner = foundation::SetModalRunner([](QDialog& d) {
      auto* ask = dynamic_cast<TAskId*>(&d);
      if (!ask) return static_cast<int>(QDialog::Rejected);
      EXPECT_EQ(ask->windowTitle().toStdString(), "Новый номер датчика газа ЗУТ");
      ask->EditYear->setText("24");
      ask->EditNum->setText("1077");
      return static_cast<int>(QDialog::Accepted);
    });
    tile->OnSerial(tile);
    foundation::SetModalRunner(kept_runner);
    radio::RF_TASK* id_task = form.tasks().Tasks().back().get();
    EXPECT_TRUE(id_task->newIdWrite);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return id_task->Finished(); }));
    EXPECT_EQ(id_task->state, radio::RF_TASK::kDone);
    EXPECT_EQ(air.mipex->Snapshot().year, 24);
    EXPECT_EQ(tile->pending.Value(), (BLOCK_ID{1077, 24}).Value());
    air.mipex->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->gd_list().Count() == 3; }));
    EXPECT_NE(window->gd_list().FindById({1077, 24}), nullptr);
    EXPECT_EQ(tile->id.Value(), (BLOCK_ID{1077, 23}).Value());

    // The firmware update of a module: the workbench's image, checked and
    // offered again, and its programming task started at once.
    gas_ui::TFrameGd* fresh = window->gd_list().FindById({1077, 24});
    fresh->OnSelect(fresh);
    const int tasks_before = form.tasks().Count();
    dialogs.Expect("Ранее выбирался файл: ", IDYES);
    window->ButtonUpdatePOClick();
    EXPECT_EQ(window->state(), 10);
    ASSERT_EQ(form.tasks().Count(), tasks_before + 1);
    radio::RF_TASK* program = form.tasks().Tasks().back().get();
    EXPECT_EQ(program->Type(), 'F');
    EXPECT_EQ(program->Addressee(), (BLOCK_ID{1077, 24}).Value());
    EXPECT_EQ(program->text, "Обновление ПО датчика метана...");
    EXPECT_EQ(program->answerTimeout, 1000u);
    EXPECT_TRUE(program->retryOnTimeout);
    form.ClearTasks();
  }
  EXPECT_EQ(gas_ui::FormGd, nullptr);
}

// The module takes the message but answers every poll at once with an
// empty segment: the pass-through ends after 20 polls without progress and
// the window reports the missing answer, instead of polling for ever.
TEST(GduWorkbenchOnAir, EmptyAnswerSegmentsEndThePassThroughAfterItsTries) {
  GduOnAir air;
  ASSERT_TRUE(air.ready);
  testsupport::ScriptedDialogs dialogs;
  TGpnE form(nullptr, kGduTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  form.mDM->trigger();
  QPointer<gas_ui::TFormGd> window = gas_ui::FormGd;
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->gd_list().Count() == 2; }));
  gas_ui::TFrameGd* tile = window->gd_list().FindById({1077, 23});
  ASSERT_NE(tile, nullptr);
  tile->OnSelect(tile);
  air.mipex->SetFault(sim::ZutRadioModule::Fault::kEmptySegment, 1000000);
  window->ButtonPgsZeroClick();
  ASSERT_NE(window->state(), 0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 0; }));
  EXPECT_EQ(window->ListResult->item(window->ListResult->count() - 1)->text().toStdString(), "Нет ответа ЧЭ...");
  const int polls = air.mipex->Snapshot().polls;
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 20);
  // The module answers properly again: the next exchange completes.
  air.mipex->SetFault(sim::ZutRadioModule::Fault::kNone, 0);
  window->ButtonPgsZeroClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->state() == 0; }));
  EXPECT_EQ(window->ListResult->item(window->ListResult->count() - 2)->text().toStdString(),
            "Калибровка нуля выполнена...");
  form.ClearTasks();
}

TEST(GduWorkbenchOnAir, TheDmSwitchOpensTheWindowAtTheFirstShow) {
  GduOnAir air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kGduTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
  form.start_arguments = {"ormix", "obj1", "-connect", "-adr6", "-dm"};
  ASSERT_EQ(gas_ui::FormGd, nullptr);
  form.show();
  ASSERT_NE(gas_ui::FormGd, nullptr);
  EXPECT_TRUE(gas_ui::FormGd->isVisible());
  // The program started for the window ends with it.
  gas_ui::FormGd->close();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !form.isVisible(); }));
  EXPECT_EQ(gas_ui::FormGd, nullptr);
}

// A module's data packet spoiled on the air: a lost or corrupted one makes
// no tile and leaves the module's tile as it was (a garbled element type
// shows nothing new), a cut one still names its module, and one that names
// another module is that module's tile.
TEST(GduWorkbenchOnAir, SpoiledDataPacketsMakeNoWrongTile) {
  GduOnAir air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kGduTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  form.mDM->trigger();
  QPointer<gas_ui::TFormGd> window = gas_ui::FormGd;
  ASSERT_TRUE(window);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->gd_list().Count() == 2; }));
  gas_ui::TFrameGd* mipex = window->gd_list().FindById({1077, 23});
  gas_ui::TFrameGd* sentinel = window->gd_list().FindById({1078, 23});
  ASSERT_TRUE(mipex && sentinel);
  const QString shown = mipex->LabelValue->text();

  using Fault = sim::ZutRadioModule::Fault;
  const struct {
    Fault fault;
    int tiles;
  } cases[] = {{Fault::kSilent, 2},  {Fault::kWrongChecksum, 2}, {Fault::kShort, 2},
               {Fault::kGarbled, 2}, {Fault::kWrongAddress, 3}};
  float round = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    air.mipex->SetFault(c.fault, 1);
    air.mipex->Report();
    // The other module's packet after it: once it is in, so is the first.
    round += 1;
    air.dynament->SetReading(round);
    air.dynament->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          float value;
          std::memcpy(&value, &sentinel->packet[14], 4);
          return value == round;
        }));
    EXPECT_EQ(window->gd_list().Count(), c.tiles);
    EXPECT_EQ(mipex->LabelValue->text(), shown);
  }
  EXPECT_NE(window->gd_list().FindById({1077 ^ 0x55, 23}), nullptr);
}
