// The TURON window on an FNV-M controller (simulated on an in-memory port)
// with the stand at a line address and a 1-Wire bus model holding DS1820
// codes: the search, compare and placement, the save with its read-back,
// the state block, and the line held while the window is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

#include <memory>
#include <string>
#include <vector>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "foundation/number_text.h"
#include "gasstand/ui/turon_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/line_stands_sim.h"
#include "support/fake_com.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// The simulated stand and every form in these tests use this one address; a form opened with
// another would find no device on the line.
constexpr uint8_t kTuronLine = 12;

// CRC-8/MAXIM from its catalogue entry (reflected 0x8C, start 0), apart
// from the program's.
uint8_t OracleCrc(const uint8_t* bytes, size_t n) {
  // Works bit by bit, low bit first: the single byte 0x01 gives 0x5E. Run over seven code bytes it
  // yields the eighth; run over all eight of an intact code it yields 0. The tests use both.
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
  }
  return crc;
}

std::vector<std::string> Lines(QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

// Two-byte values are stored low byte first, so 0x10, 0x27 is 0x2710 = 10000. Byte 1 is what the
// form shows as QTest, and the bytes left at zero include 36, which a test later sets to make the
// current unreadable.
std::vector<uint8_t> StateBlock() {
  std::vector<uint8_t> b(38, 0);
  b[0] = 5;
  b[1] = 9;
  b[2] = 0x10;
  b[3] = 0x27;  // 10000 s
  b[8] = 0x58;
  b[9] = 0x01;  // row 1: 344/16 = 21.5
  // 0xFFF0 has to be read as signed: -16 / 16 = -1. Taken as unsigned it would show 4095.
  b[10] = 0xF0;
  b[11] = 0xFF;  // row 2: -1
  b[34] = 15;    // 3 A
  // This is a bit mask: bit 1 stands for row 2, which turns that row's label red and gives the log
  // line ERR--0002.
  b[35] = 0x02;  // row 2 faulty
  return b;
}

// Puts a simulated stand behind the global CurrentConnection, which the form uses. Bytes go from
// the connection to the fake port, whose responder feeds them to the controller simulator, and
// from there to the devices at the line address. Tests set up model_, press the form's buttons,
// then check both the form and model_.
class TuronWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    controllers::RegisterControllerConnectionKinds();
    model_ = std::make_shared<sim::TuronModel>();
    model_->state_block = StateBlock();
    line_.SetDevice(kTuronLine, sim::TuronDevice(model_));
    fnvm_ = std::make_unique<sim::FnvMSim>(line_);
    // The block commands are served from the same model as the line device above, so both ways of
    // access see one state.
    fnvm_->SetBlockDevice(kTuronLine, sim::TuronBlocks(model_));
    auto port = std::make_unique<testsupport::FakeCom>();
    port->SetResponder([this](const std::vector<uint8_t>& bytes) { return fnvm_->Feed(bytes); });
    connection_ = std::make_unique<TFNV_MConnection>("1", std::move(port));
    ASSERT_TRUE(connection_->Open() && connection_->Connect());
    saved_ = CurrentConnection;
    CurrentConnection = connection_.get();
  }
  // The global holds a plain pointer to a connection the fixture owns. TearDown runs before the
  // members are destroyed, so the pointer is put back while the connection still exists.
  void TearDown() override { CurrentConnection = saved_; }

  std::shared_ptr<sim::TuronModel> model_;
  sim::LineBusSim line_;
  std::unique_ptr<sim::FnvMSim> fnvm_;
  // Declared after line_ and fnvm_ and so destroyed before them: the port's responder inside this
  // connection calls fnvm_, which was built on line_.
  std::unique_ptr<TFNV_MConnection> connection_;
  TZVDConnection* saved_ = nullptr;
};

