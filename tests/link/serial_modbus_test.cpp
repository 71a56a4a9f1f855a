// The Modbus RTU master over a bare serial line whose far end is an
// in-memory fake port: request frames, answer parsing, every way an answer
// can be wrong, the journal of one exchange and the serial-number masks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/interface_language.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"
#include "services/current_connection.h"
#include "support/byte_printers.h"
#include "support/fake_com.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Bytes;
using testsupport::BytesOf;
using testsupport::FakeCom;
using testsupport::HexOf;

// The CRC is taken over the body before anything is appended, and goes on low byte first: a CRC of
// 0xCDC5 is sent as C5 CD. The frame is passed by value, so the caller's copy stays without a CRC.
Bytes WithCrc(Bytes frame) {
  const uint16_t crc = ModbusCrc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// The interface language is a global shared by all tests. Restoring it in the destructor also
// covers a test left early by a failed ASSERT, so the language cannot leak into a later test.
class ScopedEnglish {
 public:
  explicit ScopedEnglish(bool on) : saved_(EnglishUi.load()) { EnglishUi = on; }
  ~ScopedEnglish() { EnglishUi = saved_; }

 private:
  bool saved_;
};

// A raw connection on a fake port, opened at 19200 8N1, and a master for
// slave 1 with a short time-out.
class ModbusOverFake : public ::testing::Test {
 protected:
  // The raw pointer has to be taken before the move, since afterwards the unique_ptr is empty. A
  // failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on an open
  // connection.
  void SetUp() override {
    auto port = std::make_unique<FakeCom>();
    fake_ = port.get();
    connection_ = std::make_unique<TRawRS232Connection>(0, std::move(port));
    ASSERT_TRUE(connection_->AdapterOpen(1, 7, 0, 0, 0));
  }

  // Every request is answered with `answer` (nothing when empty).
  void AnswerWith(const Bytes& answer) {
    // The lambda holds its own copy of the answer, so callers may pass a temporary. The same bytes
    // come back for each request until a test sets another answer.
    fake_->SetResponder([answer](const Bytes&) { return answer; });
  }

  // Not owned: the port belongs to the connection, so this pointer may be used only while
  // connection_ is alive.
  FakeCom* fake_ = nullptr;
  std::unique_ptr<TRawRS232Connection> connection_;
};

TEST(ModbusCrc, KnownFrames) {
  // Read 10 holding registers of slave 1 from 0: C5 CD on the wire.
  EXPECT_EQ(HexOf(WithCrc(BytesOf("01 03 00 00 00 0A"))), "01 03 00 00 00 0A C5 CD");
  // Exception 2 of function 3 from slave 1.
  EXPECT_EQ(HexOf(WithCrc(BytesOf("01 83 02"))), "01 83 02 C0 F1");
  // With no bytes the CRC keeps its starting value 0xFFFF, and the null pointer must not be read.
  EXPECT_EQ(ModbusCrc16(nullptr, 0), 0xFFFF);
}

// The shared checks that the meters with an exchange of their own use: an
// exception answer counts only whole, intact and with a code (code 0 is
// none: 01 84 00 with any CRC is garbled); a write's answer only when it
// names the request's register and value, or start and count.
TEST(ModbusAnswerChecks, ExceptionCodeAndWriteEcho) {
  // A code is expected only from the first row. The last row is intact and long enough, but its
  // function 04 lacks the 0x80 bit that marks an exception; the three-byte row has a marked
  // function and a code but no CRC.
  const struct {
    Bytes answer;
    std::optional<uint8_t> code;
  } exceptions[] = {
      {WithCrc(BytesOf("01 84 02")), 2},
      {WithCrc(BytesOf("01 84 00")), std::nullopt},
      {BytesOf("01 84 00 AA 55"), std::nullopt},
      {BytesOf("01 84 02 00 00"), std::nullopt},
      {BytesOf("01 84 02"), std::nullopt},
      {WithCrc(BytesOf("01 04 02")), std::nullopt},
  };
  for (const auto& e : exceptions) EXPECT_EQ(ModbusExceptionCode(e.answer), e.code) << HexOf(e.answer);
  EXPECT_TRUE(ModbusCrcMatches(WithCrc(BytesOf("01 03 02 00 07"))));
  // Two bytes are only as long as the CRC itself, so no body is left to check and the frame must
  // be rejected by its length.
  EXPECT_FALSE(ModbusCrcMatches(BytesOf("01 03")));
  // The next two mismatches differ from the request in one field, register 1101 or value 0006, and
  // carry a correct CRC, so only the comparison of fields can reject them. The last one is cut off
  // before its value.
  const Bytes write = WithCrc(BytesOf("01 06 11 00 00 05"));
  EXPECT_TRUE(ModbusWriteEchoed(write, write));
  EXPECT_FALSE(ModbusWriteEchoed(write, WithCrc(BytesOf("01 06 11 01 00 05"))));
  EXPECT_FALSE(ModbusWriteEchoed(write, WithCrc(BytesOf("01 06 11 00 00 06"))));
  EXPECT_FALSE(ModbusWriteEchoed(write, BytesOf("01 06 11 00")));
}

TEST_F(ModbusOverFake, RequestFramesOfEveryFunction) {
  // Each call below waits out its time-out in silence, so 20 ms keeps the whole table quick.
  COM_MODBUS mb(1, 20, connection_.get());
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* request;
  };
  const uint16_t values[2] = {0x1234, 0xABCD};
  // The expected requests are written without CRC. Words go high byte first, so 0x1234 becomes 12
  // 34, and the 04 before it counts the data bytes of two registers. In the file record request 07
  // counts the bytes that follow: the reference type 06 and three words for file, record and
  // length. Outputs can be null because no answer arrives to be stored.
  const std::vector<Case> cases = {
      {"coils", [&] { mb.read_coils(0x0013, 10, nullptr); }, "01 01 00 13 00 0A"},
      {"inputs", [&] { mb.read_discrete_inputs(0x00C4, 22, nullptr); }, "01 02 00 C4 00 16"},
      {"holding", [&] { mb.read_holding_registers(0x006B, 3, nullptr); }, "01 03 00 6B 00 03"},
      {"input registers", [&] { mb.read_input_registers(0x0008, 1, nullptr); }, "01 04 00 08 00 01"},
      {"coil on", [&] { mb.write_single_coil(0x00AC, true); }, "01 05 00 AC FF 00"},
      {"coil off", [&] { mb.write_single_coil(0x00AC, false); }, "01 05 00 AC 00 00"},
      {"register", [&] { mb.write_single_register(0x0001, 0x0003); }, "01 06 00 01 00 03"},
      {"registers", [&] { mb.write_multulze_registers(0x0001, 2, values); }, "01 10 00 01 00 02 04 12 34 AB CD"},
      {"file record", [&] { mb.read_file_record(4, 1, 2, nullptr); }, "01 14 07 06 00 04 00 01 00 02"},
      {"device id", [&] { mb.read_device_id_object(1, 0); }, "01 2B 0E 01 00"},
  };
  AnswerWith({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the frames of earlier cases would still be in the port's record and the
    // comparison would see them joined together.
    fake_->ClearWritten();
    c.call();
    EXPECT_EQ(HexOf(fake_->Written()), HexOf(WithCrc(BytesOf(c.request))));
    // kNoAnswer, not kSendFailed, shows that the request passed the master's own checks and went
    // out.
    EXPECT_EQ(mb.error_code, modbuserr::kNoAnswer);
  }
}

TEST_F(ModbusOverFake, ReadsRegistersCoilsAndFileRecords) {
  COM_MODBUS mb(1, 500, connection_.get());

  // Byte count 06 stands for three registers of two bytes, high byte first: 02 2B gives 0x022B.
  AnswerWith(WithCrc(BytesOf("01 03 06 02 2B 00 00 00 64")));
  uint16_t words[3] = {};
  ASSERT_TRUE(mb.read_holding_registers(0x006B, 3, words));
  EXPECT_EQ(words[0], 0x022B);
  EXPECT_EQ(words[1], 0x0000);
  EXPECT_EQ(words[2], 0x0064);
  EXPECT_EQ(mb.error_code, 0);
  EXPECT_EQ(mb.get_error_text(), "OK");

  // Ten coils: five bytes before the CRC, ten outputs of 0 or 1.
  AnswerWith(WithCrc(BytesOf("01 01 02 CD 01")));
  uint8_t bits[10];
  ASSERT_TRUE(mb.read_coils(0x0013, 10, bits));
  // Coils are unpacked from the lowest bit up. CD is 1100 1101 in binary and gives
  // 1,0,1,1,0,0,1,1; the following 01 gives coils nine and ten as 1,0. Its six upper bits are
  // padding and must not be written, as the array has room for ten values only.
  const uint8_t expected_bits[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bits[i], expected_bits[i]) << i;

  // This answer has two lengths: 06 counts all that follows up to the CRC, and 05 counts the
  // reference type 06 plus four data bytes. The record words therefore begin at the sixth byte, 0D
  // FE.
  AnswerWith(WithCrc(BytesOf("01 14 06 05 06 0D FE 00 20")));
  uint16_t record[2] = {};
  ASSERT_TRUE(mb.read_file_record(4, 1, 2, record));
  EXPECT_EQ(record[0], 0x0DFE);
  EXPECT_EQ(record[1], 0x0020);

  // Writes are answered by their echo.
  AnswerWith(WithCrc(BytesOf("01 06 00 01 00 03")));
  EXPECT_TRUE(mb.write_single_register(1, 3));
}

// Each garbled answer to "read 2 holding registers of slave 1" ends with its
// code and text, without hanging.
TEST_F(ModbusOverFake, GarbledAnswersEndWithTheirErrorCode) {
  const Bytes good = WithCrc(BytesOf("01 03 04 00 0A 00 0B"));
  Bytes bad_crc = good;
  // One flipped bit in the last CRC byte leaves address, function and length right, so only the
  // CRC check can refuse the frame.
  bad_crc.back() ^= 0x01;
  Bytes chatter(40, 0xFF);
  struct Case {
    const char* name;
    Bytes answer;
    int32_t error;
    const char* text;
    // Kept apart from the error: when an exception answer has a bad CRC or is cut short, the error
    // is 4 or 6, yet the code byte that did arrive is still stored.
    uint8_t exception;
  };
  // The order of the checks shows in the results. A single byte counts as no answer, while five of
  // the nine expected bytes count as incomplete. The chatter has neither a matching address nor a
  // valid CRC and is reported as a wrong slave, so the address is judged before the CRC. Exception
  // 0B is 11, which has no name but still ends with error 5.
  const std::vector<Case> cases = {
      {"correct", good, 0, "OK", 0},
      {"bad CRC", bad_crc, 4, "Ошибка CRC", 0},
      {"short frame", BytesOf("01 03 04 00 0A"), 6, "Недостаточно байтов", 0},
      {"one byte", BytesOf("01"), 3, "Нет ответа", 0},
      {"silence", {}, 3, "Нет ответа", 0},
      {"wrong address", WithCrc(BytesOf("03 03 04 00 0A 00 0B")), 2, "Ошибка значения Slave", 0},
      // An intact answer of the expected length to another function (a
      // stale answer to an earlier request) is not this request's answer.
      {"wrong function", WithCrc(BytesOf("01 04 04 00 0A 00 0B")), 2, "Ошибка значения Slave", 0},
      {"chatter", chatter, 2, "Ошибка значения Slave", 0},
      {"exception", WithCrc(BytesOf("01 83 02")), 5, "ILLEGAL DATA ADDRESS", 2},
      {"exception of another function", WithCrc(BytesOf("01 84 01")), 2, "Ошибка значения Slave", 0},
      {"unknown exception", WithCrc(BytesOf("01 83 0B")), 5, "UNKNOWN ERROR", 11},
      {"exception with bad CRC", BytesOf("01 83 02 00 00"), 4, "Ошибка CRC", 2},
      {"exception cut short", BytesOf("01 83 02"), 6, "Недостаточно байтов", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new master for each case keeps the error and exception codes of the previous one from
    // passing for results of this one.
    COM_MODBUS mb(1, 150, connection_.get());
    AnswerWith(c.answer);
    // 0x5555 occurs in none of the answers, so a changed word would show that a failed read had
    // written to the output.
    uint16_t words[2] = {0x5555, 0x5555};
    const uint64_t start = sys::GetTickCount64();
    EXPECT_EQ(mb.read_holding_registers(0, 2, words), c.error == 0);
    EXPECT_LT(sys::GetTickCount64() - start, 3000u);
    EXPECT_EQ(mb.error_code, c.error);
    EXPECT_EQ(mb.get_error_text(), c.text);
    EXPECT_EQ(mb.exception_code, c.exception);
    if (c.error != 0) {
      EXPECT_EQ(words[0], 0x5555);   // a failed read leaves the output alone
    }
  }
}

TEST_F(ModbusOverFake, TransportFailures) {
  COM_MODBUS mb(1, 150, connection_.get());
  // The prepared answer is a correct echo, so both failures below come from the port and not from
  // the answer.
  AnswerWith(WithCrc(BytesOf("01 06 00 01 00 03")));
  fake_->FailNextWrite(win::ERROR_IO_DEVICE);
  EXPECT_FALSE(mb.write_single_register(1, 3));
  EXPECT_EQ(mb.error_code, modbuserr::kSendFailed);
  EXPECT_EQ(mb.get_error_text(), "Ошибка при посылке");

  // This time the request goes out and the failure comes while receiving, which has a code of its
  // own, kReadFailed.
  fake_->FailNextRead(win::ERROR_IO_DEVICE);
  EXPECT_FALSE(mb.write_single_register(1, 3));
  EXPECT_EQ(mb.error_code, modbuserr::kReadFailed);
  EXPECT_EQ(mb.get_error_text(), "Не удалось прочитать");

  // A port that is not open: nothing can be sent.
  COM_MODBUS closed(1, 50, nullptr);
  TRawRS232Connection never_opened;
  // The connection is a plain field read when a request is made, so it can be set after
  // construction.
  closed.connection = &never_opened;
  EXPECT_FALSE(closed.write_single_register(1, 3));
  EXPECT_EQ(closed.error_code, modbuserr::kSendFailed);

  // No connection at all: neither given nor current.
  ASSERT_EQ(CurrentConnection, nullptr);
  COM_MODBUS orphan(1, 50, nullptr);
  EXPECT_FALSE(orphan.write_single_register(1, 3));
  EXPECT_EQ(orphan.error_code, modbuserr::kSendFailed);
}

TEST_F(ModbusOverFake, CountsBeyondTheBuffersAreRefusedWithoutSending) {
  COM_MODBUS mb(1, 100, connection_.get());
  AnswerWith({});
  // Both buffers are larger than any count used here, so the refusals depend on the count alone.
  std::vector<uint16_t> words(200);
  std::vector<uint8_t> bits(3000);
  // An RTU frame holds at most 256 bytes. 126 registers would need an answer of 3 + 252 + 2 = 257
  // bytes, and writing 124 a request of 7 + 248 + 2 = 257. A file record of 125 words would need 5
  // + 250 + 2 = 257. For coils the protocol's limit is 2000.
  EXPECT_FALSE(mb.read_holding_registers(0, 126, words.data()));
  EXPECT_FALSE(mb.read_input_registers(0, 126, words.data()));
  EXPECT_FALSE(mb.read_coils(0, 2001, bits.data()));
  EXPECT_FALSE(mb.write_multulze_registers(0, 124, words.data()));
  EXPECT_FALSE(mb.read_file_record(0, 0, 125, words.data()));
  EXPECT_EQ(mb.error_code, modbuserr::kSendFailed);
  // The error code above belongs to the last call only; the empty record shows that none of the
  // five refused requests reached the port.
  EXPECT_TRUE(fake_->Written().empty());
  // The largest counts go out.
  mb.read_holding_registers(0, 125, words.data());
  mb.write_multulze_registers(0, 123, words.data());
  EXPECT_EQ(fake_->WrittenBlocks().size(), 2u);
  // Seven bytes of address, function, start, count and byte count, then 123 registers of two
  // bytes, then the CRC: 255 bytes in one block.
  EXPECT_EQ(fake_->WrittenBlocks()[1].size(), 7u + 246u + 2u);
}

TEST_F(ModbusOverFake, SlaveAddressCheckAndAnyAddress) {
  // The frame is intact and echoes the register and value written below, so the address 3 is the
  // only thing that can be refused.
  const Bytes from_slave_3 = WithCrc(BytesOf("03 06 00 01 00 03"));
  AnswerWith(from_slave_3);
  COM_MODBUS for_2(2, 150, connection_.get());
  EXPECT_FALSE(for_2.write_single_register(1, 3));
  EXPECT_EQ(for_2.error_code, modbuserr::kWrongSlave);

  COM_MODBUS for_any(COM_MODBUS::kAnySlave, 150, connection_.get());
  EXPECT_TRUE(for_any.write_single_register(1, 3));
  EXPECT_EQ(for_any.error_code, 0);
}

TEST_F(ModbusOverFake, ExceptionTextInBothLanguages) {
  AnswerWith(WithCrc(BytesOf("02 83 02")));
  COM_MODBUS mb(2, 150, connection_.get());
  EXPECT_FALSE(mb.read_holding_registers(0, 1, nullptr));
  EXPECT_EQ(mb.error_code, modbuserr::kException);
  // The text is put together when asked for, so one finished exchange can be read in both
  // languages. Exception names are the same in each.
  for (bool english : {false, true}) {
    ScopedEnglish language(english);
    EXPECT_EQ(mb.get_error_text(), "ILLEGAL DATA ADDRESS");
  }
  ScopedEnglish language(true);
  // The index is the error code. Entry 5 is no fixed text: it comes from exception code 2, which
  // the exchange above left in the master and which setting error_code does not change.
  const char* const english_texts[8] = {"OK", "Error when sending", "Slave value error", "No answer",
                                        "CRC error", "ILLEGAL DATA ADDRESS", "Not enough bytes", "Could not read"};
  for (int code = 0; code < 8; ++code) {
    mb.error_code = code;
    EXPECT_EQ(mb.get_error_text(), english_texts[code]) << code;
  }
  // A code outside the table gives the same text as 0, so success has to be judged by the code and
  // not by the text.
  mb.error_code = 99;
  EXPECT_EQ(mb.get_error_text(), "OK");
  // Only 1 to 7 have names; 0 and 8 check both sides of that range.
  const char* const names[9] = {"UNKNOWN ERROR", "ILLEGAL FUNCTION", "ILLEGAL DATA ADDRESS", "ILLEGAL DATA VALUE",
                                "FAILURE IN DEVICE", "ACKNOWLEGE", "BUSY", "NAK", "UNKNOWN ERROR"};
  for (int code = 0; code < 9; ++code) EXPECT_EQ(COM_MODBUS::ExceptionName(code), names[code]) << code;
}

TEST_F(ModbusOverFake, UsesTheCurrentConnectionWhenGivenNone) {
  AnswerWith(WithCrc(BytesOf("01 06 00 01 00 03")));
  COM_MODBUS mb(1, 150, nullptr);
  // Set after the master is built, which shows that the current connection is looked up at the
  // time of the request and not in the constructor.
  CurrentConnection = connection_.get();
  const bool ok = mb.write_single_register(1, 3);
  // Cleared before the checks, because the fixture destroys the connection and the global would be
  // left pointing at it.
  CurrentConnection = nullptr;
  EXPECT_TRUE(ok);
  EXPECT_FALSE(fake_->Written().empty());
}

TEST_F(ModbusOverFake, DeviceIdentificationOfVariableLength) {
  COM_MODBUS mb(1, 150, connection_.get());
  // Eight bytes come before the objects: address, function, 0E, read code, conformity level, two
  // bytes about further objects and the object count 03. Each object is an id, a length and its
  // text.
  const Bytes answer = WithCrc(BytesOf(
      "01 2B 0E 01 01 00 00 03"
      "00 04 41 43 4D 45"   // VendorName "ACME"
      "01 02 50 31"         // ProductCode "P1"
      "02 03 31 2E 30"));   // Version "1.0"
  AnswerWith(answer);
  const int32_t length = mb.read_device_id_object(1, 0);
  // The returned length leaves out the CRC: 8 + 6 + 4 + 5 = 23 of the 25 bytes. A failed call
  // returns 0. The check is an ASSERT because the parser below relies on this length.
  ASSERT_EQ(length, static_cast<int32_t>(answer.size()) - 2);
  EXPECT_EQ(mb.error_code, 0);
  std::string text, vendor, product, version;
  ParseModbusDeviceId(&text, mb.answer, length, &vendor, &product, &version);
  EXPECT_EQ(vendor, "ACME");
  EXPECT_EQ(product, "P1");
  EXPECT_EQ(version, "1.0");
  EXPECT_EQ(text, "Функция 43:\nVendorName: ACME\nProductCode: P1\nVersion: 1.0");

  Bytes bad = answer;
  bad.back() ^= 0xFF;
  AnswerWith(bad);
  EXPECT_EQ(mb.read_device_id_object(1, 0), 0);
  EXPECT_EQ(mb.error_code, modbuserr::kCrc);

  // An intact answer to another function.
  AnswerWith(WithCrc(BytesOf("01 03 02 00 07")));
  EXPECT_EQ(mb.read_device_id_object(1, 0), 0);
  EXPECT_EQ(mb.error_code, modbuserr::kWrongSlave);

  // Nothing after the first two bytes: too little for an answer.
  mb.error_code = 0;
  AnswerWith(BytesOf("01 2B"));
  EXPECT_EQ(mb.read_device_id_object(1, 0), 0);
  EXPECT_EQ(mb.error_code, modbuserr::kIncomplete);

  // A chattering line: more than any answer holds.
  Bytes chatter{0x01, 0x2B};
  // The first two bytes match the request, so the address and function checks pass. This answer
  // has no field giving its total length, so reception must stop by itself; the 402 bytes then
  // fail on the CRC.
  chatter.insert(chatter.end(), 400, 0x55);
  AnswerWith(chatter);
  EXPECT_EQ(mb.read_device_id_object(1, 0), 0);
  EXPECT_EQ(mb.error_code, modbuserr::kCrc);
}

TEST(ParseModbusDeviceId, ShortOddAndCutAnswers) {
  // The outputs start as "x" to show that the parser clears them even when it finds no object.
  // Seven bytes end just before the object count, so only the heading is produced.
  std::string text = "x", vendor = "x", product = "x", version = "x";
  const Bytes seven = BytesOf("01 2B 0E 01 01 00 00");
  ParseModbusDeviceId(&text, seven.data(), 7, &vendor, &product, &version);
  EXPECT_EQ(text, "Функция 43:\n");
  EXPECT_EQ(vendor, "");
  EXPECT_EQ(product, "");
  EXPECT_EQ(version, "");

  // Not basic identification (read code 2): no objects.
  const Bytes regular = BytesOf("01 2B 0E 02 01 00 00 01 00 01 41");
  // Null may be passed for outputs the caller does not want. The object 00 01 41 would give the
  // vendor "A" if the read code were not checked.
  ParseModbusDeviceId(&text, regular.data(), static_cast<int32_t>(regular.size()), &vendor, nullptr, nullptr);
  EXPECT_EQ(text, "Функция 43:\n");

  // An object whose length runs past the answer's end; other ids skipped;
  // values kept to 63 characters.
  Bytes answer = BytesOf("01 2B 0E 01 01 00 00 03 05 01 5A 00 50");
  answer.insert(answer.end(), 80, 'V');
  answer.insert(answer.end(), {0x01, 0x20, 'P'});
  ParseModbusDeviceId(&text, answer.data(), static_cast<int32_t>(answer.size()), &vendor, &product, &version);
  EXPECT_EQ(vendor, std::string(63, 'V'));
  EXPECT_EQ(product, "");
  EXPECT_EQ(text, "Функция 43:\nVendorName: " + std::string(63, 'V') + "\nProductCode: \nVersion: ");
}

TEST_F(ModbusOverFake, JournalOfOneExchange) {
  testsupport::TempDir dir;
  // Declared after the directory and before the master, so the master goes first, then the
  // journal, and the directory last.
  SERIAL_LOG journal(dir.File("modbus.log"));
  ASSERT_TRUE(journal.open());
  COM_MODBUS mb(1, 300, connection_.get());
  mb.journal = &journal;
  AnswerWith(WithCrc(BytesOf("01 06 00 01 00 03")));
  ASSERT_TRUE(mb.write_single_register(1, 3));
  // Closed before the file is read back, so that the whole journal is on disk.
  journal.close();

  const std::string file = testsupport::ReadFileBytes(dir.File("modbus.log"));
  std::vector<std::string> items;
  size_t at = 0;
  // Splits the file at CR LF and drops the first 16 characters of each line, which are not
  // compared. The last line must be ended too, or the search fails the test.
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = file.substr(at, end - at);
    ASSERT_GE(line.size(), 16u);
    items.push_back(line.substr(16));
    at = end + 2;
  }
  // Both lengths are 8: six bytes of request and its CRC, and an echo of the same size.
  std::vector<std::string> expected = {"Сброс буферов приема/передачи...",
                                       "Посылаем запрос длиной: 8, ждем в ответ 8 байтов...", "Передача блока..."};
  for (uint8_t b : WithCrc(BytesOf("01 06 00 01 00 03"))) expected.push_back(SERIAL_LOG::OutByteItem(b, false));
  // The answer is received in two blocks, first the address and function, then the remaining six
  // bytes. The first two items are spelled out, which fixes the layout of a received byte; the
  // loop below therefore starts at 2.
  expected.insert(expected.end(), {"Прием блока...", "Получено...", "      <  01", "      <  06", "Прием блока...",
                                   "Получено..."});
  const Bytes echo = WithCrc(BytesOf("01 06 00 01 00 03"));
  for (size_t i = 2; i < echo.size(); ++i) expected.push_back(SERIAL_LOG::InByteItem(echo[i], false));
  expected.push_back("Получен правильный ответ...");
  EXPECT_EQ(items, expected);
}

TEST(SerialMask, FormatPackStepAndDigits) {
  // Cell 0 is the last digit shown, so 1,2,3,4 reads as 4321, and 15 stands for any digit and
  // prints as x.
  uint8_t mask[kSerialMaskSize] = {1, 2, 3, 4, 15, 15, 15, 15};
  EXPECT_EQ(FormatSerialMask(mask), "xxxx-4321");
  EXPECT_TRUE(SerialMaskHasDigit(mask));
  // Packs two cells into each byte from index 8 on, the lower cell in the low half: cells 1 and 2
  // give 0x21, and a pair of 15s gives 0xFF.
  PackSerialDigits(mask);
  EXPECT_EQ(mask[8], 0x21);
  EXPECT_EQ(mask[9], 0x43);
  EXPECT_EQ(mask[10], 0xFF);
  EXPECT_EQ(mask[11], 0xFF);

  // The cells after the first eight are zero-initialised, so the search for a digit must not go
  // beyond those eight.
  uint8_t any[kSerialMaskSize] = {15, 15, 15, 15, 15, 15, 15, 15};
  EXPECT_FALSE(SerialMaskHasDigit(any));
  // A cell holding 15 becomes 0 and every higher cell 15.
  uint8_t step[kSerialMaskSize] = {7, 15, 3, 3, 3, 3, 3, 3};
  EXPECT_TRUE(NextSerialMask(step, 1));
  EXPECT_EQ(FormatSerialMask(step), "xxxx-xx07");
  // The cell now holds 0, so this step simply counts it up to 1.
  EXPECT_TRUE(NextSerialMask(step, 1));
  EXPECT_EQ(step[1], 1);
  // A cell holding 9 cannot go further.
  uint8_t nine[kSerialMaskSize] = {9, 15, 15, 15, 15, 15, 15, 15};
  EXPECT_FALSE(NextSerialMask(nine, 0));
  // The position must be 0 to 7; one past either end is refused.
  EXPECT_FALSE(NextSerialMask(step, 8));
  EXPECT_FALSE(NextSerialMask(step, -1));
}

}  // namespace
