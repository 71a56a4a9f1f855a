// A newer retransmitter's TRC105 radio and a retransmitter's parameter
// block, edited after their EPROM reads and written back through the
// retransmitter once read again just before: what the dialogs show, the
// bytes queued, and what is never queued (cancel, an address that is no retransmitter, an unchanged
// block the operator does not confirm).

#include "radiobench/ui/retrans_setup_forms.h"
#include "radio/bench/trc_registers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/retrans_trc105.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/packet_format.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Drives the two retransmitter dialogs on a simulated block and checks the packets that end up in
// the workbench's task queue. A modal runner takes the operator's place: it notes what a dialog
// shows, changes a control and returns accept or cancel. An accepted edit queues a fresh EPROM
// read first, and the write appears only after the test has answered that read with the bytes the
// retransmitter holds. The order is therefore edit, answer each read, then look at the write. One
// test works on the TRC105 decoding and encoding alone, without a form.
constexpr uint8_t kRetransSetupTdve = 5;
// The year is in the upper 16 bits and the number in the lower 16, so this block is shown as
// 21-300 in the dialog titles.
constexpr uint32_t kRetransSetupId = 300 + (21u << 16);

// Both tests assert `ready` and `form` before anything else, because the helpers below use the
// form without checking it.
struct RetransSetupBench {
  RetransSetupBench() {
    // Qt needs its application object before the form, which is a widget, can be built.
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(kRetransSetupTdve, model);
    site.line.SetDevice(kRetransSetupTdve, sim::BlockDevice(block));
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    // Without a ready line the form stays null, and the test stops at its own assertion instead of
    // here.
    if (ready)
      form = std::make_unique<TGpnE>(nullptr, kRetransSetupTdve, 0, site.connection.get(), ini.get(), dir.path(),
                                     dir.path());
    // Stopped so that the form's own periodic work does not run while the helpers pump events.
    if (form) form->Timer1->stop();
  }
  // The one queued write, or null.
  const radio::RF_TASK* Write() {
    const radio::RF_TASK* found = nullptr;
    for (const auto& t : form->tasks().Tasks())
      if (t->Type() == 'E') {
        // A second write also gives null, so a non-null result proves there is exactly one.
        if (found) return nullptr;
        found = t.get();
      }
    return found;
  }
  int Writes() {
    const auto& tasks = form->tasks().Tasks();
    // Counts writes in whatever state they are, finished ones included.
    return static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E'; }));
  }
  // The packet bytes of the one queued write, or empty.
  std::vector<uint8_t> QueuedWrite() {
    const radio::RF_TASK* t = Write();
    if (!t) return {};
    // The first byte of a packet is its length and counts itself, so this copies the whole packet
    // and none of the buffer behind it.
    return std::vector<uint8_t>(t->packet.begin(), t->packet.begin() + t->packet[0]);
  }
  // The retransmitter answers the read made just before the write (EPROM
  // `address`, the bytes it holds there): true when there was one.
  bool AnswerReadAgain(uint8_t address, const std::vector<uint8_t>& held) {
    radio::RF_TASK* read = nullptr;
    // Only a read that is still pending and marked as made before a write will do. With several of
    // them the last in the queue is taken.
    for (const auto& t : form->tasks().Tasks())
      if (t->Type() == 'e' && t->readBeforeWrite && t->Pending()) read = t.get();
    // The address and the byte count must both match, so a read of the wrong range fails the test
    // here instead of being given a fitting answer.
    if (!read || read->packet[10] != address || read->packet[11] != held.size()) return false;
    BUFFER_PACKET answer;
    // The answer repeats the block's three id bytes from the request and puts the data at offset
    // 8. Six held bytes give a length of 9 + 6 = 15, with the data in bytes 8 to 13.
    const uint8_t head[] = {static_cast<uint8_t>(9 + held.size()), 'O', read->packet[2], read->packet[3],
                            read->packet[4], 0, address, static_cast<uint8_t>(held.size())};
    std::copy(std::begin(head), std::end(head), answer.Packet);
    std::copy(held.begin(), held.end(), answer.Packet + 8);
    form->tasks().CompleteTask(*read, answer, "", 0);
    // The write goes on from the event loop.
    testsupport::PumpEvents(50);
    return true;
  }
  // Members are destroyed in reverse order, so the form goes before the settings and the
  // connection, to which it was given plain pointers.
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  std::unique_ptr<TGpnE> form;
  bool ready = false;
};

// Looks for the bytes as one unbroken run anywhere in the packet, so the tests need not know where
// the write's data begins.
bool RetransSetupContains(const std::vector<uint8_t>& packet, const std::vector<uint8_t>& part) {
  return std::search(packet.begin(), packet.end(), part.begin(), part.end()) != packet.end();
}

}  // namespace

