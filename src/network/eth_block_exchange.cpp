/*
 * Sends requests to the blocks and waits a bounded time for each answer. Most functions use a
 * socket the caller has already opened with OpenBlockSocket, while the queries by address open
 * their own. Line-adapter traffic goes through DatagramExchange::Transact with a fixed wait;
 * command frames are stamped and sent by EthCmdSend, then awaited for TimeOutUdp. An
 * acknowledgement is matched against the sequence byte stamped last, so no other command may be
 * sent between a command and its wait. Key names are kept separately, in numbered ini sections.
 */
#include "network/eth_block_exchange.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/param_sets.h"
#include "foundation/program_globals.h"
#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "platform/codepage.h"

namespace network {
namespace {

// Read at each OpenBlockSocket, so a new port affects sockets opened later, not those already
// open.
std::atomic<uint16_t> block_port{kBlockPort};

constexpr int kFixedWaitMs = 2000;
// Well above the 132 or 136 bytes expected, because these waits also accept longer answers.
constexpr int kMaxDatagram = 2048;

int QueryByAddress(const std::string& address, char family, size_t wanted, ZIB_FIND_INFO_DRBF& record) {
  TUDP socket(false, false);
  uint8_t request[16];
  MakeEthFindRequest(request, family);
  if (!OpenBlockSocket(socket, address)) return kBlockNoSocket;
  // The first datagram of the block is its answer; a failed receive (the
  // block's port refused an earlier request) ends the wait.
  devkit::DatagramOptions options = BlockAnswerOptions(socket, kFixedWaitMs);
  options.receive_error_ends = true;
  std::vector<uint8_t> buffer(kMaxDatagram);
  devkit::DatagramExchange exchange(socket);
  const int32_t n = exchange.Transact(request, buffer, options);
  if (n <= 0) return kBlockNoAnswer;
  ZIB_FIND_INFO_DRBF out;
  // A family 1 answer is the record itself; the others carry three bytes before it. A full state
  // answer leaves 136 - 3 = 133 bytes, cut to the record's 132, so its last byte is not copied.
  if (family == '1') {
    std::memcpy(out.Bytes(), buffer.data(), std::min<size_t>(static_cast<size_t>(n), kDrbfRecordSize));
  } else {
    // The state answer is not validated here; a short one leaves zeros.
    const size_t take = std::min<size_t>(static_cast<size_t>(n), wanted);
    // The test keeps the unsigned take - 3 from wrapping to a huge count on answers of 3 bytes or
    // fewer.
    if (take > 3) std::memcpy(out.Bytes(), buffer.data() + 3, std::min<size_t>(take - 3, kDrbfRecordSize));
  }
  // Assigned only on success, so a failed query leaves the caller's record as it was.
  record = out;
  return kBlockOk;
}

// Sends `frame` and waits up to 2000 ms for an answer of at least `size`
// bytes that `fits`; others are passed over.
template <class Fits>
int SendAndWaitFixed(TUDP& socket, std::span<const uint8_t> frame, size_t size, Fits fits) {
  devkit::DatagramOptions options = BlockAnswerOptions(socket, kFixedWaitMs);
  // The `fits` callbacks index the datagram without looking at its length, so `size` must cover
  // every byte they read: 132 for the record copy, 3 for "ROK".
  options.size = size;
  options.at_least = true;
  options.receive_error_ends = true;
  std::vector<uint8_t> buffer(kMaxDatagram);
  devkit::DatagramExchange exchange(socket);
  const int32_t n = exchange.Transact(frame, buffer, options, [&](std::span<const uint8_t> got, int) {
    return fits(got.data()) ? devkit::DatagramVerdict::Take : devkit::DatagramVerdict::Skip;
  });
  return n > 0 ? kBlockOk : kBlockNoAnswer;
}

}  // namespace

void SetBlockPort(uint16_t port) { block_port = port; }
uint16_t BlockPort() { return block_port; }

bool OpenBlockSocket(TUDP& socket, const std::string& address) {
  socket.Close();
  // Local port 0 lets the system pick a free one.
  return socket.Open(link_layer::LocalBindAddress().c_str(), 0, address.c_str(), BlockPort());
}

// The socket must be open already, since the expected sender is taken from its remote address.
devkit::DatagramOptions BlockAnswerOptions(const TUDP& socket, int timeout_ms) {
  devkit::DatagramOptions options;
  options.timeout_ms = timeout_ms;
  options.source = devkit::AnswerSourceOf(socket.RemoteSockAddr());
  return options;
}

int QueryDrbfEByAddress(const std::string& address, ZIB_FIND_INFO_DRBF& record) {
  return QueryByAddress(address, '1', kDrbfRecordSize, record);
}

int QueryLbneEByAddress(const std::string& address, ZIB_FIND_INFO_DRBF& record) {
  return QueryByAddress(address, '2', kStateAnswerSize, record);
}

// BuildDrbfFrame keeps at most 64 data bytes, so a longer setting needs several calls with
// advancing addresses. The copy into *answer happens inside the callback, once a datagram starting
// with 'I' is accepted.
int DrbfWriteParam(TUDP& socket, const ZIB_FIND_INFO_DRBF& record, const uint8_t* data, uint16_t address,
                   size_t length, ZIB_FIND_INFO_DRBF* answer) {
  uint8_t frame[kDrbfFrameSize];
  const size_t size = BuildDrbfFrame(frame, record, kCmdWrite, address, data, length);
  return SendAndWaitFixed(socket, std::span<const uint8_t>(frame, size), kDrbfRecordSize, [&](const uint8_t* got) {
    if (got[0] != 'I') return false;
    if (answer) std::memcpy(answer->Bytes(), got, kDrbfRecordSize);
    return true;
  });
}

int DrbfCommitSettings(TUDP& socket, const ZIB_FIND_INFO_DRBF& record) {
  uint8_t frame[kDrbfFrameSize];
  const size_t size = BuildDrbfFrame(frame, record, kCmdRestart, 0, nullptr, 0);
  return SendAndWaitFixed(socket, std::span<const uint8_t>(frame, size), 3,
                          [](const uint8_t* got) { return got[0] == 'R' && got[1] == 'O' && got[2] == 'K'; });
}

bool SendBlockBytes(TUDP& socket, const uint8_t* bytes, size_t length) {
  if (!socket.IsOpen()) return false;
  return socket.SendTo(bytes, static_cast<int>(length), socket.RemoteSockAddr());
}

// Each send through here takes a new sequence number, even for an unchanged frame. A closed socket
// returns before the stamp and uses up no number.
bool EthCmdSend(TUDP& socket, uint8_t* frame) {
  if (!socket.IsOpen()) return false;
  const size_t size = EthCmdPrepare(frame);
  return SendBlockBytes(socket, frame, size);
}

// Filters by sender and exact length only; what the bytes mean is left to the caller.
bool EthCmdWaitAnswer(TUDP& socket, uint8_t* buffer, size_t size, const std::atomic<bool>* stop) {
  devkit::DatagramOptions options = BlockAnswerOptions(socket, TimeOutUdp);
  options.size = size;
  options.cancel = stop;
  devkit::DatagramExchange exchange(socket);
  return exchange.Await(std::span<uint8_t>(buffer, size), options) > 0;
}

// Must directly follow the EthCmdSend of the same command: a later stamp would make IsEthCmdAck
// refuse the right answer.
bool EthCmdWaitAck(TUDP& socket, uint8_t command) {
  uint8_t ack[6];
  return EthCmdWaitAnswer(socket, ack, sizeof ack) && IsEthCmdAck(ack, command);
}

bool EthCmdReadBlock(TUDP& socket, const MacAddress& mac, uint16_t address, uint8_t* out64) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdReadBlock, mac, address, 0);
  // 3 leading bytes, 64 of data and 1 trailing byte; the journal answer below has the same layout
  // with 240 of data.
  uint8_t answer[68];
  if (!EthCmdSend(socket, frame) || !EthCmdWaitAnswer(socket, answer, sizeof answer)) return false;
  std::memcpy(out64, answer + 3, 64);
  return true;
}

