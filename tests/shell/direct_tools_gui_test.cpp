// A field-instrument tool on the main window: the direct connection dialog
// lists the ports the settings do not ignore, the tool's window talks to the
// instrument on a pseudo-terminal through the current connection, and the
// main window disconnects afterwards.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "instruments/ui/com_sel_form.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "shell/ui/direct_tools.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/progress_form.h"
#include "site/site_list.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "direct_tool_fixture.h"
#include "support/event_pump.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The tool's window as a tool would make it: it opens the current
// connection on its port and sends the address to the instrument.
class ToolWindow final : public QDialog {
 public:
  ToolWindow(QWidget* owner, std::string address, uint8_t port)
      : QDialog(owner), address_(std::move(address)), port_(port) {}
  // Sends the address and returns the instrument's answer.
  std::string Exchange() {
    if (!CurrentConnection || !CurrentConnection->AdapterOpen(port_, 7, 0, 0, 0)) return "no port";
    if (!CurrentConnection->AdapterWrite(reinterpret_cast<const uint8_t*>(address_.data()),
                                         static_cast<int32_t>(address_.size()))) {
      return "write failed";
    }
    int32_t count = 0;
    testsupport::WaitUntil([&] { return CurrentConnection->AdapterGetInQueue(&count) && count >= 3; });
    std::string answer(3, '\0');
    if (!CurrentConnection->AdapterRead(reinterpret_cast<uint8_t*>(answer.data()), 3)) return "read failed";
    return answer;
  }
  std::string address_;
  uint8_t port_;
};

class DirectToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    ASSERT_TRUE(line_.ok());
    ASSERT_TRUE(other_.ok());
    // The instrument answers "ok!" to whatever it is sent.
    line_.StartResponder([](const std::vector<uint8_t>&) { return std::vector<uint8_t>{'o', 'k', '!'}; });
    WriteFileBytes(prog_.File("ormix.iss"), "");
    WriteFileBytes(prog_.File("ormix.ini"), "[SETUP]\r\nIgnoredPorts=" + other_.SlavePath() + "\r\n[PORTS]\r\nCOM61=" +
                                                line_.SlavePath() + "\r\nCOM62=" + other_.SlavePath() + "\r\n");
    form_ = std::make_unique<TMainForm>(prog_.path());
    progress_ = std::make_unique<TProgressForm>(form_.get());
    form_->Startup();
    form_->show();
    // The direct connection dialog runs as the operator would see it (ChooseLine).
    previous_runner_ = shell::SetModalRunner(testsupport::DirectToolRunner([this](QDialog& dialog) {
      auto* tool = dynamic_cast<ToolWindow*>(&dialog);
      if (!tool) {
        ADD_FAILURE() << "unexpected window " << dialog.metaObject()->className();
        return static_cast<int>(QDialog::Rejected);
      }
      shown_.push_back(tool->address_ + "@" + std::to_string(tool->port_));
      status_while_open_ = form_->StatusText().toStdString();
      EXPECT_EQ(tool->parent(), form_.get()) << "the main window owns the tool's window";
      answer_ = tool->Exchange();
      return static_cast<int>(QDialog::Accepted);
    }));
  }
  void TearDown() override {
    shell::SetModalRunner(previous_runner_);
    progress_.reset();
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
  }

  // The dialog: checks the listed ports, then chooses COM61.
  static void ChooseLine(TComSelForm* form) {
    bool listed_61 = false;
    for (int i = 0; i < form->ListView->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = form->ListView->topLevelItem(i);
      const int number = row->data(0, Qt::UserRole).toInt();
      EXPECT_NE(number, 62) << "an ignored port is not offered";
      if (number == 61) {
        listed_61 = true;
        form->ListView->setCurrentItem(row);
      }
    }
    EXPECT_TRUE(listed_61);
    form->OKButton->click();
  }

  static std::unique_ptr<QDialog> MakeTool(QWidget* owner, const std::string& address, uint8_t port) {
    return std::make_unique<ToolWindow>(owner, address, port);
  }

  testsupport::PtyPair line_;
  testsupport::PtyPair other_;
  TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TProgressForm> progress_;
  ModalRunner previous_runner_;
  std::vector<std::string> shown_;
  std::string status_while_open_;
  std::string answer_;
};

const shell::DirectTool kGas{"Сетевой адрес счетчика", 30, "GazG4", "0", "Работа со счетчиком газа G4 ..."};

TEST_F(DirectToolsTest, ToolTalksOnTheChosenPortAndTheMainWindowDisconnects) {
  testsupport::ScriptedDialogs dialogs;
  for (const char* address : {"17", "18"}) {
    dialogs.Expect("", IDOK, address);
    testsupport::WhenShown<TComSelForm>(&DirectToolsTest::ChooseLine);
    EXPECT_TRUE(shell::OpenDirectTool(form_.get(), kGas, &DirectToolsTest::MakeTool));
    EXPECT_EQ(status_while_open_, "Работа со счетчиком газа G4 ...");
    EXPECT_EQ(answer_, "ok!");
    EXPECT_EQ(CurrentConnection, nullptr) << "disconnected after the window closed";
    EXPECT_EQ(form_->StatusText().toStdString(), "ОК");
  }
  // The second run found the port free, and the instrument got both addresses.
  EXPECT_EQ(shown_, (std::vector<std::string>{"17@61", "18@61"}));
  ASSERT_TRUE(line_.WaitReceived(4, testsupport::kHungTestMs));
  const std::vector<uint8_t> received = line_.Received();
  EXPECT_EQ(std::string(received.begin(), received.end()), "1718");
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].value, "0") << "the default address first";
  EXPECT_EQ(dialogs.Shown()[1].value, "17") << "then the kept one";
  EXPECT_EQ(ParamsIni->ReadString("DATA", "GazG4", ""), "18");
}

TEST_F(DirectToolsTest, BusyConnectionAndCancelledDialogShowNoWindow) {
  // A connection is installed: the tool is refused and the connection stays.
  auto* installed = new TRawRS232Connection();
  CurrentConnection = installed;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Подключение занято !", IDOK);
    EXPECT_FALSE(shell::OpenDirectTool(form_.get(), kGas, &DirectToolsTest::MakeTool));
  }
  EXPECT_EQ(CurrentConnection, installed);
  form_->aDisconnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);

  // The dialog cancelled: nothing installed, no question, no window.
  testsupport::WhenShown<TComSelForm>([](TComSelForm* form) { form->CancelButton->click(); });
  EXPECT_FALSE(shell::OpenDirectTool(form_.get(), kGas, &DirectToolsTest::MakeTool));
  EXPECT_EQ(CurrentConnection, nullptr);

  // The address question cancelled: the installed connection goes at once.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL);
    testsupport::WhenShown<TComSelForm>(&DirectToolsTest::ChooseLine);
    EXPECT_FALSE(shell::OpenDirectTool(form_.get(), kGas, &DirectToolsTest::MakeTool));
  }
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
