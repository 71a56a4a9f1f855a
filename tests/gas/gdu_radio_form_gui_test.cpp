// "Сигнализатор ГДУ-31" over a fake workbench fed with scripted packets:
// tiles from the modules' packets, the module panel, the threshold and
// identifier writes from the tiles' menus, the sensing element calibrated
// and read through the pass-through, the EPROM dump, the firmware update and
// the shortcut. The window leaves a screenshot.

#include "gas/ui/gdu_radio_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/late_charts.h"
#include "gas/gdu_radio_stream.h"
#include "gas/ui/gdu_radio_tiles.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first value is the number and the second the year; the window shows them the other way
// round, as 23-1077.
constexpr BLOCK_ID kZut{1077, 23};
constexpr BLOCK_ID kKio{7, 22};

// Stands in for the main window: every call is recorded in a vector and nothing is sent, so a test
// compares what the form asked for and feeds the module's answers itself. Identifiers are kept as
// plain values to make the records easy to compare.
struct FakeHost : gas_ui::GduWindowHost {
  struct Write {
    uint32_t id;
    uint8_t address;
    Bytes data;
    std::string text;
    // When the identifier is changed, this holds the new one while id still holds the old one the
    // write goes to.
    uint32_t done_on;
  };
  std::vector<std::pair<uint32_t, gas::GduCommand>> requests;
  std::vector<Write> writes;
  std::vector<std::pair<uint8_t, uint8_t>> reads;
  std::vector<std::pair<uint8_t, uint32_t>> params;
  // Control code and data of each pass-through packet in the order sent; the tests rely on that
  // order and on the count.
  std::vector<std::pair<uint8_t, Bytes>> stream;
  std::vector<uint32_t> firmware;
  std::vector<std::pair<std::string, std::string>> shortcuts;
  // Handed back by AskBlockId in place of a dialog. While it is empty the form gets no identifier.
  std::optional<BLOCK_ID> answer_id;
  std::string asked_caption;
  bool firmware_chosen = true;

  void SendDynamentRequest(BLOCK_ID id, gas::GduCommand command) override { requests.push_back({id.Value(), command}); }
  void SendStreamPacket(BLOCK_ID, uint8_t control, std::span<const uint8_t> data) override {
    stream.push_back({control, Bytes(data.begin(), data.end())});
  }
  bool QueueEpromWrite(BLOCK_ID id, uint8_t address, std::span<const uint8_t> data, const std::string& text,
                       BLOCK_ID done_on) override {
    writes.push_back({id.Value(), address, Bytes(data.begin(), data.end()), text, done_on.Value()});
    return true;
  }
  bool QueueEpromRead(BLOCK_ID, uint8_t address, uint8_t count) override {
    reads.push_back({address, count});
    return true;
  }
  bool QueueParamWrite(BLOCK_ID, uint8_t param, uint32_t value) override {
    params.push_back({param, value});
    return true;
  }
  std::optional<BLOCK_ID> AskBlockId(const std::string& caption, BLOCK_ID) override {
    asked_caption = caption;
    return answer_id;
  }
  // With firmware_chosen off it returns false and records nothing, as if no update had been
  // started.
  bool StartFirmwareUpdate(BLOCK_ID id) override {
    if (!firmware_chosen) return false;
    firmware.push_back(id.Value());
    return true;
  }
  bool CreateShortcut(const std::string& name, const std::string& key) override {
    shortcuts.push_back({name, key});
    return true;
  }
};

// Builds a radio packet: size, type, number with the low byte first, year, then the body from byte
// 5. For kZut bytes 2 to 4 are 0x35, 0x04, 0x17. The rest stays zero. The size must be at least 5
// plus the body, or the copy would run past the end, and at most 255 to fit byte 0.
Bytes Packet(uint8_t type, BLOCK_ID id, const Bytes& body, size_t size) {
  Bytes p(size, 0);
  p[0] = static_cast<uint8_t>(size);
  p[1] = type;
  p[2] = id.Number & 0xFF, p[3] = id.Number >> 8, p[4] = id.Year;
  std::copy(body.begin(), body.end(), p.begin() + 5);
  return p;
}