bool EthCmdReadJournal(TUDP& socket, const MacAddress& mac, uint8_t* out240) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdReadJournal, mac, 1, 0);
  uint8_t answer[244];
  if (!EthCmdSend(socket, frame) || !EthCmdWaitAnswer(socket, answer, sizeof answer)) return false;
  std::memcpy(out240, answer + 3, 240);
  return true;
}

bool EthCmdWriteKey(TUDP& socket, const MacAddress& mac, const uint8_t* code8, uint16_t index) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdWriteKey, mac, index, 8);
  // The code has to be in place before EthCmdSend, whose checksum covers it.
  std::memcpy(frame + 11, code8, 8);
  return EthCmdSend(socket, frame) && EthCmdWaitAck(socket, kCmdWriteKey);
}

bool EthCmdReadKey(TUDP& socket, const MacAddress& mac, uint8_t* code8, uint16_t index) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdReadKey, mac, index, 0);
  uint8_t answer[14];
  if (!EthCmdSend(socket, frame) || !EthCmdWaitAnswer(socket, answer, sizeof answer)) return false;
  // Refuses an answer about another key. The index comes low byte first: 300 arrives as 0x2C,
  // 0x01, and 44 + 256 = 300.
  if ((answer[3] | answer[4] << 8) != index) return false;
  std::memcpy(code8, answer + 5, 8);
  return true;
}

