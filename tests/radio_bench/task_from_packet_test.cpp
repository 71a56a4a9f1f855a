// The settings commands offered for a TDV-K or Irbas-UV service packet: a
// serial number for a block without one, the parameter set and the password
// queued as tasks after the operator's answers.

#include "radio/bench/task_from_packet.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "support/scripted_dialogs.h"

namespace {

// Feeds hand-made service packets to the function that turns them into settings commands, with the
// operator's answers prepared beforehand. A packet without a serial number leads to the proposal
// of a new one and a queued id write; one with a number leads to the parameter dialog. Changed or
// confirmed parameters go to the `WriteParams` callback, while a new password is queued as a task,
// so the tests look in both places. The callbacks hold a pointer to the bench, which must
// therefore stay where it was built.
struct PacketTaskBench {
  radio::RadioTaskQueue q;
  radio::TaskFromPacketDialogs dialogs;
  // Left empty, it stands for a cancelled dialog, and so does the parameter answer below.
  std::optional<radio::TaskIdChoice> id_answer;
  std::optional<radio::TaskParamsChoice> params_answer;
  // Stays 0 until the id dialog is asked for, which shows whether it was opened at all.
  uint32_t proposed = 0;
  int ftp_calls = 0;
  std::vector<radio::TaskParamsWrite> writes;

  PacketTaskBench() {
    // A fixed clock: no time passes for the queue during a test.
    q.Tick = [] { return 100u; };
    q.SendPacket = [](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) { return true; };
    dialogs.AskNewId = [this](uint32_t p, const radio::RETRANS_ADDR&) {
      proposed = p;
      return id_answer;
    };
    dialogs.AskParams = [this](std::span<const uint8_t>, const std::string&, const radio::RETRANS_ADDR&) {
      return params_answer;
    };
    dialogs.NextSerialFromFtp = [this]() -> std::optional<uint32_t> {
      ++ftp_calls;
      // Number 777 of year 22, with the year in the upper 16 bits.
      return 777 + (22u << 16);
    };
    dialogs.WriteParams = [this](const radio::TaskParamsWrite& w) {
      writes.push_back(w);
      return true;
    };
  }
  // The result counts what was started, whether a queued task or a parameter record handed to
  // `WriteParams`; 0 means nothing was.
  int Run(const std::vector<uint8_t>& packet) {
    return radio::AddTaskFromPacket(q, TTDVE{}, packet, radio::ClearRetransAddr(), dialogs);
  }
};

std::vector<uint8_t> PacketTaskService(uint8_t year, uint16_t number, uint8_t model) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 20;
  p[1] = 'S';
  // The number goes low byte first: 300 is 0x012C, stored as 0x2C, 0x01, with the year in the next
  // byte.
  p[2] = number & 0xFF;
  p[3] = number >> 8;
  p[4] = year;
  p[10] = 5;
  p[11] = 3;
  p[12] = 0x08;
  // Bytes 12 and 13 are the period, low byte first: 0x0708.
  p[13] = 0x07;
  p[14] = 0x31;
  p[15] = 24;
  // The tests use model 1 for a TDV-K and 4 for an Irbas-UV.
  p[17] = model;
  return p;
}

}  // namespace

