// The settings dialog: a round trip through "ormix.ini" that changes only
// [SETUP].

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/program_globals.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/net_adapters.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/setup_form.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The bytes of the file without its [SETUP] section.
std::string WithoutSetup(const std::string& bytes) {
  const size_t start = bytes.find("[SETUP]");
  // Without a [SETUP] section the text comes back whole.
  if (start == std::string::npos) return bytes;
  // The cut ends after the CR LF, right at the next bracket: "[A]\r\n[SETUP]\r\nx=1\r\n[B]\r\n"
  // becomes "[A]\r\n[B]\r\n". When [SETUP] is the last section, nothing follows the first part.
  const size_t end = bytes.find("\r\n[", start);
  return bytes.substr(0, start) + (end == std::string::npos ? "" : bytes.substr(end + 2));
}

// Runs the real main window on a temporary program folder. The cases open the dialog through the
// window's own action, and a modal runner plays the user.
class SetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // This empty file marks the folder as a service copy, and it has to be there before the window
    // is created.
    WriteFileBytes(prog_.File("ormix.iss"), "");
    WriteFileBytes(prog_.File("ormix.ini"),
                   cp::Utf8ToCp1251("; настройки\r\n[Mine]\r\nA = 1\r\n\r\n[SETUP]\r\nTestOpros=2\r\n"
                                    "LocalNetInterface=0.0.0.0\r\nGKHost=10.1.1.1\r\n[PORTS]\r\nCOM7=/dev/null\r\n"
                                    "[Tail]\r\n;comment\r\nB=Б\r\n"));
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    // Taken after Startup, so anything the start itself writes is not counted as a change made by
    // the dialog.
    before_ = ReadFileBytes(prog_.File("ormix.ini"));
  }
  void TearDown() override {
    // The window is destroyed before the globals are reset, so it does not see them change while
    // it is alive.
    shell::SetModalRunner(ModalRunner());
    form_.reset();
    shell::ApplySetupValues(SSetupValues());
    SiteCount = 0;
  }
  // Declared first, so the locale is set before the window is created and lasts until the other
  // members are gone.
  testsupport::ScopedEnv locale_{"LC_ALL", std::string("ru_RU.UTF-8")};
  testsupport::TempDir prog_;
  std::unique_ptr<TMainForm> form_;
  std::string before_;
};

TEST_F(SetupDialogTest, OkWritesSetupAndKeepsEveryOtherSection) {
  shell::SetModalRunner([](QDialog& dialog) {
    // A cast to a reference throws when another dialog is opened, so the case cannot go on with
    // the wrong one.
    auto& form = dynamic_cast<TSetupForm&>(dialog);
    EXPECT_EQ(form.TestOprosEdit->value(), 2);
    EXPECT_TRUE(form.DetectDRBFCB->isChecked());
    form.TestOprosEdit->setValue(7);
    form.DetectDRBFCB->setChecked(false);
    form.LocalNetInterfaceEdit->setText("192.168.5.6");
    form.TcpConnectionTimeoutEdit->setValue(12);
    form.DebugRS232CB->setChecked(true);
    form.show();
    const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
    // The picture is only for looking at. Whether it was saved is not checked, and without the
    // variable it goes to the current folder.
    form.grab().save(QString::fromStdString(std::string(binary_dir ? binary_dir : ".") + "/shell_setup_dialog.png"),
                     "PNG");
    // The handler is called directly in place of a mouse click. The runner then returns the
    // dialog's result, as exec would.
    form.OKButtonClick();
    return form.result();
  });
  form_->aSetup->trigger();
  EXPECT_EQ(TestOpros, 7);
  EXPECT_EQ(DetectDRBF, 0);
  EXPECT_EQ(LocalNetInterface, "192.168.5.6");
  EXPECT_EQ(TcpConnectionTimeout, 12);
  EXPECT_TRUE(ComLogEnabled.load());
  const std::string after = ReadFileBytes(prog_.File("ormix.ini"));
  EXPECT_EQ(WithoutSetup(after), WithoutSetup(before_));
  // GKHost is in [SETUP] too but is not touched here: the section must be updated key by key, not
  // written anew from the dialog's fields.
  for (const char* line : {"TestOpros=7\r\n", "DetectDRBF=0\r\n", "LocalNetInterface=192.168.5.6\r\n",
                           "TcpConnectionTimeout=12\r\n", "DebugRS232=1\r\n", "GKHost=10.1.1.1\r\n"}) {
    EXPECT_NE(after.find(line), std::string::npos) << line;
  }
}