// The element type is the only body byte; the other fields are placed by their offset in the whole
// packet: word at 10, state at 12, value at 14, each integer low byte first. The float is copied
// bytewise, as offset 14 need not be aligned for it.
Bytes SensorPacket(BLOCK_ID id, uint8_t element, uint16_t state, float value, uint16_t word = 2000) {
  Bytes p = Packet('Y', id, {element}, 21);
  p[10] = word & 0xFF, p[11] = word >> 8;
  p[12] = state & 0xFF, p[13] = state >> 8;
  std::memcpy(&p[14], &value, 4);
  p[18] = 88;
  return p;
}

// An 'X' packet: control code and the data.
Bytes StreamPacket(BLOCK_ID id, uint8_t control, const Bytes& data) {
  // Body byte 0 stays zero, so the control code is at packet byte 6 and the data start at byte 7.
  // That makes 7 bytes plus the data, and the size of data + 8 leaves one zero byte at the end.
  Bytes body(2 + data.size(), 0);
  body[1] = control;
  std::copy(data.begin(), data.end(), body.begin() + 2);
  return Packet('X', id, body, data.size() + 8);
}

QString Q(const char* text) { return QString::fromUtf8(text); }

std::vector<std::string> Lines(QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

// Owns the form and drives it by hand: packets go in through Feed(), time passes only in Steps(),
// and what the form sends is found in host_. Message boxes and input dialogs are answered by
// dialogs_, so each one has to be announced before the call that opens it.
class GduFormTest : public ::testing::Test {
 protected:
  GduFormTest() {
    testsupport::EnsureApp();
    form_ = new gas_ui::TFormGd(nullptr, &host_, nullptr);
    // Both timers are stopped so that no tick comes in while events are processed; the tests call
    // the handlers themselves and can count on the number of ticks.
    form_->Timer1->stop();
    form_->Timer2->stop();
    // The form reads the fixture's clock, so its timeouts do not depend on the speed of the
    // machine.
    form_->Now = [this] { return now_; };
    form_->resize(800, 640);
    // Needed for the visibility checks: isVisible() is false for any child of a window that is not
    // shown.
    form_->show();
  }
  // The form holds a pointer to host_ and a clock that uses this object. Deleting it in the
  // destructor body ends it before those members are destroyed.
  ~GduFormTest() override { delete form_; }

  void Feed(const Bytes& p) { form_->HandleRadioPacket(p); }
  // The 50-ms steps over `ms`.
  void Steps(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      // The clock moves before the handler runs, so the handler sees the new time. A length that
      // is no multiple of 50 is rounded up to a whole step.
      now_ += 50;
      form_->Timer2Timer();
    }
  }
  // A module has no tile until its first packet, so one is fed before the tile is looked up.
  // Selecting it makes the module current, which the panel's buttons work on.
  gas_ui::TFrameGd* OpenZut(uint8_t element, uint16_t state = 0, float value = 0.5f) {
    Feed(SensorPacket(kZut, element, state, value));
    gas_ui::TFrameGd* tile = form_->gd_list().FindById(kZut);
    EXPECT_NE(tile, nullptr);
    if (tile) tile->OnSelect(tile);
    return tile;
  }

  FakeHost host_;
  gas_ui::TFormGd* form_ = nullptr;
  uint32_t now_ = 1000;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(GduFormTest, ModulesBecomeTilesAndTheChosenOneFillsThePanel) {
  // Creating the form also sets the global pointer to it.
  EXPECT_EQ(gas_ui::FormGd, form_);
  // Three packets give two lists of tiles: the two sensor packets differ in the year of the
  // identifier only and must not share a tile, and the packet of type 198 goes to the other list.
  Feed(SensorPacket(kZut, 1, 10, -0.2f));
  Feed(SensorPacket({1077, 24}, 0, 0x0044, 0));
  Feed(Packet(198, kKio, {0, 0, 0, 0, 0, 1, 2, 6}, 23));
  // Fatal checks, because the lines below take tiles by index.
  ASSERT_EQ(form_->gd_list().Count(), 2);
  ASSERT_EQ(form_->kio_list().Count(), 1);
  EXPECT_EQ(form_->gd_list().Get(0)->LabelValue->text(), Q("ПРОГ"));
  EXPECT_EQ(form_->gd_list().Get(1)->LabelValue->text(), Q("Er2"));
  // The value 6 is the last byte of the body, index 7, which is packet byte 12.
  EXPECT_EQ(form_->kio_list().Get(0)->leds[2], 6);
  form_->Timer1Timer();
  EXPECT_EQ(form_->StatusBar[0]->text(), Q("ЗУТ: 2"));
  EXPECT_EQ(form_->StatusBar[1]->text(), Q("КИО: 1"));
  EXPECT_TRUE(form_->StatusBar[2]->text().isEmpty());
  EXPECT_GE(form_->StatusBar[2]->minimumWidth(), 50);

  EXPECT_FALSE(form_->PanelModule->isVisible());
  gas_ui::TFrameGd* tile = form_->gd_list().Get(0);
  tile->OnSelect(tile);
  EXPECT_EQ(form_->current(), tile);
  EXPECT_TRUE(tile->selected);
  EXPECT_TRUE(form_->PanelModule->isVisible());
  EXPECT_EQ(form_->LabelSerial->text(), Q("Серийный номер: 23-1077"));
  EXPECT_EQ(form_->LabelType->text(), Q("MIPEX"));
  EXPECT_EQ(form_->LabelVersionCaption->text(), Q("Температура ЧЭ:"));
  EXPECT_TRUE(form_->LabelVersion->text().startsWith("17"));
  // The element page stays hidden until ShowServicePages() is called, even with a module chosen.
  EXPECT_FALSE(form_->PageControlModule->isTabVisible(form_->PageControlModule->indexOf(form_->TabSheetElement)));
  // Unticking "Показывать температуру" hides the temperature of a MIPEX module.
  form_->pmShowTemperature->setChecked(false);
  EXPECT_FALSE(form_->LabelVersion->isVisible());
  form_->ShowServicePages();
  EXPECT_TRUE(form_->PageControlModule->isTabVisible(form_->PageControlModule->indexOf(form_->TabSheetElement)));
  // A new packet of the current module adds a chart point.
  const auto points = form_->Chart->Points(1).size();
  Feed(SensorPacket(kZut, 1, 0, 0.4f));
  EXPECT_EQ(form_->Chart->Points(1).size(), points + 1);
  testsupport::Screenshot(*form_, "gdu_radio_form");

  // The tile's and the panel's requests go to the module at once.
  tile->OnCheckSound(tile);
  form_->Button4Click();
  ASSERT_EQ(host_.requests.size(), 2u);
  EXPECT_EQ(host_.requests[0], (std::pair<uint32_t, gas::GduCommand>{kZut.Value(), gas::GduCommand::CheckSound}));
  EXPECT_EQ(host_.requests[1], (std::pair<uint32_t, gas::GduCommand>{kZut.Value(), gas::GduCommand::SimulateGas}));

  // The КИО tab shown closes the panel; its tiles are highlighted by a click.
  form_->PageControlTiles->setCurrentWidget(form_->TabSheetKio);
  // Leaving the tab drops the current module, not just its panel, so later panel actions have no
  // module to go to.
  EXPECT_EQ(form_->current(), nullptr);
  EXPECT_FALSE(form_->PanelModule->isVisible());
  gas_ui::TFrameKio* kio = form_->kio_list().Get(0);
  kio->OnSelect(kio);
  EXPECT_TRUE(kio->selected);
  // A press on the sheet outside the tiles takes the highlight away.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent() delivers the press before it returns, so the highlight can be checked at once.
  QCoreApplication::sendEvent(form_->TabSheetKio, &press);
  EXPECT_FALSE(kio->selected);
  // The tab change cleared the current module. It is chosen again so that the deletion below meets
  // an open panel.
  form_->PageControlTiles->setCurrentWidget(form_->TabSheetGd);
  tile->OnSelect(tile);

  // Deleting the current module's tile closes the panel first.
  tile->OnDelete(tile);
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->gd_list().Count(), 1);
  EXPECT_EQ(form_->current(), nullptr);
  EXPECT_FALSE(form_->PanelModule->isVisible());
  // The session forgets the module as well, not only the window.
  EXPECT_EQ(form_->session().FindSensor(kZut), nullptr);
}