TEST(TaskFromPacket, BlocksWithoutASerialNumber) {
  struct Case {
    uint8_t year;
    uint16_t number;
    // Number 0 means no serial number for years 0, 1 and 2 but not for year 3, and 1-1 is a real
    // number. All bits set also means none.
    bool none;
  } cases[] = {{0xFF, 0xFFFF, true}, {0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, false}, {1, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(radio::HasNoSerialNumber(PacketTaskService(c.year, c.number, 1)), c.none)
        << int(c.year) << "-" << c.number;
}

TEST(TaskFromPacket, NewSerialNumberFromTheListOrTheDefaultProposal) {
  {
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Получить очередной номер с FTP ?", IDYES);
    b.id_answer = radio::TaskIdChoice{777 + (22u << 16), radio::ClearRetransAddr()};
    EXPECT_EQ(b.Run(PacketTaskService(0, 0, 1)), 1);
    EXPECT_EQ(b.ftp_calls, 1);
    // The number fetched from FTP is what the id dialog is opened with.
    EXPECT_EQ(b.proposed, 777 + (22u << 16));
    ASSERT_EQ(b.q.Count(), 1);
    const auto& t = *b.q.Tasks()[0];
    EXPECT_EQ(t.text, "Запись идентификатора ТДВ-К...");
    EXPECT_EQ(t.packet[10], 2);
    // 777 is 0x0309, so its low byte 9 comes first; the year follows two bytes later.
    EXPECT_EQ(t.packet[12], 777 & 0xFF);
    EXPECT_EQ(t.packet[14], 22);
    EXPECT_TRUE(t.newIdWrite);
  }
  {
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Получить очередной номер с FTP ?", IDNO);
    b.id_answer = std::nullopt;  // the dialog cancelled
    EXPECT_EQ(b.Run(PacketTaskService(0xFF, 0xFFFF, 1)), 0);
    EXPECT_EQ(b.ftp_calls, 0);
    // When FTP is declined the dialog opens with year 10 and number 0.
    EXPECT_EQ(b.proposed, 10u << 16);
    EXPECT_EQ(b.q.Count(), 0);
  }
  {
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Получить очередной номер с FTP ?", IDCANCEL);
    EXPECT_EQ(b.Run(PacketTaskService(0, 0, 1)), 0);
    EXPECT_EQ(b.proposed, 0u) << "cancel asks nothing more";
  }
  {
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Получить очередной номер с FTP ?", IDNO);
    boxes.Expect("Задан недопустимый номер...", IDOK);
    // 1-0 itself counts as no serial number, so accepting it brings the refusal and queues
    // nothing.
    b.id_answer = radio::TaskIdChoice{1u << 16, radio::ClearRetransAddr()};  // the same 1-0
    EXPECT_EQ(b.Run(PacketTaskService(1, 0, 1)), 0);
    EXPECT_EQ(b.q.Count(), 0);
  }
}

TEST(TaskFromPacket, ParameterSetAndPasswordAfterTheOperatorsAnswers) {
  const auto packet = PacketTaskService(21, 300, 1);
  {
    // Changed attempts: written without a question; the password unchanged.
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    auto edited = packet;
    edited[11] = 7;
    // The empty last field means the dialog gives no record of its own as shown, so the one shown
    // is taken from the packet.
    b.params_answer = radio::TaskParamsChoice{edited, b.q.password, radio::MakeRetransAddr(5 + (21u << 16), 1), {}};
    EXPECT_EQ(b.Run(packet), 1);
    EXPECT_EQ(b.q.Count(), 0) << "the record is not written straight from the packet";
    ASSERT_EQ(b.writes.size(), 1u);
    const radio::TaskParamsWrite& w = b.writes[0];
    EXPECT_EQ(w.text, "Запись параметров ТДВ-К...");
    EXPECT_EQ(w.address, 25);
    // Both period bytes are followed by their complements, 0x08 by 0xF7 and 0x07 by 0xF8, so six
    // packet bytes become a record of eight.
    EXPECT_EQ(w.shown, (std::array<uint8_t, 8>{5, 3, 0x08, 0xF7, 0x07, 0xF8, 0x31, 24})) << "as the packet carried it";
    EXPECT_EQ(w.edited, (std::array<uint8_t, 8>{5, 7, 0x08, 0xF7, 0x07, 0xF8, 0x31, 24}));
    EXPECT_EQ(w.retrans.Enabled, 1) << "the route read back from the dialog";
    // The block written to is the packet's own, 21-300, not the 21-5 of the route.
    EXPECT_EQ(w.id, 300 + (21u << 16));
  }
  {
    // The dialog showed a time-out other than the packet's (its box stops
    // at 20): the record shown is the dialog's, so that a field the
    // operator left alone keeps the block's value.
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    auto held = packet;
    held[10] = 30;
    auto shown = held;
    shown[10] = 20;
    auto edited = shown;
    edited[11] = 7;
    b.params_answer = radio::TaskParamsChoice{edited, b.q.password, radio::ClearRetransAddr(), shown};
    EXPECT_EQ(b.Run(held), 1);
    ASSERT_EQ(b.writes.size(), 1u);
    // 20 in both records leaves the attempts as the only difference; taking 30 from the packet
    // would make the time-out look edited.
    EXPECT_EQ(b.writes[0].shown[0], 20);
    EXPECT_EQ(b.writes[0].edited[0], 20);
    EXPECT_EQ(b.writes[0].edited[1], 7);
  }
  {
    // Without the workbench's write nothing is written.
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    b.dialogs.WriteParams = nullptr;
    auto edited = packet;
    edited[11] = 7;
    b.params_answer = radio::TaskParamsChoice{edited, b.q.password, radio::ClearRetransAddr(), {}};
    // The result is 0 and the queue stays empty: there is no fallback to an ordinary task.
    EXPECT_EQ(b.Run(packet), 0);
    EXPECT_EQ(b.q.Count(), 0);
  }
  {
    // Unchanged: asked, refused; a new password asked, accepted.
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Параметры не изменены! Действительно записать ?...", IDNO);
    boxes.Expect("Изменен пароль! Действительно записать в радиоблок?...", IDYES);
    // The same packet with another password brings two separate questions, and refusing the first
    // does not prevent the second.
    b.params_answer = radio::TaskParamsChoice{packet, "1234    ", radio::ClearRetransAddr(), {}};
    // The 1 is the password alone, since the refused parameters are not counted.
    EXPECT_EQ(b.Run(packet), 1);
    EXPECT_TRUE(b.writes.empty());
    EXPECT_EQ(b.q.Tasks()[0]->text, "Запись нового пароля в ТДВ-К...");
    EXPECT_EQ(b.q.Tasks()[0]->packet[10], 16);
  }
  {
    // An Irbas-UV: the period in seconds, its own address; cancel queues nothing.
    PacketTaskBench b;
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Параметры не изменены! Действительно записать ?...", IDYES);
    const auto irbas = PacketTaskService(21, 300, 4);
    b.params_answer = radio::TaskParamsChoice{irbas, b.q.password, radio::ClearRetransAddr(), {}};
    EXPECT_EQ(b.Run(irbas), 1);
    ASSERT_EQ(b.writes.size(), 1u);
    // The same kind of record goes to address 59 here, against 25 for a TDV-K.
    EXPECT_EQ(b.writes[0].address, 59);
    EXPECT_EQ(b.writes[0].text, "Запись параметров в ИРБАС-УВ...");
    EXPECT_EQ(b.writes[0].edited[2], 0x08) << "period 0x0708 units of 2 s, written back as P / 2";
    // The earlier write stays in the list, so after the cancel its size must still be 1.
    b.params_answer = std::nullopt;
    EXPECT_EQ(b.Run(irbas), 0);
    EXPECT_EQ(b.writes.size(), 1u);
  }
}
