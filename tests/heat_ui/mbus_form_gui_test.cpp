// The M-Bus master window against simulated slaves on a pseudo-terminal:
// reads by primary and secondary address (screenshot), the echoing line,
// one REQ_UD2 at a time, the address change and its refusals, the status
// line only mode, the free request, the dialogs, the bus search that ends
// with reading the first slave found, and the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/typed_number.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "heat/mbus_frames.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/mbus_dialogs.h"
#include "heat/ui/mbus_form.h"
#include "heat/ui/register_heat.h"
#include "link/serial_log.h"
#include "sim/controller_sim.h"
#include "sim/mbus_slave_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Drives a TFMbus window on the test's own thread: Open() makes it, Timer1Timer() or a menu action
// runs an exchange, and the checks read the grid, the status panels, the journal and the frames
// the simulated bus heard. The bus answers while the window is still waiting, so its state in
// meter_ is shared and is touched under mutex_. Modal dialogs are answered by scripts or runners
// that must be in place before the action that opens them. Frames are told apart by index, so
// tests drop earlier ones before an exchange they want to count.
constexpr int kMbusWindowCom = 94;

// A cell that was never filled has no item and reads as an empty string, so a missing row fails
// the comparison instead of crashing the test.
std::string MbusCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Installs a modal runner for the scope.
class MbusModalScope {
 public:
  // SetModalRunner() hands back the runner it replaces, so installing the new one and saving the
  // old one are a single step.
  explicit MbusModalScope(ModalRunner runner) : previous_(foundation::SetModalRunner(std::move(runner))) {}
  // Putting the old runner back matters because the lambdas below capture locals such as
  // stayed_open by reference; left installed, they would outlive what they refer to.
  ~MbusModalScope() { foundation::SetModalRunner(previous_); }

 private:
  ModalRunner previous_;
};

// Each test gets its own simulated bus and changes meter_ under the lock, mostly before Open(), so
// that the window's first exchange already sees the changed bus.
class MbusWindow : public testsupport::MeterWindowTest<sim::MbusBus, kMbusWindowCom> {
 protected:
  // The caller owns the window, while the global FMbus keeps a bare pointer to the newest one. A
  // second Open() in the same test moves FMbus to the second window.
  std::unique_ptr<TFMbus> Open(const std::string& address) {
    auto form = std::make_unique<TFMbus>(nullptr, address, kMbusWindowCom);
    FMbus = form.get();
    // Long enough for a loaded test machine; the silent-slave checks wait
    // it out once each.
    form->ExchangeTimeOut = 1000;
    // Journal() reads the file this log writes, so the log has to be on before the first exchange.
    form->Log()->enable(true);
    return form;
  }
  // Returns a copy taken under the lock, so a test can index the frames at leisure while the bus
  // goes on recording.
  std::vector<std::vector<uint8_t>> Heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.heard;
  }
  // After this call index 0 is the first frame of the next exchange, which the checks on
  // Heard()[0] and on the frame count rely on.
  void ClearHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.heard.clear();
  }
  // Reads the whole file anew at each call, so the text covers everything logged since the test
  // began and not just the last exchange.
  std::string Journal() { return testsupport::ReadFileBytes(dir_.File("Mbus.log")); }
};