TEST_F(GduFormTest, ThresholdAndIdentifierGoToTheModuleAsTyped) {
  gas_ui::TFrameGd* tile = OpenZut(0);
  // Announced first, since OnThreshold() opens the dialog before it returns. The percentage is
  // sent in hundredths: 0,88 becomes the byte 88.
  dialogs_.Expect("Введите значение в %", IDOK, "0,88");
  tile->OnThreshold(tile);
  ASSERT_EQ(host_.writes.size(), 1u);
  EXPECT_EQ(host_.writes[0].address, 33);
  EXPECT_EQ(host_.writes[0].data, Bytes{88});
  EXPECT_EQ(host_.writes[0].text, "Изменение порога ДГ");
  // Above 2.55 % the byte cannot hold it: refused with its range, not cut.
  dialogs_.Expect("Введите значение в %", IDOK, "2,6");
  dialogs_.Expect("2", IDOK);
  tile->OnThreshold(tile);
  EXPECT_EQ(host_.writes.size(), 1u);

  host_.answer_id = BLOCK_ID{1077, 24};
  tile->OnSerial(tile);
  EXPECT_EQ(host_.asked_caption, "Новый номер датчика газа ЗУТ");
  ASSERT_EQ(host_.writes.size(), 2u);
  EXPECT_EQ(host_.writes[1].id, kZut.Value());
  EXPECT_EQ(host_.writes[1].address, 2);
  // 1077 is 0x0435, sent as 0x35, 0x04, and 0x18 is the year 24. The last byte completes the sum
  // to 0xFF: 0x35 + 0x04 + 0x18 = 0x51, and 0xFF - 0x51 = 0xAE.
  EXPECT_EQ(host_.writes[1].data, (Bytes{0x35, 0x04, 0x18, 0xAE}));
  EXPECT_EQ(host_.writes[1].done_on, (BLOCK_ID{1077, 24}).Value());
  // The new identifier only waits here; the tile keeps the old one until the module confirms,
  // because the module still answers under it.
  EXPECT_EQ(tile->pending.Value(), (BLOCK_ID{1077, 24}).Value());
  // The module acknowledges the write under its old identifier.
  Feed(Packet('+', kZut, {0, 'E'}, 9));
  EXPECT_EQ(tile->id.Value(), (BLOCK_ID{1077, 24}).Value());
  // The confirmation moves the pending identifier into id and clears it, so the tile now matches
  // packets sent under the new one.
  EXPECT_EQ(tile->pending.Value(), 0u);
  EXPECT_EQ(tile->LabelId->text(), Q("24-1077"));
  // The same identifier again queues nothing.
  host_.answer_id = BLOCK_ID{1077, 24};
  tile->OnSerial(tile);
  EXPECT_EQ(host_.writes.size(), 2u);
}

