// The R-DMX window against simulated controllers on a pseudo-terminal at
// 19200 baud: the parameter grid (screenshot), the DMX timing dialog with
// "Стандарт 1991", the address change with its refusals, the search on the
// window's timer, the settings kept, and the main-window entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/dmx_setup_form.h"
#include "lighting/ui/register_lighting.h"
#include "sim/rdmx_sim.h"
#include "support/meter_window_test.h"
#include "support/stored_timeout_cases.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using lighting_ui::TDmxForm;
using sim::RdmxLine;

constexpr int kDmxWindowCom = 98;

class DmxWindow : public testsupport::MeterWindowTest<RdmxLine, kDmxWindowCom> {
 protected:
  std::unique_ptr<TDmxForm> Open(const std::string& address) {
    std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, address, kDmxWindowCom);
    auto* form = dynamic_cast<TDmxForm*>(window.release());
    form->session().timeout = 1000;
    form->session().attempts = 1;
    return std::unique_ptr<TDmxForm>(form);
  }
  // Runs the window's timer until the search ends (a loaded machine takes
  // its time; the limit is generous), pressing "Остановить" once the
  // search has passed `stop_after`.
  void RunSearch(TDmxForm& form, int stop_after) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (form.session().searching && std::chrono::steady_clock::now() < until) {
      if (form.session().search_address > stop_after) form.ButtonStop->click();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(DmxWindow, ParametersTimingAndAddress) {
  meter_.AddController(5);
  auto form = Open("5");
  EXPECT_EQ(lighting_ui::DmxForm, form.get());
  EXPECT_EQ(form->objectName().toStdString(), "DmxForm");
  EXPECT_TRUE(form->mSpeed[1]->isChecked());  // 19200 by default
  EXPECT_FALSE(form->JournalMenuShown());
  ASSERT_TRUE(form->ReadParameters());
  EXPECT_EQ(form->Cell(0, 0), " Параметр");
  EXPECT_EQ(form->Cell(0, 10), "U питания, В");
  EXPECT_EQ(form->Cell(1, 1), "5");
  EXPECT_EQ(form->Cell(1, 7), "2.3");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Модуль \"R-DMX-DIN\" Адр:5  [", 0), 0u);
  form->resize(720, 420);
  form->show();
  form->PollTimer()->stop();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "lighting_dmx_window").empty());

  // "Стандарт 1991": only the registers that differ go out (the controller
  // shows BREAK 176, MaB 12 and 160 between packets; its channel pause is
  // 0 already).
  meter_.ClearRequests();
  const ModalRunner previous = foundation::SetModalRunner([](QDialog& dialog) {
    auto* setup = dynamic_cast<lighting_ui::TDmxSetupForm*>(&dialog);
    if (!setup) return static_cast<int>(QDialog::Rejected);
    EXPECT_EQ(setup->EditBreak->text().toStdString(), "176");
    setup->Standard1991Click();
    return static_cast<int>(QDialog::Accepted);
  });
  form->mDmxSetupClick();
  foundation::SetModalRunner(previous);
  std::vector<uint16_t> written;
  for (const auto& r : meter_.Requests())
    if (r.function == 6) written.push_back(r.start);
  EXPECT_EQ(written, (std::vector<uint16_t>{1030, 1031, 1032}));
  EXPECT_EQ(form->Cell(1, 3), "88");
  EXPECT_EQ(form->Cell(1, 6), "0");

  testsupport::ScriptedDialogs dialogs;
  meter_.ClearRequests();
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Новый адрес 5 должен отличаться от старого 5 !", IDOK);
  form->ButtonChangeAddressClick();
  for (const char* bad : {"0", "248", "300"}) {
    dialogs.Expect("", IDOK, bad);
    dialogs.Expect(std::string("Задан неверный адрес ") + bad + ". Адрес должен быть от 1 до 247 !", IDOK);
    form->ButtonChangeAddressClick();
  }
  // The time-out and the attempts outside their ranges are refused with
  // them (0 was once taken as 500, 60 attempts as 50).
  const int timeout = form->session().timeout, attempts = form->session().attempts;
  dialogs.Expect("", IDOK, "0");
  dialogs.Expect("Значение «0» не принято: введите число от 1 до 5000", IDOK);
  form->mTimeOutClick();
  dialogs.Expect("", IDOK, "60");
  dialogs.Expect("Значение «60» не принято: введите число от 1 до 50", IDOK);
  form->mAttemptsClick();
  EXPECT_EQ(form->session().timeout, timeout);
  EXPECT_EQ(form->session().attempts, attempts);
  // A slip is refused too (9x was once taken as 9).
  dialogs.Expect("", IDOK, "9x");
  dialogs.Expect("Значение «9x» не принято: введите число от 1 до 247", IDOK);
  form->ButtonChangeAddressClick();
  EXPECT_TRUE(meter_.Requests().empty());
  dialogs.Expect("", IDOK, "9");
  dialogs.Expect("Адрес упешно изменен с 5 на 9", IDOK);
  form->ButtonChangeAddressClick();
  EXPECT_TRUE(meter_.Has(9));
  EXPECT_EQ(form->Cell(1, 1), "9");

  form->mSpeed[0]->setChecked(true);  // 9600: kept as code 4
  form->close();
  EXPECT_EQ(ini_->ReadInteger("DmxForm", "Baud", -1), 4);
}

