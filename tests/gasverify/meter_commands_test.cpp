// The verification window's writes into meters: the typed values become the
// bytes queued on the radio block window's task queue (a recording fake and
// the real queue), out-of-range values are refused with their range, and the
// serial range of the heard list.

#include "gasverify/meter_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gasstand/meter_table.h"
#include "gasstand/serial_range.h"
#include "radio/task_queue.h"

namespace {

using namespace gasverify;

// One record serves for every queue call: kind tells which call was made, and a field the call has
// no argument for is left at zero or empty. The fakes fill it by position in braces, so a field
// added or moved here shifts the values in each push_back below.
struct Queued {
  std::string kind;
  uint32_t serial = 0;
  std::vector<uint8_t> data;
  double litres = 0;
  bool at_once = false;
  uint8_t address = 0;
  uint32_t value = 0;
  std::string text;
  uint8_t route = 0;
};

// Records what the window queues, as the radio block window would take it.
struct FakeRadio : MeterRadio {
  bool open = true;
  std::vector<Queued> tasks;
  void QueueIrbasValueWrite(const TTDVE& r, uint32_t serial, double litres, bool at_once) override {
    tasks.push_back({"value", serial, {}, litres, at_once, 0, 0, "", r.Address});
  }
  // The three codes are cut to bytes on recording, so a code of -1 would show up as 0xFF.
  void QueueCounterCorrection(const TTDVE& r, uint32_t serial, const MeterCorrectionWrite& w) override {
    tasks.push_back({"corr", serial, {uint8_t(w.codes[0]), uint8_t(w.codes[1]), uint8_t(w.codes[2])}, 0, false, 0, 0, "", r.Address});
  }
  // The reception info is not recorded here, so route is 0 whatever the caller passed.
  void QueueCalibrationExtend(const TTDVE&, uint32_t serial) override { tasks.push_back({"extend", serial, {}, 0, false, 0, 0, "", 0}); }
  bool Present() const override { return open; }
  // Address 5 is a marker: a task recorded with route 5 shows that the caller's send info reached
  // the queue unchanged.
  TTDVE DefaultSendInfo() const override {
    TTDVE r;
    r.Address = 5;
    return r;
  }
  // The bytes are copied out of the span, which does not own them: the caller's buffer may be gone
  // by the time a test looks at the task.
  void QueueEpromWrite(const TTDVE& r, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string& text) override {
    tasks.push_back({"eprom", serial, {data.begin(), data.end()}, 0, false, address, 0, text, r.Address});
  }
  // The parameter number lands in Queued::address and its new value in Queued::value, which is
  // where the correction volume test looks for them.
  void QueueParamWrite(const TTDVE& r, uint32_t serial, uint8_t param, uint32_t value) override {
    tasks.push_back({"param", serial, {}, 0, false, param, value, "", r.Address});
  }
  void QueueIrbasSerialChange(const TTDVE& r, uint32_t serial, uint32_t new_serial) override {
    tasks.push_back({"serial", serial, {}, 0, false, 0, new_serial, "", r.Address});
  }
  // The direction is kept in kind, "close" or "open", since the record has no flag for it.
  void QueueGasValve(const TTDVE& r, uint32_t serial, bool close) override {
    tasks.push_back({close ? "close" : "open", serial, {}, 0, false, 0, 0, "", r.Address});
  }
};

// The second byte is the first with its bits inverted: 0x0A gives 0xF5, and 0xF9, which is -7 as a
// signed byte, gives 0x06. Zero is written like any other value, as 0x00 and 0xFF.
TEST(VerifyMeterWrites, PressureCorrectionQueuesByteAndComplementAtEprom67) {
  struct Case {
    double percent;
    uint8_t c, complement;
  };
  for (const Case& k : {Case{0.676, 0x0A, 0xF5}, Case{-0.5, 0xF9, 0x06}, Case{0.0, 0x00, 0xFF}}) {
    FakeRadio radio;
    TTDVE route;
    route.Address = 3;
    // The write returns an optional refusal, so a false result means that the value was accepted.
    EXPECT_FALSE(WritePressureCorrection(&radio, route, 0x0A0001, k.percent)) << k.percent;
    // This has to be an ASSERT: the next line takes the first task, which does not exist if
    // nothing was queued.
    ASSERT_EQ(radio.tasks.size(), 1u) << k.percent;
    const Queued& t = radio.tasks[0];
    EXPECT_EQ(t.kind, "eprom");
    EXPECT_EQ(t.address, 67);
    EXPECT_EQ(t.data, (std::vector<uint8_t>{k.c, k.complement})) << k.percent;
    EXPECT_EQ(t.text, "Запись коррекции по давлению");
    EXPECT_EQ(t.route, 3);  // the meter's own reception info
  }
  // Beyond the byte's -128..127 units: refused, nothing queued (never wrapped).
  FakeRadio radio;
  // On the scale where 0.676 gives 10 units, 9.0 comes to about 133, past 127. Wrapped into a byte
  // it would be about -123, a large correction of the opposite sign.
  const auto refusal = WritePressureCorrection(&radio, TTDVE{}, 0x0A0001, 9.0);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->text.find("не принято"), std::string::npos);
  EXPECT_TRUE(radio.tasks.empty());
}

