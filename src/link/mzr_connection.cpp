/*
 * Carries the controller's block protocol through an MZR, one line command per byte. ReadBlock,
 * WriteBlock and Transact repeat their tries through RunTries; a try sends its bytes with
 * SendByte, which picks the plain or noise-proof path by mzr_id_ and ends in the virtual
 * DirectLineCommand, where the two connection kinds differ. The answer to a byte arrives with the
 * next byte, so a try closes with an extra 0xFF that fetches the last answer. Connecting comes
 * first, since it learns mzr_id_.
 */
#include "link/mzr_connection.h"

#include <cstdlib>
#include <string>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/checksums.h"
#include "link/block_transfer.h"
#include "link/exchange_spy.h"
#include "link/master_protocol.h"
#include "platform/ticks.h"
#include "site/controller_identity.h"
#include "site/controller_records.h"

namespace {

constexpr uint8_t kCmdPassByte = 4;
constexpr uint8_t kCmdNoiseProofReset = 19;
constexpr uint8_t kCmdNoiseProofByte = 20;   // 20 or 21 by the counter's lowest bit
constexpr uint8_t kCmdMzrQuery = 1;          // with data 77
constexpr uint8_t kMzrCmdId = 255;
constexpr uint8_t kMasterAskData = 77;       // 'M'
constexpr uint8_t kMasterAskCommand = 55;    // '7'
// Applies to each of the three handshake steps on its own, not to the connect as a whole.
constexpr int kConnectRepeats = 10;

constexpr int32_t kErrControllerSilent = 31; // "МЗР отвечает, а ФНВ - нет"
constexpr int32_t kErrTModeRejected = 44;    // "Ошибка перевода ФНВ в режим Т"

// Journal through the MZR: one transact of 12 bytes per record.
constexpr int32_t kJournalTries = 5;
const char* const kMzrJournalCaption = "Чтение журнала: %d записей... (Esc - прервать)";

}  // namespace

// ---------------------------------------------------------------------------
// TRUFConnection

TRUFConnection::TRUFConnection(const std::string& line_text) : TRS232Connection(line_text) {
  kind_ = 1;
  TakeLineText(line_text);
}

TRUFConnection::TRUFConnection(const std::string& line_text, int32_t remote_kind, const std::string& host,
                               int32_t remote_port)
    : TRS232Connection(line_text, remote_kind, host, remote_port) {
  kind_ = 1;
  TakeLineText(line_text);
}

TRUFConnection::TRUFConnection(const std::string& line_text, std::unique_ptr<COM> port)
    : TRS232Connection(line_text, std::move(port)) {
  kind_ = 1;
  TakeLineText(line_text);
}

TRUFConnection::~TRUFConnection() = default;

bool TRUFConnection::IsNoiseProofId(int32_t id) { return id == 50 || id == 55 || id == 56 || id == 57; }

void TRUFConnection::TakeLineText(const std::string& text) {
  // "<port>,<MZR address>[,<baud>]", each number whole: a damaged one
  // fails the open naming the text (TRS232Connection::Open).
  const std::optional<int64_t> port = LineTextNumber(text, 0, kHighestComNumber);
  const std::optional<int64_t> address = LineTextNumber(text, 1, 255);
  // Kind 1 always runs at 19200; kind 6 names its baud third.
  const std::optional<int64_t> baud = line_text_names_baud_ ? LineTextNumber(text, 2, INT32_MAX) : 0;
  // One bad number refuses the whole text, so a good port is never combined with a damaged
  // address.
  if (!port || !address || !baud) {
    mzr_address_ = 0;
    // The call names the base class because a plain SetPortString would reach this class's
    // override and come back here without end.
    TRS232Connection::SetPortString("0");
    RefuseLineText(text);
    return;
  }
  mzr_address_ = static_cast<int32_t>(*address);
  // With "3,7" the address becomes 7 and the base gets "3,0"; for kind 6, "3,7,115200" gives the
  // base "3,115200".
  TRS232Connection::SetPortString(std::to_string(*port) + "," + std::to_string(*baud));
}

bool TRUFConnection::SetPortString(const std::string& text) {
  // A refused text still returns true here; the refusal shows at the open.
  TakeLineText(text);
  return true;
}

