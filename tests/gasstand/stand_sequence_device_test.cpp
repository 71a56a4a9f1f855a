// The unattended ramp calibration of the stand window against the simulated
// KAPRIUM controller on a pseudo-terminal, whose pressure follows the
// valve words (the pump raises it, a held ramp leaks at a set rate): a run
// whose ramp holds writes the meters' corrections as their EPROM bytes,
// goes on at the meters' acknowledgements (17, 18, 19) and leaves the
// day's calibration file; a ramp that leaks raises the alarm window, ends
// in state 19 and leaves no file; a run with its three flow phases measures
// each meter from the packets of simulated meters; a meter silent through
// Qmin gets no corrections.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/program_globals.h"
#include "gasstand/calib_file.h"
#include "gasstand/ramp_places.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/ui/error_window.h"
#include "gasstand/ui/irbas_stend.h"
#include "radio/packet_fanout.h"
#include "radio/task_queue.h"
#include "sim/kaprium_meter_packets.h"
#include "sim/kaprium_stand_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace stand_sequence_device_test {

constexpr int kSequenceStandCom = 149;
// Generous on a loaded machine: the run's own waits are about 20 s.
constexpr int kRunMs = 120000;

uint32_t MeterSerial(int n) { return 26u << 16 | static_cast<uint32_t>(700 + n); }

class SequenceOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kSequenceStandCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return stand_.Take(chunk); });
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kSequenceStandCom);
    ini_->WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    ShiftState = 0;
    queue_.Tick = [] { return 1000u; };
    gasstand_ui::StandOptions options;
    options.tasks = [this]() -> radio::RadioTaskQueue* { return &queue_; };
    options.kaprium_folder = dir_.File("Kaprium");
    window_ = std::make_unique<gasstand_ui::TIrbasStend>(nullptr, std::string(), options);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    // A short leak test and no flow phases: the run is the pressure test,
    // the corrections and the file.
    gasstand::STAND_SETTINGS& s = window_->Store().settings;
    s.PumpTime = 1;
    s.PressureTime = 2;
    s.AtmAddon = 1000;
    s.PressureProcent = 10;
    s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 0;
    s.EnableCorrToCnt = 1;
    s.EnableRampaUp = 0;
  }
  void TearDown() override {
    if (gasstand_ui::IrbasError) delete gasstand_ui::IrbasError;
    window_.reset();
    pty_.StopPeer();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // Eight meters whose last packets carry the corrections 1.0, 0.5, -2.0 %.
  void PlaceMeters() {
    for (int n = 0; n < 8; ++n) {
      ASSERT_TRUE(window_->Places().AssignPlace(1, MeterSerial(n), n));
      gasstand::RAMP_PLACE& place = window_->Places().Place(1, n);
      place.LastPacket[0] = 26;
      place.LastPacket[1] = 'g';
      place.LastPacket[21] = 0x0F;
      place.LastPacket[22] = 0x08;
      place.LastPacket[23] = 0xE1;
    }
  }
  std::string DayFolder() const {
    const QDate today = QDate::currentDate();
    return gasstand::CalibrationDayFolder(dir_.File("Kaprium"), today.year(), today.month(), today.day());
  }
  void Acknowledge(uint32_t serial) {
    BUFFER_PACKET b;
    b.Packet[0] = 10;
    b.Packet[1] = '+';
    b.Packet[2] = static_cast<uint8_t>(serial);
    b.Packet[3] = static_cast<uint8_t>(serial >> 8);
    b.Packet[4] = static_cast<uint8_t>(serial >> 16);
    b.Packet[6] = 'E';
    radio::ReceivedPacketFanOut().Publish(b);
  }

  testsupport::PtyPair pty_;
  sim::KapriumStand stand_;
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  radio::RadioTaskQueue queue_;
  std::unique_ptr<gasstand_ui::TIrbasStend> window_;
};