TEST_F(MbusWindow, ReadsByPrimaryAddressTwice) {
  auto form = Open("5");
  EXPECT_EQ(form->objectName().toStdString(), "FMbus");
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_EQ(form->StringGrid1->columnCount(), 4);
  EXPECT_EQ(MbusCell(form->StringGrid1, 0, 0), "Параметр[, ед]");
  EXPECT_EQ(MbusCell(form->StringGrid1, 0, 3), "Примечание VIF");
  // Calling the timer's handler directly runs the read before it returns, so the checks need
  // neither the one second interval nor an event loop.
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(2), "Адрес: 5");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(MbusCell(form->StringGrid1, 1, 0), "Идентификационный номер");
  EXPECT_EQ(MbusCell(form->StringGrid1, 1, 1), "12345678");
  // Row 0 holds the headings and rows 1 to 7 the telegram's fixed header, so the first data record
  // stands in row 8.
  EXPECT_EQ(MbusCell(form->StringGrid1, 8, 0), "Объем,м3");
  EXPECT_EQ(MbusCell(form->StringGrid1, 8, 1), "12345.678");
  EXPECT_EQ(MbusCell(form->StringGrid1, 9, 1), "15:42 21/12/09");
  EXPECT_EQ(MbusCell(form->StringGrid1, 10, 0), "Error flags (binary)");
  EXPECT_EQ(MbusCell(form->StringGrid1, 10, 1), "129");
  form->Timer1Timer();
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 4u);
  // Each read sends two frames, the reset SND_NKE and then REQ_UD2, so the resets are at 0 and 2
  // and the requests at 1 and 3. The reset's checksum is 0x40 + 0x05 = 0x45.
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(heard[i], (std::vector<uint8_t>{0x10, 0x40, 0x05, 0x45, 0x16})) << i;
    EXPECT_EQ(heard[i + 1][1], 0x7B) << "the reset sets the frame count bit again";
  }
  EXPECT_NE(Journal().find("Определено отсутствие эхо"), std::string::npos);
  form->resize(774, 581);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_mbus_window").empty());

  // One REQ_UD2 at a time flips the frame count bit.
  ClearHeard();
  // No reset goes out here, so the bit carries on from the last read: that one ended with 0x7B,
  // and flipping 0x20 gives 0x5B, then 0x7B again.
  form->mReadUD2->trigger();
  form->mReadUD2->trigger();
  const std::vector<std::vector<uint8_t>> single = Heard();
  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(single[0][1], 0x5B);
  EXPECT_EQ(single[1][1], 0x7B);
  EXPECT_EQ(form->PanelText(0), "Получен пакет с  CI=0x72");
  form->close();
}

TEST_F(MbusWindow, ReadsBySecondaryAddressOnAnEchoingLine) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the window's first exchange, since the window finds out about the echo from the
    // line itself and keeps what it found.
    meter_.echo = true;
  }
  std::unique_ptr<TFMbus> refused = Open("1");
  // Eight characters are the length of a secondary address, but the last one is no decimal digit,
  // so the text is turned down.
  EXPECT_FALSE(refused->ParseAddress("1234567a"));
  refused->close();
  auto form = Open("12345678");
  // 0xFD (253) is the M-Bus address for a slave picked by its secondary address; the number itself
  // travels in the select frame.
  EXPECT_EQ(form->Address, 0xFD);
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh()) << form->PanelText(1);
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  // Cutting 4 bytes in front (0x68, the length twice, 0x68) and 2 behind (checksum and 0x16)
  // leaves C, A, CI and the secondary address. 12345678 goes as BCD with the low byte first, 78 56
  // 34 12, and the four 0xFF leave manufacturer, version and medium open.
  EXPECT_EQ(std::vector<uint8_t>(heard[0].begin() + 4, heard[0].end() - 2),
            (std::vector<uint8_t>{0x53, 0xFD, 0x52, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The select frame takes the place of the reset, so REQ_UD2 follows it directly. Its checksum
  // keeps the low byte of the sum: 0x7B + 0xFD = 0x178, sent as 0x78.
  EXPECT_EQ(heard[1], (std::vector<uint8_t>{0x10, 0x7B, 0xFD, 0x78, 0x16}));
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(2), "Адрес: 253 (12345678) (эхо)");
  EXPECT_EQ(MbusCell(form->StringGrid1, 8, 1), "12345.678");
  const std::string journal = Journal();
  size_t count = 0;
  // Counts the echo message over the whole journal. Two reads must give one entry: the second read
  // uses the finding of the first and does not log it again.
  for (size_t at = journal.find("Определено наличие эхо"); at != std::string::npos;
       at = journal.find("Определено наличие эхо", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  form->close();
}

TEST_F(MbusWindow, FollowUpTelegramsFillConsecutiveRows) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The closing 0x1F is the M-Bus mark for more records in a further telegram. The second
    // telegram lacks it, which ends the read.
    std::vector<uint8_t> first = {0x01, 0xFD, 0x17, 0x01, 0x1F};
    std::vector<uint8_t> second = {0x01, 0xFD, 0x17, 0x02};
    meter_.slaves[0].telegrams = {first, second};
  }
  auto form = Open("5");
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(MbusCell(form->StringGrid1, 8, 1), "1");
  // The 0x1F mark gets a row of its own between the two telegrams, and the second telegram's
  // header starts below it in row 10.
  EXPECT_EQ(MbusCell(form->StringGrid1, 9, 2), "Следующий пакет данных");
  EXPECT_EQ(MbusCell(form->StringGrid1, 10, 0), "Идентификационный номер");
  // The second telegram is laid out like the first: its header takes rows 10 to 16, so its record
  // is in row 10 + 7 = 17.
  EXPECT_EQ(MbusCell(form->StringGrid1, 17, 1), "2");
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 3u);
  // One reset and two requests. The flipped frame count bit, 0x7B then 0x5B, asks the slave for
  // the next telegram; the same bit twice would ask it to repeat the last one.
  EXPECT_EQ(heard[1][1], 0x7B);
  EXPECT_EQ(heard[2][1], 0x5B);
  form->close();
}