TEST(RetransTrc105, SettingsPairsAndFrequencyChecks) {
  // tx 0x92 stored, the second pair broken, the third stored; the carrier's
  // check right, the wake-up's wrong.
  const std::vector<uint8_t> kept{0x92, 0x6D, 0x10, 0x10, 0x05, 0xFA};
  // Three registers are followed by the complement of their sum. 0x20 + 0x40 + 0x10 = 0x70 gives
  // the right check 0x8F; 1 + 2 + 3 = 6 would need 0xF9, not 0.
  const std::vector<uint8_t> read{0x20, 0x40, 0x10, static_cast<uint8_t>(~0x70), 1, 2, 3, 0};
  const radio::Trc105Settings s = radio::DecodeTrc105(kept, read);
  EXPECT_TRUE(s.tx_stored);
  EXPECT_EQ(s.tx, 0x92);
  // 0x92 has 9 in its high half, the filter, and 1 in bits 1 to 3. The power runs against those
  // bits: 7 - 1 = 6.
  EXPECT_EQ(radio::Trc105TxFilter(s.tx), 9);
  EXPECT_EQ(radio::Trc105Power(s.tx), 6);
  EXPECT_FALSE(s.second_stored);
  // A broken pair falls back to its default, and the flag above is what tells this from a stored
  // 232.
  EXPECT_EQ(s.second, 232);
  EXPECT_TRUE(s.third_stored);
  EXPECT_EQ(s.third, 5);
  EXPECT_TRUE(s.carrier_stored);
  EXPECT_FALSE(s.wake_stored);
  const auto out = radio::EncodeTrc105(s);
  // Encoding computes every check anew: the default 232 gets 23, and the wake-up registers 1, 2, 3
  // are kept but now end in 0xF9.
  const std::array<uint8_t, 14> expected{0x92, 0x6D, 232, 23, 0x05, 0xFA, 0x20, 0x40, 0x10, 0x8F, 1, 2, 3, 0xF9};
  EXPECT_EQ(out, expected);
  // Filter 3 fills the high half, power 7 clears bits 1 to 3, and bit 0 is carried over from 0x93,
  // which makes 0x31.
  EXPECT_EQ(radio::Trc105TxByte(3, 7, 0x93), 0x31);
  // Short reads: every setting at its default, nothing stored.
  const radio::Trc105Settings none = radio::DecodeTrc105({}, {});
  // 146 is 0x92, the same value as the stored one above.
  EXPECT_EQ(none.tx, 146);
  EXPECT_EQ(none.third, 3);
  EXPECT_FALSE(none.carrier_stored);
}

TEST(RetransSetupForms, Trc105RadioIsShownAndWrittenBackThroughTheRetransmitter) {
  RetransSetupBench bench;
  ASSERT_TRUE(bench.ready);
  ASSERT_TRUE(bench.form);
  std::string title;
  // The flags start opposite to what is expected, so they pass only if the dialog was really
  // opened and read.
  bool tx_lit = false, second_lit = true, wake_lit = true;
  int power = -1;
  bool accept = true;
  const auto previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* setup = dynamic_cast<TRadioSetup_105*>(&d);
    if (!setup) return static_cast<int>(QDialog::Rejected);
    title = setup->windowTitle().toStdString();
    tx_lit = setup->LabelTrans->palette().color(QPalette::Window) == QColor(0, 255, 0);
    second_lit = setup->LabelSet2->palette().color(QPalette::Window) == QColor(0, 255, 0);
    wake_lit = setup->LabelWake->palette().color(QPalette::Window) == QColor(0, 255, 0);
    power = setup->TrackBarPower->value();
    setup->show();
    testsupport::Screenshot(*setup, "gpne_retrans_trc105");
    // Changed after the values were noted, so the checks below see the dialog as it opened.
    setup->TrackBarPower->setValue(7);
    setup->UpDownF->setValue(1642);
    return static_cast<int>(accept ? QDialog::Accepted : QDialog::Rejected);
  });
  radio::RETRANS_ADDR retrans = radio::MakeRetransAddr(kRetransSetupId, 1);
  retrans.Version = 62;
  // Not zero, so that the check for zone 0 in the write proves the zone was cleared.
  retrans.Zone = 4;
  const std::vector<uint8_t> kept{0x92, 0x6D, 0x10, 0x10, 0x05, 0xFA};
  const std::vector<uint8_t> read{0x20, 0x40, 0x10, static_cast<uint8_t>(~0x70), 1, 2, 3, 0};
  bench.form->EditRetransRadio105(retrans, kept, read);
  EXPECT_EQ(title, "Настройка приемопередатчика ретр. 21-300 v62");
  EXPECT_TRUE(tx_lit);
  EXPECT_FALSE(second_lit);
  EXPECT_FALSE(wake_lit);
  EXPECT_EQ(power, 6);
  // Nothing is written before the two reads just before it; the
  // retransmitter holds what it showed.
  EXPECT_EQ(bench.Writes(), 0);
  // The two reads adjoin: 6 bytes from 36 end where the 8 bytes from 42 begin. Together they are
  // the 14 bytes of the one write.
  ASSERT_TRUE(bench.AnswerReadAgain(36, kept));
  EXPECT_EQ(bench.Writes(), 0);
  ASSERT_TRUE(bench.AnswerReadAgain(42, read));
  ASSERT_NE(bench.Write(), nullptr);
  const radio::RF_TASK& write = *bench.Write();
  EXPECT_EQ(write.Type(), 'E');
  EXPECT_EQ(write.Addressee(), kRetransSetupId);
  EXPECT_EQ(write.retrans.Zone, 0);
  EXPECT_EQ(write.answerTimeout, 20000u);
  EXPECT_TRUE(write.text.starts_with("Запись настроек радиоинтерфейса")) << write.text;
  // Registers that are no channel of the table showed the standard
  // channel; the one chosen and the standard wake-up channel are written.
  const radio::Trc105Channel& chosen = radio::Trc105ChannelTable()[1642];
  const uint8_t chosen_check = static_cast<uint8_t>(~(chosen.r + chosen.p + chosen.s));
  // Power 7 turns 0x92 into 0x90 with complement 0x6F. The wake-up check is the complement of 161
  // + 64 + 10 = 235, which is 20.
  const std::vector<uint8_t> expected{0x90,     0x6F,     232,      23, 0x05, 0xFA, chosen.r, chosen.p, chosen.s,
                                      chosen_check, 161, 64, 10, static_cast<uint8_t>(~(161 + 64 + 10))};
  EXPECT_TRUE(RetransSetupContains(bench.QueuedWrite(), expected));

  // Cancel, or an address that is no retransmitter: nothing more queued.
  accept = false;
  bench.form->EditRetransRadio105(retrans, kept, read);
  accept = true;
  // The dialog would be accepted again here, so only the disabled address can stop the edit.
  retrans.Enabled = 0;
  bench.form->EditRetransRadio105(retrans, kept, read);
  const auto& tasks = bench.form->tasks().Tasks();
  EXPECT_TRUE(std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'e' && t->Pending(); }));
  // The one write counted is still that of the first edit.
  EXPECT_EQ(bench.Writes(), 1);
  // The runner refers to this test's local variables, so it must not outlive them.
  foundation::SetModalRunner(previous);
}

