// The Ethernet test window against the simulated controller on the loopback
// interface: three ticks without answers give 2
// packets, 0 answers and "0.0 %" (with the system's decimal separator);
// correct echoes then raise the quality.

#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <string>

#include "engineering/ui/zib_eth_test_form.h"
#include "foundation/number_text.h"
#include "foundation/udp_socket.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

TEST(ZibEthQuality, NoAnswersThenCorrectEchoes) {
  testsupport::EnsureApp();
  // A port of its own: the controllers' port 1030 may be taken by another
  // test program running beside this one.
  sim::EthBlockSim controller("127.0.0.1", 0);
  ASSERT_TRUE(controller.ok());
  controller.AddBlock(sim::SampleZib500(5, "ТП", ""));
  controller.SetFault(sim::EthBlockSim::Fault::kSilent);
  TUDP socket(false, false);
  ASSERT_TRUE(socket.OpenBound("127.0.0.1", 0, "127.0.0.1", controller.Port()));
  engineering_ui::TFormZibEthTest form(nullptr);
  form.Timer1->stop();
  form.Socket = &socket;
  const sim::EthBlock block = controller.Block(0);
  std::copy(block.record.begin() + 8, block.record.begin() + 14, form.Mac.begin());
  for (int tick = 0; tick < 3; ++tick) form.Timer1Timer();
  const char separator = foundation::SystemDecimalSeparator();
  EXPECT_EQ(form.LabelSent->text().toStdString(), "2");
  EXPECT_EQ(form.LabelAnswers->text().toStdString(), "0");
  EXPECT_EQ(form.LabelQuality->text().toStdString(), std::string("0") + separator + "0 %");

  // Correct 67-byte echoes from now on, once the silent controller has
  // taken the three requests (an echo of one of them would be older than
  // the request it is compared with): each tick takes the echo of the
  // request before it.
  const auto heard = [&] {
    int n = 0;
    for (const std::string& e : controller.Log()) n += e == "ZL";
    return n;
  };
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard() == 3; }));
  controller.SetFault(sim::EthBlockSim::Fault::kNone);
  form.Timer1->setInterval(200);
  form.Timer1->start();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Counters().answers >= 3; }))
      << form.Counters().sent << " sent, " << form.Counters().answers << " answers, timer "
      << form.Timer1->isActive() << ", " << form.StatusBar1->currentMessage().toStdString();
  form.Timer1->stop();
  form.Timer1Timer();
  const std::string quality = form.LabelQuality->text().toStdString();
  EXPECT_NE(quality, std::string("0") + separator + "0 %");
  EXPECT_GT(std::stod(quality.substr(0, quality.find(separator))), 0.0) << quality;
  EXPECT_EQ(form.Counters().bytes, form.Counters().answers * 64);
}

}  // namespace