TEST_F(MbusWindow, AddressChangeAndStatusLineOnly) {
  auto form = Open("5");
  EXPECT_EQ(form->pmToExcel->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  form->Timer1Timer();
  testsupport::ScriptedDialogs dialogs;
  // Both boxes are scripted before the trigger, because the action does not return until the input
  // box and the refusal after it have been answered.
  dialogs.Expect("Введите новый адрес от 1 до 250", IDOK, "300");
  dialogs.Expect("Задан неверный адрес 300. Адрес должен быть от 1 до 250 !", IDOK);
  form->pmChangeAdr->trigger();
  // 5 is within the range but is the address in use, so it is refused for that reason and the
  // window stays at 5 for the third try.
  dialogs.Expect("Введите новый адрес от 1 до 250", IDOK, "5");
  dialogs.Expect("Новый адрес 5 должен отличаться от старого 5 !", IDOK);
  form->pmChangeAdr->trigger();
  dialogs.Expect("Введите новый адрес от 1 до 250", IDOK, "7");
  dialogs.Expect("Адрес упешно изменен с 5 на 7", IDOK);
  form->pmChangeAdr->trigger();
  EXPECT_EQ(form->Address, 7);
  // The change leaves the port closed but the timer running, so the polling goes on by itself with
  // the new address.
  EXPECT_FALSE(form->PortOpen);
  EXPECT_TRUE(form->Timer1->isActive());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read from the simulator, this shows that the command reached the slave and that the window
    // did not just change its own field.
    EXPECT_EQ(meter_.slaves[0].primary, 7);
    meter_.fault = sim::MbusBus::Fault::kSilent;
    // The fault has to last through both reads below, the one that writes to the status line and
    // the one that also shows the box.
    meter_.fault_count = -1;
  }
  // A silent slave: the text in the status line and the journal only.
  form->mStatusOnly->setChecked(true);
  form->Timer1Timer();
  EXPECT_FALSE(form->DataFresh());
  EXPECT_EQ(form->PanelText(1), "Прибор MBUS не отвечает...");
  // A failed read stops the polling. The next read in this test therefore comes from calling the
  // handler by hand.
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_NE(Journal().find("Прибор MBUS не отвечает..."), std::string::npos);
  // Without it the box comes too.
  form->mStatusOnly->setChecked(false);
  dialogs.Expect("Прибор MBUS не отвечает...", IDOK);
  form->Timer1Timer();
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  form->close();
}