TEST_F(TuronWindow, SearchComparePlaceSaveAndReadBack) {
  const auto a = sim::Ds1820Code({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Both codes start with the family byte 0x10; the next byte is 0x00 in one and 0x10 in the
  // other. Sent low bit first, they part at bit 8 + 4 = 12, so the search must follow both
  // branches on one input.
  const auto b = sim::Ds1820Code({0x10, 0x11, 0x22, 0x33, 0x44, 0x55});  // differs from a first at bit 12
  const auto c = sim::Ds1820Code({1, 2, 3, 4, 5, 6});
  model_->inputs = {std::vector<sim::OneWireCode>{a, b}, std::vector<sim::OneWireCode>{c}};
  // The stand holds `a` for place 2 (cells 30..35).
  for (int j = 0; j < 6; ++j) model_->cells[30 + j] = a[j + 1];

  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuronLine);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд ТУРОН  (ADR=12)");
  // No button has been pressed yet, so opening the window has read the stand. The cells hold just
  // the six middle bytes; the leading 10 and the closing CRC are added by the form.
  EXPECT_EQ(form.AdrLabels[1]->text().toStdString(), "10 00 11 22 33 44 55 " + [&] {
    char t[4];
    std::snprintf(t, sizeof t, "%02X", a[7]);
    return std::string(t);
  }() + " ");
  EXPECT_EQ(form.NumLabels[11]->text().toStdString(), "12 (29-30)");

  std::vector<int> gauge;
  // Qt emits valueChanged only when the value really changes, so repeated settings of one
  // percentage add no entry.
  QObject::connect(form.G, &QProgressBar::valueChanged, [&gauge](int percent) { gauge.push_back(percent); });
  form.BTN_Search_ROMClick();
  EXPECT_EQ(gauge, (std::vector<int>{0, 48, 100})) << "the second input's pass starts at 4 codes x 12";
  const auto lines = Lines(form.ListTD);
  int crc_lines = 0;
  for (const auto& line : lines)
    if (line.find(" CRC=") != std::string::npos) {
      ++crc_lines;
      // The CRC printed is taken over all eight bytes, check byte included, so an intact code
      // shows 00.
      EXPECT_NE(line.find(" CRC=00"), std::string::npos) << line;
    }
  EXPECT_EQ(crc_lines, 3);
  EXPECT_EQ(lines.back(), "Поиск закончен");
  EXPECT_EQ(form.L_G->text().toStdString(), "Поиск датчиков DS1820 - закончен");
  EXPECT_EQ(model_->closes, 1);
  for (const auto& code : {a, b, c}) EXPECT_EQ(OracleCrc(code.data(), 8), 0);
  auto& places = form.Places();
  EXPECT_EQ(places.found[0], a);
  EXPECT_EQ(places.found[1], b);
  // Found codes are kept in groups of four per input, so the first code of input 2 lands at index
  // 4 even though input 1 gave just two.
  EXPECT_EQ(places.found[4], c);

  form.BTN_CompareClick();
  // The states met in these tests are 0 for a place that could not be read, 1 for a code confirmed
  // by the comparison, 2 for a code placed but not saved, and 3 after the save's read-back.
  EXPECT_EQ(places.states[1], 1);
  EXPECT_EQ(places.matched[0], 1);
  form.BTN_PalseClick();
  // b goes to the first empty place of input 1, c to the first of input 2.
  EXPECT_EQ(places.codes[0], b);
  EXPECT_EQ(places.codes[4], c);
  EXPECT_EQ(places.states[0], 2);

  form.SaveROMClick();
  for (int j = 0; j < 6; ++j) {
    // A place with index p starts at cell 24 + 6 * p, so index 4 starts at 48. Bytes 1 to 6 of the
    // code are stored, without the family byte and the CRC.
    EXPECT_EQ(model_->cells[24 + j], b[j + 1]) << j;
    EXPECT_EQ(model_->cells[24 + 24 + j], c[j + 1]) << j;
  }
  EXPECT_EQ(model_->closes, 2);
  // The read-back shows what the stand now holds.
  EXPECT_EQ(places.codes[0], b);
  EXPECT_EQ(places.codes[4], c);
  EXPECT_EQ(places.states[0], 3);
  EXPECT_TRUE(form.AdrLabels[0]->styleSheet().contains("silver"));
  form.PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_turon_setup").empty());
  form.close();
}

TEST_F(TuronWindow, AnUnreadPlaceShowsRedAndASaveLeavesItsCells) {
  model_->silent_cells = {36};  // place 3's first cell
  model_->cells[37] = 0x42;
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuronLine);
  form.ReadSlots();
  auto& places = form.Places();
  // One silent cell is enough to mark the whole place unread, although the bytes that did answer
  // are kept, as the 0x42 below shows.
  EXPECT_EQ(places.states[2], 0);
  EXPECT_TRUE(form.AdrLabels[2]->styleSheet().contains("red"));
  EXPECT_EQ(places.codes[2][2], 0x42);
  EXPECT_EQ(places.codes[2][7], OracleCrc(places.codes[2].data(), 7)) << "still a computed eighth byte";
  // The cell answers again before the save, so a write would succeed. Only the form's record of
  // the failed read keeps 0x99 from being overwritten.
  model_->silent_cells.clear();
  model_->cells[36] = 0x99;
  model_->received.clear();
  form.SaveROMClick();
  EXPECT_EQ(model_->cells[36], 0x99) << "the unread place keeps the stand's bytes";
  EXPECT_EQ(places.codes[2][1], 0x99) << "the read-back shows it";
  form.close();
}

