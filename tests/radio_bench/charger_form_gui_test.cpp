// The radio-card charger window. Over its own serial port (a
// pseudo-terminal at 115200 8N2) to the simulated charger: the state polled
// at once and shown per channel, a channel's sweep drawn with its kHz
// labels, a sweep naming the other channel refused, the identifier changed
// by 01 FE, and a silent charger. By radio through a workbench send path
// whose receiver only records: the state request every 3 s, the search to
// FF FF FF, a charger heard twice listed once, a state answer filling both
// channels and a sweep in three parts. The window is kept as a picture.

#include "radiobench/ui/charger_form.h"
#include "radiobench/ui/charger_graph.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/gradients.h"
#include "radio/bench/charger_protocol.h"
#include "radio/send_path.h"
#include "sim/charger_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr int kChargerCom = 69;

// Gives the label's background as a number with red in the low byte: 0x0000FF is red and 0x00FF00
// green.
uint32_t ChargerColour(const QLabel* label) {
  return foundation::ColorValue(label->palette().color(QPalette::Window));
}

// Expected frequencies are formatted with the system's decimal separator, so the comparisons hold
// under any locale.
std::string ChargerKhz(uint32_t hz) { return radio::KilohertzText(hz, foundation::SystemDecimalSeparator()); }

// Runs the window against the simulated charger: what the window writes to the port reaches the
// responder, which feeds it to sim_ and sends back what Feed returns. The simulator's requests and
// fault are shared with that responder, so the tests reach them through Requests and SetFault,
// which take its mutex.
class ChargerOnPty : public ::testing::Test {
 protected:
  // The settings are written before a test makes its window, because the window opens its port
  // while being constructed. A test that needs another port overwrites the key first.
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kChargerCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return sim_.Feed(chunk); });
    ini_.WriteInteger("Gfa", "Com", kChargerCom);
    ini_.WriteBool("Gfa", "UseRadio", false);
  }
  // Returns a copy made under the lock, so a test can search it while the charger goes on
  // receiving polls.
  std::vector<std::vector<uint8_t>> Requests() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return sim_.requests;
  }
  // Sets the fault and its count under one lock, so the responder can't see one without the other.
  // The tests pass 1 for a single bad answer and -1 where the silence has to last.
  void SetFault(sim::ChargerSim::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.fault = fault;
    sim_.fault_count = count;
  }

  // The order of these members matters: data_ and ini_ take their paths from folder_, and pty_
  // comes after sim_ so that it is destroyed first, since its responder uses sim_.
  testsupport::TempDir folder_;
  testsupport::ScopedDataFolder data_{folder_.path()};
  TFastIniFile ini_{folder_.path() + "params.ini"};
  sim::ChargerSim sim_;
  testsupport::PtyPair pty_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(ChargerOnPty, TheStateIsPolledAndShownPerChannel) {
  TGfa window(nullptr, nullptr, &ini_);
  window.show();
  EXPECT_EQ(window.PanelText(0), "COM69");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "OK..."; }))
      << window.PanelText(2);
  EXPECT_EQ(Requests().front(), (std::vector<uint8_t>{0x01, 0x03}));
  termios tio{};
  // Line settings belong to the terminal and not to one descriptor, so a second open of the slave
  // side reads what the window has set. O_NOCTTY keeps the terminal from becoming the test's
  // controlling one.
  const int fd = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), B115200);
  // CSTOPB set means two stop bits.
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(window.LabelCard[0]->text().toStdString(), "70125");
  EXPECT_TRUE(window.ButtonOn[0]->isEnabled());
  EXPECT_FALSE(window.ButtonOff[0]->isEnabled());
  EXPECT_EQ(window.LabelTime[0]->text().toStdString(), "18:12:15");
  EXPECT_EQ(window.LabelCurrent[0]->text().toStdString(), "300 мА");
  EXPECT_EQ(window.LabelCurrent[1]->text().toStdString(), "20 мА");
  EXPECT_EQ(window.LabelFreq[0]->text().toStdString(), ChargerKhz(128500));
  EXPECT_EQ(ChargerColour(window.ShapeReady[0]), 0x00FF00u);
  EXPECT_TRUE(window.LabelCard[1]->text().isEmpty());
  // This depends on the earlier show(): in a window that is not shown the indicator would count as
  // invisible whatever the state was.
  EXPECT_FALSE(window.ShapeReady[1]->isVisible());
  EXPECT_EQ(ChargerColour(window.ShapeActive[0]), 0x008000u) << "the first answer: dark green";

  // Channel 1's sweep.
  window.ButtonRenew[0]->click();
  // The right-hand label is empty until a sweep has been drawn, so its text serves as the sign
  // that the answer has come.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.Graph[0]->LabelRight->text().size() > 0; }));
  EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x01, 0x01}));
  EXPECT_EQ(window.Graph[0]->LabelLeft->text().toStdString(), ChargerKhz(120000));
  EXPECT_EQ(window.Graph[0]->LabelRight->text().toStdString(), ChargerKhz(126400));
  // The maximum at 124000 Hz lies 4000 Hz into a sweep 6400 Hz wide; with 64 points that is 100 Hz
  // a point, hence point 40.
  EXPECT_EQ(window.Graph[0]->values[40], 300);
  EXPECT_EQ(window.Graph[0]->LabelMax->text().toStdString(),
            "Максимум: " + ChargerKhz(124000) + "   Ток: 300 мА");
  testsupport::Screenshot(window, "charger_window_serial");

  // A sweep that names the other channel.
  window.Graph[1]->LabelLeft->clear();
  // The fault lasts for one answer, so it must be set right before the click that asks for the
  // sweep. The label was cleared beforehand, so any text in it afterwards would mean that the
  // refused sweep was drawn.
  SetFault(sim::ChargerSim::Fault::kWrongAddress, 1);
  window.ButtonRenew[1]->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "Ошибка в ответе..."; }))
      << window.PanelText(2);
  EXPECT_TRUE(window.Graph[1]->LabelLeft->text().isEmpty());
  window.close();
}