TEST_F(MbusWindow, FreeRequestAndAddressDialog) {
  auto form = Open("5");
  form->Timer1Timer();
  ClearHeard();
  {
    // The runner stands in for the dialog's modal loop: it gets the dialog the window has made,
    // fills it in, and the number it returns is what the window takes as the dialog's result.
    MbusModalScope runner([](QDialog& dialog) {
      auto* cmd = dynamic_cast<TFMbusCmd*>(&dialog);
      if (!cmd) return static_cast<int>(QDialog::Rejected);
      EXPECT_EQ(cmd->ComboBoxA->currentText().toStdString(), "5");
      EXPECT_EQ(cmd->ComboBoxC->currentText().toStdString(), "0x53 Send User Data to Slave SND_UD");
      // The second entry gives C = 0x73, the default 0x53 with the frame count bit set, as the
      // frame checked below shows.
      cmd->ComboBoxC->setCurrentIndex(1);
      cmd->ComboBoxCI->setCurrentIndex(0);
      // Hex with 0x and plain decimal items may be mixed in one list: this one becomes the bytes
      // 01 7A 07.
      cmd->ComboBoxData->setEditText("0x01, 0x7A, 7");
      cmd->CheckBoxUD2->setChecked(true);
      cmd->Button1Click();
      return dialog.result();
    });
    form->mMasterToSlave->trigger();
  }
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  // The length 6 counts C, A, CI and the three data bytes. The checksum adds the same six: 0x73 +
  // 0x05 + 0x51 + 0x01 + 0x7A + 0x07 = 0x14B, of which 0x4B is sent.
  EXPECT_EQ(heard[0], (std::vector<uint8_t>{0x68, 0x06, 0x06, 0x68, 0x73, 0x05, 0x51, 0x01, 0x7A, 0x07, 0x4B, 0x16}));
  EXPECT_EQ(form->PanelText(0), "Запрос успешно выполнен...");
  // Follows from CheckBoxUD2: the next read leaves out its reset and begins with REQ_UD2.
  EXPECT_TRUE(form->SkipReset);
  EXPECT_TRUE(form->Timer1->isActive());
  // The typed data were kept in the history and come back.
  {
    // A second dialog, built while the first one's entries are stored, shows that the text and the
    // check box come from the history and not from the closed dialog.
    TFMbusCmd again(form.get());
    EXPECT_EQ(again.ComboBoxData->currentText().toStdString(), "0x01, 0x7A, 7");
    EXPECT_TRUE(again.CheckBoxUD2->isChecked());
  }
  // The slave now has address 7: the read that follows starts with REQ_UD2.
  form->Address = 7;
  ClearHeard();
  form->Timer1Timer();
  ASSERT_FALSE(Heard().empty());
  EXPECT_EQ(Heard()[0][0], 0x10);
  // Masking with 0xDF clears the frame count bit, so both 0x5B and 0x7B pass; a reset, 0x40, would
  // not.
  EXPECT_EQ((Heard()[0][1] & 0xDF), 0x5B);

  // The address dialog: removals reach the window's list, a choice is read.
  form->Addresses = {"5", "12", "12345678", "250"};
  {
    MbusModalScope runner([](QDialog& dialog) {
      auto* select = dynamic_cast<TSelMbusAdr*>(&dialog);
      if (!select) return static_cast<int>(QDialog::Rejected);
      // Takes the three primary addresses out and leaves the eight-digit one, so row 0 is then
      // 12345678.
      select->pmDelMagClick();
      EXPECT_EQ(select->ListBox1->count(), 1);
      select->ListBox1->setCurrentRow(0);
      select->ListBox1DblClick();
      return dialog.result();
    });
    form->mByAdr->trigger();
  }
  // The dialog works on the window's own vector through a pointer, so the removals are there once
  // it has closed.
  EXPECT_EQ(form->Addresses, (std::vector<std::string>{"12345678"}));
  EXPECT_EQ(form->Address, 0xFD);
  form->close();
}

