// "Параметры индикации" of the Mercury 230 window against the simulated
// meter: the refusal at address 0 before any exchange, Cancel and an
// unchanged OK sending nothing after the two reads, a changed duration
// sending only its write, and the dialog's picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "electricity/merc230_pty_fixture.h"
#include "electricity/ui/m230_ind_params_form.h"
#include "electricity/ui/merc230_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Merc230DisplayWindow : public testsupport::Merc230Pty {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    Merc230Pty::SetUp();
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  std::unique_ptr<TMerc230> Open(const std::string& address = "17") {
    auto form = std::make_unique<TMerc230>(nullptr, testsupport::kMerc230Com, address);
    form->session().ExchangeTimeOut = 1000;
    form->ExchangeTimeOut = 1000;
    // The window's first poll pass (a second after opening) is not this
    // test's: a slow run would count its requests as the dialog's.
    form->Timer1->stop();
    EXPECT_TRUE(form->session().OpenChannel());
    return form;
  }
  // Runs the command with `edit` playing the operator in the dialog.
  void RunCommand(TMerc230& form, std::function<int(TM230IParams&)> edit) {
    const ModalRunner previous = foundation::SetModalRunner(
        [&](QDialog& dialog) { return edit(dynamic_cast<TM230IParams&>(dialog)); });
    form.pmIndParams->trigger();
    foundation::SetModalRunner(previous);
  }

  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(Merc230DisplayWindow, AddressZeroIsRefusedBeforeAnyExchange) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open("0");
  dialogs.Expect("Запись в прибор на нулевом адресе не допускается. Задайте реальный адрес от 1 до 240...", IDOK);
  form->pmIndParams->trigger();
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Merc230DisplayWindow, CancelAndAnUnchangedOkSendNothingAfterTheReads) {
  auto form = Open();
  EXPECT_EQ(form->pmIndParams->text().toStdString(), "Параметры индикации ");
  RunCommand(*form, [&](TM230IParams& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Параметры индикации");
    EXPECT_EQ(dialog.Frames()[0]->GetMask(), 0x01);
    EXPECT_EQ(dialog.Frames()[2]->GetMask(), 0x1F);
    EXPECT_EQ(dialog.Positions(), (std::array<int, 4>{10, 5, 3, 30}));
    dialog.findChild<QSpinBox*>("UpDownPeriod2")->setValue(99);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(dialog, "electricity_merc230_display_parameters").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  ASSERT_EQ(Requests().size(), 3u);  // the access channel and the two reads
  RunCommand(*form, [](TM230IParams&) { return static_cast<int>(QDialog::Accepted); });
  EXPECT_EQ(Requests().size(), 6u);
  EXPECT_EQ(M230IParams, nullptr);
}

TEST_F(Merc230DisplayWindow, AChangedDurationSendsOnlyItsWrite) {
  auto form = Open();
  RunCommand(*form, [](TM230IParams& dialog) {
    dialog.findChild<QSpinBox*>("UpDownPeriod4")->setValue(31);
    return static_cast<int>(QDialog::Accepted);
  });
  const std::vector<Bytes> sent = Requests();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[3][0], 0x01);
  EXPECT_EQ(sent[4], (Bytes{0x03, 0x02, 10, 5, 3, 31}));
  EXPECT_EQ(form->PanelText(0), "Запись времён индикации... Успешно...");

  // A mask read with bit 7 set is written back without it.
  Meter([](sim::Mercury230Meter& m) {
    m.display_masks[2] = 0x83;
    return 0;
  });
  RunCommand(*form, [](TM230IParams&) { return static_cast<int>(QDialog::Accepted); });
  const std::vector<Bytes> later = Requests();
  ASSERT_EQ(later.size(), 10u);
  EXPECT_EQ(later[9], (Bytes{0x03, 0x01, 0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0x21, 0x44}));
}

}  // namespace
