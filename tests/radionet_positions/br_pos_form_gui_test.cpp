// "Положение объектов" on a controller reached over a pseudo-terminal, with
// two simulated floor radio blocks at line addresses 3 and 4 that hear a
// key fob with an accelerometer: its own worker polls exactly those two
// addresses, the fob is listed by its key, the receivers take its levels,
// the hard hat turns by its acceleration, a receiver that stops hearing it
// drops out after 12 cycles, and a silent block is reported.

#include "radionet/positions/ui/br_pos_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "radionet/positions/ui/position_dialogs.h"
#include "link/line_bus_fixture.h"
#include "link/serial_log.h"
#include "radio/tdve/tdve_thread.h"
#include "sim/key_fob_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Generous: a loaded two-core machine polls slowly over the pty.
constexpr int kBrPosWaitMs = 60000;
constexpr uint32_t kBrPosFob = 1234 + 15 * 65536;

// Plays the engineer's part in the settings dialog.
class PosBrModal {
 public:
  explicit PosBrModal(std::function<int(QDialog&)> play) { previous_ = foundation::SetModalRunner(std::move(play)); }
  ~PosBrModal() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

struct BrPosSite {
  BrPosSite() {
    for (int i = 0; i < 2; ++i) {
      models[i] = std::make_shared<sim::TdveModel>();
      blocks[i] = sim::TdveBlock(static_cast<uint8_t>(3 + i), models[i]);
      site.line.SetDevice(static_cast<uint8_t>(3 + i), sim::BlockDevice(blocks[i]));
    }
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("BrPos", "Cnt", 2);
    ini->WriteString("BrPos", "Name0", "Вход");
    ini->WriteInteger("BrPos", "RufAdr0", 3);
    ini->WriteFloat("BrPos", "PosX0", 2.0);
    ini->WriteFloat("BrPos", "PosY0", 3.0);
    ini->WriteString("BrPos", "Name1", "Лестница");
    ini->WriteInteger("BrPos", "RufAdr1", 4);
    ini->WriteFloat("BrPos", "PosX1", 8.0);
    ini->WriteFloat("BrPos", "PosY1", 3.0);
    ini->WriteInteger("BrPos", "Scale", 2);
    ini->WriteInteger("BrPos", "RecLev0", 120);
    ini->WriteFloat("BrPos", "RecDist0", 3.0);
    ini->WriteFloat("BrPos", "RecZN0", 0.5);
    ini->WriteFloat("BrPos", "RecZF0", 0.5);
    ini->WriteInteger("BrPos", "RecLev1", 60);
    ini->WriteFloat("BrPos", "RecDist1", 10.0);
  }
  void PressBoth(sim::KeyFobRadioDevice& fob, uint8_t level4 = 120) {
    fob.PressHeardBy(0, {{models[0], 120}, {models[1], level4}});
  }
  // Waits until `heard` holds in a poll cycle that has just heard the fob
  // (the hat is drawn from such a cycle only). A loaded machine may take the
  // press and the next, silent cycle in one turn of the event loop: the fob
  // is pressed again, at most every 300 ms, until a turn shows it heard.
  bool WaitHeard(TBrPos& window, sim::KeyFobRadioDevice& fob, const std::function<bool()>& heard) {
    auto pressed = std::chrono::steady_clock::now();
    return testsupport::PumpEventsUntil(
        [&] {
          if (heard() && (window.receivers.Get(0)->missed == 0 || window.receivers.Get(1)->missed == 0)) return true;
          if (std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(300)) {
            PressBoth(fob);
            pressed = std::chrono::steady_clock::now();
          }
          return false;
        });
  }
  linebus::PtySite site;
  std::array<std::shared_ptr<sim::TdveModel>, 2> models;
  std::array<std::shared_ptr<sim::BlockState>, 2> blocks;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  bool ready = false;
};

TEST(BrPosForm, AKeyFobOnAHardHatIsFollowedByItsOwnWorker) {
  testsupport::EnsureApp();
  BrPosSite s;
  ASSERT_TRUE(s.ready);
  auto fob = std::make_shared<sim::KeyFobRadioDevice>(kBrPosFob, true);
  fob->SetAcceleration(5, 5, 5);
  fob->Attach(s.models[0]);
  {
    TBrPos window(nullptr, 0, s.site.connection.get(), s.ini.get(), s.dir.path(), 20);
    ASSERT_EQ(BrPos, &window);
    EXPECT_EQ(window.windowTitle().toStdString(), "Положение объектов");
    EXPECT_TRUE(s.site.connection->busy()) << "the window holds the connection";
    // Nothing answers at the window's own address 0.
    EXPECT_EQ(window.StatusBar1[1]->text(), "");
    ASSERT_EQ(window.receivers.Count(), 2);
    ASSERT_NE(window.worker(), nullptr);
    EXPECT_TRUE(window.worker()->MapEntry(3));
    EXPECT_TRUE(window.worker()->MapEntry(4));
    EXPECT_FALSE(window.worker()->MapEntry(5));
    window.resize(800, 600);
    window.show();

    // Heard by both: listed as number + year x 65536.
    s.PressBoth(*fob);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.ListBoxBrelokId->count() == 1; }));
    EXPECT_EQ(window.ListBoxBrelokId->item(0)->text().toStdString(), std::to_string(kBrPosFob));
    window.ListBoxBrelokId->setCurrentRow(0);
    window.ListBoxBrelokIdClick();
    s.PressBoth(*fob);
    ASSERT_TRUE(s.WaitHeard(window, *fob, [&] {
      return window.receivers.Get(0)->fob_level == 120 && window.receivers.Get(1)->fob_level == 120;
    }));
    window.RenderPlan();
    EXPECT_EQ(window.hat_picture, 3) << "X = Y = Z = 5: the hat upside down";
    EXPECT_EQ(window.StatusBar1[3]->text().toStdString(), "X=5 Y=5 Z=5");
    // The point lies between the two blocks 6 m apart, each 3 m away.
    EXPECT_NEAR(window.estimator.point_x, 500, 60);
    testsupport::Screenshot(window, "br_pos");

    // Worn and facing left while the hat moves left.
    fob->SetAcceleration(-40, -60, -10);
    s.PressBoth(*fob);
    // Both blocks hear the new press: the hat takes the last hearing one's.
    ASSERT_TRUE(s.WaitHeard(window, *fob, [&] {
      return window.receivers.Get(0)->acceleration[0] == -40 && window.receivers.Get(1)->acceleration[0] == -40;
    }));
    window.estimator.hat_x = 2000;
    window.RenderPlan();
    EXPECT_LT(window.estimator.hat_x, 2000);
    EXPECT_EQ(window.hat_picture, 0);

    // No block hears the fob any more: block 4's level counts for 12 more
    // poll cycles, then no longer.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.receivers.Get(1)->missed >= 6; }));
    EXPECT_EQ(window.receivers.Get(1)->fob_level, 120);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.receivers.Get(1)->missed >= 13; }));
    EXPECT_EQ(window.receivers.Get(1)->fob_level, 0) << "silent for 13 cycles: no longer counted";

    // The worker's line quality reaches 100 % in status panel 2.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.worker()->quality() >= 99; }));
    window.Timer1Timer();
    EXPECT_EQ(window.StatusBar1[2]->text().toStdString(), "Качество РУФ обмена: 100 %");

    // A block that falls silent is reported in status panel 0.
    s.blocks[1]->SetFault(sim::BlockState::Fault::kSilent);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return window.StatusBar1[0]->text().startsWith("Нет ответа на команду"); }));
    EXPECT_TRUE(window.StatusBar1[0]->text().contains("адрес 4")) << window.StatusBar1[0]->text().toStdString();
    s.blocks[1]->SetFault(sim::BlockState::Fault::kNone);

    // The settings dialog: a third block at address 5 is polled from now
    // on, the log is switched on, a velocity of 0 becomes 50.
    {
      PosBrModal play([](QDialog& d) {
        auto& dialog = dynamic_cast<radionet_positions_ui::TBrPoSet&>(d);
        EXPECT_EQ(dialog.receivers.Count(), 2);
        EXPECT_EQ(dialog.EditScale->text(), "2");
        dialog.BitBtnAddTdveClick();
        dialog.ListBox1->setCurrentRow(2);
        dialog.EditAddress->setText("5");
        dialog.BitBtnToTdveClick();
        dialog.EditVelocity->setText("0");
        dialog.CheckBoxLog->setChecked(true);
        testsupport::Screenshot(dialog, "br_pos_settings");
        dialog.accept();
        return dialog.result();
      });
      window.pmSetupClick();
    }
    ASSERT_EQ(window.receivers.Count(), 3);
    EXPECT_EQ(window.receivers.Get(2)->Name(), "ТДВ-Э 3");
    EXPECT_TRUE(window.worker()->MapEntry(5));
    EXPECT_EQ(window.settings.velocity, 50);
    EXPECT_TRUE(window.log()->on());
    s.PressBoth(*fob);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          std::ifstream in(s.dir.File("ТДВ-Э.log"));
          std::stringstream text;
          text << in.rdbuf();
          return text.str().find(" Принят пакет от ТДВ-Э:") != std::string::npos;
        }));

    // A key-fob packet of 8 bytes clears the acceleration; a packet of
    // another type is not a key fob's.
    s.models[0]->Hear({8, '8', 210, 4, 15, 0, 0, 0}, 110);
    s.models[0]->Hear({10, 'G', 211, 4, 15, 0, 1, 2, 3, 0}, 115);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.receivers.Get(0)->fob_level == 110; }));
    EXPECT_EQ(window.receivers.Get(0)->acceleration, (std::array<int8_t, 3>{0, 0, 0}));
    testsupport::PumpEvents(200);
    EXPECT_EQ(window.ListBoxBrelokId->count(), 1) << "the 'G' packet lists no key fob";
    EXPECT_EQ(window.receivers.Get(0)->fob_level, 110);

    // The block reports a count byte too small for the packet (a short
    // read): the window takes what comes and goes on.
    {
      std::lock_guard<std::mutex> lock(s.models[0]->mutex);
      s.models[0]->next_count = 5;
    }
    s.PressBoth(*fob);
    testsupport::PumpEvents(300);
    s.PressBoth(*fob);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.receivers.Get(1)->missed == 0 &&
                                                          window.receivers.Get(1)->fob_level == 120; }));
    // What the short read made of the packet may be listed too; the chosen
    // fob stays chosen.
    EXPECT_EQ(window.ListBoxBrelokId->currentItem()->text().toStdString(), std::to_string(kBrPosFob));
    window.reject();
  }
  EXPECT_EQ(BrPos, nullptr);
  EXPECT_FALSE(s.site.connection->busy()) << "the busy mark goes with the window";
  // What it keeps: its receivers and calibration.
  EXPECT_EQ(s.ini->ReadInteger("BrPos", "Cnt", 0), 3);
  EXPECT_EQ(s.ini->ReadInteger("BrPos", "RufAdr2", 0), 5);
  EXPECT_EQ(s.ini->ReadInteger("BrPos", "Velocity", 0), 50);
  EXPECT_EQ(s.ini->ReadString("BrPos", "Name1", ""), "Лестница");
  EXPECT_EQ(s.ini->ReadInteger("BrPos", "RecLev1", 0), 60);
  EXPECT_EQ(s.ini->ReadInteger("BrPos", "RecLev2", -1), 0) << "the end of the calibration";
}

}  // namespace

namespace {

TEST(BrPosForm, AScaleOfZeroInTheSettingsIsFiftyWhenPainting) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("BrPos", "Scale", 0);
  ini.WriteInteger("BrPos", "Cnt", 1);
  ini.WriteInteger("BrPos", "RufAdr0", 0);
  // Without a connection the window opens, says nothing of a version and
  // its worker does not start.
  TBrPos window(nullptr, 0, nullptr, &ini, dir.path());
  EXPECT_EQ(window.link_quality, 0);
  EXPECT_EQ(window.StatusBar1[1]->text(), "");
  EXPECT_EQ(window.receivers.Get(0)->Name(), "ТДВ-Э");
  window.RenderPlan();
  EXPECT_EQ(window.settings.scale, 50);
  EXPECT_EQ(window.hat_picture, -1) << "no key fob chosen, no hat";
  EXPECT_EQ(window.StatusBar1[3]->text().toStdString(), "Нет акселерометра");
  window.reject();
}

}  // namespace