TEST_F(GduFormTest, MipexZeroGoesThroughThePassThroughAndItsAnswerIsListed) {
  OpenZut(1);
  form_->ButtonPgsZeroClick();
  EXPECT_EQ(form_->state(), 11);
  ASSERT_EQ(host_.stream.size(), 1u);
  EXPECT_EQ(host_.stream[0].first, 0x81);
  // The command goes out as text ended by a carriage return.
  EXPECT_EQ(host_.stream[0].second, Bytes({'Z', 'E', 'R', 'O', '2', '\r'}));
  // While it runs the periodic search waits.
  for (int k = 0; k < 10; ++k) form_->Timer1Timer();
  EXPECT_TRUE(host_.requests.empty());
  // An empty packet with control code 1 confirms the command, and the form asks for the answer at
  // once, without waiting for a timer step.
  Feed(StreamPacket(kZut, 1, {}));
  ASSERT_EQ(host_.stream.size(), 2u);
  EXPECT_EQ(host_.stream[1].first, 0x04);
  const std::string answer = "ZERO2 OK\r";
  Feed(StreamPacket(kZut, 4, Bytes(answer.begin(), answer.end())));
  // The complete answer is handled in the next 50-ms step, which is why the state is checked only
  // after one.
  Steps(50);
  EXPECT_EQ(form_->state(), 0);
  const auto lines = Lines(form_->ListResult);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Калибровка нуля выполнена...");
  // The carriage return that ends the answer is kept in the listed text.
  EXPECT_EQ(lines[1], "Ответ ЧЭ: ZERO2 OK\r");

  // A span outside 0,2..5,0 sends nothing.
  form_->EditPgs->setText("5,5");
  form_->ButtonPgsClick();
  EXPECT_EQ(host_.stream.size(), 2u);
  EXPECT_TRUE(form_->Memo->toPlainText().contains(Q("Ошибочное значение ПГС: 0,2 ... 5,0")));
  // Finer than the field's hundredths: refused and left as typed (it went
  // out as CALB 0210 while the field showed 2,11).
  form_->EditPgs->setText("2,105");
  form_->ButtonPgsClick();
  EXPECT_EQ(host_.stream.size(), 2u);
  EXPECT_EQ(form_->EditPgs->text().toStdString(), "2,105");
  EXPECT_TRUE(form_->Memo->toPlainText().contains(Q("«2,105» не принято")));
  // A point is taken as well as a comma. The value goes out in hundredths padded to four digits:
  // 2.1 becomes 210 and then "0210".
  form_->EditPgs->setText("2.1");
  form_->ButtonPgsClick();
  EXPECT_EQ(form_->state(), 12);
  ASSERT_EQ(host_.stream.size(), 3u);
  EXPECT_EQ(std::string(host_.stream[2].second.begin(), host_.stream[2].second.end()), "CALB 0210\r");
  // No answer: 20 tries, then the failure is listed and the state resets.
  Steps(20 * 200 + 200);
  EXPECT_EQ(Lines(form_->ListResult).back(), "Нет ответа ЧЭ...");
  EXPECT_EQ(form_->state(), 0);
}