TEST_F(ChargerOnPty, SwitchingAChannelOnSendsItsCodeAndShowsTheNewState) {
  TGfa window(nullptr, nullptr, &ini_);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "OK..."; }));
  ASSERT_TRUE(window.ButtonOn[0]->isEnabled());
  window.ButtonOn[0]->click();
  // The buttons change over when the charger's answer arrives, not on the click, so the test waits
  // for ButtonOff.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.ButtonOff[0]->isEnabled(); }));
  EXPECT_FALSE(window.ButtonOn[0]->isEnabled());
  // 01 05 is still the last request once the buttons have changed, so the new state came with its
  // own answer and not from a later 01 03 poll.
  EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x01, 0x05}));
  window.close();
}

TEST_F(ChargerOnPty, TheIdentifierIsChangedBy01Fe) {
  TGfa window(nullptr, nullptr, &ini_);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "OK..."; }));
  window.ChangeId(BLOCK_ID{125, 10});
  // An identifier's value is the number plus the year times 65536, here 125 + 10 * 65536.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.CurrentId().Value() == 125u + 10u * 65536u; }));
  const auto requests = Requests();
  // The identifier follows 01 FE as two 16-bit values, low byte first: 7D 00 is 125 and 0A 00 is
  // 10. The whole list is searched because polls may have been sent after the change.
  EXPECT_NE(std::find(requests.begin(), requests.end(), std::vector<uint8_t>{0x01, 0xFE, 0x7D, 0x00, 0x0A, 0x00}),
            requests.end());
  window.close();
  EXPECT_EQ(ini_.ReadString("Gfa", "Id", ""), "10-125");
  // The default is true, so the check also fails if the key is missing.
  EXPECT_FALSE(ini_.ReadBool("Gfa", "UseRadio", true));
}

TEST_F(ChargerOnPty, ASilentChargerIsNoAnswerWithRedIndicatorsAfterTwoSeconds) {
  // The fault comes before the window is made, since the first poll goes out at once and would
  // otherwise be answered.
  SetFault(sim::ChargerSim::Fault::kSilent, -1);
  TGfa window(nullptr, nullptr, &ini_);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "Нет ответа..."; }))
      << window.PanelText(2);
  EXPECT_EQ(ChargerColour(window.ShapeActive[0]), 0x0000FFu);
  EXPECT_EQ(ChargerColour(window.ShapeActive[1]), 0x0000FFu);
  // Giving up also ends the wait for the answer: no command is left pending.
  EXPECT_EQ(window.Pending(), 0);
  window.close();
}

