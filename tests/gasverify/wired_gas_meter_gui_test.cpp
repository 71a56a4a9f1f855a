// The wired gas-meter window against the simulated meter on a
// pseudo-terminal: a poll fills the grid (screenshot), a new address
// reaches all three records, the valve, a silent meter's box, and the
// window opened from the main window's registered entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QCheckBox>

#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "electricity/ui/merc_find_form.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/gaz_eprom_form.h"
#include "gasverify/ui/wired_gas_meter_form.h"
#include "sim/wired_gas_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/operator_close.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kGazWindowCom = 86;
// Equals 798777, the address that Open passes as text by default; both must name the same meter.
constexpr uint32_t kGazWindowMeter = 12345 + 12 * 65536;

// Column 1 holds the values. A cell without an item reads as empty text, so a missing row fails
// its comparison instead of dereferencing null.
std::string GazCell(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 1);
  return item ? item->text().toStdString() : std::string();
}

class GazWindow : public testsupport::MeterWindowTest<sim::WiredGasMeter, kGazWindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::WiredGasMeter, kGazWindowCom>::SetUp();
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = meter_.AddMeter(12, 12345);
    // Bytes 1 to 4 hold the production date; FF in all four is the state in which the grid shows
    // it as not set.
    m.eprom[1] = m.eprom[2] = m.eprom[3] = m.eprom[4] = 0xFF;
  }
  // The window has no parent, so the returned pointer owns it. The answer limit is raised before
  // any exchange, since a loaded machine can delay the simulator's reply.
  std::unique_ptr<gasverify_ui::TGaz> Open(const std::string& address = "798777") {
    auto form = std::make_unique<gasverify_ui::TGaz>(nullptr, address, kGazWindowCom);
    form->Link().set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs));
    return form;
  }
};

TEST_F(GazWindow, RefreshFillsTheGrid) {
  auto form = Open();
  EXPECT_EQ(form->objectName().toStdString(), "Gaz");
  EXPECT_EQ(form->windowTitle().toStdString(), "Счетчик газа с интерфейсом M-BUS");
  EXPECT_EQ(form->Address(), kGazWindowMeter);
  // Created before the first action that might raise a box, so that boxes are answered by script
  // and recorded instead of waiting for a user.
  testsupport::ScriptedDialogs dialogs;
  ASSERT_TRUE(form->Refresh());
  EXPECT_TRUE(form->DataValid());
  // rfind with position 0 tests for a prefix; what follows the bracket is left open.
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Счетчик газа адрес 798777  [", 0), 0u);
  EXPECT_EQ(GazCell(form->StringGrid1, 1), "001234.5678");
  EXPECT_EQ(GazCell(form->StringGrid1, 2), "21.5");
  EXPECT_EQ(GazCell(form->StringGrid1, 4), "10000 час");
  // Rows 6 and 7 show one serial in two notations: 12 * 65536 + 12345 = 798777.
  EXPECT_EQ(GazCell(form->StringGrid1, 6), "12-12345");
  EXPECT_EQ(GazCell(form->StringGrid1, 7), "798777");
  EXPECT_EQ(GazCell(form->StringGrid1, 8), "7");
  EXPECT_EQ(GazCell(form->StringGrid1, 10), "Не задана");
  EXPECT_EQ(form->PanelText(0), "ОК");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "gasverify_wired_gas_meter_window").empty());
  form->close();
}

TEST_F(GazWindow, NewAddressIsWrittenIntoAllThreeRecordsAndABadOneIsRefused) {
  auto form = Open();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& e = meter_.meters.at(kGazWindowMeter).eprom;
    // Filled with a foreign value, so that a record the window fails to write cannot pass on old
    // contents.
    for (int i = 36; i <= 50; ++i) e[i] = 0xEE;
  }
  testsupport::ScriptedDialogs dialogs;
  // The answer is queued before the click, because the click returns only after the dialog has
  // been dealt with.
  dialogs.Expect("Введите номер", IDOK, "12-12345");
  form->SpeedButtonSetAdr->click();
  EXPECT_EQ(form->PanelText(1), "Выполнена инициализация...") << "the new address is followed by the initialisation";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& m = meter_.meters.at(kGazWindowMeter);
    // The last byte makes the five add up to 256: 0x75 for the serial bytes plus 0x8B.
    const std::vector<uint8_t> copy{0x39, 0x30, 12, 0, 0x8B};
    for (int base : {36, 41, 46}) EXPECT_EQ(std::vector<uint8_t>(m.eprom.begin() + base, m.eprom.begin() + base + 5), copy);
    EXPECT_EQ(m.initialised, 1);
  }
  // The lambda confines the lock to reading the count. Kept over the click, it would block the
  // responder, which needs the same mutex.
  const int heard = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests;
  }();
  // The number lacks the dash between its two parts, so it is refused after the prompt: hence two
  // queued answers.
  dialogs.Expect("Введите номер", IDOK, "1212345");
  dialogs.Expect("Ошибка в серийном номере...", IDOK);
  form->SpeedButtonSetAdr->click();
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(meter_.requests, heard) << "nothing sent for a refused number";
}