TEST(VerifyMeterWrites, PressureCorrectionGoesIntoTheRealQueueAsAnEpromPacket) {
  radio::RadioTaskQueue queue;
  // The clock stands still and the sender just reports success, so the queue runs without a radio
  // and its task can be read as it was queued.
  queue.Tick = [] { return 1000u; };
  queue.SendPacket = [](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) { return true; };
  // The radio is given a function that returns the queue, not the queue itself, so a null result
  // can stand for a closed window.
  WorkbenchMeterRadio radio([&queue]() -> radio::RadioTaskQueue* { return &queue; });
  EXPECT_FALSE(WritePressureCorrection(&radio, TTDVE{}, 0x0A0102, 0.676));
  ASSERT_EQ(queue.Count(), 1);
  const radio::RF_TASK& task = *queue.Tasks()[0];
  EXPECT_EQ(task.Type(), 'E');
  EXPECT_EQ(task.Addressee(), 0x0A0102u);
  // The packet carries the EPROM address at byte 10, then 2 for the two data bytes that follow it,
  // the correction and its complement.
  EXPECT_EQ(task.packet[10], 67);
  EXPECT_EQ(task.packet[11], 2);
  EXPECT_EQ(task.packet[12], 0x0A);
  EXPECT_EQ(task.packet[13], 0xF5);
  EXPECT_EQ(task.text, "Запись коррекции по давлению");
  // With the radio block window closed nothing is queued anywhere.
  WorkbenchMeterRadio closed([]() -> radio::RadioTaskQueue* { return nullptr; });
  EXPECT_FALSE(closed.Present());
  // A closed window is not reported as a refusal: the result is as empty as after a successful
  // write. A caller that must know the difference has to ask Present().
  EXPECT_FALSE(WritePressureCorrection(&closed, TTDVE{}, 0x0A0102, 0.676));
}

TEST(VerifyMeterWrites, CounterReadingGoesInLitresAsTheQueueTakesIt) {
  FakeRadio radio;
  // The text is in cubic metres and the queue takes litres, so 12,5 becomes 12500 and 0.25 becomes
  // 250. Both the comma and the point are accepted as the decimal separator.
  EXPECT_FALSE(WriteCounterReading(&radio, radio.DefaultSendInfo(), 0x0A0001, "12,5"));
  EXPECT_FALSE(WriteCounterReading(&radio, radio.DefaultSendInfo(), 0x0A0001, "0.25"));
  ASSERT_EQ(radio.tasks.size(), 2u);
  EXPECT_DOUBLE_EQ(radio.tasks[0].litres, 12500.0);
  EXPECT_DOUBLE_EQ(radio.tasks[1].litres, 250.0);
  EXPECT_FALSE(radio.tasks[0].at_once);  // waits its turn in the queue
  EXPECT_EQ(radio.tasks[0].route, 5);
  // The real queue's counter packet carries those litres: 12500 whole.
  radio::RadioTaskQueue queue;
  queue.Tick = [] { return 1u; };
  WorkbenchMeterRadio real([&queue]() -> radio::RadioTaskQueue* { return &queue; });
  EXPECT_FALSE(WriteCounterReading(&real, TTDVE{}, 0x0A0001, "12,5"));
  ASSERT_EQ(queue.Count(), 1);
  const auto& p = queue.Tasks()[0]->packet;
  EXPECT_EQ(p[1], 'C');
  // The litres lie low byte first: 12500 is 0x30D4, so byte 10 is 0xD4, byte 11 is 0x30 and the
  // upper two are zero. The top byte is made unsigned before the shift by 24, which could
  // otherwise run into the sign bit of an int.
  EXPECT_EQ(p[10] | p[11] << 8 | p[12] << 16 | static_cast<uint32_t>(p[13]) << 24, 12500u);
  // Refused: no number, a negative reading, more than the meter keeps.
  for (const char* typed : {"", "12,5 м3", "-1", "4294968", "1e3"}) {
    FakeRadio refused;
    EXPECT_TRUE(WriteCounterReading(&refused, TTDVE{}, 0x0A0001, typed)) << typed;
    EXPECT_TRUE(refused.tasks.empty()) << typed;
  }
}

