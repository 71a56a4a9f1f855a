// The ZIB-5XX window against the simulated controller on a pseudo-terminal
// at 115200 baud: a regulator poll into the table with its lamps
// (screenshot), the automatic poll's timer, a failed poll with and without
// its box, a port that does not open, a controller's channel list with a
// value written by a double click, and the three main-window entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/zib500_form.h"
#include "platform/serial_device.h"
#include "sim/zib5xx_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormZib500;
using sim::Zib5xxController;

constexpr int kZibWindowCom = 96;

std::vector<uint8_t> ZibWindowRecord(uint16_t address, const char* name, uint8_t param_type, uint8_t data_type,
                                     uint8_t access) {
  std::vector<uint8_t> r(32, 0);
  r[0] = r[2] = static_cast<uint8_t>(address);
  r[1] = r[3] = static_cast<uint8_t>(address >> 8);
  for (size_t k = 0; name[k] && k < 22; ++k) r[4 + k] = static_cast<uint8_t>(name[k]);
  r[27] = param_type;
  r[28] = data_type;
  r[31] = access;
  return r;
}

class ZibWindow : public testsupport::MeterWindowTest<Zib5xxController, kZibWindowCom> {
 protected:
  std::unique_ptr<TFormZib500> Open(bool zib_xxx = false) {
    std::unique_ptr<QDialog> window =
        engineering_ui::MakeZib500Window(nullptr, " 1 ", kZibWindowCom, false, zib_xxx);
    auto* form = dynamic_cast<TFormZib500*>(window.release());
    form->session().timeout = 1500;  // a loaded machine answers late
    return std::unique_ptr<TFormZib500>(form);
  }
  int RowOf(const TFormZib500& form, const std::string& reg) {
    for (int r = 1; r < form.StringGrid1->rowCount(); ++r)
      if (const_cast<TFormZib500&>(form).Cell(0, r) == reg) return r;
    return -1;
  }
};

TEST_F(ZibWindow, RegulatorPollFillsTableAndLamps) {
  meter_.LoadRegulator(9, 0);
  meter_.SetU16(0, 0x0401);
  auto form = Open();
  EXPECT_EQ(engineering_ui::FormZib500, form.get());
  EXPECT_EQ(form->objectName().toStdString(), "FormZib500");
  EXPECT_EQ(form->windowTitle().toStdString(), "ЗИБ-5XX");
  EXPECT_EQ(form->LabelModBus->text().toStdString(), "MODBUS RTU");
  EXPECT_TRUE(form->mTypeRegulatorZib500->isChecked());
  EXPECT_TRUE(form->mSpeed[4]->isChecked());  // 115200
  EXPECT_EQ(form->UpDownSlave->value(), 1);
  EXPECT_FALSE(form->JournalMenuShown());  // not a service copy
  EXPECT_EQ(form->Cell(0, 0), "Регистр");
  // No font stored: the rows still take the text's height plus 8.
  EXPECT_EQ(form->StringGrid1->verticalHeader()->defaultSectionSize(),
            QFontMetrics(form->StringGrid1->font()).height() + 8);

  form->Timer1Timer();
  const int summary = RowOf(*form, "0");
  ASSERT_GT(summary, 0);
  EXPECT_EQ(form->Cell(2, summary), "DO11> 10000000001 <DO1");
  EXPECT_EQ(form->Cell(3, RowOf(*form, "0.5")), "Включение вентилятора контур 1");
  EXPECT_EQ(form->Cell(3, RowOf(*form, "56")), "Неактивно");
  EXPECT_EQ(form->PanelText(1), "Данные получены... 1");
  EXPECT_EQ(form->PanelText(2).rfind("Подключение: ", 0), 0u);
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->LampColour(true, 1), 0x00FF00u);
  EXPECT_EQ(form->LampColour(true, 11), 0x00FF00u);
  EXPECT_EQ(form->LampColour(true, 2), 0xC0C0C0u);
  EXPECT_EQ(form->LampHint(true, 6), "DO6 - Включение вентилятора контур 1");
  EXPECT_EQ(form->LampHint(true, 11), "DO11 - Авария");
  EXPECT_EQ(form->LampHint(false, 2), "DI2");

  form->resize(1100, 700);
  form->show();
  form->PollTimer()->stop();
  QApplication::processEvents();
  EXPECT_TRUE(form->PanelDIO->isVisible());
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_zib500_window").empty());

  // "Автообновление": the next poll comes after 10 s.
  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_TRUE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 10000);
  EXPECT_EQ(form->PanelText(1), "Данные получены... 2");
  form->close();
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(ini_->ReadInteger("FormZib500", "Slave", 0), 1);
  EXPECT_EQ(ini_->ReadInteger("FormZib500", "Baud", 0), 115200);
}