// Corrections are written only for a meter that sent packets in this run and
// has a valid point, so the run measures Qmax: eight meters that count
// exactly get their stored corrections back as the new ones.
TEST_F(SequenceOnPty, AHeldRampWritesTheCorrectionsAndLeavesTheFile) {
  // The pump adds 1200 a request, so one request within the pump's second
  // reaches the start pressure however slowly a loaded machine polls; the
  // held ramp loses 1 a request.
  stand_.SetPressureModel(2000, 1200, 1);
  gasstand::STAND_SETTINGS& s = window_->Store().settings;
  s.EnableQmax = 1;
  s.Qmax = 6.0;
  s.VolumeQmax = 50;
  s.WaitQmax = 0;
  for (int n = 0; n < 8; ++n) s.PogMax[n] = 0;
  s.CompensationQMaxRamp1 = 0;
  PlaceMeters();
  std::vector<sim::KapriumMeterPackets::Meter> meters;
  for (int n = 0; n < 8; ++n) meters.push_back({MeterSerial(n), 0.0, {0x0F, 0x08, 0xE1}});
  sim::KapriumMeterPackets flow(meters, [](const sim::GasPacketBytes& bytes) {
    BUFFER_PACKET b;
    std::copy(bytes.begin(), bytes.end(), b.Packet);
    radio::ReceivedPacketFanOut().Publish(b);
  });
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Link().LinkOk(); }));
  window_->StartRamp(1);
  ASSERT_NE(window_->Run().state, 0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateQmax; })) << window_->Run().state;
  const auto taken = [&] {
    size_t least = SIZE_MAX;
    for (int n = 0; n < 8; ++n) least = std::min(least, window_->Places().Run(n).QmaxPackets.size());
    return least;
  };
  for (size_t sent = 1; window_->Run().state == gasstand::kStateQmax; ++sent) {
    ASSERT_LT(sent, 60u);
    flow.Period(6.0, window_->Run().run.TemperatureRampa);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return taken() >= sent || window_->Run().state != gasstand::kStateQmax; }));
    // The program's tick ends the phase once every meter has its volume.
    bool counted = true;
    for (int n = 0; n < 8; ++n) {
      double litres = 0, seconds = 0;
      window_->Places().Run(n).QmaxVolumeAndTime(litres, seconds);
      counted = counted && litres >= 50;
    }
    if (counted) ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state != gasstand::kStateQmax; }));
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateWriteCorrections; }))
      << window_->Run().state;
  EXPECT_EQ(gasstand_ui::IrbasError, nullptr);
  // The pump word reached the controller, and the pressure rose.
  const std::vector<uint16_t> words = stand_.WordsHeard();
  EXPECT_NE(std::find(words.begin(), words.end(), gasstand::kWordPump.ramp1), words.end());
  EXPECT_GE(window_->Sequence().head.pressure_start, 3000);
  // Eight correction writes queued, each the bytes 0F F0 08 F7 E1 1E (the
  // meters count exactly: the new corrections are the stored ones).
  ASSERT_EQ(queue_.Count(), 8);
  const std::vector<uint8_t> bytes{0x0F, 0xF0, 0x08, 0xF7, 0xE1, 0x1E};
  for (const auto& task : queue_.Tasks()) {
    const auto* begin = reinterpret_cast<const uint8_t*>(&task->packet);
    EXPECT_NE(std::search(begin, begin + sizeof task->packet, bytes.begin(), bytes.end()), begin + sizeof task->packet);
  }
  for (int n = 0; n < 7; ++n) Acknowledge(MeterSerial(n));
  // One meter still owes its acknowledgement: the run waits.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->PanelInfo->text().contains("осталось 1"); }));
  EXPECT_EQ(window_->Run().state, gasstand::kStateWriteCorrections);
  Acknowledge(MeterSerial(7));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateEnd; }));
  EXPECT_TRUE(std::filesystem::exists(DayFolder() + "/1.rmp")) << DayFolder();
  EXPECT_TRUE(window_->StatusPanels[0]->text().toStdString().find("Калибровка завершена") != std::string::npos ||
              window_->PanelInfo->text().contains(QString::fromUtf8("Калибровка завершена")));
}