bool EthCmdSetClock(TUDP& socket, const MacAddress& mac, const uint8_t* value4) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdSetClock, mac, 0, 4);
  std::memcpy(frame + 11, value4, 4);
  return EthCmdSend(socket, frame) && EthCmdWaitAck(socket, kCmdSetClock);
}

// Stops at the first failed read, leaving the blocks copied so far in out800; the contents count
// only when the result is true.
bool EthCmdReadKeyTable(TUDP& socket, const MacAddress& mac, uint8_t* out800) {
  uint8_t block[64];
  for (int k = 0; k < kKeyTableReads; ++k) {
    if (!EthCmdReadBlock(socket, mac, static_cast<uint16_t>(param::kKeyTable + 64 * k), block)) return false;
    // 13 reads of 64 make 832 bytes, but the table has 800. The last block starts at 12 * 64 =
    // 768, so only 32 of its bytes are copied; all 64 would overrun out800.
    std::memcpy(out800 + 64 * k, block, k < kKeyTableReads - 1 ? 64 : 32);
  }
  return true;
}

int LbneWriteParam(TUDP& socket, const ZIB_FIND_INFO_DRBF& record, const uint8_t* data, uint16_t address,
                   size_t length, ZIB_FIND_INFO_DRBF* answer) {
  uint8_t frame[kEthCmdBufferSize];
  // The limit comes before the narrowing cast; otherwise a length of 300 would become 44. The copy
  // below uses frame[10], so the bytes copied match the count the frame announces.
  MakeEthCmdArg(frame, kCmdWrite, record.Mac, address, static_cast<uint8_t>(std::min<size_t>(length, 243)));
  std::memcpy(frame + 11, data, frame[10]);
  uint8_t state[kStateAnswerSize];
  if (!EthCmdSend(socket, frame) || !EthCmdWaitAnswer(socket, state, sizeof state) || !IsValidStateAnswer(state))
    return kBlockNoAnswer;
  // The result needs no check: a valid state answer has 133 bytes after the three skipped, enough
  // for the record.
  if (answer) RecordFromStateAnswer(state, *answer);
  return kBlockOk;
}

int LbneCommitSettings(TUDP& socket, const ZIB_FIND_INFO_DRBF& record) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdRestart, record.Mac, 0, 0);
  return EthCmdSend(socket, frame) && EthCmdWaitAck(socket, kCmdRestart) ? kBlockOk : kBlockNoAnswer;
}

std::string KeysIniFileName() { return DataFolder + "Keys.ini"; }

// Compares all 8 code bytes with each section in turn and returns the number of the first match,
// or -1. A section with an empty "Key" is passed over without ending the search. The key's name
// changes only on a match.
int FindKeyName(SDs1990Key& key) {
  TSaveParamsINI ini(KeysIniFileName(), false);
  for (int n = 0;; ++n) {
    const std::string section = std::to_string(n);
    if (!ini.SectionExists(section)) return -1;
    const std::string text = ini.ReadString(section, "Key", "");
    if (text.empty()) continue;
    const SDs1990Key listed = Ds1990KeyFromText(text);
    if (std::memcmp(listed.code, key.code, 8) != 0) continue;
    key.SetName(ini.ReadString(section, "Name", ""));
    return n;
  }
}

void StoreKeyName(const SDs1990Key& key) {
  // A copy, because FindKeyName replaces the name with the listed one, which would lose the new
  // name being stored.
  SDs1990Key probe = key;
  int section = FindKeyName(probe);
  TSaveParamsINI ini(KeysIniFileName(), false);
  if (section < 0) {
    // Takes the first unused number, which keeps the list free of gaps for FindKeyName. With
    // sections 0, 1 and 3 present the key goes to 2.
    section = 0;
    while (ini.SectionExists(std::to_string(section))) ++section;
  }
  const std::string name = std::to_string(section);
  ini.WriteString(name, "Key", Ds1990CodeToHex(key.code));
  // The name may fill its whole field with no closing zero, so the length is bounded by the field
  // size.
  const size_t length = strnlen(key.name, SDs1990Key::kNameSize);
  ini.WriteString(name, "Name", cp::Cp1251ToUtf8(std::string_view(key.name, length)));
}

}  // namespace network