TEST_F(ZibWindow, FailedPollsStopTheAutomaticPoll) {
  meter_.LoadRegulator(1, 0);
  auto form = Open();
  form->CheckBoxAuto->setChecked(true);
  meter_.fault = Zib5xxController::Fault::kSilent;
  form->session().timeout = 200;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Нет ответа", IDOK);
    form->Timer1Timer();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  }
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PanelText(1), "Нет ответа");
  // Messages in the status line only: no box.
  form->mStatusOnly->setChecked(true);
  form->CheckBoxAuto->setChecked(false);
  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PanelText(1), "Нет ответа");

  // A port that does not open: panel 2 only, no box, polling off.
  std::map<int, std::string> map = sys::GetComPortMap();
  map[kZibWindowCom] = dir_.File("no-such-pty");
  sys::SetComPortMap(map);
  form->mStatusOnly->setChecked(false);
  form->CheckBoxAuto->setChecked(false);
  form->CheckBoxAuto->setChecked(true);
  connection_.Close();
  if (connection_.port()) connection_.port()->Close();
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(2), "Порт: Ошибка инициализации...");
  EXPECT_FALSE(form->PollTimer()->isActive());
  form->close();
}

TEST_F(ZibWindow, DoubleClickWritesAChannel) {
  meter_.SetIdentity("ZIB-200", "");
  meter_.SetU16(40, 7);
  meter_.SetCoil(300, false);
  meter_.SetRecords({ZibWindowRecord(40, "word", 5, 4, 3), ZibWindowRecord(300, "relay", 8, 1, 3),
                     ZibWindowRecord(41, "ro", 5, 4, 1)});
  meter_.SetU16(41, 3);
  auto form = Open(true);
  EXPECT_TRUE(form->mTypeZib->isChecked());
  form->Timer1Timer();
  ASSERT_EQ(form->session().records.Count(), 3);
  EXPECT_EQ(form->StringGrid1->rowCount(), 1 + 6 + 3);  // cut to the rows used
  meter_.ClearRequests();

  testsupport::ScriptedDialogs dialogs;
  // An identity row and a read-only channel: nothing happens.
  form->StringGrid1->setCurrentCell(1, 0);
  form->StringGrid1DblClick();
  form->StringGrid1->setCurrentCell(RowOf(*form, "41"), 0);
  form->StringGrid1DblClick();
  EXPECT_TRUE(dialogs.Shown().empty());

  form->StringGrid1->setCurrentCell(RowOf(*form, "40"), 0);
  dialogs.Expect("", IDOK, "70000");
  dialogs.Expect("Введено недопустимое значение...", IDOK);
  form->StringGrid1DblClick();
  EXPECT_TRUE(meter_.Requests().empty());
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Введите значение");
  EXPECT_EQ(dialogs.Shown()[0].value, "7");  // the row's value to start from
  dialogs.Expect("", IDOK, " 21 ");
  dialogs.Expect("Записать значение 21 ?", IDNO);
  form->StringGrid1DblClick();
  EXPECT_TRUE(meter_.Requests().empty());
  dialogs.Expect("", IDOK, "21");
  dialogs.Expect("Записать значение 21 ?", IDYES);
  form->StringGrid1DblClick();
  EXPECT_EQ(meter_.RegisterBytes(40, 1), (std::vector<uint8_t>{21, 0}));

  form->StringGrid1->setCurrentCell(RowOf(*form, "COIL 300"), 0);
  dialogs.Expect("", IDOK, "1");
  dialogs.Expect("Записать значение 1 ?", IDYES);
  form->StringGrid1DblClick();
  EXPECT_TRUE(meter_.Coil(300));
  const auto requests = meter_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].function, 5);
  EXPECT_EQ(requests[1].count, 0xFF00);

  // A failed write shows its box (however errors are routed for polls).
  form->mStatusOnly->setChecked(true);
  meter_.RemoveRegisters(40, 1);
  form->StringGrid1->setCurrentCell(RowOf(*form, "40"), 0);
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Записать значение 5 ?", IDYES);
  dialogs.Expect("Не удалось записать значение командой 16...\nILLEGAL DATA ADDRESS", IDOK);
  form->StringGrid1DblClick();

  // A register or record number no 16 bits hold is refused with the range
  // before anything is asked of the block (70000 was once read at 4464).
  meter_.ClearRequests();
  dialogs.Expect("", IDOK, "70000");  // the register's question
  dialogs.Expect("", IDOK, "0");      // the record's
  dialogs.Expect("Значение «70000» не принято: введите число от 0 до 65535", IDOK);
  form->mReadTextClick();
  dialogs.Expect("", IDOK, "100x");  // the time-out's question
  dialogs.Expect("Значение «100x» не принято", IDOK);
  form->mTimeOutClick();
  EXPECT_TRUE(meter_.Requests().empty());
  form->close();
}