TEST_F(SequenceOnPty, ALeakingRampRaisesTheAlarmAndLeavesNoFile) {
  // The pump adds 2000 a request; the held ramp loses 100 a request: the
  // rise survives the two seconds before the start pressure is taken, and
  // the drop passes 10 % well within the hold time.
  stand_.SetPressureModel(2000, 2000, 100);
  window_->Store().settings.PumpTime = 2;
  window_->Store().settings.PressureTime = 30;
  PlaceMeters();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Link().LinkOk(); }));
  window_->StartRamp(1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateEnd; })) << window_->Run().state;
  ASSERT_NE(gasstand_ui::IrbasError, nullptr);
  EXPECT_EQ(gasstand_ui::IrbasError->Label1->text().toStdString(), "Нарушена герметичность!...");
  EXPECT_TRUE(gasstand_ui::IrbasError->Label2->text().startsWith(QString::fromUtf8("Спад давления: ")));
  EXPECT_FALSE(std::filesystem::exists(DayFolder() + "/1.rmp"));
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Link().OutputWord() == gasstand::kWordEnd.ramp1; }));
}

// The whole run with its three flow phases: the simulated meters send their
// packets as each phase measures, each meter's error comes from its own
// counting against the ramp's flow, and its new corrections (stored +
// aimed - measured) are queued as its bytes before the run saves its file.
TEST_F(SequenceOnPty, TheFlowPhasesMeasureEachMeterFromItsPackets) {
  stand_.SetPressureModel(2000, 1200, 1);  // one pump request is enough
  gasstand::STAND_SETTINGS& s = window_->Store().settings;
  s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 1;
  s.Qmax = 6.0;
  s.Qmid = 1.2;
  s.Qmin = 0.04;
  s.VolumeQmax = 50;
  s.Volume02Qmax = 20;
  s.VolumeQmin = 3.5;
  s.WaitQmax = 0.3;
  s.Wait02Qmax = 0.2;
  s.WaitQmin = 0.1;
  for (int n = 0; n < 8; ++n) s.PogMax[n] = s.Pog02Max[n] = s.PogMin[n] = 0;
  s.CompensationQMaxRamp1 = s.Compensation02QMaxRamp1 = s.CompensationQMinRamp1 = 0;
  PlaceMeters();
  const double errors[8] = {2.0, -1.0, 0.5, -3.0, 1.5, 0.0, -0.7, 4.0};
  std::vector<sim::KapriumMeterPackets::Meter> meters;
  for (int n = 0; n < 8; ++n) meters.push_back({MeterSerial(n), errors[n], {0x0F, 0x08, 0xE1}});
  sim::KapriumMeterPackets flow(meters, [](const sim::GasPacketBytes& bytes) {
    BUFFER_PACKET b;
    std::copy(bytes.begin(), bytes.end(), b.Packet);
    radio::ReceivedPacketFanOut().Publish(b);
  });
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Link().LinkOk(); }));
  window_->StartRamp(1);
  const gasstand::STAND_SETTINGS& run = window_->Run().run;
  // A phase takes a period's packets at a time, once the program has taken
  // the last ones, until it has its volume and moves on.
  const struct {
    int state;
    double flow;
    double volume;
  } phases[] = {{gasstand::kStateQmax, 6.0, 50}, {gasstand::kState02Qmax, 1.2, 20}, {gasstand::kStateQmin, 0.04, 3.5}};
  for (const auto& phase : phases) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == phase.state; }))
        << window_->Run().state << " "
        << (gasstand_ui::IrbasError ? gasstand_ui::IrbasError->Label2->text().toStdString() : std::string());
    const auto taken = [&] {
      size_t least = SIZE_MAX;
      for (int n = 0; n < 8; ++n) {
        const gasstand::RUN_METER& m = window_->Places().Run(n);
        const auto& list = phase.state == gasstand::kStateQmax     ? m.QmaxPackets
                           : phase.state == gasstand::kState02Qmax ? m.Q02maxPackets
                                                                   : m.QminPackets;
        least = std::min(least, list.size());
      }
      return least;
    };
    // Every meter has counted the phase's volume: the program's next tick
    // ends the phase.
    const auto counted = [&] {
      for (int n = 0; n < 8; ++n) {
        const gasstand::RUN_METER& m = window_->Places().Run(n);
        double litres = 0, seconds = 0;
        if (phase.state == gasstand::kStateQmax) m.QmaxVolumeAndTime(litres, seconds);
        if (phase.state == gasstand::kState02Qmax) m.Q02maxVolumeAndTime(litres, seconds);
        if (phase.state == gasstand::kStateQmin) m.QminVolumeAndTime(litres, seconds);
        if (litres < phase.volume) return false;
      }
      return true;
    };
    for (size_t sent = 1; !counted(); ++sent) {
      ASSERT_LT(sent, 60u);
      flow.Period(phase.flow, run.TemperatureRampa);
      // At Qmin the meter's first packet only marks its start, unlisted.
      const size_t listed = phase.state == gasstand::kStateQmin ? sent - 1 : sent;
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return taken() >= listed; })) << phase.state << " " << taken() << " " << [&] {
           std::string lines;
           for (int i = std::max(0, window_->ListBoxDebug->count() - 40); i < window_->ListBoxDebug->count(); ++i)
             lines += window_->ListBoxDebug->item(i)->text().toStdString() + "\n";
           return lines;
         }();
    }
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state != phase.state; }));
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateWriteCorrections; }))
      << window_->Run().state << " " << [&] {
           std::string lines;
           for (int i = std::max(0, window_->ListBoxDebug->count() - 12); i < window_->ListBoxDebug->count(); ++i)
             lines += window_->ListBoxDebug->item(i)->text().toStdString() + "\n";
           return lines;
         }();
  // The stored corrections: Qmin 15, 0.2 Qmax 8, Qmax -31 steps of 1/15.36 %.
  const double old_qmin = 15 / 15.36, old_q02 = 8 / 15.36, old_qmax = -31 / 15.36;
  ASSERT_EQ(queue_.Count(), 8);
  for (int n = 0; n < 8; ++n) {
    const gasstand::RUN_METER& m = window_->Places().Run(n);
    EXPECT_NEAR(m.QmaxError, errors[n], 0.01) << n;
    EXPECT_NEAR(m.Q02maxError, errors[n], 0.01) << n;
    EXPECT_NEAR(m.QminError, errors[n], 0.02) << n;
    EXPECT_NEAR(m.QmaxNewCorrection, old_qmax + 0.3 - errors[n], 0.02) << n;
    EXPECT_NEAR(m.Q02maxNewCorrection, old_q02 + 0.2 - errors[n], 0.02) << n;
    EXPECT_NEAR(m.QminNewCorrection, old_qmin + 0.1 - errors[n], 0.02) << n;
    // The meter's write carries its three new bytes, each with its complement.
    const uint8_t qmin = gasstand::CorrectionByte(m.QminNewCorrection).value();
    const uint8_t q02 = gasstand::CorrectionByte(m.Q02maxNewCorrection).value();
    const uint8_t qmax = gasstand::CorrectionByte(m.QmaxNewCorrection).value();
    const std::vector<uint8_t> bytes{qmin, static_cast<uint8_t>(~qmin), q02, static_cast<uint8_t>(~q02),
                                     qmax, static_cast<uint8_t>(~qmax)};
    int carried = 0;
    for (const auto& task : queue_.Tasks()) {
      const auto* begin = reinterpret_cast<const uint8_t*>(&task->packet);
      carried += std::search(begin, begin + sizeof task->packet, bytes.begin(), bytes.end()) !=
                 begin + sizeof task->packet;
    }
    EXPECT_GE(carried, 1) << n;
  }
  for (int n = 0; n < 8; ++n) Acknowledge(MeterSerial(n));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateEnd; })) << window_->Run().state;
  EXPECT_TRUE(std::filesystem::exists(DayFolder() + "/1.rmp")) << DayFolder();
  EXPECT_EQ(gasstand_ui::IrbasError, nullptr);
}