// An element that answers the zero command with text that never ends: the
// module answers every poll at once with more of it. Once the answer buffer
// is full the exchange runs out of tries and the window says so, instead of
// polling for ever.
TEST_F(GduFormTest, AnElementThatStreamsTextWithoutEndEndsTheExchangeWithItsError) {
  OpenZut(1);
  form_->ButtonPgsZeroClick();
  ASSERT_EQ(form_->state(), 11);
  ASSERT_EQ(host_.stream.size(), 1u);
  Feed(StreamPacket(kZut, 1, {}));
  // Entry 0 of the stream is the command, confirmed just above; the polls to be answered start at
  // index 1.
  size_t answered = 1;
  // The count is a stop for the test itself: if the exchange never ended, the loop would finish
  // after 2000 steps and the state check would fail instead of hanging.
  for (int k = 0; k < 2000 && form_->state() == 11; ++k) {
    if (answered < host_.stream.size()) {
      // Each answer repeats the control code of its poll, 0x04 or 0x05.
      const uint8_t control = host_.stream[answered++].first;
      ASSERT_TRUE(control == 0x04 || control == 0x05);
      // Thirty letters without a carriage return, so the text never looks finished.
      Feed(StreamPacket(kZut, control, Bytes(30, 'A')));
    }
    Steps(50);
  }
  EXPECT_EQ(form_->state(), 0);
  const auto lines = Lines(form_->ListResult);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Нет ответа ЧЭ...");
  // Bounds all packets sent, the command included, so that polling on after the tries are used up
  // is noticed.
  EXPECT_LE(host_.stream.size(), 1 + 18 + static_cast<size_t>(gas::kGdStreamTries) + 1);
}

