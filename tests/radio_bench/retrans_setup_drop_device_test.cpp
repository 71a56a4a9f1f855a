// A retransmitter's set-up writes of the TDV-E workbench, on a controller
// line whose simulated TDV-E has the retransmitter in its air, when the
// read a write is built on, or the write itself, leaves the task queue
// before it ended: that write ends with nothing written (a deleted read
// says so in a box), the writes of the same block waiting behind it are not
// sent either (each says so), and the next write of another block goes on
// at once.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QDialog>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "radio/bench/receiver_host.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "radiobench/ui/retrans_setup_forms.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kDropTdve = 13;
constexpr uint16_t kDropNumber = 5;
constexpr uint8_t kDropYear = 20;
constexpr uint32_t kDropRetrans = kDropNumber + (uint32_t{kDropYear} << 16);

// The workbench's line with its TDV-E, and the retransmitter in its air
// holding its older radio's interface at 6 and its parameters at 15.
struct DropAir {
  DropAir() {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(kDropTdve, sim::BlockDevice(sim::TdveBlock(kDropTdve, model)));
    ready = site.Ready();
    {
      // Before the retransmitter hears it: a write it is to let go by.
      std::lock_guard<std::mutex> lock(model->mutex);
      model->air.push_back([this](const std::vector<uint8_t>& packet) {
        if (packet.size() <= 12 || packet[1] != 'r') return;
        if (packet[12] == 'e') ++reads_heard;
        if (packet[12] == 'E') ++writes_heard;
        if (packet[12] == 'E' && silent_writes) retrans->SetFault(sim::RetransRadioDevice::Fault::kSilent, 1);
      });
    }
    retrans->Attach(model);
    const std::array<uint8_t, 10> radio = {0x53, 0xAC, 0x20, 0xDF, 0x06, 0xF9, 0x87, 0x78, 0, 0};
    retrans->SetEprom(6, radio);
    std::array<uint8_t, 17> params{};
    params[0] = 0x01;   // debug mode
    params[10] = 7;     // network
    params[16] = 3;
    retrans->SetEprom(15, params);
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 20);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~DropAir() { radio::SetReceiverHostMaker(previous); }
  DropAir(const DropAir&) = delete;
  DropAir& operator=(const DropAir&) = delete;

  void Silence(bool on) { retrans->SetFault(sim::RetransRadioDevice::Fault::kSilent, on ? 1000000 : 0); }
  // The EPROM address of each write the retransmitter took.
  std::vector<int> WritesTaken() {
    std::vector<int> at;
    for (const auto& c : retrans->Snapshot().taken)
      if (c.type == 'E') at.push_back(c.inner[10]);
    return at;
  }
  std::array<uint8_t, 256> Eprom() { return retrans->Snapshot().eprom; }

  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::RetransRadioDevice> retrans = std::make_shared<sim::RetransRadioDevice>(kDropNumber, kDropYear);
  // The retransmitter answers reads and lets writes go by.
  std::atomic<bool> silent_writes{false};
  // The reads and writes that went out in the air.
  std::atomic<int> reads_heard{0}, writes_heard{0};
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

radio::RF_TASK* DropPending(TGpnE& form, uint8_t type) {
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == type && t->Pending() && t->tries > 0) return t.get();
  return nullptr;
}

bool DropQuiet(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Pending(); });
}

// Runs the event loop until all that was posted to it so far has run.
void DropRunPosted() {
  bool reached = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&reached] { return reached; }));
}

}  // namespace

TEST(RetransSetupDrop, ADeletedReadOrWriteEndsItsWriteAndThoseOfTheBlockBehindItAndTheNextGoesOn) {
  enum class Gone { kReadItsTile, kReadCleared, kWriteItsTile };
  struct Row {
    const char* name;
    Gone gone;
    int params_writes;  // parameter writes made (the first, and those waiting behind it)
    std::vector<std::string> boxes;
  };
  const std::string read_gone = "Задание чтения настроек ретранслятора 20-5 удалено.\nНичего не записано.";
  const std::string before_gone = "Предыдущая запись настроек ретранслятора 20-5 удалена.\nНичего не записано.";
  const Row rows[] = {
      {"read, its tile", Gone::kReadItsTile, 1, {read_gone}},
      {"read, its tile, a write of the block waiting", Gone::kReadItsTile, 2, {read_gone, before_gone}},
      {"read, queue cleared", Gone::kReadCleared, 1, {read_gone}},
      {"write, its tile", Gone::kWriteItsTile, 1, {}},
      {"write, its tile, a write of the block waiting", Gone::kWriteItsTile, 2, {before_gone}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::Setting<int32_t> tries{TestOpros, 1};
    DropAir air;
    ASSERT_TRUE(air.ready);
    TGpnE form(nullptr, kDropTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.PageControl1->setCurrentWidget(form.TabSheetNet);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    const std::array<uint8_t, 256> first = air.Eprom();
    testsupport::ScriptedDialogs dialogs;
    foundation::SetModalRunner([](QDialog& d) {
      if (auto* params = dynamic_cast<TRetransParams*>(&d)) params->CheckBoxTampers->setChecked(true);
      if (auto* radio = dynamic_cast<TRadioSetup*>(&d)) radio->TrackBarPower->setValue(6);
      return static_cast<int>(QDialog::Accepted);
    });
    const radio::RETRANS_ADDR through = radio::MakeRetransAddr(kDropRetrans, 1);
    const std::span<const uint8_t> held(first);
    if (row.gone == Gone::kWriteItsTile) {
      air.silent_writes = true;
    } else {
      air.Silence(true);
    }
    // The parameter block, then (while that write is under way) the
    // radio interface; in some rows the parameter block once more.
    form.EditRetransParams(through, held.subspan(15, 17), false);
    for (int i = 1; i < row.params_writes; ++i) form.EditRetransParams(through, held.subspan(15, 17), false);
    form.EditRetransRadio(through, held.subspan(6, 10));
    foundation::SetModalRunner(nullptr);
    const uint8_t waited = row.gone == Gone::kWriteItsTile ? 'E' : 'e';
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DropPending(form, waited) != nullptr; }));
    radio::RF_TASK* task = DropPending(form, waited);
    ASSERT_EQ(task->packet[10], 15) << "the parameter block's";
    // It went out, unanswered.
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return (waited == 'E' ? air.writes_heard : air.reads_heard) > 0; }));
    EXPECT_TRUE(air.WritesTaken().empty());
    for (const std::string& box : row.boxes) dialogs.Expect(box, IDOK);

    // Deleted while the device still does not answer: a try of it that went
    // out after the device answers again would be taken.
    if (row.gone == Gone::kReadCleared) {
      form.tasks().ClearTasks();
    } else {
      form.tasks().DeleteTask(task);
    }
    air.Silence(false);
    air.silent_writes = false;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == row.boxes.size(); }));
    // The radio interface's write goes on by itself; nothing of the
    // parameter block goes.
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          const std::vector<int> taken = air.WritesTaken();
          return std::find(taken.begin(), taken.end(), 6) != taken.end() && DropQuiet(form);
        }));
    EXPECT_EQ(air.WritesTaken(), std::vector<int>{6});
    const std::array<uint8_t, 256> now = air.Eprom();
    EXPECT_TRUE(std::equal(now.begin() + 15, now.begin() + 32, first.begin() + 15)) << "parameters untouched";
    EXPECT_NE(now[6], first[6]) << "the power written";
    DropRunPosted();
    EXPECT_EQ(dialogs.Shown().size(), row.boxes.size()) << "no later box";
  }
}