bool TRUFConnection::MasterCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                                   uint16_t* answer2) {
  // The answers go to locals first because either caller pointer may be null, and the spy gets the
  // values in any case, 0xFFFF when the command failed.
  uint16_t a1 = 0xFFFF, a2 = 0xFFFF;
  if (!connected_ || !port())
    last_error_ = zvderr::kNotConnected;
  else
    last_error_ = master::Command(*port(), address, data, command, zvderr::kMzrSilent, &a1, &a2);
  if (answer1) *answer1 = a1;
  if (answer2) *answer2 = a2;
  ReportToSpy(address, data, command, a1, a2);
  return last_error_ == zvderr::kOk;
}

bool TRUFConnection::DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                                       uint16_t* answer2) {
  return MasterCommand(address, data, command, answer1, answer2);
}

bool TRUFConnection::Connect() {
  if (!port() || !port()->IsOpen()) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  // Set before the handshake because MasterCommand refuses to send while connected_ is 0; taken
  // back if the handshake fails.
  connected_ = 1;
  if (ConnectThroughMzr()) return true;
  connected_ = 0;
  return false;
}

// Probes outward from the computer: the master, the MZR, its ID, then the controller. The first
// step that fails names the silent part, and its code replaces whatever the last single command
// left in last_error_.
bool TRUFConnection::ConnectThroughMzr() {
  uint16_t a1 = 0, a2 = 0;
  const uint8_t m = static_cast<uint8_t>(mzr_address_);

  bool ok = false;
  // Address 0 reaches the master itself, which must echo both bytes, 77 and 55. Other content
  // counts as a failed attempt and is asked again.
  for (int i = 0; i < kConnectRepeats && !ok; ++i)
    ok = DirectLineCommand(0, kMasterAskData, kMasterAskCommand, &a1, &a2) && a1 == kMasterAskData &&
         a2 == kMasterAskCommand;
  if (!ok) {
    last_error_ = zvderr::kMasterSilent;
    return false;
  }

  ok = false;
  // The MZR proves itself by its own address: for address 5 the bytes 5, 77, 1 must bring back 5
  // and 77.
  for (int i = 0; i < kConnectRepeats && !ok; ++i)
    ok = DirectLineCommand(m, kMasterAskData, kCmdMzrQuery, &a1, &a2) && a1 == m && a2 == kMasterAskData;
  if (!ok) {
    last_error_ = zvderr::kMzrSilent;
    return false;
  }

  ok = false;
  for (int i = 0; i < kConnectRepeats && !ok; ++i) ok = DirectLineCommand(m, 0, kMzrCmdId, &a1, &a2);
  if (!ok) {
    last_error_ = zvderr::kMzrSilent;
    return false;
  }
  // The ID decides how SendByte passes bytes, so it must be stored before any block is sent
  // through the MZR.
  mzr_id_ = a2;

  if (!Ping()) {
    last_error_ = kErrControllerSilent;
    return false;
  }
  return true;
}

// Integer division rounds down: 5 pings become 2.
int32_t TRUFConnection::CheckConnection(int32_t pings) { return TZVDConnection::CheckConnection(pings / 2); }

std::string TRUFConnection::GetVersionString(size_t size) {
  const std::string text = std::string("МЗР ") + (IsNoiseProof() ? "помехозащищенный" : "обычный") +
                           " (ID=" + std::to_string(mzr_id_) + ")";
  return foundation::CutToBufferSize(text, size);
}

bool TRUFConnection::ByteViaMzr(int32_t m, uint8_t byte, uint8_t* answer, int32_t repeats) {
  for (int32_t i = 0; i < repeats; ++i) {
    uint16_t a1 = 0, a2 = 0;
    // A command without a valid answer is repeated with the same byte until the repeats run out.
    if (!DirectLineCommand(static_cast<uint8_t>(m), byte, kCmdPassByte, &a1, &a2)) {
      SpyByte(byte, kSpyNoAnswer);
      continue;
    }
    SpyByte(byte, a1);
    if ((a2 & 3) != 0) break;  // the MZR did not take the byte
    if (answer) *answer = static_cast<uint8_t>(a1);
    return true;
  }
  // Replaces the code of the last line command, so callers see one error for a byte that did not
  // get through. The caller's answer is left untouched.
  last_error_ = kErrControllerSilent;
  SpyByte(byte, kSpyNoAnswer);
  return false;
}