TEST_F(ZibWindow, MainWindowEntriesOpenTheWindow) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  std::map<std::string, std::string> found;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.family != "engineering" || entry.name.rfind("aZib", 0) != 0) continue;
    ASSERT_TRUE(entry.direct_tool);
    found[entry.name] = entry.caption.toStdString();
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "7", kZibWindowCom);
    auto* form = dynamic_cast<TFormZib500*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->UpDownSlave->value(), 7);
    EXPECT_EQ(form->mMODBUSTCP->isChecked(), entry.name == "aZib500Tcp");
    EXPECT_EQ(form->mTypeZib->isChecked(), entry.name == "aZibXXX");
    window->close();
  }
  EXPECT_EQ(found["aZib500"], "Регулятор ЗИБ-500 (Modbus) ...");
  EXPECT_EQ(found["aZib500Tcp"], "Регулятор ЗИБ-500 (Modbus TCP) ...");
  EXPECT_EQ(found["aZibXXX"], "Контроллер ЗИБ-XXX ...");
  devkit::ForgetFamily("engineering");
}

// The stored answer time-out comes back within what the window's own box
// lets through (50 ms to 10 minutes), over TCP as over a serial line; a
// value that is no number is the default.
TEST_F(ZibWindow, AStoredTimeOutOpensWithinItsRange) {
  for (const bool tcp : {false, true}) {
    for (const auto& c : testsupport::StoredTimeoutCases(300, 50, 600000, 1500)) {
      testsupport::StoreTimeout(*ini_, "FormZib500", "TimeOut", c);
      ini_->WriteBool("FormZib500", "ComModbus", !tcp);
      std::unique_ptr<QDialog> window = engineering_ui::MakeZib500Window(nullptr, " 1 ", kZibWindowCom, false, false);
      auto* form = dynamic_cast<TFormZib500*>(window.get());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->session().timeout, c.expected) << (tcp ? "TCP " : "serial ") << testsupport::Describe(c);
    }
  }
}

}  // namespace