// "Задать радиоидентификатор ЗУ" switches to radio access only with an
// identifier taken: cancelled or refused, the serial port stays in use.
TEST_F(ChargerOnPty, ACancelledIdentifierKeepsTheSerialPort) {
  TGfa window(nullptr, nullptr, &ini_);
  // With the timer stopped, no poll runs while the dialogs are being answered.
  window.Timer1->stop();
  ASSERT_EQ(window.PanelText(0), "COM69");
  const struct {
    int answer;
    // The first row cancels a good identifier and the second confirms a bad one, so each way of
    // not taking an identifier is tried alone.
    const char* text;
  } kept[] = {{IDCANCEL, "10-125"}, {IDOK, "10-12x"}};
  for (const auto& k : kept) {
    dialogs_.Expect("Введите идентификатор, например 10-125", k.answer, k.text);
    // The refusal box follows only a confirmed text; a cancel shows nothing more.
    if (k.answer == IDOK) dialogs_.Expect("не принят", IDOK);
    window.mSetId->trigger();
    EXPECT_EQ(window.PanelText(0), "COM69") << k.text;
    EXPECT_FALSE(window.RadioMode()) << k.text;
    EXPECT_EQ(window.CurrentId().Value(), 0u) << k.text;
  }
  // Polling starts again to show that the port is not just named in the panel but still open and
  // answering.
  window.Timer1->start();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "OK..."; }))
      << "the port still answers: " << window.PanelText(2);
  window.Timer1->stop();
  dialogs_.Expect("Введите идентификатор, например 10-125", IDOK, "10-125");
  window.mSetId->trigger();
  EXPECT_TRUE(window.RadioMode());
  EXPECT_EQ(window.PanelText(0), "Радио");
  EXPECT_EQ(window.PanelText(1), "Идентификатор: 10-125");
  window.close();
}

TEST_F(ChargerOnPty, AMissingPortShowsItsErrorAndSendsNothing) {
  ini_.WriteInteger("Gfa", "Com", 251);
  TGfa window(nullptr, nullptr, &ini_);
  EXPECT_EQ(window.PanelText(0), "COM251 Ошибка");
  // With no port open the command is dropped and doesn't stay pending.
  window.SendCommand(3);
  EXPECT_EQ(window.Pending(), 0);
  window.close();
}

// The workbench's receiver: records what it is given.
class ChargerRecordingSender final : public radio::TdveSender {
 public:
  uint8_t ReceiverIndex() const override { return 0; }
  bool PacketWaiting() const override { return false; }
  // The span doesn't own its bytes, so the packet is copied for the checks made after the call.
  // Returning true reports it as accepted.
  bool Send(std::span<const uint8_t> packet, uint8_t) override {
    sent.emplace_back(packet.begin(), packet.end());
    return true;
  }
  bool StartPeriodic(std::span<const uint8_t>, uint8_t, uint16_t, uint16_t) override { return false; }
  bool IsPaused() const override { return false; }
  void SetPauseRequest(bool) override {}
  bool PauseAcknowledged() const override { return true; }
  void SetLineAddress(uint8_t) override {}
  bool BlockCommand(uint8_t, uint8_t) override { return true; }
  std::vector<std::vector<uint8_t>> sent;
};