// A meter whose radio is silent through Qmin sends no packet of the run (the
// phase's start clears the last one): its stored corrections are unknown, so
// none are computed or queued for it, and it is listed as not calibrated;
// the meter that counted gets its corrections as usual.
TEST_F(SequenceOnPty, AMeterSilentThroughQminGetsNoCorrections) {
  stand_.SetPressureModel(2000, 1200, 1);  // one pump request is enough
  gasstand::STAND_SETTINGS& s = window_->Store().settings;
  s.EnableQmax = s.Enable02Qmax = 0;
  s.EnableQmin = 1;
  s.Qmin = 0.04;
  s.VolumeQmin = 1.0;
  s.WaitQmin = 0.1;
  for (int n = 0; n < 8; ++n) s.PogMin[n] = 0;
  s.CompensationQMinRamp1 = 0;
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(window_->Places().AssignPlace(1, MeterSerial(n), n));
    gasstand::RAMP_PLACE& place = window_->Places().Place(1, n);
    place.LastPacket[0] = 26;
    place.LastPacket[1] = 'g';
    place.LastPacket[21] = 0x0F;
    place.LastPacket[22] = 0x08;
    place.LastPacket[23] = 0xE1;
  }
  sim::KapriumMeterPackets flow({{MeterSerial(0), 1.0, {0x0F, 0x08, 0xE1}}, {MeterSerial(1), 0.0, {0x0F, 0x08, 0xE1}}},
                                [](const sim::GasPacketBytes& bytes) {
                                  BUFFER_PACKET b;
                                  std::copy(bytes.begin(), bytes.end(), b.Packet);
                                  radio::ReceivedPacketFanOut().Publish(b);
                                });
  flow.SetSilent(1, true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Link().LinkOk(); }));
  window_->StartRamp(1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateQmin; })) << window_->Run().state;
  // Meter 0 counts past twice the volume; the phase then ends with meter 1
  // short of it.
  for (size_t sent = 1; window_->Run().state == gasstand::kStateQmin; ++sent) {
    ASSERT_LT(sent, 40u);
    flow.Period(0.04, window_->Run().run.TemperatureRampa);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
      return window_->Places().Run(0).QminPackets.size() + 1 >= sent || window_->Run().state != gasstand::kStateQmin;
    }));
    testsupport::PumpEventsUpTo([&] { return window_->Run().state != gasstand::kStateQmin; }, 200);
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateWriteCorrections; }))
      << window_->Run().state;
  // Only meter 0's corrections are queued: its stored ones (Qmin 15 steps)
  // plus aimed minus measured.
  ASSERT_EQ(queue_.Count(), 1);
  const gasstand::RUN_METER& counted = window_->Places().Run(0);
  EXPECT_NEAR(counted.QminNewCorrection, 15 / 15.36 + 0.1 - 1.0, 0.05);
  const uint8_t qmin = gasstand::CorrectionByte(counted.QminNewCorrection).value();
  const std::vector<uint8_t> bytes{qmin, static_cast<uint8_t>(~qmin), 0x08, 0xF7, 0xE1, 0x1E};
  const auto* begin = reinterpret_cast<const uint8_t*>(&queue_.Tasks().front()->packet);
  EXPECT_NE(std::search(begin, begin + sizeof queue_.Tasks().front()->packet, bytes.begin(), bytes.end()),
            begin + sizeof queue_.Tasks().front()->packet);
  EXPECT_EQ(window_->Cell(gasstand::StandGrid::Corr, 17, 0), "Запись");
  EXPECT_EQ(window_->Cell(gasstand::StandGrid::Corr, 17, 1), "Нет пакета");
  EXPECT_EQ(window_->Places().Run(1).WritePending, 0);
  EXPECT_EQ(window_->Places().Place(1, 1).FailureMark, gasstand::kFailureNoPacket);
  // The run goes on with meter 0's acknowledgement alone and leaves its file.
  Acknowledge(MeterSerial(0));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == gasstand::kStateEnd; })) << window_->Run().state;
  EXPECT_TRUE(std::filesystem::exists(DayFolder() + "/1.rmp")) << DayFolder();
}

}  // namespace stand_sequence_device_test