TEST_F(TuronWindow, ASaveWritesNoByteIntoACellItCouldNotSelect) {
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuronLine);
  form.ReadSlots();
  auto& places = form.Places();
  places.codes[0] = sim::Ds1820Code({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
  places.edited[0] = true;  // as the placement gives it
  // Place 1's third cell stops answering between the read and the save:
  // its byte must not land in the cell selected before it.
  model_->silent_cells = {26};
  model_->cells[26] = 0x5A;
  form.SaveROMClick();
  EXPECT_EQ(model_->cells[24], 0xA1);
  EXPECT_EQ(model_->cells[25], 0xA2) << "the byte of the unselected cell went into the one before it";
  EXPECT_EQ(model_->cells[26], 0x5A);
  // The save goes on after the failed cell: the fourth byte still reaches its own cell, with no
  // shift caused by the skipped one.
  EXPECT_EQ(model_->cells[27], 0xA4);
  form.close();
}

TEST_F(TuronWindow, UpDownStayWithinTheirInputAndDeleteZeroes) {
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuronLine);
  auto& places = form.Places();
  // Each code carries its place number in byte 1, so the checks can tell which code moved where.
  for (int p = 0; p < 12; ++p) places.codes[p][1] = static_cast<uint8_t>(p + 1);
  form.ADR_TDClick(form.AdrLabels[4]);
  EXPECT_EQ(form.Selected(), 4);
  form.BTN_UPClick();
  EXPECT_EQ(form.Selected(), 4) << "place 5 is the first of input 2";
  form.ADR_TDClick(form.AdrLabels[3]);
  form.BTN_DOWNClick();
  EXPECT_EQ(form.Selected(), 3);
  form.BTN_UPClick();
  EXPECT_EQ(form.Selected(), 2);
  // Moving up swaps the two codes and the selection follows the moved one: 4 is now at index 2 and
  // 3 at index 3.
  EXPECT_EQ(places.codes[2][1], 4);
  EXPECT_EQ(places.codes[3][1], 3);
  form.BTN_DELETEClick();
  EXPECT_EQ(places.codes[2], gasstand::TuronCode{});
  // The header label selects place 1 and stays red.
  form.ADR_TDClick(form.ADR_TD);
  EXPECT_EQ(form.Selected(), 0);
  EXPECT_TRUE(form.ADR_TD->styleSheet().contains("red"));
  form.close();
}

TEST_F(TuronWindow, StateBlockAndTheBlockCommands) {
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormTuron form(nullptr, kTuronLine);
  form.PollState();
  EXPECT_EQ(form.Label1->text().toStdString(), "38");
  EXPECT_EQ(form.L_STATE->text().toStdString(), "Тестирование завершено. Установка исправна");
  EXPECT_EQ(form.L_Time->text().toStdString(), "Time=10000[сек]");
  EXPECT_EQ(form.L_QT->text().toStdString(), "QTest=9");
  // The separator comes from the system, so the expected text is built at run time and holds under
  // any locale.
  EXPECT_EQ(form.TLabels[0]->text().toStdString(),
            std::string("TA1=21") + foundation::SystemDecimalSeparator() + "5[°C]");
  EXPECT_EQ(form.TLabels[1]->text().toStdString(), "TA2=-1[°C]");
  EXPECT_TRUE(form.TLabels[1]->styleSheet().contains("red"));
  EXPECT_EQ(form.L_I->text().toStdString(), "I=3[A]");
  const auto log = Lines(form.ListLog);
  ASSERT_EQ(log.size(), 3u);
  // The words are printed in hex with at least four digits. A negative reading is widened to 32
  // bits first, so -16 appears as FFFFFFF0 beside 0158.
  EXPECT_EQ(log[1].rfind("T=0158 FFFFFFF0 0000 ", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "ERR--0002");

  model_->state_block[36] = 0x40;
  form.PollState();
  EXPECT_EQ(form.L_I->text().toStdString(), "I= ? ");

  form.NTP->setText("7");
  form.ButWR40Click();
  ASSERT_FALSE(model_->blocks.empty());
  EXPECT_EQ(model_->blocks.back().first, 40);
  ASSERT_EQ(model_->blocks.back().second.size(), 28u);
  EXPECT_EQ(model_->blocks.back().second[0], 7);
  uint8_t sum = 0;
  for (uint8_t v : model_->blocks.back().second) sum = static_cast<uint8_t>(sum + v);
  // If the other bytes add up to S modulo 256, the closing byte is 255 - S, and the sum of all 28
  // is 0xFF. With 7 as the only non-zero byte it would be 0xF8.
  EXPECT_EQ(sum, 0xFF) << "the complement of the sum closes the block";

  // 300 does not fit a byte and would be sent as 44 if cut. The block count taken here proves that
  // nothing goes out once the message is answered.
  const size_t sent = model_->blocks.size();
  form.NTP->setText("300");
  dialogs.Expect("300", IDOK);
  form.Button2Click();
  EXPECT_EQ(model_->blocks.size(), sent) << "an out-of-range number is refused";

  // A connection without block commands: "T1= ?" in the twelve labels.
  TRawRS232Connection raw;
  CurrentConnection = &raw;
  form.PollState();
  for (QLabel* label : form.TLabels) EXPECT_EQ(label->text().toStdString(), "T1= ?");
  // raw is declared after form and is destroyed first, so the global must not keep pointing at it.
  // The window shown next again works with the simulated controller.
  CurrentConnection = connection_.get();
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_turon_state").empty());
  form.close();
}

TEST_F(TuronWindow, TheLineSearchOpensItForItsKind) {
  // The registry outlives a single test, so the name is cleared before registering and again at
  // the end, leaving nothing for other tests.
  devkit::ForgetFamily("gasstand_turon_test");
  devkit::RegisterFamily("gasstand_turon_test", &gasstand_ui::RegisterTuron);
  EXPECT_NE(devkit::FindLineBlockWindow(46, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("gasstand_turon_test");
}

}  // namespace