// Gives the window a send path whose receiver is the recorder. Nothing answers by itself here:
// each test builds the answers with Heard and hands them to OnRadioPacket.
class ChargerByRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // A countdown of 0 marks the path as free, and the empty Sleep below keeps sending from
    // delaying the test.
    path_.busy_countdown = 0;
    path_.FindReceiver = [this](uint8_t) { return &sender_; };
    path_.Sleep = [](int) {};
    // UseRadio is left unwritten, and the window then starts with radio access.
    ini_.WriteString("Gfa", "Id", "10-125");
  }
  // Makes a received packet by writing the length, type and sender over bytes 0 to 4 of the given
  // bytes. Callers therefore leave those five free and place their own data from byte 10 on. The
  // vector is taken by value, so one body can be used for several senders.
  static BUFFER_PACKET Heard(uint8_t type, BLOCK_ID from, std::vector<uint8_t> bytes) {
    bytes[0] = static_cast<uint8_t>(bytes.size());
    bytes[1] = type;
    bytes[2] = static_cast<uint8_t>(from.Number & 0xFF);
    bytes[3] = static_cast<uint8_t>(from.Number >> 8);
    bytes[4] = from.Year;
    BUFFER_PACKET p;
    p.SetPacket(bytes);
    p.Info.Source = 0;
    p.Info.Address = 7;
    return p;
  }

  testsupport::TempDir folder_;
  testsupport::ScopedDataFolder data_{folder_.path()};
  TFastIniFile ini_{folder_.path() + "params.ini"};
  radio::RadioSendPath path_;
  ChargerRecordingSender sender_;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(ChargerByRadio, TheStateIsAskedEveryThreeSecondsAndTheSearchGoesToEveryone) {
  TGfa window(nullptr, &path_, &ini_);
  window.show();
  EXPECT_EQ(window.PanelText(0), "Радио");
  EXPECT_EQ(window.PanelText(1), "Идентификатор: 10-125");
  // Two packets are awaited because one would not show that the request repeats.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sender_.sent.size() >= 2; }));
  for (const std::vector<uint8_t>& p : sender_.sent) {
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[1], 'P');
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 2, p.begin() + 5)), (std::vector<uint8_t>{0x7D, 0x00, 0x0A}));
    EXPECT_EQ(p[10], 200);
    // The requested parameter is a 32-bit value, low byte first. It is the window's command number
    // plus 200: command 3 asks for 203, and the sweep of channel 2, command 2, asks for 202.
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 11, p.begin() + 15)), (std::vector<uint8_t>{203, 0, 0, 0}));
  }
  // Without this a poll could follow the search, and sent.back() would no longer be the search
  // packet.
  window.Timer1->stop();
  window.ButtonSearch->click();
  const std::vector<uint8_t>& search = sender_.sent.back();
  EXPECT_EQ((std::vector<uint8_t>(search.begin() + 2, search.begin() + 5)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(search[10], 250);
  // The same charger heard twice is listed once.
  window.OnRadioPacket(Heard('+', BLOCK_ID{7, 11}, std::vector<uint8_t>(10, 0)));
  window.OnRadioPacket(Heard('+', BLOCK_ID{7, 11}, std::vector<uint8_t>(10, 0)));
  window.OnRadioPacket(Heard('+', BLOCK_ID{8, 11}, std::vector<uint8_t>(10, 0)));
  ASSERT_EQ(window.ListBoxFound->count(), 2);
  // The list shows the year first, while BLOCK_ID takes the number first: {7, 11} is listed as
  // 11-7.
  EXPECT_EQ(window.ListBoxFound->item(0)->text().toStdString(), "11-7");
  EXPECT_EQ(window.PanelText(1), "Найдено ЗУ: 2");
  window.close();
}

TEST_F(ChargerByRadio, AStateAnswerFillsBothChannelsAndANewIdentifierTakesOver) {
  TGfa window(nullptr, &path_, &ini_);
  window.Timer1->stop();
  sim::ChargerSim charger;
  charger.record[0] |= 0x80;  // a card in channel 2 too
  charger.record[16] = 0x39;  // its number 57
  std::vector<uint8_t> bytes(42, 0);
  // Byte 10 of an answer repeats the parameter that was asked for, and the charger's state record
  // starts at byte 11.
  bytes[10] = 203;
  std::copy(charger.record.begin(), charger.record.end(), bytes.begin() + 11);
  // The request goes first so that Pending is 3 and the answer can be seen to clear it.
  window.SendCommand(3);
  EXPECT_EQ(window.Pending(), 3);
  window.OnRadioPacket(Heard('p', BLOCK_ID{125, 10}, bytes));
  EXPECT_EQ(window.Pending(), 0);
  EXPECT_EQ(window.LabelCard[0]->text().toStdString(), "70125");
  EXPECT_EQ(window.LabelCard[1]->text().toStdString(), "57");
  EXPECT_EQ(window.LabelCurrent[1]->text().toStdString(), "20 мА");
  EXPECT_EQ(window.PanelText(2), "OK...");
  testsupport::Screenshot(window, "charger_window_radio");
  // Another charger's answer is not shown.
  window.LabelCard[1]->clear();
  // The same body now comes from 10-126. The label was cleared first, so it stays empty only if
  // the sender is compared with the current identifier.
  window.OnRadioPacket(Heard('p', BLOCK_ID{126, 10}, bytes));
  EXPECT_TRUE(window.LabelCard[1]->text().isEmpty());
  // An identifier change: 'P' 254 with the new identifier, then its '+'.
  window.ChangeId(BLOCK_ID{200, 12});
  const std::vector<uint8_t>& change = sender_.sent.back();
  // 254 is 0xFE, the code that changes the identifier over the serial port too.
  EXPECT_EQ(change[10], 254);
  EXPECT_EQ((std::vector<uint8_t>(change.begin() + 11, change.begin() + 15)), (std::vector<uint8_t>{200, 0, 12, 0}));
  // The '+' comes from the new identifier, and with it the window takes that identifier as its
  // own. The same packet also counts as a charger found.
  window.OnRadioPacket(Heard('+', BLOCK_ID{200, 12}, std::vector<uint8_t>(10, 0)));
  EXPECT_EQ(window.CurrentId().Value(), 200u + 12u * 65536u);
  EXPECT_EQ(window.PanelText(1), "Найдено ЗУ: 1");
  window.close();
}

TEST_F(ChargerByRadio, ASweepByRadioIsDrawnWhenItsClosingPartComes) {
  TGfa window(nullptr, &path_, &ini_);
  window.Timer1->stop();
  window.ButtonRenew[1]->click();
  EXPECT_EQ(sender_.sent.back()[11], 202);
  EXPECT_EQ(window.Pending(), 2);
  // Byte 11 gives the first point of a part: points 0 to 31 come first, then 32 to 63.
  for (uint8_t part : {0x00, 0x20}) {
    std::vector<uint8_t> bytes(44, 0);
    bytes[10] = 202;
    bytes[11] = part;
    // Each point's raw value is four times its index, so a misplaced part would show. The largest,
    // 4 * 63 = 252, still fits a byte; point 10 gets 40, which is checked below.
    for (int i = 0; i < 32; ++i) bytes[static_cast<size_t>(12 + i)] = static_cast<uint8_t>(4 * (part + i));
    window.OnRadioPacket(Heard('p', BLOCK_ID{125, 10}, bytes));
  }
  EXPECT_EQ(window.Graph[1]->values[10], radio::ChargerCurrentMa(40));
  EXPECT_EQ(window.Pending(), 2) << "the sweep is not whole yet";
  std::vector<uint8_t> closing(28, 0);
  closing[10] = 202;
  // 0x40 is 64, one past the last point, and marks the closing part, which carries the frequencies
  // for the labels.
  closing[11] = 0x40;
  // Writes the value byte by byte, low byte first, because the field at 21 is not aligned.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) closing[at + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
  };
  put32(12, 120000);
  put32(16, 126400);
  closing[20] = 17;
  put32(21, 124000);
  closing[25] = 130;
  closing[26] = 255;
  window.OnRadioPacket(Heard('p', BLOCK_ID{125, 10}, closing));
  EXPECT_EQ(window.Pending(), 0);
  EXPECT_EQ(window.Graph[1]->LabelLeft->text().toStdString(), ChargerKhz(120000));
  EXPECT_EQ(window.Graph[1]->LabelRight->text().toStdString(), ChargerKhz(126400));
  EXPECT_EQ(window.Graph[1]->LabelMax->text().toStdString(), "Максимум: " + ChargerKhz(124000) + "   Ток: 300 мА");
  EXPECT_EQ(window.PanelText(2), "OK...");
  window.close();
}