TEST_F(SetupDialogTest, CancelAndWrongAddressChangeNothing) {
  // The dialog is closed without OK, so not a byte of the file may change.
  shell::SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  form_->aSetup->trigger();
  EXPECT_EQ(ReadFileBytes(prog_.File("ormix.ini")), before_);

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Неверный IP адрес: \"300.1.1.1\"", IDOK);
  shell::SetModalRunner([](QDialog& dialog) {
    auto& form = dynamic_cast<TSetupForm&>(dialog);
    form.LocalNetInterfaceEdit->setText("300.1.1.1");
    // 300 is above 255, so OK shows the scripted box and accepts nothing; neither the global nor
    // the file changes.
    form.OKButtonClick();
    return form.result();
  });
  form_->aSetup->trigger();
  EXPECT_EQ(LocalNetInterface, "0.0.0.0");
  EXPECT_EQ(ReadFileBytes(prog_.File("ormix.ini")), before_);
  // An empty message means the values are accepted. That holds for the defaults and also for an
  // address left empty.
  EXPECT_EQ(shell::CheckSetupValues(SSetupValues{}), "");
  SSetupValues empty_address;
  empty_address.LocalNetInterface.clear();
  EXPECT_EQ(shell::CheckSetupValues(empty_address), "");
}

// The adapter for limited broadcasts: the list starts with the system's
// choice and holds the computer's adapters; a choice is applied by OK and
// kept in [SETUP]; an adapter gone by the time of OK is refused with the
// reason and the dialog stays open.
TEST_F(SetupDialogTest, BroadcastAdapterIsChosenAppliedAndKept) {
  // Puts the process-wide adapter back to the system's choice however the case ends.
  struct ResetChoice {
    ~ResetChoice() { sys::SetBroadcastInterface(std::string()); }
  } reset;
  testsupport::ScriptedDialogs dialogs;
  shell::SetModalRunner([](QDialog& dialog) {
    auto& form = dynamic_cast<TSetupForm&>(dialog);
    QComboBox* list = form.BroadcastInterfaceCombo;
    EXPECT_EQ(list->currentIndex(), 0);
    // The first entry carries empty data, the same value that stands for the system's choice in
    // the settings.
    EXPECT_EQ(list->itemData(0).toString(), QString());
    const int lo = list->findData(QString("lo"));
    // findData gives -1 when nothing fits and 0 is the system's entry, so a real adapter must be
    // above 0.
    EXPECT_GT(lo, 0);
    if (lo > 0) EXPECT_TRUE(list->itemText(lo).startsWith("lo (")) << list->itemText(lo).toStdString();
    list->setCurrentIndex(lo);
    form.OKButtonClick();
    return form.result();
  });
  form_->aSetup->trigger();
  EXPECT_EQ(sys::BroadcastInterface(), "lo");
  EXPECT_NE(ReadFileBytes(prog_.File("ormix.ini")).find("BroadcastInterface=lo\r\n"), std::string::npos);

  dialogs.Expect("Интерфейс на найден: gone0", IDOK);
  shell::SetModalRunner([](QDialog& dialog) {
    auto& form = dynamic_cast<TSetupForm&>(dialog);
    QComboBox* list = form.BroadcastInterfaceCombo;
    // The dialog is opened anew and must start from the adapter accepted the first time.
    EXPECT_EQ(list->currentData().toString(), QString("lo"));
    list->addItem("gone0", QString("gone0"));  // listed, then unplugged
    list->setCurrentIndex(list->count() - 1);
    form.OKButtonClick();
    // Rejected is the result a dialog has before it is accepted, so it shows that OK was refused.
    EXPECT_EQ(form.result(), QDialog::Rejected) << "the dialog stays open";
    // Back to the system's choice.
    list->setCurrentIndex(0);
    form.OKButtonClick();
    return form.result();
  });
  form_->aSetup->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(sys::BroadcastInterface(), "");
  // Once the key is in the file, going back to the system's choice empties it and does not remove
  // the line.
  EXPECT_NE(ReadFileBytes(prog_.File("ormix.ini")).find("BroadcastInterface=\r\n"), std::string::npos);
}

}  // namespace