TEST_F(GazWindow, ValveAndASilentMeter) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  // The journal is switched on before the valve is used, as the log file is searched for both
  // commands below.
  form->findChild<QAction*>("mLog")->trigger();
  form->SpeedButtonClose->click();
  EXPECT_EQ(form->PanelText(1), "Клапан закрыт...");
  form->SpeedButtonOpen->click();
  EXPECT_EQ(form->PanelText(1), "Клапан открыт...");
  {
    std::ifstream in(DataFolder + "Gaz.log");
    std::stringstream text;
    text << in.rdbuf();
    const size_t closing = text.str().find("Закрыть клапан...");
    ASSERT_NE(closing, std::string::npos) << "each valve command is journalled";
    // The search begins at the closing entry, so this also proves the order: closed first, then
    // opened.
    EXPECT_NE(text.str().find("Открыть клапан...", closing), std::string::npos);
  }
  // The valve was left open by the step above; closing it again gives the simulator a state that
  // can be checked.
  form->SpeedButtonClose->click();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(meter_.meters.at(kGazWindowMeter).valve_closed);
    meter_.fault = sim::WiredGasMeter::Fault::kSilent;
  }
  // With no answer coming, the poll waits out its limit, so a short one keeps the test quick.
  form->Link().set_timeout_ms(200);
  dialogs.Expect("Счетчик газа не отвечает...", IDOK);
  EXPECT_FALSE(form->Refresh());
  EXPECT_FALSE(form->DataValid());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
}