TEST_F(ChargerByRadio, WithoutAWorkbenchNothingIsSent) {
  TGfa window(nullptr, nullptr, &ini_);
  window.Timer1->stop();
  // With neither a send path nor a search receiver, both calls return without leaving a command
  // pending.
  window.SendCommand(3);
  window.ButtonSearchClick();
  EXPECT_EQ(window.Pending(), 0);
  window.close();
}

TEST_F(ChargerByRadio, RadioAccessWithoutAnIdentifierAsksForItFirst) {
  // 0-0 counts as no identifier, so choosing radio access has to ask for one.
  ini_.WriteString("Gfa", "Id", "0-0");
  ini_.WriteBool("Gfa", "UseRadio", false);
  ini_.WriteInteger("Gfa", "Com", 252);
  TGfa window(nullptr, &path_, &ini_);
  window.Timer1->stop();
  dialogs_.Expect("Введите идентификатор, например 10-125", IDOK, "12-7x");
  dialogs_.Expect("не принят", IDOK);
  window.mRadio->trigger();
  EXPECT_EQ(window.CurrentId().Value(), 0u) << "a refused text changes nothing";
  // Choosing radio access takes effect even though the identifier was refused, unlike mSetId,
  // which stays on the serial port in that case.
  EXPECT_EQ(window.PanelText(0), "Радио");
  dialogs_.Expect("Введите идентификатор, например 10-125", IDOK, "12-7");
  window.mSetId->trigger();
  EXPECT_EQ(window.PanelText(1), "Идентификатор: 12-7");
  window.close();
}

