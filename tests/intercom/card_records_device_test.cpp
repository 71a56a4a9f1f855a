// Talk recordings on a controller's memory card, read over a pseudo-terminal
// from a classic controller simulator with the card behind it: the card's
// size and slots, headers, the list and its end, a fetched talk as a WAV
// file, the card's faults and connections that cannot reach the card.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "audio/g711.h"
#include "audio/mlaw_file.h"
#include "controllers/fnv_m_connection.h"
#include "intercom/card_records.h"
#include "link/serial_controller_connection.h"
#include "sim/card_records_sim.h"
#include "sim/controller_sim.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace card_records_device_test {

using intercom::CardRecordReader;
using sim::CardRecordsSim;

// Runs the card reader end to end: its requests go out through a real serial connection over a
// pseudo-terminal, and the simulated controller and card answer them. CardSite builds that chain,
// and a CardRecordReader on its connection is what the tests drive. The card simulator plants
// records and faults and counts requests, so a test can check what was asked as well as what was
// read. The first test needs no device and pins the time, text and slot arithmetic the others rely
// on.
constexpr int kCardCom = 89;

// Members are destroyed in reverse order: the connection goes first, then the pseudo-terminal
// whose responder holds this, and last the card and controller that responder uses. Keep the
// declaration order, or a late chunk could reach a destroyed simulator.
struct CardSite {
  CardSite() {
    card.Install(controller);
    pty.MapAsCom(kCardCom);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return card.Feed(controller, chunk); });
    connection = std::make_unique<TRS232Connection>(std::to_string(kCardCom));
    connection->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
    EXPECT_TRUE(connection->Open()) << connection->GetLastErrorText();
    EXPECT_TRUE(connection->Connect()) << connection->GetLastErrorText();
    connection->EndUse();
    AskOnRetryExhausted = 0;
  }
  sim::ControllerSim controller;
  CardRecordsSim card;
  testsupport::PtyPair pty;
  std::unique_ptr<TRS232Connection> connection;
};

TEST(CardRecords, TimesNamesAndSlotsOfTheCard) {
  // Seconds count from 1 January 2000. 126230400 is 1461 days (366 + 3 * 365), so it gives 1
  // January 2004; 5184000 is 60 days, past the leap February of 2000 to 1 March, and 3723 adds
  // 01:02:03. The last two rows stand at the end of February in a common and in a leap year.
  const struct {
    uint32_t seconds;
    intercom::CardDateTime t;
  } cases[] = {{0, {2000, 1, 1, 0, 0, 0}},         {126230400, {2004, 1, 1, 0, 0, 0}},
               {31622400, {2001, 1, 1, 0, 0, 0}},  {5184000 + 3723, {2000, 3, 1, 1, 2, 3}},
               {31622400 + 58 * 86400, {2001, 2, 28, 0, 0, 0}}, {126230400 + 59 * 86400 + 86399, {2004, 2, 29, 23, 59, 59}}};
  for (const auto& c : cases) {
    const auto t = intercom::SecondsSince2000ToDateTime(c.seconds);
    EXPECT_EQ(intercom::CardDateText(t) + " " + intercom::CardTimeText(t),
              intercom::CardDateText(c.t) + " " + intercom::CardTimeText(c.t))
        << c.seconds;
  }
  // The loop above formats both sides with the same functions, so a wrong format would cancel out
  // there; this literal fixes the day/month/year order and the zero padding.
  EXPECT_EQ(intercom::CardDateText(intercom::SecondsSince2000ToDateTime(126230400)) + " " +
                intercom::CardTimeText(intercom::SecondsSince2000ToDateTime(126230400)),
            "01/01/2004 00:00:00");
  const uint8_t name[16] = {'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(intercom::TrimmedText16(name), "A");
  // Text ends at the zero byte even when other characters follow it, while the inner space stays.
  const uint8_t zero_ended[16] = {'P', 'U', ' ', '7', 0, 'x', 'x'};
  EXPECT_EQ(intercom::TrimmedText16(zero_ended), "PU 7");
  // A slot takes 9375 sectors: 937500 / 9375 = 100 slots, and slot 3 begins at 3 * 9375 = 28125.
  EXPECT_EQ(intercom::MaxRecordSlots(937500), 100u);
  EXPECT_EQ(intercom::RecordFirstSector(3), 28125u);
  EXPECT_EQ(intercom::CardLengthText(30 / 15.0, ','), "2,0");
}

TEST(CardRecords, ReadsTheCardListsUntilTheFirstEmptySlotAndFetchesATalk) {
  CardSite site;
  // The count says 4 although only three records are planted and slot 2 is empty. RecordCount
  // reports the card's number as it stands, while the list goes by the headers.
  site.card.SetCount(4);
  site.card.PutRecord(0, 30, 126230400, "A", "Panel 1");
  site.card.PutRecord(1, 45, 5184000, "Dispatcher", "PU 2");
  site.card.PutRecord(3, 15, 0, "Later", "PU 3");  // after an empty slot: never listed
  CardRecordReader reader(site.connection.get());
  ASSERT_TRUE(reader.HasPort());
  const uint32_t size = reader.CardSize();
  EXPECT_EQ(size, 937500u);
  EXPECT_EQ(intercom::CardSizeText(size), "Объём карты: 937500 секторов");
  EXPECT_EQ(intercom::MaxRecordSlots(size), 100u);
  EXPECT_EQ(reader.RecordCount(), 4u);
  const auto first = reader.ReadHeader(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Subscriber, "A");
  EXPECT_EQ(first->Panel, "Panel 1");
  EXPECT_DOUBLE_EQ(first->LengthSeconds(), 2.0);
  const auto records = intercom::ListAudioRecords(reader, intercom::MaxRecordSlots(size));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Subscriber, "Dispatcher");
  EXPECT_EQ(site.card.Requests(), 3 + 3);  // size, count, header 0, then slots 0..2
  // The talk of slot 1 as record.wav: 45 sectors of mu-law, expanded.
  testsupport::TempDir dir;
  uint32_t calls = 0;
  // The callback's result decides whether the fetch goes on. This one returns true each time and
  // counts the calls, one for each sector.
  const std::string wav = intercom::FetchAudioRecord(reader, 1, dir.path(), [&](uint32_t, uint32_t total) {
    EXPECT_EQ(total, 45u);
    return ++calls > 0;
  });
  ASSERT_EQ(wav, dir.File("record.wav"));
  EXPECT_EQ(calls, 45u);
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(wav, info));
  // Each mu-law byte becomes one 16-bit sample, so 45 sectors give 45 * 512 = 23040 samples.
  EXPECT_EQ(info.SampleCount, 45u * 512u);
  const std::string image = testsupport::ReadFileBytes(wav);
  // The first two samples, both sides of the first sector boundary and the very last one: a sector
  // lost, repeated or shifted by a byte shows up at one of them.
  for (uint32_t i : {0u, 1u, 511u, 512u, 45u * 512u - 1}) {
    const size_t at = info.DataOffset + 2 * i;
    const int16_t sample = static_cast<int16_t>(uint8_t(image[at]) | (uint8_t(image[at + 1]) << 8));
    // The expected talk byte at position i is i * 7 cut to eight bits: 511 gives 3577, which is
    // 249, and 512 gives 3584, which is 0.
    EXPECT_EQ(sample, audio::MulawToLinear(static_cast<uint8_t>(i * 7))) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("record.mlaw")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("record.raw")));
  // Stopped half-way: no WAV file.
  testsupport::TempDir stopped;
  EXPECT_EQ(intercom::FetchAudioRecord(reader, 1, stopped.path(), [](uint32_t done, uint32_t) { return done < 10; }), "");
  EXPECT_FALSE(std::filesystem::exists(stopped.File("record.wav")));
}