bool TRUFConnection::ByteViaMzrNoiseProof(int32_t, uint8_t byte, uint8_t* answer, int32_t repeats) {
  for (int32_t i = 0; i < repeats; ++i) {
    uint16_t a1 = 0, a2 = 0;
    // The counter moves on only when a byte was accepted, so a repeat keeps its command and a new
    // byte gets the other one. With counter 0 a byte goes out as command 20, and again as 20 if
    // the answer is lost; once accepted, the next byte uses 21.
    const uint8_t command = static_cast<uint8_t>(kCmdNoiseProofByte + (exchange_counter_ & 1));
    if (!DirectLineCommand(static_cast<uint8_t>(mzr_address_), byte, command, &a1, &a2)) {
      SpyByte(byte, kSpyNoAnswer);
      continue;
    }
    SpyByte(byte, a1);
    // For answer 1 of 0x5A, an answer 2 of 0x51 passes, while 0x41 differs in the high nibble and
    // causes a repeat.
    if ((a1 & 0xF0) != (a2 & 0xF0)) {
      // The answer was damaged on the line: the same command again makes
      // the MZR repeat it.
      last_error_ = zvderr::kBadData;
      continue;
    }
    // The answer arrived whole but bit 0 is clear or bit 3 is set, as in 0x50 or 0x59: the byte is
    // given up without further repeats.
    if ((a2 & 0x01) == 0 || (a2 & 0x08) != 0) break;
    if (answer) *answer = static_cast<uint8_t>(a1);
    ++exchange_counter_;
    return true;
  }
  last_error_ = kErrControllerSilent;
  SpyByte(byte, kSpyNoAnswer);
  return false;
}

bool TRUFConnection::ResetMzr(int32_t repeats) {
  // Restarts the alternation, so the first byte after a reset goes out with command 20.
  exchange_counter_ = 0;
  int32_t failed = 0;
  bool ok = false;
  for (int32_t i = 0; i < repeats && !ok; ++i) {
    uint16_t a1 = 0, a2 = 0;
    ok = DirectLineCommand(static_cast<uint8_t>(mzr_address_), 0, kCmdNoiseProofReset, &a1, &a2);
    if (!ok) ++failed;
  }
  // Failures are reported to the spy even when a later repeat succeeded.
  if (failed > 0) SpyText("MZR init err=" + std::to_string(failed));
  return ok;
}

bool TRUFConnection::SendByte(uint8_t byte, uint8_t* answer) {
  if (IsNoiseProof()) return ByteViaMzrNoiseProof(mzr_address_, byte, answer, kByteRepeats);
  return ByteViaMzr(mzr_address_, byte, answer, kByteRepeats);
}

void TRUFConnection::PrepareTry() {
  if (IsNoiseProof()) ResetMzr(kByteRepeats);
}

void TRUFConnection::AfterFailedTry() { sys::Sleep(kFailedTryPauseMs); }

bool TRUFConnection::AskToGoOn(int32_t tries) {
  const std::string reason = GetLastErrorText();
  return AskYesNo("Ошибка: %s\n%ld попыток обмена истекло, продолжить ?", reason.c_str(), static_cast<long>(tries));
}

// Sends count + 3 bytes. For count 2 these are the command and four 0xFF; the answers after the
// first are the command's echo, two data bytes and their sum. The buffer is filled before the sum
// is checked, so after a false return its content must not be used.
bool TRUFConnection::TryRead(uint8_t command, uint8_t* buffer, int32_t count) {
  uint8_t a = 0;
  // This answer belongs to whatever byte was sent before the try, so it is not checked.
  if (!SendByte(command, &a)) return false;
  if (!SendByte(0xFF, &a)) return false;
  if (a != command) {
    last_error_ = zvderr::kBadData;
    return false;
  }
  uint8_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!SendByte(0xFF, &a)) return false;
    buffer[i] = a;
    // The sum is kept to eight bits: 200 + 100 gives 44.
    sum = static_cast<uint8_t>(sum + a);
  }
  if (!SendByte(0xFF, &a)) return false;
  if (a != sum) {
    last_error_ = zvderr::kBadChecksum;
    return false;
  }
  return true;
}