// Runs the window's own timer until the search ends (a generous limit).
void WaitForSearchEnd(gasverify_ui::TGaz& form) {
  QElapsedTimer clock;
  clock.start();
  while (form.Searching() && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(GazWindow, SearchFromAnAddressListsTheMetersThatAnswer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // These meters have 0 in the high word, so their whole serial fits the 0 to 255 range that the
    // search covers.
    meter_.AddMeter(0, 251);
    meter_.AddMeter(0, 253);
  }
  auto form = Open();
  form->show();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте адрес", IDOK, "300");
  dialogs.Expect("от 0 до 255", IDOK);
  form->mStartAdrClick();
  EXPECT_FALSE(form->Searching()) << "an out-of-range start is refused";
  // Starting at 250 keeps the search short while leaving silent addresses around the two that
  // answer.
  dialogs.Expect("Задайте адрес", IDOK, "250");
  dialogs.Expect("Найдены счетчики: 251,253", IDOK);
  form->mStartAdrClick();
  ASSERT_TRUE(form->Searching());
  // The progress window is reached through this global pointer, which is set while a search runs
  // and null again once it has ended.
  ASSERT_NE(MercFind, nullptr);
  EXPECT_EQ(MercFind->windowTitle().toStdString(), "Поиск");
  WaitForSearchEnd(*form);
  EXPECT_FALSE(form->Searching());
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_EQ(form->Address(), kGazWindowMeter) << "the address is restored";
  // Two address prompts, the range refusal and the result make four; the result is the last, at
  // index 3.
  ASSERT_EQ(dialogs.Shown().size(), 4u);
  EXPECT_EQ(dialogs.Shown()[3].caption, "ВНИМАНИЕ");
  form->close();
}

TEST_F(GazWindow, ABrokenSearchRestoresTheAddressWithoutAMessage) {
  auto form = Open();
  form->show();
  testsupport::ScriptedDialogs dialogs;
  form->mFindAllClick();
  ASSERT_TRUE(form->Searching());
  // The button is pressed while the search is under way; the end itself comes through the event
  // loop, so the test still has to wait.
  MercFind->BitBtnBreak->click();
  WaitForSearchEnd(*form);
  EXPECT_FALSE(form->Searching());
  EXPECT_EQ(form->Address(), kGazWindowMeter);
  EXPECT_TRUE(dialogs.Shown().empty());
  form->close();
}

TEST_F(GazWindow, ClockDateCorrectionAndInitialise) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Times taken before and after the two commands bracket the values written, so the checks hold
  // however long the exchanges take.
  const int64_t before = now();
  form->SpeedButtonSetTimeClick();
  form->mDateFactoryClick();
  const int64_t after = now();
  EXPECT_EQ(form->PanelText(1), "Установлена дата производства...");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& m = meter_.meters.at(kGazWindowMeter);
    // The meter's clock counts in units of 4 s. Integer division keeps the order, so the bounds
    // stay valid: seconds 1000 to 1003 all give 250.
    EXPECT_GE(int64_t(m.clock), before / 4);
    EXPECT_LE(int64_t(m.clock), after / 4);
    // The date is stored low byte first in seconds. The top byte is widened before the shift,
    // because from 0x80 up it would not fit a 32-bit int.
    const int64_t made = m.eprom[1] | (m.eprom[2] << 8) | (m.eprom[3] << 16) | (int64_t(m.eprom[4]) << 24);
    EXPECT_GE(made, before);
    EXPECT_LE(made, after);
  }

  // Nothing read yet in this visit: no dialog, nothing sent (it once
  // offered 0,00 and OK wrote the zeros).
  int shown = 0;
  std::vector<std::string> offered;
  std::vector<std::string> typed{"-0,5", "1.0", "0"};
  // Stands in for the operator in modal dialogs: it notes the texts offered, types the current
  // contents of typed and accepts. Both vectors are captured by reference, so changing typed
  // changes what the next dialog receives.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    // A cast to a reference throws if some other dialog is opened, so a wrong one cannot pass
    // unnoticed.
    auto& cor = dynamic_cast<TFGazCor&>(dialog);
    ++shown;
    offered = {cor.EditMin->text().toStdString(), cor.EditMid->text().toStdString(),
               cor.EditMax->text().toStdString()};
    cor.EditMin->setText(QString::fromStdString(typed[0]));
    cor.EditMid->setText(QString::fromStdString(typed[1]));
    cor.EditMax->setText(QString::fromStdString(typed[2]));
    return int(QDialog::Accepted);
  });
  // Takes the lock itself, so it must not be called while mutex_ is held: std::mutex is not
  // recursive.
  const auto requests = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests;
  };
  int heard = requests();
  dialogs.Expect("Коррекция счетчика по адресу 798777 не прочитана", IDOK);
  form->mCorrectionClick();
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(requests(), heard);

  // Read from the meter: its own corrections (15 and -7 steps) are offered.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = meter_.meters.at(kGazWindowMeter);
    m.eprom[20] = 15;
    // F9 is -7 as a signed byte. The value for the minimum is at 20 and the one for the middle
    // flow at 22, each followed by its complement.
    m.eprom[22] = 0xF9;
  }
  ASSERT_TRUE(form->Refresh());
  // The correction dialog: -0,5 % for the minimum writes F9 and its complement 06.
  form->mCorrectionClick();
  ASSERT_EQ(shown, 1);
  const std::string sep(1, foundation::SystemDecimalSeparator());
  // A step is about 0.065 %, so 15 steps show as 0.98 and -7 as -0.46. The texts use the system's
  // decimal separator.
  EXPECT_EQ(offered, (std::vector<std::string>{"0" + sep + "98", "-0" + sep + "46", "0" + sep + "00"}));
  EXPECT_EQ(form->PanelText(1), "Выполнена инициализация...");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& m = meter_.meters.at(kGazWindowMeter);
    EXPECT_EQ(m.eprom[20], 0xF9);
    EXPECT_EQ(m.eprom[21], 0x06);
    // Typed percentages are cut to whole steps towards zero. For 1.0 that is 15 steps, or 0.98 %,
    // as 16 would pass 1.0; it is stored as 0F with the complement F0.
    EXPECT_EQ(m.eprom[22], 15);
    EXPECT_EQ(m.eprom[23], 0xF0);
    EXPECT_EQ(m.eprom[24], 0);
    EXPECT_EQ(m.initialised, 1);
  }
  // 9 % does not fit the meter's byte: refused with its range, nothing written.
  heard = requests();
  // At about 0.065 % a step, 9 % would need some 137 steps, while a signed byte ends at 127, a
  // little above 8 %.
  typed[0] = "9";
  dialogs.Expect("8", IDOK);
  form->mCorrectionClick();
  EXPECT_EQ(requests(), heard);

  // A write that fails part-way (the third byte's answer spoilt, after the
  // read of the corrections just before the write) says which bytes the
  // meter confirmed and which not, and initialises nothing.
  typed = {"0,5", "0", "0"};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::WiredGasMeter::Fault::kWrongChecksum;
    meter_.fault_count = -1;
    // Three good answers pass first: the read of the corrections and the writes of bytes 20 and
    // 21. The write of byte 22 is then the first to be spoilt, and its repeats are spoilt as well.
    meter_.fault_after = 3;
  }
  // 0.5 % is 7 steps, hence 07h and its complement F8h. Byte 22 counts as unconfirmed, not as
  // unwritten: a bad answer does not tell whether the meter stored the value.
  dialogs.Expect("Не удалось записать в EPROM...\nКоррекция записана не полностью.\n"
                 "Подтверждена запись: EPROM[20]=07h, EPROM[21]=F8h\n"
                 "Не подтверждена: EPROM[22], EPROM[23], EPROM[24], EPROM[25]",
                 IDOK);
  form->mCorrectionClick();
  EXPECT_NE(form->PanelText(1).find("Коррекция записана не полностью."), std::string::npos) << form->PanelText(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::WiredGasMeter::Fault::kNone;
    // Still 1 from the successful correction earlier; a partial write must not add a second
    // initialisation.
    EXPECT_EQ(meter_.meters.at(kGazWindowMeter).initialised, 1);
  }

  // "По адресу" to a meter that does not answer, and the broadcast address:
  // the corrections read from 798777 are not offered there, nothing is sent.
  dialogs.Expect("Задайте адрес", IDOK, "17");
  form->mByAdrClick();
  // Choosing an address arms the poll timer. It is stopped before the count is taken, or a poll
  // could add requests and blur the comparison.
  form->PollTimer()->stop();
  heard = requests();
  const int dialogs_before = shown;
  dialogs.Expect("Коррекция счетчика по адресу 17 не прочитана", IDOK);
  form->mCorrectionClick();
  // Selects address 0, which names no single meter, so a correction is refused there too.
  form->mBroadcastFindClick();
  form->PollTimer()->stop();
  dialogs.Expect("по широковещательному адресу", IDOK);
  form->mCorrectionClick();
  EXPECT_EQ(shown, dialogs_before);
  EXPECT_EQ(requests(), heard);
  // The runner refers to local variables of this test, so it must not stay installed after they
  // are gone.
  foundation::SetModalRunner(previous);
}