// A data item that is no byte refuses the request: the box names the item
// and its range, the dialog stays open, nothing is sent and the history is
// not written.
TEST_F(MbusWindow, FreeRequestRefusesADataItemThatIsNoByte) {
  auto form = Open("5");
  // With the timer stopped no poll can put frames on the bus, so an empty Heard() speaks for the
  // request alone.
  form->Timer1->stop();
  // Each slip breaks the byte rule in another way: too large, a letter after the digits, a bad hex
  // digit, a fraction, and hex digits without 0x. The good items beside them must not be the ones
  // named.
  const struct {
    const char* data;
    const char* item;
  } slips[] = {{"1, 300", "«300»"}, {"12a,3", "«12a»"}, {"0x01, 0x1G", "«0x1G»"}, {"7.5", "«7.5»"}, {"FF", "«FF»"}};
  for (const auto& slip : slips) {
    SCOPED_TRACE(slip.data);
    ClearHeard();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(slip.item, IDOK);
    // Starts as false, so the test also fails if the runner is never called or is given some other
    // dialog.
    bool stayed_open = false;
    {
      MbusModalScope runner([&](QDialog& dialog) {
        auto* cmd = dynamic_cast<TFMbusCmd*>(&dialog);
        if (!cmd) return static_cast<int>(QDialog::Rejected);
        cmd->ComboBoxData->setEditText(QString::fromUtf8(slip.data));
        cmd->Button1Click();
        stayed_open = dialog.result() != QDialog::Accepted;
        // The operator gives up on the open dialog.
        return static_cast<int>(QDialog::Rejected);
      });
      form->mMasterToSlave->trigger();
    }
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // rfind() with position 0 looks at the start of the text and nowhere else, so this checks that
    // the message begins with the field's name.
    EXPECT_EQ(dialogs.Shown()[0].text.rfind("Данные: ", 0), 0u) << dialogs.Shown()[0].text;
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(dialogs.Shown()[0].text)) << dialogs.Shown()[0].text;
    EXPECT_NE(dialogs.Shown()[0].text.find("от 0 до 255"), std::string::npos) << dialogs.Shown()[0].text;
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(ParamsIni->SectionExists("FMbusCmd")) << "no history written";
  }
  // Even a dialog ended with OK over a refused list sends nothing.
  {
    ClearHeard();
    testsupport::ScriptedDialogs dialogs;
    // 256 is the first value past a byte. The runner answers Accepted although the click was
    // refused, so the window itself must notice that it has no valid request to send.
    dialogs.Expect("«256»", IDOK);
    MbusModalScope runner([](QDialog& dialog) {
      auto* cmd = dynamic_cast<TFMbusCmd*>(&dialog);
      if (!cmd) return static_cast<int>(QDialog::Rejected);
      cmd->ComboBoxData->setEditText("256");
      cmd->Button1Click();
      return static_cast<int>(QDialog::Accepted);
    });
    form->mMasterToSlave->trigger();
    EXPECT_TRUE(Heard().empty());
  }
  form->close();
}

// A data list longer than a frame takes is refused with a box naming the
// limit: the dialog stays open, nothing is sent (not its first 252 bytes)
// and the history is not written. A list of exactly 252 bytes goes.
TEST_F(MbusWindow, FreeRequestRefusesDataLongerThanAFrame) {
  auto form = Open("5");
  form->Timer1->stop();
  // Builds n items by counting 0 to 9 over and over, so items(12) ends in 9,0,1 and byte i of the
  // frame can be checked as i % 10.
  const auto items = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i % 10);
    return text;
  };
  // 253 is the first length over the limit, 400 one far past it. Both run before the accepted
  // list, since that one may write the history section checked here.
  for (const int n : {253, 400}) {
    SCOPED_TRACE(n);
    ClearHeard();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Данные: не более 252 байтов", IDOK);
    bool stayed_open = false;
    {
      MbusModalScope runner([&](QDialog& dialog) {
        auto* cmd = dynamic_cast<TFMbusCmd*>(&dialog);
        if (!cmd) return static_cast<int>(QDialog::Rejected);
        cmd->ComboBoxData->setEditText(QString::fromStdString(items(n)));
        cmd->Button1Click();
        stayed_open = dialog.result() != QDialog::Accepted;
        return static_cast<int>(QDialog::Accepted);  // even OK over the refused list
      });
      form->mMasterToSlave->trigger();
    }
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, heat::MbusCmdDataRefusal(items(n)));
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(ParamsIni->SectionExists("FMbusCmd")) << "no history written";
  }
  // 252 bytes are a frame's worth: the long frame carries every one.
  ClearHeard();
  {
    MbusModalScope runner([&](QDialog& dialog) {
      auto* cmd = dynamic_cast<TFMbusCmd*>(&dialog);
      if (!cmd) return static_cast<int>(QDialog::Rejected);
      cmd->ComboBoxData->setEditText(QString::fromStdString(items(252)));
      cmd->Button1Click();
      // Here the dialog's own result is passed on, so the frame goes out only if Button1Click()
      // accepted the list.
      return dialog.result();
    });
    form->mMasterToSlave->trigger();
  }
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  ASSERT_EQ(heard[0].size(), 4u + 3u + 252u + 2u);
  // The length byte counts C, A, CI and the data: 3 + 252 = 255, the largest value it can hold.
  // That is where the limit of 252 comes from.
  EXPECT_EQ(heard[0][1], 255);
  // Data start at offset 7, after the four bytes of the frame head and C, A and CI.
  for (size_t i = 0; i < 252; ++i) EXPECT_EQ(heard[0][7 + i], i % 10) << i;
  form->close();
}