// Each data byte is confirmed by its complement, one step late. For data 0x10, 0x20 the bytes sent
// after the command are 0x10, 0x20, the sum 0x30 and 0xFF; the answers must be the command, 0xEF,
// 0xDF and 0xCF. The first mismatch ends the try.
bool TRUFConnection::TryWrite(uint8_t command, const uint8_t* data, int32_t count) {
  uint8_t a = 0;
  if (!SendByte(command, &a)) return false;
  // Without data there is no sum either: the echo of the command is the whole confirmation.
  if (count <= 0) {
    if (!SendByte(0xFF, &a)) return false;
    if (a != command) {
      last_error_ = zvderr::kBadData;
      return false;
    }
    return true;
  }
  if (!SendByte(data[0], &a)) return false;
  if (a != command) {
    last_error_ = zvderr::kBadData;
    return false;
  }
  uint8_t sum = data[0];
  for (int32_t i = 1; i < count; ++i) {
    if (!SendByte(data[i], &a)) return false;
    // The cast is needed because ~ works on int: ~0x10 is -17, which no uint8_t equals, while the
    // cast gives 0xEF.
    if (a != static_cast<uint8_t>(~data[i - 1])) {
      last_error_ = zvderr::kBadData;
      return false;
    }
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  if (!SendByte(sum, &a)) return false;
  if (a != static_cast<uint8_t>(~data[count - 1])) {
    last_error_ = zvderr::kBadData;
    return false;
  }
  if (!SendByte(0xFF, &a)) return false;
  if (a != static_cast<uint8_t>(~sum)) {
    last_error_ = zvderr::kBadChecksum;
    return false;
  }
  return true;
}

// Stores each answer one place back, so answer[i] belongs to request[i]. Answers past
// answer_length are dropped, and places past request_length are not written. The content is not
// checked at all; that is up to the caller, as ReadJournal does with its sum.
bool TRUFConnection::TryTransact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                                 int32_t answer_length) {
  if (request_length <= 0) return true;
  uint8_t a = 0;
  if (!SendByte(request[0], &a)) return false;
  for (int32_t i = 1; i < request_length; ++i) {
    if (!SendByte(request[i], &a)) return false;
    if (i - 1 < answer_length) answer[i - 1] = a;
  }
  if (!SendByte(0xFF, &a)) return false;
  if (request_length - 1 < answer_length) answer[request_length - 1] = a;
  return true;
}

bool TRUFConnection::ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) {
  // A null buffer is acceptable only when there is nothing to store in it.
  if (!ReadyForBlock(count <= 0 || buffer)) return false;
  return RunTries(tries, [&] { return TryRead(command, buffer, count); });
}

bool TRUFConnection::WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) {
  if (!ReadyForBlock(data || count < 1)) return false;
  return RunTries(tries, [&] { return TryWrite(command, data, count); });
}

bool TRUFConnection::Transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                              int32_t answer_length, int32_t tries) {
  if (!ReadyForBlock(request && answer)) return false;
  return RunTries(tries, [&] { return TryTransact(request, request_length, answer, answer_length); });
}