TEST_F(DmxWindow, SearchOnTheTimer) {
  meter_.AddController(3, 0x1111);
  meter_.AddController(6, 0x2222);
  {
    // An opening address that is no whole number 0..247 opens no window
    // ("24,7" is not 24, 256 is not 0).
    testsupport::ScriptedDialogs refused;
    for (const char* typed : {"abc", "24,7", "256", "-1"}) {
      refused.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 247", IDOK);
      EXPECT_EQ(lighting_ui::MakeDmxWindow(nullptr, typed, kDmxWindowCom), nullptr) << typed;
    }
  }
  auto form = Open(" 0 ");  // the broadcast address
  EXPECT_EQ(form->session().address, 0);
  form->SetMessagePanel(true);
  ASSERT_TRUE(form->ReadParameters());  // address 0: the first controller answers
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Найдены адреса: 3,6", IDOK);
  form->StartSearch(240);
  form->StartSearch(1);  // ignored while one runs
  EXPECT_FALSE(form->ButtonRenew->isEnabled());
  EXPECT_TRUE(form->ButtonStop->isVisibleTo(form.get()));
  form->session().search_address = 1;  // from 1 on
  form->PollTimer()->start();
  RunSearch(*form, 6);
  EXPECT_FALSE(form->session().searching);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Поиск");
  EXPECT_EQ(form->session().address, 0);
  EXPECT_TRUE(form->ButtonRenew->isEnabled());
  bool found_line = false;
  for (int i = 0; i < form->ListMessages->count(); ++i)
    found_line = found_line || form->ListMessages->item(i)->text().toStdString() == "Обнаружен A=6 hwid=2222";
  EXPECT_TRUE(found_line);
  form->PollTimer()->stop();
  form->close();
}

TEST_F(DmxWindow, MainWindowEntryOpensTheWindow) {
  devkit::ForgetFamily("lighting");
  devkit::RegisterFamily("lighting", &lighting_ui::RegisterLighting);
  bool seen = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aDmx512") continue;
    seen = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.direct_tool->prompt, "MODBUS - адрес  устройства");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "12", kDmxWindowCom);
    auto* form = dynamic_cast<TDmxForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().address, 12);
    window->close();
  }
  EXPECT_TRUE(seen);
  devkit::ForgetFamily("lighting");
}

// The stored answer time-out comes back within what the window's own box
// lets through (1 to 5000 ms); a value that is no number is the default.
TEST_F(DmxWindow, AStoredTimeOutOpensWithinItsRange) {
  for (const auto& c : testsupport::StoredTimeoutCases(150, 1, 5000, 1500)) {
    testsupport::StoreTimeout(*ini_, "DmxForm", "TimeOut", c);
    std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, "1", kDmxWindowCom);
    auto* form = dynamic_cast<TDmxForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().timeout, c.expected) << testsupport::Describe(c);
  }
}

// The stored attempt count comes back within what the window's own box
// lets through (1 to 50).
TEST_F(DmxWindow, StoredAttemptsOpenWithinTheirRange) {
  auto cases = testsupport::StoredTimeoutCases(5, 1, 50, 7);
  cases.push_back({true, "999999999", 50});
  for (const auto& c : cases) {
    testsupport::StoreTimeout(*ini_, "DmxForm", "Attempts", c);
    std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, "1", kDmxWindowCom);
    auto* form = dynamic_cast<TDmxForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().attempts, c.expected) << testsupport::Describe(c);
  }
}

}  // namespace