TEST_F(MbusWindow, SearchParametersDialog) {
  TMbusParams dialog(nullptr);
  dialog.SetStartAddress(7);
  dialog.SetDeviceCount(3);
  dialog.SetSearchType(1);
  // One spin box serves both search types: type 1 shows the device count, type 0 the start
  // address. The dialog keeps the two values apart and loads the box when the type changes.
  EXPECT_EQ(dialog.UpDownAdr->value(), 3);
  dialog.UpDownAdr->setValue(9);
  dialog.SetSearchType(0);
  EXPECT_EQ(dialog.UpDownAdr->value(), 7) << "the stored start address, not the value typed before the switch";
  // Each rate is one bit of the mask, so 8 | 32 must come back as 40 with neither bit lost and no
  // other added.
  dialog.SetBaudMask(8 | 32);
  dialog.SetParityMask(2);
  EXPECT_EQ(dialog.GetBaudMask(), 40);
  EXPECT_EQ(dialog.GetParityMask(), 2);
  dialog.SetSearchTimeOut(150);
  EXPECT_EQ(dialog.GetSearchTimeOut(), 150);
  // "Начать поиск" stays centred in the bottom panel as the dialog grows;
  // so do the address dialog's "ОК" and its list's bottom edge.
  for (const QSize size : {QSize(446, 396), QSize(700, 520)}) {
    dialog.resize(size);
    dialog.show();
    QApplication::processEvents();
    EXPECT_NEAR(dialog.ButtonOK->geometry().center().x(), size.width() / 2, 1) << size.width();
    EXPECT_GT(dialog.ButtonOK->y(), size.height() - 65);
    EXPECT_LE(dialog.ButtonOK->geometry().bottom(), size.height());
  }
  std::vector<std::string> addresses{"5"};
  // The dialog is given a pointer to the list, so the vector is declared first and outlives it.
  TSelMbusAdr select(nullptr, &addresses);
  for (const QSize size : {QSize(487, 374), QSize(640, 520)}) {
    select.resize(size);
    select.show();
    QApplication::processEvents();
    EXPECT_NEAR(select.ButtonOK->geometry().center().x(), size.width() / 2, 1) << size.width();
    EXPECT_GT(select.ButtonOK->y(), size.height() - 57);
    // The list's bottom edge keeps 77 pixels from the dialog's: at 297 for a height of 374, at 443
    // for 520.
    EXPECT_EQ(select.ListBox1->y() + select.ListBox1->height(), size.height() - 77) << size.height();
  }
}

// A typed search time-out that is no whole number 10..60000 is refused with
// its range when the search is started: the dialog stays open (no search);
// a good value is taken.
TEST_F(MbusWindow, SearchTimeOutOutOfRangeIsRefusedWithItsRange) {
  TMbusParams dialog(nullptr);
  // Covers text, digits with a letter behind, nothing at all, both neighbours of the range (9 and
  // 60001), a negative number and one too long for 32 bits.
  for (const char* text : {"abc", "7x", "", "9", "0", "-5", "60001", "99999999999"}) {
    SCOPED_TRACE(text);
    dialog.EditTimeOut->setText(text);
    EXPECT_FALSE(dialog.TypedSearchTimeOut().has_value());
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("от 10 до 60000", IDOK);
    dialog.ButtonOK->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "no search started";
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(dialogs.Shown()[0].text)) << dialogs.Shown()[0].text;
  }
  // Blanks around the number are allowed. The dialog is the one that refused the texts before, so
  // a refusal leaves it usable.
  dialog.EditTimeOut->setText(" 2500 ");
  dialog.ButtonOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetSearchTimeOut(), 2500);
}