TEST_F(GazWindow, EpromAndRamDumpsAndTheJournal) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = meter_.meters.at(kGazWindowMeter);
    // XOR with a constant gives each address its own value, so a cell shown in the wrong place is
    // noticed.
    for (int i = 0; i < 256; ++i) m.eprom[i] = static_cast<uint8_t>(i ^ 0x5A);
    m.ram[2][0x10] = 0xAB;
  }
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  form->findChild<QAction*>("mLog")->trigger();
  form->EpromDump();
  ASSERT_NE(form->LastDump(), nullptr);
  gasverify_ui::TFormEprom& dump = *form->LastDump();
  // Row 0 and column 0 are headings, so cell (16, 16) is address 15 * 16 + 15 = 255, and FF ^ 5A =
  // A5.
  EXPECT_EQ(dump.StringGrid1->item(16, 16)->text().toStdString(), "A5");
  EXPECT_EQ(dump.StringGrid1->item(1, 2)->text().toStdString(), "5B");
  EXPECT_EQ(dump.StringGrid1->item(0, 1)->text().toStdString(), "x0");
  EXPECT_EQ(dump.StringGrid1->item(2, 0)->text().toStdString(), "01x");
  // The arguments are column, then row, the reverse of item(): column 2 in row 1 is address 1.
  dump.CellClick(2, 1);
  EXPECT_EQ(dump.PanelText(0).toStdString(), "Адрес: 1  [0x01]");
  // The int takes the byte at the clicked address as its low half and the next one as its high
  // half: 5B at 1 and 58 at 2 give 0x585B = 22619.
  EXPECT_EQ(dump.PanelText(2).toStdString(), "Значение int: 22619  [0x585B]");
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(dump, "gasverify_gaz_eprom_dump").empty());
  dump.close();

  dialogs.Expect("Введите номер банка", IDOK, "2");
  form->RamDump();
  ASSERT_NE(form->LastDump(), nullptr);
  // The title gives the bank's start address: 2 * 256 = 512, or 0x200, so the first row is headed
  // 20x.
  EXPECT_EQ(form->LastDump()->windowTitle().toStdString(), "Содержимое RAM [512]");
  EXPECT_EQ(form->LastDump()->StringGrid1->item(0, 0)->text().toStdString(), "Адр");
  EXPECT_EQ(form->LastDump()->StringGrid1->item(1, 0)->text().toStdString(), "20x");
  // Offset 0x10 of the bank is address 0x210, the first data cell of the second data row.
  EXPECT_EQ(form->LastDump()->StringGrid1->item(2, 1)->text().toStdString(), "AB");
  form->LastDump()->close();
  // One past the last bank number: the prompt is followed by the range message.
  dialogs.Expect("Введите номер банка", IDOK, "256");
  dialogs.Expect("от 0 до 255", IDOK);
  form->RamDump();
  form->close();
  std::ifstream in(DataFolder + "Gaz.log");
  std::stringstream text;
  text << in.rdbuf();
  // 224 is close to the end of the 256 bytes, so finding it shows that the requests went on to the
  // tail of the EPROM.
  EXPECT_NE(text.str().find("Запрос данных EPROM...Адрес=224"), std::string::npos);
  EXPECT_NE(text.str().find("Установка банка Bank=2"), std::string::npos);
  EXPECT_NE(text.str().find("Счетчик газа адрес 798777  ["), std::string::npos) << "the caption when the port opens";
}