// A header counting more sectors than its slot holds is refused with the
// record and the count: no sector of the talk is asked for, no file made.
TEST(CardRecords, ATalkLongerThanItsSlotIsRefusedUnread) {
  CardSite site;
  site.card.SetCount(1);
  // 65535 sectors against the 9374 left in a slot of 9375 once its header sector is taken. Slot 0
  // appears as record 1 in the message, which counts from one.
  site.card.PutRecord(0, 0xFFFF, 0, "A", "Panel 1");
  CardRecordReader reader(site.connection.get());
  testsupport::TempDir dir;
  std::string refused;
  // Taken after the reader is made, so the difference below counts the fetch alone.
  const int before = site.card.Requests();
  // (A fetch that starts anyway is stopped after a few sectors.)
  EXPECT_EQ(intercom::FetchAudioRecord(
                reader, 0, dir.path(), [](uint32_t done, uint32_t) { return done < 3; }, &refused),
            "");
  EXPECT_EQ(refused, "Запись 1: 65535 секторов - больше, чем вмещает запись карты (9374). Разговор не прочитан");
  EXPECT_EQ(site.card.Requests() - before, 1) << "the header alone";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CardRecords, EveryFaultOfTheCardsAnswerFailsTheRead) {
  for (const auto fault : {CardRecordsSim::Fault::kWrongChecksum, CardRecordsSim::Fault::kWrongAddress,
                           CardRecordsSim::Fault::kGarbled, CardRecordsSim::Fault::kShort,
                           CardRecordsSim::Fault::kSilent}) {
    CardSite site;
    // The silent fault is waited out for the whole answer time, so a short one keeps the loop
    // quick; it must stay below the pause further down.
    site.connection->set_byte_answer_ms(300);
    site.card.PutRecord(0, 30, 0, "A", "B");
    site.card.SetFault(fault, 1);
    CardRecordReader reader(site.connection.get());
    EXPECT_EQ(reader.CardSize(), 0u) << int(fault);
    // The fault is armed for one answer and the size request has used it up, so it is set again
    // for the sector read.
    site.card.SetFault(fault, 1);
    uint8_t sector[512];
    EXPECT_FALSE(reader.ReadSector(0, sector)) << int(fault);
    // The fault has passed: the card answers again.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));  // what a broken answer left on the line goes
    // Bytes left from a cut or garbled answer would otherwise be read as the start of the next
    // one.
    site.connection->port()->PurgeAll();
    EXPECT_EQ(reader.CardSize(), 937500u) << int(fault);
    EXPECT_TRUE(reader.ReadSector(0, sector)) << int(fault);
  }
}

TEST(CardRecords, AConnectionOfAnotherKindFindsNoCard) {
  testsupport::PtyPair pty;
  pty.MapAsCom(kCardCom);
  pty.StartSilent();
  TFNV_MConnection fnvm(std::to_string(kCardCom));
  CardRecordReader reader(&fnvm);
  EXPECT_FALSE(reader.HasPort());
  EXPECT_EQ(reader.CardSize(), 0u);
  // The refusal comes before any traffic: not one byte may reach a controller that does not know
  // the card's requests.
  EXPECT_TRUE(pty.Received().empty());
  CardRecordReader none(nullptr);
  EXPECT_EQ(none.CardSize(), 0u);
}

}  // namespace card_records_device_test