TEST_F(MbusWindow, SecondarySearchFindsBothSlavesThenReadsTheFirst) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.slaves.clear();
    // The numbers 00000011 and 00000021 differ in the tens digit alone, so both slaves answer
    // while that digit is still open. This makes the collision the journal is checked for.
    for (uint8_t n : {11, 21}) {
      sim::MbusSlave slave;
      slave.primary = n;
      slave.identification = n;
      slave.telegrams.push_back(sim::MbusBus::DefaultRecords());
      meter_.slaves.push_back(slave);
    }
  }
  auto form = Open("1");
  form->Timer1->stop();
  {
    MbusModalScope runner([](QDialog& dialog) {
      auto* params = dynamic_cast<TMbusParams*>(&dialog);
      if (!params) return static_cast<int>(QDialog::Rejected);
      params->SetSearchType(1);
      // Must come after SetSearchType(1), which makes the box the device count and loads the
      // stored value into it, overwriting anything set earlier.
      params->UpDownAdr->setValue(2);
      // The search takes a slave that has not answered within the search
      // time-out for absent; the simulated slaves get a loaded machine's
      // answer time (each empty step of the search waits it out once).
      params->SetSearchTimeOut(static_cast<int>(sim::kLoadedMachineAnswerMs));
      return static_cast<int>(QDialog::Accepted);
    });
    // The action returns with the search still running on its own thread, so the checks right
    // after it see the search in progress.
    form->mFindAll->trigger();
  }
  ASSERT_NE(form->SearchThread(), nullptr);
  ASSERT_NE(FindDevice, nullptr);
  EXPECT_TRUE(form->SearchRunning);
  // Commands that use the line wait for the search.
  form->mBroadcastFind->trigger();
  // 0xFE is the address a broadcast would have set; that it is missing shows the command was
  // turned away during the search.
  EXPECT_NE(form->Address, 0xFE);
  // The search needs the event loop to finish and be cleared away, so the results are read once
  // SearchThread() is null again.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->SearchThread() == nullptr; }));
  ASSERT_NE(FindDevice, nullptr);
  ASSERT_EQ(FindDevice->ListBox1->count(), 2);
  EXPECT_EQ(FindDevice->ListBox1->item(0)->text().toStdString(), "11,ABC (2400,EVEN)");
  EXPECT_EQ(FindDevice->ListBox1->item(1)->text().toStdString(), "21,ABC (2400,EVEN)");
  EXPECT_TRUE(FindDevice->finished);
  EXPECT_EQ(form->Addresses, (std::vector<std::string>{"11", "21"}));
  EXPECT_NE(Journal().find("Коллизия!!!"), std::string::npos);
  EXPECT_EQ(form->Address, 0xFD);
  EXPECT_EQ(form->Identification, (std::array<uint8_t, 4>{0x11, 0, 0, 0}));
  // The test stopped this timer before the search, so it is the end of the search that started it,
  // with the first slave found as the address.
  EXPECT_TRUE(form->Timer1->isActive());
  ClearHeard();
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh()) << form->PanelText(1);
  EXPECT_EQ(MbusCell(form->StringGrid1, 1, 1), "11");
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  // Byte 7 is the first byte of the number in the select frame, after the four head bytes, C, A
  // and CI: 11 in BCD is 0x11.
  EXPECT_EQ(heard[0][7], 0x11);
  EXPECT_EQ(heard[0][8], 0x00);
  FindDevice->close();
  QApplication::processEvents();
  form->close();
}

TEST_F(MbusWindow, RegisteredEntriesOpenTheWindow) {
  // The family list is shared by the whole process. Forgetting heat first lets the test register
  // it itself, whatever ran before.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aMBus") continue;
    // Remembers that the entry was met; without it, a missing aMBus entry would skip the checks in
    // the loop and the test would pass.
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Протокол M-BUS ...");
    EXPECT_EQ(entry.direct_tool->data_key, "Mbus");
    EXPECT_EQ(entry.direct_tool->prompt, "M-BUS адрес прибора");
    EXPECT_EQ(entry.direct_tool->status, "Работа с M-BUS устройствами...");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "5", kMbusWindowCom);
    // A window made through the menu entry sets the global FMbus too, as Open() does by hand in
    // the other tests.
    EXPECT_EQ(FMbus, window.get());
    window->close();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TFMbus"), nullptr);
  devkit::ForgetFamily("heat");
}

}  // namespace