TEST(ChargerGraph, TheLookIsKeptInItsSection) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFrameGfaGraph graph(nullptr);
  EXPECT_TRUE(graph.mKinds[1]->isChecked());
  graph.kind = 2;
  graph.pen_width = 3;
  graph.graph_color = 0x123456;
  graph.hor_texts = 2;
  graph.SaveSettings(ini, "GraphGFA2");
  // A fresh graph holds the defaults, so the values below can only have come from the file.
  TFrameGfaGraph again(nullptr);
  again.LoadSettings(ini, "GraphGFA2");
  EXPECT_EQ(again.kind, 2);
  // Loading also has to move the menu's check mark, which starts on kind 1.
  EXPECT_TRUE(again.mKinds[2]->isChecked());
  EXPECT_EQ(again.pen_width, 3);
  EXPECT_EQ(again.graph_color, 0x123456u);
  EXPECT_EQ(again.hor_texts, 2);
  // The colours the test never set are saved as well: with -1 as the default, a missing key would
  // fail.
  EXPECT_EQ(ini.ReadInteger("GraphGFA2", "AxiesColor", -1), 0);
  EXPECT_EQ(ini.ReadInteger("GraphGFA2", "TextBackgroundColor", -1), 0x00FFFF);
}

TEST(ChargerGraph, LabelsHintsAndMarker) {
  testsupport::EnsureApp();
  TFrameGfaGraph graph(nullptr);
  graph.values[32] = 350;
  graph.frequencies[32] = 128500;
  // A point is four pixels wide, so column 130 belongs to point 130 / 4 = 32, the one filled in
  // above.
  graph.SetMaximumMark(130);
  EXPECT_EQ(graph.LabelMax->text().toStdString(), "Максимум: " + ChargerKhz(128500) + "   Ток: 350 мА");
  EXPECT_EQ(graph.HintAt(130), "Частота: " + ChargerKhz(128500) + "   Ток: 350 мА");
  // Column 4 is point 1, which has no frequency, so the hint leaves that part out and gives the
  // current alone.
  EXPECT_EQ(graph.HintAt(4), "Ток: 0 мА");
  graph.hor_lines = 1000;  // more lines than pixels: spacing 10
  graph.hor_texts = 1;
  QImage image(192, 225, QImage::Format_RGB32);
  graph.PaintTo(image);
  // A value above 300 is drawn at the top edge: the graph's red at y = 0..2
  // of column 128.
  bool red_at_top = false;
  // Point 32 starts at column 4 * 32 = 128. Red in any of the three top rows is enough, so the
  // check doesn't depend on the exact row of the line.
  for (int y = 0; y < 3; ++y) red_at_top |= image.pixelColor(128, y) == QColor(255, 0, 0);
  EXPECT_TRUE(red_at_top);
}

}  // namespace