TEST_F(GazWindow, AddressChoicesAndAutomaticRefresh) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте адрес", IDOK, "17x");
  dialogs.Expect("17x", IDOK);
  form->mByAdrClick();
  EXPECT_EQ(form->Address(), kGazWindowMeter) << "a typed address that is no number is refused";
  // A refused address must leave polling off as well, whereas the accepted one below starts it.
  EXPECT_FALSE(form->PollTimer()->isActive());
  dialogs.Expect("Задайте адрес", IDOK, "17");
  form->mByAdrClick();
  EXPECT_EQ(form->Address(), 17u);
  EXPECT_TRUE(form->PollTimer()->isActive());
  form->mBroadcastFindClick();
  EXPECT_EQ(form->Address(), 0u);
  form->PollTimer()->stop();

  // With "Автообновление" a good poll re-arms the timer at 10 s.
  dialogs.Expect("Задайте адрес", IDOK, std::to_string(kGazWindowMeter));
  form->mByAdrClick();
  // The timer armed by the address choice is stopped, so the poll awaited below is the one started
  // by the check box.
  form->PollTimer()->stop();
  form->CheckBoxAuto->setChecked(true);
  form->show();
  QElapsedTimer clock;
  clock.start();
  while (form->PanelText(0) != "ОК" && clock.elapsed() < testsupport::kHungTestMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(form->PanelText(0), "ОК");
  EXPECT_TRUE(form->PollTimer()->isActive());
  // The interval is looked at after the good poll, when the timer has been armed again.
  EXPECT_EQ(form->PollTimer()->interval(), 10000);
  form->close();
}