namespace {

TEST_F(MbusWindow, SettingsOutliveTheWindow) {
  // These two keys belong to the search dialog but share the window's section. They are written
  // first so that the window's own saving has a chance to lose them.
  ini_->WriteInteger("FMbus", "Mode", 1);
  ini_->WriteInteger("FMbus", "QSecondary", 4);
  {
    auto form = Open("5");
    form->Timer1->stop();
    form->ParityItems[2]->trigger();
    form->SpeedItems[5]->trigger();
    EXPECT_EQ(form->ParityIndex, 2);
    EXPECT_EQ(form->SpeedIndex, 5);
    EXPECT_FALSE(form->PortOpen);
    form->mApplicationResetParam->setChecked(true);
    form->mStatusOnly->setChecked(true);
    form->ExchangeTimeOut = 700;
    form->Addresses = {"5", "12345678"};
    testsupport::ScriptedDialogs dialogs;
    // Below 10 ms, a slip or past a minute: refused with the range, the
    // time-out stays ("abc" and "3" once became 10 ms).
    for (const char* typed : {"3", "abc", "300x", "60001"}) {
      // Each bad entry needs two answers, one for the input box and one for the refusal that
      // follows it.
      dialogs.Expect("Введите таймаут в мс", IDOK, typed);
      dialogs.Expect("введите число от 10 до 60000", IDOK);
      form->mTimeOut->trigger();
      EXPECT_EQ(form->ExchangeTimeOut, 700) << typed;
    }
    // 10 is the lowest value allowed, so the range includes its lower end.
    dialogs.Expect("Введите таймаут в мс", IDOK, "10");
    form->mTimeOut->trigger();
    EXPECT_EQ(form->ExchangeTimeOut, 10);
    // Blanks at the ends and the 0x prefix are both accepted; the value kept is 0x1F.
    dialogs.Expect("Параметр ApplicationReset (HEX число)", IDOK, " 0x1F ");
    form->mApplicationResetParam->trigger();
    EXPECT_EQ(form->mApplicationResetParam->text().toStdString(), "SND_UD C=0x73 ApplicationReset с параметром 0x1F");
    // A slip or a number past FF is refused, the parameter stays ("1G" once
    // went as 0x10, "123" as 0x23).
    for (const char* typed : {"1G", "123", "0x", "-1"}) {
      dialogs.Expect("Параметр ApplicationReset (HEX число)", IDOK, typed);
      dialogs.Expect("введите HEX число от 00 до FF", IDOK);
      form->mApplicationResetParam->trigger();
      EXPECT_EQ(form->ResetParam, 0x1F) << typed;
    }
    EXPECT_EQ(form->mApplicationResetParam->text().toStdString(), "SND_UD C=0x73 ApplicationReset с параметром 0x1F");
    form->close();
  }
  // The first window is closed and destroyed by now, so what this one holds can have come only
  // from the stored settings.
  auto again = Open("5");
  again->Timer1->stop();
  EXPECT_EQ(again->ParityIndex, 2);
  EXPECT_EQ(again->SpeedIndex, 5);
  EXPECT_TRUE(again->ParityItems[2]->isChecked());
  EXPECT_TRUE(again->mApplicationResetParam->isChecked());
  EXPECT_TRUE(again->mStatusOnly->isChecked());
  EXPECT_EQ(again->ResetParam, 0x1F);
  EXPECT_EQ(again->Addresses, (std::vector<std::string>{"12345678", "5"}));
  // Checked in the settings and not in the window, because Open() puts 1000 into ExchangeTimeOut.
  // That also gives the read below time enough on a slow machine.
  EXPECT_EQ(ini_->ReadInteger("FMbus", "TimeOut", 0), 10);
  EXPECT_EQ(ini_->ReadInteger("FMbus", "Mode", 0), 1) << "the search dialog's keys survive the font record";
  EXPECT_EQ(ini_->ReadInteger("FMbus", "QSecondary", 0), 4);
  // The reset with its parameter goes out before the read.
  ClearHeard();
  again->Timer1Timer();
  ASSERT_FALSE(Heard().empty());
  // The length 4 counts C, A, CI and the parameter byte. The checksum is 0x53 + 0x05 + 0x50 + 0x1F
  // = 0xC7.
  EXPECT_EQ(Heard()[0], (std::vector<uint8_t>{0x68, 0x04, 0x04, 0x68, 0x53, 0x05, 0x50, 0x1F, 0xC7, 0x16}));
  again->close();
}

}  // namespace