// Unlike the counter reading, the typed number is already in litres and goes out unscaled: 350
// stays 350.
TEST(VerifyMeterWrites, CorrectionVolumeIsParameterThreeInWholeLitres) {
  FakeRadio radio;
  EXPECT_FALSE(WriteCorrectionVolume(&radio, TTDVE{}, 0x0A0001, "350"));
  ASSERT_EQ(radio.tasks.size(), 1u);
  EXPECT_EQ(radio.tasks[0].kind, "param");
  EXPECT_EQ(radio.tasks[0].address, 3);
  EXPECT_EQ(radio.tasks[0].value, 350u);
  EXPECT_FALSE(WriteCorrectionVolume(&radio, TTDVE{}, 0x0A0001, ""));  // empty: nothing
  EXPECT_EQ(radio.tasks.size(), 1u);
  // 4294967296 is 2^32, one more than the 32-bit parameter holds. A fraction such as 2,5 is
  // refused, not rounded.
  for (const char* typed : {"35l", "-1", "4294967296", "2,5"}) {
    EXPECT_TRUE(WriteCorrectionVolume(&radio, TTDVE{}, 0x0A0001, typed)) << typed;
  }
  // Still the one task from the accepted 350: neither the empty text nor the refused ones added to
  // it.
  EXPECT_EQ(radio.tasks.size(), 1u);
}

// A typed serial is two decimal numbers, the first above the low 16 bits and the second in them:
// 10-00001 is 0x0A0001 and 11-00002 is 0x0B0002. The comparison is by number, so leading zeros
// make no difference.
TEST(VerifyMeterWrites, SerialChangeQueuesOnlyADifferentTypedSerial) {
  gasstand::METER_TABLE table;
  gasstand::ClearMeterTable(table);
  // The packet's contents play no part here; the record is needed for its serial and for the
  // reception info stored with it.
  std::vector<uint8_t> packet(26, 0);
  TTDVE info;
  info.Address = 7;
  gasstand::StoreMeterRecord(table, 0x0A0001, packet, info);
  FakeRadio radio;
  EXPECT_FALSE(ChangeMeterSerial(&radio, table, 0, "10-00001"));  // the same text
  EXPECT_FALSE(ChangeMeterSerial(&radio, table, 0, "10-1"));      // the same serial
  EXPECT_TRUE(radio.tasks.empty());
  // Zero in ReplacementSerial means that no change is pending for this meter.
  EXPECT_EQ(table.Records[0].ReplacementSerial, 0u);
  // Refused with its range: nothing sent, nothing pending.
  for (const char* typed : {"10-70000", "300-1", "1O-00002", "10"}) {
    EXPECT_TRUE(ChangeMeterSerial(&radio, table, 0, typed)) << typed;
  }
  EXPECT_TRUE(radio.tasks.empty());
  // With the radio block window closed the change is dropped.
  radio.open = false;
  // The same text is accepted once the window is open again, so the dropped attempt must leave no
  // trace that would make the next one look like a repeat.
  EXPECT_FALSE(ChangeMeterSerial(&radio, table, 0, "11-00002"));
  EXPECT_TRUE(radio.tasks.empty());
  radio.open = true;
  EXPECT_FALSE(ChangeMeterSerial(&radio, table, 0, "11-00002"));
  ASSERT_EQ(radio.tasks.size(), 1u);
  EXPECT_EQ(radio.tasks[0].kind, "serial");
  // The task is addressed to the old serial and carries the new one as its value. The table row
  // keeps the new serial as pending.
  EXPECT_EQ(radio.tasks[0].serial, 0x0A0001u);
  EXPECT_EQ(radio.tasks[0].value, 0x0B0002u);
  EXPECT_EQ(radio.tasks[0].route, 7);  // the way the meter's last packet came in
  EXPECT_EQ(table.Records[0].ReplacementSerial, 0x0B0002u);
}

