// The spy windows fed by a table read from the controller simulator behind
// a UDP port: hidden they receive nothing, shown they list the exchanged
// bytes and the error lines in order.
#include "controllers/ui/spy_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <memory>

#include "controllers/ui/controllers_windows.h"
#include "controllers/udp_connection.h"
#include "sim/controller_sim.h"
#include "site/equipment_table.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"

namespace {

class SpyFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    owner_ = std::make_unique<QWidget>();
    controllers_ui::CreateStartupWindows(owner_.get());
    controller_.WithState([](sim::ControllerState& s) {
      for (int i = 0; i < 4; ++i) s.rows[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), 3, 0, 0, 0, 0, 0};
      s.device_count = 4;
    });
    ASSERT_TRUE(server_.ok());
  }

  // Connects and reads four rows; true when the read succeeded. A read that
  // must succeed in one try takes the loaded machine's answer time.
  bool ReadTable(uint32_t answer_ms = TRS232Connection::kByteAnswerMs) {
    TUDPConnection c("127.0.0.1," + std::to_string(server_.Port()));
    c.set_byte_answer_ms(answer_ms);
    if (!c.Open() || !c.Connect()) return false;
    c.SetVersionNumber(250);
    SZvdRow rows[4];
    int32_t read = 0;
    return c.ReadTable(rows, 0, 4, &read, false) && read == 4;
  }

  // Owns the spies, as the main window does; they go with it.
  std::unique_ptr<QWidget> owner_;
  testsupport::AskFlag quiet_{0};
  sim::ControllerSim controller_{250};
  sim::SimNetServer server_{controller_, sim::SimNetServer::Protocol::kUdp, 0};
};

TEST_F(SpyFormsTest, HiddenSpiesAreNotRegisteredAndReceiveNothing) {
  TFnvSpyForm* fnv = controllers_ui::FnvSpyForm();
  TSpyForm* line = controllers_ui::SpyForm();
  ASSERT_NE(fnv, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(fnv->isVisible());
  EXPECT_FALSE(spy::ControllerSpyActive());
  EXPECT_FALSE(spy::LineSpyActive());
  ASSERT_TRUE(ReadTable());
  EXPECT_TRUE(fnv->Lines().isEmpty());
  // The appends work on a hidden window when called directly.
  line->AddLineExchange(5, 0, 0x12, 3, kSpyNoAnswer, 0);
  EXPECT_EQ(line->Lines(), QStringList{"A=005 D=00 C=12 -> 0003 ----"});
}

TEST_F(SpyFormsTest, ShownSpiesListBytesAndErrorsInOrder) {
  TFnvSpyForm* fnv = controllers_ui::FnvSpyForm();
  TSpyForm* line = controllers_ui::SpyForm();
  controllers_ui::ShowFnvSpyForm();
  controllers_ui::ShowSpyForm();
  ASSERT_TRUE(spy::ControllerSpyActive());
  ASSERT_TRUE(spy::LineSpyActive());
  ASSERT_TRUE(ReadTable(sim::kLoadedMachineAnswerMs));
  const QStringList good = fnv->Lines();
  ASSERT_FALSE(good.isEmpty());
  // The connect's first exchange is the clock read: command 5 echoed.
  EXPECT_EQ(good.first(), "> 05 < 05");
  for (const QString& l : good) EXPECT_TRUE(l.startsWith("> ") || l.startsWith("---")) << l.toStdString();

  // A silent controller: the bytes without answers, then the error line.
  fnv->Clear();
  controller_.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(ReadTable());
  const QStringList bad = fnv->Lines();
  ASSERT_GE(bad.size(), 2);
  EXPECT_EQ(bad.first(), "> 05 < --");
  EXPECT_TRUE(bad.last().startsWith(QString::fromUtf8("ОШИБКА: "))) << bad.last().toStdString();
  EXPECT_TRUE(bad.last().endsWith("]"));

  line->Clear();
  line->AddLineExchange(7, 1, 0x20, kSpyNoAnswer, kSpyNoAnswer, 39);
  ASSERT_EQ(line->Lines().size(), 1);
  EXPECT_TRUE(line->Lines()[0].startsWith(QString::fromUtf8("A=007 D=01 C=20 -> ---- ---- ОШИБКА [39] ")));

  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  ASSERT_TRUE(fnv->grab().save(QString(binary_dir ? binary_dir : ".") + "/controllers_fnv_spy.png", "PNG"));

  fnv->hide();
  line->hide();
  EXPECT_FALSE(spy::ControllerSpyActive());
  EXPECT_FALSE(spy::LineSpyActive());
}

}  // namespace