// Walks the journal from its start, because a request names no record number. Here count is the
// end of the range, not the number stored: with first_record 3 and count 5, five records are asked
// for and the last two are kept.
bool TRUFConnection::ReadJournal(int32_t first_record, int32_t count, SJurRecord* records, int32_t* records_read,
                                 bool progress) {
  const int32_t stored_count = first_record < count ? count : 0;
  if (auto early = block::Transfer::CheckStart(*this, stored_count, records != nullptr, records_read);
      early && !*early)
    return false;
  block::Transfer t(*this, records_read, progress && count > 0, count,
                    link_layer::CaptionWithNumber(kMzrJournalCaption, count));
  const bool alternating = GetVersionNumber() >= block::kFirstAlternatingJournalVersion;
  const int model = GetModel();
  for (int32_t n = 0; n < count; ++n) {
    // The request is built once per record, so all tries inside Transact repeat the same command
    // byte.
    const uint8_t command =
        alternating ? (journal_toggle_ ? block::kJournalToggle1 : block::kJournalToggle0) : block::kJournalPlain;
    // answer[0]: 0 end, 255 or the command byte: a record follows;
    // answer[1..10] the record, answer[11] the sum of 1..10.
    uint8_t request[12];
    request[0] = command;
    for (int i = 1; i < 12; ++i) request[i] = 0xFF;
    uint8_t answer[12] = {};
    if (!Transact(request, 12, answer, 12, kJournalTries)) return false;
    if (answer[0] == 0) return true;  // the journal has no more records
    // Transact does not verify content, so the sum is checked here; a mismatch ends the whole read
    // rather than asking for the record again.
    if (Sum8(answer + 1, 10) != answer[11]) {
      t.Fail(zvderr::kBadChecksum);
      return false;
    }
    if (answer[0] != 0xFF && answer[0] != command) {
      t.Fail(zvderr::kWrongAnswer);
      return false;
    }
    // Flips for skipped records too, since each was really taken from the controller. The end mark
    // and the failures above leave it alone, and as a member it carries over to the next call.
    journal_toggle_ ^= 1;
    if (n >= first_record) {
      SJurRecord record = SJurRecord::FromControllerBytes(answer + 1);
      FixJournalTimeStamp(&record, model);
      records[t.done()] = record;
      t.SetDone(t.done() + 1);
      if (!t.Step(n)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// TRUF2Connection

TRUF2Connection::TRUF2Connection(const std::string& line_text) : TRUFConnection(line_text) {
  kind_ = 6;
  // The TRUFConnection constructor has already parsed the text with this flag false and so ignored
  // the baud; the text is parsed again to take it in.
  line_text_names_baud_ = true;
  TakeLineText(line_text);
}

TRUF2Connection::TRUF2Connection(const std::string& line_text, int32_t remote_kind, const std::string& host,
                                 int32_t remote_port)
    : TRUFConnection(line_text, remote_kind, host, remote_port) {
  kind_ = 6;
  line_text_names_baud_ = true;
  TakeLineText(line_text);
}

TRUF2Connection::TRUF2Connection(const std::string& line_text, std::unique_ptr<COM> port)
    : TRUFConnection(line_text, std::move(port)) {
  kind_ = 6;
  line_text_names_baud_ = true;
  TakeLineText(line_text);
}

TRUF2Connection::~TRUF2Connection() {
  // A connection that was made leaves the master's T mode on the way out;
  // one that never was touches no port.
  if (connected_) TRUF2Connection::Close();
  else TRS232Connection::Close();
}

// The handshake and the byte passing inherited from TRUFConnection reach the master through this
// override, so they need no version of their own for this kind.
bool TRUF2Connection::DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                                        uint16_t* answer2) {
  uint16_t a1 = 0xFFFF, a2 = 0xFFFF;
  const bool ok = TRS232Connection::DirectLineCommand(address, data, command, &a1, &a2);
  if (answer1) *answer1 = a1;
  if (answer2) *answer2 = a2;
  ReportToSpy(address, data, command, a1, a2);
  return ok;
}

bool TRUF2Connection::SwitchToTMode() {
  RetryQuestionOff quiet;
  const uint8_t enter = 200;
  // The base class is named because this block is for the master itself; the inherited WriteBlock
  // would carry it through the MZR to the controller behind it.
  return TRS232Connection::WriteBlock(55, &enter, 1, 2);
}

bool TRUF2Connection::LeaveTMode() {
  uint16_t a1 = 0, a2 = 0;
  // Address 0 is the master. The outcome is not looked at, so leaving never holds up a close.
  DirectLineCommand(0, 1, 2, &a1, &a2);
  return true;
}

bool TRUF2Connection::Connect() {
  if (!port() || !port()->IsOpen()) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  last_error_ = zvderr::kOk;
  // Set ahead of the T mode switch and the handshake, which both talk to the master before the
  // connection is proven.
  connected_ = 1;
  if (!SwitchToTMode()) last_error_ = kErrTModeRejected;  // the connect goes on
  sys::Sleep(kTModeSettleMs);
  if (ConnectThroughMzr()) return true;
  connected_ = 0;
  return false;
}

bool TRUF2Connection::Close() {
  // The leave command needs an open port, so closing starts with an open. If that fails, the code
  // is recorded and the rest of the close still runs.
  if (TRS232Connection::Open()) {
    connected_ = 1;
    LeaveTMode();
  } else {
    last_error_ = zvderr::kPortOpenUnknown;
  }
  TRS232Connection::Close();
  connected_ = 0;
  return true;
}

bool TRUF2Connection::TakeForUse() {
  if (port_kept_open_) return true;
  if (!Open()) return false;
  busy_ = 1;
  connected_ = 1;
  // Runs the handshake alone, without SwitchToTMode or its settling pause.
  if (ConnectThroughMzr()) return true;
  connected_ = 0;
  return false;
}

bool TRUF2Connection::GiveBackAfterUse() {
  if (port_kept_open_) return true;
  busy_ = 0;
  // Closes just the port, not the connection: Close would take the master out of T mode, which the
  // next TakeForUse relies on. connected_ also stays set, so the destructor still leaves T mode.
  if (port()) port()->Close();
  return true;
}