TEST(VerifyMeterWrites, SerialRangeKeepsTheEndsAndIgnoresAnUpsideDownRange) {
  auto fill = [](gasstand::METER_TABLE& table) {
    gasstand::ClearMeterTable(table);
    std::vector<uint8_t> packet(26, 0);
    // The serials lie on and just outside the ends used below: 0x0A0000 is one below 10-01, and
    // 0x0E0001 is one above 14-00.
    for (uint32_t s : {0x0A0000u, 0x0A0001u, 0x0B1234u, 0x0DFFFFu, 0x0E0000u, 0x0E0001u})
      gasstand::StoreMeterRecord(table, s, packet, TTDVE{});
  };
  gasstand::METER_TABLE table;
  fill(table);
  gasstand::SerialRange in_force;
  // With the ends swapped no serial can lie between them, so applying the range literally would
  // empty the table. It is passed over without a refusal.
  AppliedSerialRange applied = ApplySerialRange(table, in_force, "14-00", "10-01");
  EXPECT_FALSE(applied.refusal);
  EXPECT_EQ(applied.removed, 0);
  EXPECT_EQ(gasstand::CountMeterRecords(table), 6);
  applied = ApplySerialRange(table, in_force, "10-01", "14-00");
  EXPECT_FALSE(applied.refusal);
  // The two removed are 0x0A0000 and 0x0E0001. Both ends belong to the range, so 0x0A0001 and
  // 0x0E0000 stay.
  EXPECT_EQ(applied.removed, 2);
  EXPECT_EQ(gasstand::CountMeterRecords(table), 4);
  EXPECT_EQ(in_force, (gasstand::SerialRange{0x0A0001u, 0x0E0000u}));
  for (uint32_t kept : {0x0A0001u, 0x0B1234u, 0x0DFFFFu, 0x0E0000u})
    EXPECT_GE(gasstand::FindMeterRecord(table, kept), 0) << std::hex << kept;
  // Applying the range already in force finds nothing more to remove.
  EXPECT_EQ(ApplySerialRange(table, in_force, "10-01", "14-00").removed, 0);
}

TEST(VerifyMeterWrites, ARefusedSerialRangeRemovesNothing) {
  // Each read as its leading digits would remove meters the operator kept.
  const struct {
    const char* from;
    const char* to;
    // The part of the message that must be there: the caption of the field at fault, then the text
    // as typed. For an empty field the line break follows directly.
    const char* named;
  } cases[] = {{"10-01", "10-1x", "Показать до\nНеверный номер радиоблока: 10-1x"},
               {"10-01", "2023-12x", "Показать до\nНеверный номер радиоблока: 2023-12x"},
               {"11-0x", "14-00", "Показать от\nНеверный номер радиоблока: 11-0x"},
               {"10-01", "10-65536", "Показать до\nНеверный номер радиоблока: 10-65536"},
               {"10-01", "", "Показать до\nНеверный номер радиоблока: \n"},
               {"", "14-00", "Показать от\nНеверный номер радиоблока: \n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    gasstand::METER_TABLE table;
    gasstand::ClearMeterTable(table);
    std::vector<uint8_t> packet(26, 0);
    // All four lie within 10-01 to 14-00, so a count below four can come only from the refused
    // range.
    for (uint32_t s : {0x0A0001u, 0x0A0002u, 0x0B0000u, 0x0D1234u})
      gasstand::StoreMeterRecord(table, s, packet, TTDVE{});
    // The range is set beforehand, so the test also sees whether a refusal leaves the previous one
    // in force.
    gasstand::SerialRange in_force{0x0A0001u, 0x0E0000u};
    const AppliedSerialRange applied = ApplySerialRange(table, in_force, c.from, c.to);
    ASSERT_TRUE(applied.refusal.has_value());
    EXPECT_NE(applied.refusal->text.find(c.named), std::string::npos) << applied.refusal->text;
    EXPECT_EQ(applied.removed, 0);
    EXPECT_EQ(gasstand::CountMeterRecords(table), 4);
    EXPECT_EQ(in_force, (gasstand::SerialRange{0x0A0001u, 0x0E0000u}));
  }
}

}  // namespace