TEST_F(GduFormTest, DynamentConfigurationFillsThePage) {
  OpenZut(0);
  form_->ShowServicePages();
  form_->ButtonDynConfigClick();
  EXPECT_EQ(form_->state(), 2);
  ASSERT_EQ(host_.stream.size(), 1u);
  // The last two bytes are the sum of those before them, high byte first: 0x10 + 0x13 + 0x00 +
  // 0x10 + 0x1F = 0x52.
  EXPECT_EQ(host_.stream[0].second, (Bytes{0x10, 0x13, 0x00, 0x10, 0x1F, 0x00, 0x52}));
  Feed(StreamPacket(kZut, 1, {}));
  // 78 data bytes: version 0x0123, type "MSH", a float 1.5 as ZeroOffset.
  Bytes data(78, 0);
  // Low byte first, so the version is 0x0123, which the page shows in decimal as 291.
  data[0] = 0x23, data[1] = 0x01;
  data[2] = 'M', data[3] = 'S', data[4] = 'H';
  const float zero = 1.5f;
  std::memcpy(&data[14], &zero, 4);
  data[76] = 30;
  // The answer starts with two marker bytes and the data length; 0x10, 0x1F closes it and the sum
  // follows. In all that is 3 + 78 + 2 + 2 = 85 bytes.
  Bytes frame = {0x10, 0x1A, 78};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(0x10);
  frame.push_back(0x1F);
  // Taken over everything so far, the markers and the length included, so it must be computed
  // before its own bytes are added. Unlike the version, it goes high byte first.
  const uint16_t sum = gas::DynamentSum(frame);
  frame.push_back(sum >> 8);
  frame.push_back(sum & 0xFF);
  // Two answer segments (toggle 0, then 1).
  Feed(StreamPacket(kZut, 4, Bytes(frame.begin(), frame.begin() + 40)));
  // The first packet carried 40 bytes and this one the other 45. Only together do they hold the
  // length and a matching sum.
  Feed(StreamPacket(kZut, 5, Bytes(frame.begin() + 40, frame.end())));
  Steps(50);
  EXPECT_EQ(form_->state(), 3);
  EXPECT_EQ(form_->LabelDynReceived->text(), Q("Получено данных: 78 (ожид. 78)"));
  EXPECT_EQ(form_->DynConfig[0]->text(), "291");
  EXPECT_EQ(form_->DynConfig[1]->text(), "MSH");
  // The decimal sign may be either one, so both spellings are accepted.
  EXPECT_TRUE(form_->DynConfig[5]->text() == "1,5000" || form_->DynConfig[5]->text() == "1.5000");
  EXPECT_EQ(form_->DynConfig[19]->text(), "30");
  // The read left state 3: no search until "ЧЭ" loses the focus.
  form_->PageControlModule->setCurrentWidget(form_->TabSheetElement);
  for (int k = 0; k < 5; ++k) form_->Timer1Timer();
  EXPECT_TRUE(host_.requests.empty());
  form_->PageControlModule->setCurrentWidget(form_->TabSheetInfo);
  // Leaving the element page resets the state, and that lets the periodic search start again.
  EXPECT_EQ(form_->state(), 0);
  for (int k = 0; k < 5; ++k) form_->Timer1Timer();
  // Five ticks now give exactly one search request, where the five ticks before gave none.
  ASSERT_EQ(host_.requests.size(), 1u);
  // The search carries identifier 0, not the current module's.
  EXPECT_EQ(host_.requests[0].first, 0u);
  EXPECT_EQ(host_.requests[0].second, gas::GduCommand::Search);
}