TEST(RetransSetupForms, ParameterBlockWritesElevenBytesAndAnUnchangedOneOnlyWhenConfirmed) {
  RetransSetupBench bench;
  ASSERT_TRUE(bench.ready);
  ASSERT_TRUE(bench.form);
  std::vector<uint8_t> block(17);
  // Each byte differs from the others, so a shown value tells which offset it came from.
  for (int i = 0; i < 17; ++i) block[i] = static_cast<uint8_t>(0x40 + i);
  bool edit = true;
  std::string title, zone, main_retr, password;
  const auto previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* params = dynamic_cast<TRetransParams*>(&d);
    if (!params) return static_cast<int>(QDialog::Rejected);
    title = params->windowTitle().toStdString();
    zone = params->LabelZona->text().toStdString();
    main_retr = params->LabelMainRetr->text().toStdString();
    password = params->EditPass->text().toStdString();
    if (edit) params->CheckBoxDebug->setChecked(true);
    params->show();
    testsupport::Screenshot(*params, "gpne_retrans_params");
    return static_cast<int>(QDialog::Accepted);
  });
  const radio::RETRANS_ADDR retrans = radio::MakeRetransAddr(kRetransSetupId, 1);
  bench.form->EditRetransParams(retrans, block, false);
  EXPECT_EQ(title, "Настройка ретранслятора 21-300");
  // 80 is 0x50, the last of the 17 bytes.
  EXPECT_EQ(zone, "80");
  // Bytes 11 to 13 hold 0x4B, 0x4C, 0x4D: the number 0x4C4B = 19531, low byte first, then the year
  // 77.
  EXPECT_EQ(main_retr, "77-19531");
  EXPECT_EQ(password, "58302947") << "a password whose check byte fails";
  EXPECT_EQ(bench.Writes(), 0);
  // All 17 bytes are read again, though only the first 11 are written.
  ASSERT_TRUE(bench.AnswerReadAgain(15, block));
  ASSERT_NE(bench.Write(), nullptr);
  const radio::RF_TASK& write = *bench.Write();
  EXPECT_TRUE(write.text.starts_with("Запись настроек ретранслятора")) << write.text;
  EXPECT_EQ(write.answerTimeout, 20000u);
  std::vector<uint8_t> expected(block.begin(), block.begin() + 11);
  // The debug box sets bit 0 of the first byte, 0x40 to 0x41; the other ten bytes go back as read.
  expected[0] = 0x41;
  EXPECT_TRUE(RetransSetupContains(bench.QueuedWrite(), expected));
  // Empties the queue so that the counts below start from zero.
  bench.form->ClearTasks();

  // Unchanged: the question; "no" queues nothing, "yes" queues the block.
  edit = false;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Параметры не изменены!", IDNO);
    dialogs.Expect("Параметры не изменены!", IDYES);
    bench.form->EditRetransParams(retrans, block, false);
    EXPECT_EQ(bench.form->tasks().Count(), 0);
    bench.form->EditRetransParams(retrans, block, false);
    // A confirmed but unchanged block still goes through the read before its write.
    ASSERT_TRUE(bench.AnswerReadAgain(15, block));
    EXPECT_EQ(bench.Writes(), 1);
  }
  foundation::SetModalRunner(previous);
}