// The window's size and its grid's column widths come back in the next
// window; "Col0" and "Col1" are written as well.
// A silent meter while "Автообновление" polls it: each exchange waits up to
// 3 s for three tries. An Esc, a click on "Закрыть окно" or the window's
// close, posted from another thread as soon as the meter has heard the
// poll's first request, is taken within half a second, the poll ends with
// no further request and no error box.
TEST_F(GazWindow, ASilentMeterLetsTheWindowCloseDuringThePoll) {
  for (const auto& [way, name] : testsupport::kCloseWays) {
    SCOPED_TRACE(name);
    auto form = Open();
    testsupport::ScriptedDialogs dialogs;
    int heard = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = sim::WiredGasMeter::Fault::kSilent;
      // The simulator outlives the passes of this loop and its count keeps growing, so each pass
      // measures from its own starting value.
      heard = meter_.requests;
    }
    bool finished = false;
    QElapsedTimer posted;
    qint64 taken_ms = -1;
    int heard_at_close = 0;
    // Runs at the moment the window finishes and freezes both the delay and the request count; the
    // count is compared again later to show that nothing was sent after the close.
    QObject::connect(form.get(), &QDialog::finished, [&] {
      if (posted.isValid()) taken_ms = posted.elapsed();
      std::lock_guard<std::mutex> lock(mutex_);
      heard_at_close = meter_.requests;
      finished = true;
    });
    form->show();
    // Prepared on the window's thread, once the window is shown; the other thread merely calls the
    // function returned.
    const std::function<void()> post = testsupport::PrepareClose(way, form.get(), form->SpeedButtonExit);
    // The poll's request heard, the operator's event is posted from outside
    // the window's thread, which is then inside the exchange.
    std::atomic<bool> stop{false};
    // Looks at the count every millisecond and gives up the lock in between, since the responder
    // needs it to count and handle the request.
    std::thread operator_thread([&] {
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (meter_.requests > heard) break;
        }
        // Lets the thread end if no poll is ever heard; without it the join below would wait for
        // good.
        if (stop) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Started before the event is posted, so that the time covers the whole wait and is already
      // valid when the finished handler reads it.
      posted.start();
      post();
    });
    // Starts the polling, and only once the thread above is watching for its first request.
    form->CheckBoxAuto->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < testsupport::kHungTestMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Read after processEvents has returned, so it includes the time the poll needs to unwind,
    // while taken_ms stops at the window's finish.
    const qint64 ended_ms = posted.isValid() ? posted.elapsed() : -1;
    stop = true;
    // Joined before the first ASSERT: an early return with the thread still joinable would
    // terminate the program.
    operator_thread.join();
    ASSERT_TRUE(finished);
    // Stays at -1 if the window finished before the operator's event was posted.
    EXPECT_GE(taken_ms, 0);
    EXPECT_LT(taken_ms, 500) << "the window takes the event during the exchange";
    EXPECT_LT(ended_ms, 500) << "the poll ends with the window";
    EXPECT_EQ(form->TicksRun(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->PollTimer()->isActive());
    EXPECT_TRUE(dialogs.Shown().empty()) << "no error box over a closed window";
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.requests, heard_at_close) << "no try after the close";
    // One request beyond the starting count: the first try was sent, and its repeats were dropped.
    EXPECT_EQ(heard_at_close, heard + 1);
  }
}

TEST_F(GazWindow, SizeAndColumnWidthsAreKeptForTheNextWindow) {
  {
    auto form = Open();
    form->resize(700, 520);
    form->StringGrid1->setColumnWidth(0, 250);
    form->StringGrid1->setColumnWidth(1, 180);
    // The settings are written by the time close returns, and the first window is destroyed with
    // this block, so the second can take its layout only from what was stored.
    form->close();
  }
  // The default of 0 differs from the widths set, so a missing key fails the check.
  EXPECT_EQ(ParamsIni->ReadInteger("Gaz", "Col0", 0), 250);
  EXPECT_EQ(ParamsIni->ReadInteger("Gaz", "Col1", 0), 180);
  auto again = Open();
  EXPECT_EQ(again->width(), 700);
  EXPECT_EQ(again->height(), 520);
  EXPECT_EQ(again->StringGrid1->columnWidth(0), 250);
  EXPECT_EQ(again->StringGrid1->columnWidth(1), 180);
  again->close();
}

TEST_F(GazWindow, RegisteredEntryOpensTheWindow) {
  // An earlier registration is dropped first, so the entry found below comes from the function
  // registered here.
  devkit::ForgetFamily("gasverify");
  devkit::RegisterFamily("gasverify", &gasverify_ui::RegisterWiredGasMeter);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aGazG4") continue;
    found = true;
    // An ASSERT, because the lines below go through direct_tool and must not run without it.
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Счетчик газа ИРБАС-УВ G4 ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Сетевой адрес счетчика");
    EXPECT_EQ(entry.direct_tool->max_length, 30);
    EXPECT_EQ(entry.direct_tool->data_key, "GazG4");
    EXPECT_EQ(entry.direct_tool->default_address, "0");
    auto window = entry.direct_tool->make_window(nullptr, "5", kGazWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "Gaz");
  }
  // Without this check a missing entry would pass, as the loop would skip everything.
  EXPECT_TRUE(found);
  // The registry is shared by the whole process, so the family is removed again for the tests that
  // follow.
  devkit::ForgetFamily("gasverify");
}

}  // namespace
