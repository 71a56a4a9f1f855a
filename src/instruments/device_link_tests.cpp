// Link tests and serial-number reads of the instrument classes compiled
// with the registry.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devkit/port_texts.h"
#include "devkit/protocol_record.h"
#include "foundation/byte_reader.h"
#include "instruments/device_transceiver.h"
#include "instruments/heat_meter_frames.h"
#include "instruments/link_probes.h"
#include "instruments/mercury_frames.h"
#include "instruments/meter_devices.h"
#include "link/controller_connection.h"

using namespace link_probes;

namespace {

// The callers may pass null when they do not want the text; messages therefore go through here
// instead of being assigned directly.
void SetText(std::string* out, const std::string& text) {
  if (out) *out = text;
}

// One exchange of the fixed time-out; the answer's byte count or 0 with the
// transceiver's error text. The checks read the `count` bytes received
// (Received), never the whole buffer.
template <size_t N>
int32_t Exchange(device_transceiver* t, const std::array<uint8_t, N>& request, uint8_t* answer, int32_t expected,
                 answer_check check, std::string* text) {
  // The request length comes from the array type, so it cannot drift from the frame. The answer
  // buffer must hold at least the expected number of bytes. On 0 the error text is already stored,
  // and callers just return their failure status.
  const int32_t got = t->transact(request.data(), static_cast<int32_t>(N), answer, expected, check, kExchangeMs);
  if (got == 0) SetText(text, t->error_text);
  return got;
}

int32_t ExchangeText(device_transceiver* t, const char* request, uint8_t* answer, int32_t expected,
                     answer_check check, std::string* text) {
  // strlen leaves out the closing zero, so only the visible command and its control characters are
  // sent: "CALL 255\r" goes out as 9 bytes.
  const int32_t got = t->transact(reinterpret_cast<const uint8_t*>(request), static_cast<int32_t>(std::strlen(request)),
                                  answer, expected, check, kExchangeMs);
  if (got == 0) SetText(text, t->error_text);
  return got;
}

// The `count` bytes of `answer` an exchange received (none for a count
// below 1 or beyond the buffer).
template <size_t N>
std::span<const uint8_t> Received(const uint8_t (&answer)[N], int32_t count) {
  // A count beyond the buffer gives an empty span, not a cut one: 15 for a 14-byte buffer yields 0
  // bytes. The checks that take this span thus have to cope with an empty one.
  return std::span<const uint8_t>(answer, count > 0 && static_cast<size_t>(count) <= N ? static_cast<size_t>(count) : 0);
}

// The probes that any answer of the expected length passes.
template <size_t N>
int32_t AnyAnswerStatus(device_transceiver* t, const std::array<uint8_t, N>& request, int32_t expected,
                        std::string* text) {
  // The length is known only at run time, hence the vector. The bytes are dropped unread, since
  // only the fact of an answer counts.
  std::vector<uint8_t> answer(static_cast<size_t>(expected));
  return Exchange(t, request, answer.data(), expected, nullptr, text) ? kStatusAnswered : kStatusNoAnswer;
}

// A Mercury 230 answer taken by transact (`got` bytes of `expected`): all
// of it, from the address asked and with its CRC. A garbled answer neither
// opens the channel nor gives a serial number.
bool Merc230Answered(const MERC230_REQUEST& r, int32_t got, int32_t expected, std::string* text) {
  // An answer of the wrong length is replaced by an empty span, so the CRC check is what has to
  // refuse it. The order matters: answer[0] may be read only after that check has passed.
  const std::span<const uint8_t> answer(r.Answer, got == expected ? static_cast<size_t>(got) : 0);
  if (!MercAnswerCrcOk(answer)) {
    SetText(text, "Ошибка CRC в полученном от Меркурия 230 блоке");
    return false;
  }
  if (answer[0] != r.Frame[0]) {
    SetText(text, "Ответ не соответствует запросу");
    return false;
  }
  return true;
}

// The serial number of the types that keep it as their address.
bool SerialFromAddress(rs_device& d, std::string* text) {
  // Nothing is sent, so this succeeds even when the instrument is silent; the text is emptied to
  // drop an earlier message.
  d.serial = d.get_addr().value;
  SetText(text, "");
  return true;
}

}  // namespace