TEST_F(GduFormTest, EpromDumpDatesFirmwareAndShortcut) {
  OpenZut(0);
  // Typed numbers outside their range are refused with it.
  dialogs_.Expect("Введите адрес в EPROM", IDOK, "300");
  dialogs_.Expect("255", IDOK);
  form_->ButtonEpromClick();
  dialogs_.Expect("Введите адрес в EPROM", IDOK, "40");
  // The address is accepted here, but a count of 0 is below the range named in the prompt, so
  // still nothing is read.
  dialogs_.Expect("Введите количество байт 1..36", IDOK, "0");
  form_->ButtonEpromClick();
  EXPECT_TRUE(host_.reads.empty());
  dialogs_.Expect("Введите адрес в EPROM", IDOK, "40");
  dialogs_.Expect("Введите количество байт 1..36", IDOK, "8");
  form_->ButtonEpromClick();
  ASSERT_EQ(host_.reads.size(), 1u);
  EXPECT_EQ(host_.reads[0], (std::pair<uint8_t, uint8_t>{40, 8}));
  // After a zero byte the answer holds the start address 40, the count 2 and the two bytes. The
  // list gets its heading and one line per byte, three lines in all.
  Feed(Packet('O', kZut, {0, 40, 2, 0x05, 0x03}, 12));
  const auto eprom = Lines(form_->ListEprom);
  ASSERT_EQ(eprom.size(), 3u);
  EXPECT_EQ(eprom[0], "Содержимое EPROM:");
  EXPECT_EQ(eprom[1], "EPROM[40]=0x05 (5)");

  // The dates: four blocks, the valid records listed.
  form_->ButtonReadDataClick();
  EXPECT_EQ(form_->state(), 6);
  // Day 5, month 3, year 0x18 = 24, then a byte that brings the sum to a multiple of 256: 0x05 +
  // 0x03 + 0x18 + 0xE0 = 0x100.
  const Bytes record = {0x05, 0x03, 0x18, 0xE0};
  for (int block = 0; block < 4; ++block) {
    // The four answers cover 32 bytes each, from addresses 40, 72, 104 and 136.
    Bytes body = {0, static_cast<uint8_t>(40 + 32 * block), 32};
    // Places filled with 0xFF hold no valid record and must not be listed, so the one record at
    // address 72 gives the only line.
    Bytes table(32, 0xFF);
    if (block == 1) std::copy(record.begin(), record.end(), table.begin());
    body.insert(body.end(), table.begin(), table.end());
    Feed(Packet('O', kZut, body, 41));
  }
  // All four blocks are in, and the form is free for the next exchange.
  EXPECT_EQ(form_->state(), 0);
  EXPECT_EQ(Lines(form_->ListResult), std::vector<std::string>{"Поверка: 05/03/2024"});

  host_.firmware_chosen = false;
  form_->ButtonUpdatePOClick();
  // The form enters state 10 even when the host starts no update, and a second click from that
  // state still works.
  EXPECT_EQ(form_->state(), 10);
  host_.firmware_chosen = true;
  form_->ButtonUpdatePOClick();
  // Only the second click is recorded, so the list holds the module once.
  EXPECT_EQ(host_.firmware, std::vector<uint32_t>{kZut.Value()});

  form_->mLinkClick();
  ASSERT_EQ(host_.shortcuts.size(), 1u);
  EXPECT_EQ(host_.shortcuts[0], (std::pair<std::string, std::string>{"Датчики газа", " -dm"}));
}

}  // namespace