// An answer counts only when its content passes the check as well. When nothing arrives, the text
// is the transceiver's own; when the bytes are wrong, it is the message set here.
int32_t device_TEM_106::test_link(device_transceiver* t, std::string* text) {
  uint8_t answer[14];
  const int32_t got = Exchange(t, Tem106IdentRequest(static_cast<uint8_t>(number)), answer, 14, nullptr, text);
  if (!got) return kStatusNoAnswer;
  if (!Tem106IdentAnswerOk(Received(answer, got))) {
    SetText(text, "Ошибка в полученном от ТЕМ блоке");
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

bool device_TEM_106::read_serial(device_transceiver* t, std::string* text) {
  uint8_t answer[19];
  const int32_t got = Exchange(t, Tem106SerialRequest(static_cast<uint8_t>(number)), answer, 19, nullptr, text);
  if (!got) return false;
  // A garbled answer gives no serial number, not even an empty one.
  const std::string read = Tem106Serial(Received(answer, got));
  // Tem106Serial reports a refused answer as an empty text. The field is assigned only after this
  // test, so a failed read keeps the previous serial number.
  if (read.empty()) {
    SetText(text, "Ошибка в полученном от ТЕМ блоке");
    return false;
  }
  serial = read;
  return true;
}

int32_t device_KM5::test_link(device_transceiver* t, std::string* text) {
  std::array<uint8_t, kTbnRequestSize> request{};
  // The 8 given here must be the same in the answer length and in the answer check below, or a
  // good answer would be measured and judged as one to another request.
  TbnMakeRequest(request, static_cast<uint32_t>(number), 8);
  uint8_t answer[kTbnAnswerBufferSize] = {};
  const int32_t got = Exchange(t, request, answer, TbnAnswerLength(8), nullptr, text);
  if (!got) return kStatusNoAnswer;
  // The address as the request carried it: "QRST" for address 0.
  const uint32_t carried = static_cast<uint32_t>(request[0]) | static_cast<uint32_t>(request[1]) << 8 |
                           static_cast<uint32_t>(request[2]) << 16 | static_cast<uint32_t>(request[3]) << 24;
  // The check compares with the address rebuilt from the request bytes, lowest byte first, because
  // number itself would not match for address 0: the bytes "QRST" (51 52 53 54 hex) give
  // 0x54535251.
  if (!TbnCheckAnswer(Received(answer, got), carried, 8)) {
    SetText(text, "Ошибка в полученном от КМ5 блоке");
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

// This and the next three take the serial number from the address, so the transceiver is ignored
// and no exchange takes place.
bool device_KM5::read_serial(device_transceiver*, std::string* text) { return SerialFromAddress(*this, text); }
bool device_MERC200::read_serial(device_transceiver*, std::string* text) { return SerialFromAddress(*this, text); }
bool device_SKU02::read_serial(device_transceiver*, std::string* text) { return SerialFromAddress(*this, text); }
bool device_SA94::read_serial(device_transceiver*, std::string* text) { return SerialFromAddress(*this, text); }

int32_t device_VKT::test_link(device_transceiver* t, std::string* text) {
  // Both control lines must be active before the request goes out. Each has its own message, so
  // the operator can tell which one the port refused; if RTS fails, DTR is not tried.
  if (!t->set_rts(true)) {
    SetText(text, "Не удалось установить активный RTS");
    return kStatusNoAnswer;
  }
  if (!t->set_dtr(true)) {
    SetText(text, "Не удалось установить активный DTR");
    return kStatusNoAnswer;
  }
  uint8_t answer[8];
  const int32_t got = Exchange(t, Vkt7LinkRequest(static_cast<uint8_t>(number)), answer, 8, nullptr, text);
  if (!got) return kStatusNoAnswer;
  if (!devkit::IntegrityOk(kVkt7Protocol, Received(answer, got))) {
    SetText(text, "Ошибка CRC в полученном от ВКТ-7 блоке");
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

bool device_VKT::read_serial(device_transceiver* t, std::string* text) {
  // Vkt7Exchange works on the connection itself, not through transact, so only a zvd_transceiver
  // with a connection will do. The cast gives null for another kind, and that is reported as no
  // answer.
  auto* line = dynamic_cast<zvd_transceiver*>(t);
  if (line == nullptr || line->connection == nullptr) {
    SetText(text, "Нет ответа на посланную команду");
    return false;
  }
  uint8_t answer[64] = {};
  std::string error;
  const int n = Vkt7Exchange(*line->connection, static_cast<uint8_t>(number), 0x3FF9, 0, answer, &error);
  if (n == 0) {
    SetText(text, error);
    return false;
  }
  // 16 is the 8 bytes skipped below plus the 8 characters of the number. With fewer bytes the
  // reader could not deliver the whole field.
  if (n < 16) {
    SetText(text, "Получено недостаточно байтов: " + std::to_string(n) + " (необходимо хотя бы 16)");
    return false;
  }
  // Length alone does not prove the answer belongs to this meter, so the fault check with its
  // address runs before any byte is used as a digit.
  if (const std::string fault = Vkt7AnswerFault(Received(answer, n), static_cast<uint8_t>(number)); !fault.empty()) {
    SetText(text, fault);
    return false;
  }
  wire::ByteReader reader(Received(answer, n));
  reader.Skip(8);
  const std::span<const uint8_t> field = reader.Take(8);
  std::string digits(field.begin(), field.end());
  // Strips the leading zeros: "00012345" becomes "12345". For "00000000" no other character is
  // found, the whole text is erased and the serial number is empty.
  digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size() : digits.find_first_not_of('0'));
  serial = digits;
  return true;
}

int32_t device_MERC200::test_link(device_transceiver* t, std::string* text) {
  MERC200_REQUEST r;
  const uint32_t address = frame_address();
  // The address goes out highest byte first: 0x00012345 is stored as 00 01 23 45.
  for (int i = 0; i < 4; ++i) r.Address[i] = static_cast<uint8_t>(address >> (8 * (3 - i)));
  // The 5 counts four address bytes and the command. The finished frame has two CRC bytes more,
  // which is why transact sends 7.
  Merc200FinishRequest(r, 0x21, 5);
  constexpr int kAnswer = 14;
  const int32_t got = t->transact(r.Frame, 7, r.Answer, kAnswer, nullptr, kExchangeMs);
  if (got == 0) {
    SetText(text, t->error_text);
    return kStatusNoAnswer;
  }
  // Merc200CheckReply gets nothing but the record, so the received length has to be stored in it
  // first.
  r.AnswerLength = static_cast<uint8_t>(got);
  if (!Merc200CheckReply(r)) {
    SetText(text, "Ошибка CRC в полученном от Меркурия 200 блоке");
    return kStatusNoAnswer;
  }
  // The answer names the meter's address and the command asked: another
  // meter's answer, or another command's, is not this meter answering.
  if (got < 5 || !std::equal(r.Frame, r.Frame + 5, r.Answer)) {
    SetText(text, "Ответ не соответствует запросу");
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

// Shared by the link test and the serial-number read. Both steps must succeed in this order, and
// the same record serves both, so the second request overwrites the first one's bytes and keeps
// the address.
bool device_MERC230::open_level2(device_transceiver* t, std::string* text) {
  MERC230_REQUEST r;
  r.Address = static_cast<uint8_t>(number);
  // 1. The meter's link test: its answer must come whole and intact.
  r.Frame[1] = 0x00;
  Merc230FinishRequest(r, 2);
  int32_t got = t->transact(r.Frame, 4, r.Answer, 4, nullptr, kExchangeMs);
  if (got == 0) {
    SetText(text, t->error_text);
    return false;
  }
  if (!Merc230Answered(r, got, 4, text)) return false;
  // 2. Open the channel at level 2 with the six password values.
  r.Frame[1] = 0x01;
  r.Frame[2] = 0x02;
  // The values fill bytes 3 to 8, after the address and the two bytes set above. That makes 9
  // bytes, and 11 with the CRC.
  for (int i = 0; i < 6; ++i) r.Frame[3 + i] = static_cast<uint8_t>(password_values[i]);
  Merc230FinishRequest(r, 9);
  got = t->transact(r.Frame, 11, r.Answer, 4, nullptr, kExchangeMs);
  if (got == 0) {
    SetText(text, t->error_text);
    return false;
  }
  if (!Merc230Answered(r, got, 4, text)) return false;
  // 3. A reply code other than 0 refuses the opening.
  if (r.Answer[1] != 0) {
    // Merc230ErrorText takes only the record, so the code must be copied into it before the call.
    r.AnswerError = r.Answer[1];
    SetText(text, Merc230ErrorText(r));
    return false;
  }
  return true;
}

int32_t device_MERC230::test_link(device_transceiver* t, std::string* text) {
  // The test goes as far as opening the channel, so a meter that responds but refuses the password
  // is reported as not answering, with the refusal in the text.
  return open_level2(t, text) ? kStatusAnswered : kStatusNoAnswer;
}

bool device_MERC230::read_serial(device_transceiver* t, std::string* text) {
  // Cleared before the first exchange, so that a failure at any later step leaves no old number
  // behind.
  serial.clear();
  if (!open_level2(t, text)) return false;
  MERC230_REQUEST r;
  r.Address = static_cast<uint8_t>(number);
  r.Frame[1] = 0x08;
  r.Frame[2] = 0x00;
  Merc230FinishRequest(r, 3);
  const int32_t got = t->transact(r.Frame, 5, r.Answer, 10, nullptr, kExchangeMs);
  if (got == 0) {
    SetText(text, t->error_text);
    return false;
  }
  // Also proves that all 10 bytes came, so bytes 1 to 4 used below were really received.
  if (!Merc230Answered(r, got, 10, text)) return false;
  char digits[16];
  // Each byte is a binary value printed with at least two digits: 5, 12, 0, 99 give "05120099". A
  // value above 99 takes three digits; even four of those need 13 characters with the closing
  // zero, which fit in 16.
  std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d", r.Answer[1], r.Answer[2], r.Answer[3], r.Answer[4]);
  serial = digits;
  return true;
}

int32_t device_SA94::test_link(device_transceiver* t, std::string* text) {
  // One byte is expected and its value is not examined.
  return AnyAnswerStatus(t, Sa94Request(static_cast<uint32_t>(number)), 1, text);
}

int32_t device_APCSUPS::test_link(device_transceiver* t, std::string* text) {
  uint8_t answer[256];
  return ExchangeText(t, "Y", answer, 256, EndsWithCrLf, text) ? kStatusAnswered : kStatusNoAnswer;
}

bool device_APCSUPS::read_serial(device_transceiver* t, std::string* text) {
  uint8_t answer[256];
  int32_t got = ExchangeText(t, "Y", answer, 256, EndsWithCrLf, text);
  // The second command is sent only after the first was answered. It reuses the buffer, so the
  // reply to "Y" is gone and the serial number comes from the reply to "n" alone.
  if (got) got = ExchangeText(t, "n", answer, 256, EndsWithCrLf, text);
  if (!got) {
    serial.clear();
    return false;
  }
  const std::span<const uint8_t> received = Received(answer, got);
  serial.assign(received.begin(), received.end());
  return true;
}

namespace {

// The SPT94x start sequence, with one repeat at 2400 baud when the
// instrument is silent at another speed.
int32_t SptStartSequence(rs_device& d, uint8_t address, device_transceiver* t, std::string* text) {
  const auto request = SptStartRequest(address);
  // DTR is raised before the wake bytes, as both they and the request need the line ready.
  if (!t->set_dtr(true)) {
    SetText(text, "Не удалось установить активный DTR");
    return kStatusNoAnswer;
  }
  const std::array<uint8_t, 16> wake = [] {
    std::array<uint8_t, 16> w;
    w.fill(0xFF);
    return w;
  }();
  uint8_t answer[8];
  // The sixteen FF bytes ask for no reply, so the result is ignored; success is judged by the
  // start request that follows.
  t->transact(wake.data(), 16, nullptr, 0, nullptr, kExchangeMs);
  int32_t got = Exchange(t, request, answer, 8, nullptr, text);
  if (!got) {
    constexpr uint8_t k2400 = 4;
    // At 2400 already, a repeat would change nothing, and the text of the first try stands. Absent
    // settings differ from 4, so they lead to the repeat.
    if (d.connection.settings[0] == k2400) return kStatusNoAnswer;
    auto* line = dynamic_cast<zvd_transceiver*>(t);
    // Reopening needs the connection and line address of a zvd_transceiver; with another kind the
    // repeat is impossible and counts as a failure to set up the port. Once it succeeds, the line
    // stays at the new speed after this function returns.
    if (!line || !line->connection->AdapterOpen(line->line_address, k2400, 0, 0, 0)) {
      SetText(text, devkit::NamingPort("Не удалось инициализировать последовательный порт" +
                                           (line ? line->connection->GetLastErrorText() : std::string()),
                                       line ? line->connection : nullptr));
      return kStatusNoAnswer;
    }
    got = Exchange(t, request, answer, 8, nullptr, text);
    if (!got) return kStatusNoAnswer;
  }
  const std::string error = SptStartAnswerError(Received(answer, got));
  // SptStartAnswerError gives an empty text for a good answer, so whatever it names is passed on
  // as the reason.
  if (!error.empty()) {
    SetText(text, error);
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

}  // namespace

// This class and the next use the same start sequence, so a change to it affects both.
int32_t device_SPT943::test_link(device_transceiver* t, std::string* text) {
  return SptStartSequence(*this, static_cast<uint8_t>(number), t, text);
}

int32_t device_SPT9411X::test_link(device_transceiver* t, std::string* text) {
  return SptStartSequence(*this, static_cast<uint8_t>(number), t, text);
}

bool device_SPT943::read_serial(device_transceiver* t, std::string* text) {
  uint8_t answer[69];
  const int32_t got = Exchange(t, Spt943SerialRequest(), answer, 69, nullptr, text);
  if (!got) return false;
  // The number is handed back through the reference to the serial field; the result tells whether
  // the answer could be used.
  if (!Spt943Serial(Received(answer, got), serial)) {
    SetText(text, "Ошибочные данные в ответе теплосчетчика");
    return false;
  }
  return true;
}

int32_t device_CC101::test_link(device_transceiver* t, std::string* text) {
  // The answer carries its CRC and names the meter and the parameter: a
  // garbled one is no answer of the meter.
  uint8_t answer[7] = {};
  const int32_t got = Exchange(t, Cc101Request(static_cast<uint8_t>(number)), answer, 7, nullptr, text);
  if (!got) return kStatusNoAnswer;
  // The address is passed in so that another meter's reply on a shared line is refused. An empty
  // fault text means the answer is good.
  if (const std::string fault = Cc101ProbeAnswerFault(Received(answer, got), static_cast<uint8_t>(number));
      !fault.empty()) {
    SetText(text, fault);
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

int32_t device_UVL::test_link(device_transceiver* t, std::string* text) {
  // Behind a line block the request differs and its answer has 11 bytes instead of 9, so both are
  // chosen by the same flag and must stay in step.
  const bool line_block = connection.type == instruments::kConnMzr;
  return AnyAnswerStatus(t, UvlRequest(line_block), line_block ? 11 : 9, text);
}

int32_t device_KZA::test_link(device_transceiver*, std::string* text) {
  // No exchange is made. The separate status keeps "not tested" apart from "no answer", and the
  // empty text shows that there is no error.
  SetText(text, "");
  return kStatusNotTested;
}

int32_t device_VIST::test_link(device_transceiver* t, std::string* text) {
  uint8_t answer[64];
  // The answer has no fixed length, so the prompt at its end is what is checked; 64 is only the
  // room in the buffer.
  return ExchangeText(t, "CALL 255\r", answer, 64, EndsWithPrompt, text) ? kStatusAnswered : kStatusNoAnswer;
}

bool device_VIST::read_serial(device_transceiver* t, std::string* text) {
  uint8_t answer[256];
  serial.clear();
  return ExchangeText(t, "/SYS SPC 0\r", answer, 256, EndsWithPrompt, text) != 0;
}

// The device factory's built-in table uses this class for types 13 and 14, so a change here
// affects both. An answer must also pass as a state record; arrival alone is not enough.
int32_t device_LBNE::test_link(device_transceiver* t, std::string* text) {
  uint8_t answer[kLbneStateSize] = {};
  const int32_t got = Exchange(t, MakeEthFindRequest('2'), answer, static_cast<int32_t>(kLbneStateSize), nullptr, text);
  if (!got) return kStatusNoAnswer;
  if (!IsValidLbneStateRecord(Received(answer, got))) {
    SetText(text, "Ошибка в ответе ЛБН-Е");
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}
