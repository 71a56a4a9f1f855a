/*
 * Builds, completes and checks the byte frames exchanged with the blocks, without touching a
 * socket. A frame is made in order: clear it and set the header, add data and its count, and write
 * the checksum last, since it depends on the bytes it covers. BuildDrbfFrame does all of this for
 * line adapters, while command frames are completed by EthCmdPrepare just before sending. The only
 * shared state is the sequence byte, which EthCmdPrepare advances and IsEthCmdAck compares.
 */
#include "network/eth_block_frames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "instruments/link_probes.h"
#include "platform/codepage.h"

namespace network {
namespace {

std::atomic<uint8_t> sequence{0};

// The byte that makes the covered bytes sum to 0.
uint8_t MinusSum(const uint8_t* bytes, size_t count) {
  // A sum of 0x52 gives 0xAE: together 0x100, which is 0 in 8 bits.
  return static_cast<uint8_t>(-Sum8(std::span<const uint8_t>(bytes, count)));
}

}  // namespace

uint8_t* MakeEthFindRequest(uint8_t* buffer, char family_digit) {
  const std::array<uint8_t, 16> request = link_probes::MakeEthFindRequest(family_digit);
  std::memcpy(buffer, request.data(), request.size());
  return buffer;
}

bool IsOldDrbf(const ZIB_FIND_INFO_DRBF& record) { return record.VersionH == 1 && record.VersionL == 0; }

// Divider 650 gives 6250000 / 651 = 9600. The addition is done in 32 bits, so divider 65535 gives
// 65536 and not a division by zero.
uint32_t BaudFromDivider(uint16_t divider) { return 6250000u / (static_cast<uint32_t>(divider) + 1u); }

uint16_t DividerFromBaud(int rate) {
  // The lower limit also keeps zero and negative rates out of the division. 9600 gives 651 - 1 =
  // 650.
  rate = std::max(rate, 33);
  return static_cast<uint16_t>(6250000 / rate - 1);
}

std::string VersionText(const ZIB_FIND_INFO_DRBF& record) {
  return std::to_string(record.VersionH) + "." + std::to_string(record.VersionL);
}

std::string FieldText(const char* field, size_t size) {
  if (size == 0 || static_cast<uint8_t>(field[0]) == 0xFF) return std::string();
  // The search is bounded by the field size, so a field filled to its end without a zero is taken
  // whole.
  const size_t length = static_cast<size_t>(std::find(field, field + size, '\0') - field);
  return cp::Cp1251ToUtf8(std::string_view(field, length));
}

void SetFieldText(char* field, size_t size, const std::string& utf8, size_t keep) {
  const std::string bytes = cp::Utf8ToCp1251(utf8);
  // The cut is made after conversion to 1251, so it cannot split a multi-byte UTF-8 character.
  // With size 16 and keep 15, a 20-byte text leaves 15 bytes and a zero at index 15.
  const size_t n = std::min({bytes.size(), keep, size});
  std::memcpy(field, bytes.data(), n);
  if (n < size) field[n] = '\0';
}

bool IsValidStateAnswer(std::span<const uint8_t> answer) {
  return answer.size() == kStateAnswerSize && link_probes::IsValidLbneStateRecord(answer);
}

// Checks only that enough bytes are there; use IsValidStateAnswer first for the contents. A short
// answer leaves `record` unchanged.
bool RecordFromStateAnswer(std::span<const uint8_t> answer, ZIB_FIND_INFO_DRBF& record) {
  wire::ByteReader reader(answer);
  reader.Skip(3);
  ZIB_FIND_INFO_DRBF out;
  if (!reader.Read(std::span<uint8_t>(out.Bytes(), kDrbfRecordSize))) return false;
  record = out;
  return true;
}

void MakeDrbfOldFrame(uint8_t* frame69, uint8_t command) {
  std::memset(frame69, 0, kDrbfOldFrameSize);
  frame69[0] = command;
}

void MakeDrbfFrame(uint8_t* frame75, uint8_t command, const MacAddress& mac) {
  std::memset(frame75, 0, kDrbfFrameSize);
  frame75[0] = command;
  std::memcpy(frame75 + 1, mac.b, 6);
}

void DrbfOldFrameChecksum(uint8_t* frame69) {
  const size_t length = std::min<size_t>(frame69[3], kMaxDrbfData);
  // The checksum sits between header and data, so the two are summed separately around byte 4. The
  // limit on the length keeps the sum inside the frame: 5 + 64 = 69.
  frame69[4] = static_cast<uint8_t>(MinusSum(frame69, 4) - Sum8(std::span<const uint8_t>(frame69 + 5, length)));
}

void DrbfFrameChecksum(uint8_t* frame75) {
  const size_t length = std::min<size_t>(frame75[9], kMaxDrbfData);
  frame75[10] = static_cast<uint8_t>(MinusSum(frame75, 10) - Sum8(std::span<const uint8_t>(frame75 + 11, length)));
}

// The buffer must hold 75 bytes whichever form is chosen, and only the returned number of bytes is
// to be sent. The old form has no MAC, so its fields stand 6 bytes earlier. `data` may be null
// when the length is 0.
size_t BuildDrbfFrame(uint8_t* frame75, const ZIB_FIND_INFO_DRBF& record, uint8_t command, uint16_t address,
                      const uint8_t* data, size_t length) {
  length = std::min<size_t>(length, kMaxDrbfData);
  if (IsOldDrbf(record)) {
    MakeDrbfOldFrame(frame75, command);
    frame75[1] = static_cast<uint8_t>(address);
    frame75[2] = static_cast<uint8_t>(address >> 8);
    frame75[3] = static_cast<uint8_t>(length);
    if (length) std::memcpy(frame75 + 5, data, length);
    DrbfOldFrameChecksum(frame75);
    return kDrbfOldFrameSize;
  }
  MakeDrbfFrame(frame75, command, record.Mac);
  frame75[7] = static_cast<uint8_t>(address);
  frame75[8] = static_cast<uint8_t>(address >> 8);
  frame75[9] = static_cast<uint8_t>(length);
  if (length) std::memcpy(frame75 + 11, data, length);
  DrbfFrameChecksum(frame75);
  return kDrbfFrameSize;
}

void EthCmdChecksumB(uint8_t* frame) {
  const size_t n = std::min<size_t>(frame[10], kMaxEthCmdData);
  // The checksum follows the data directly: 8 data bytes put it at byte 19, the full 244 at byte
  // 255, the last of the buffer.
  frame[11 + n] = MinusSum(frame, 11 + n);
}

void EthShortFrameChecksum(uint8_t* frame18) { frame18[17] = MinusSum(frame18, 17); }
void Checksum14(uint8_t* frame14) { frame14[13] = MinusSum(frame14, 13); }
void DinFrameChecksum(uint8_t* frame122) { frame122[121] = MinusSum(frame122, 121); }

bool SetEthCmdData(uint8_t* frame, const uint8_t* data, size_t length) {
  if (length > kMaxEthCmdData) return false;
  if (length) std::memcpy(frame + 11, data, length);
  frame[10] = static_cast<uint8_t>(length);
  return true;
}

// Clears the whole buffer, so it must come before any data is added. Byte 7 stays zero until
// EthCmdPrepare.
void MakeEthCmd(uint8_t* frame, uint8_t command, const MacAddress& mac) {
  std::memset(frame, 0, kEthCmdBufferSize);
  frame[0] = command;
  std::memcpy(frame + 1, mac.b, 6);
}

// Only announces the data length; the caller then copies that many bytes from byte 11. A length
// above 243 is cut, so frame[10] holds the count to use.
void MakeEthCmdArg(uint8_t* frame, uint8_t command, const MacAddress& mac, uint16_t argument, uint8_t length) {
  MakeEthCmd(frame, command, mac);
  frame[8] = static_cast<uint8_t>(argument);
  frame[9] = static_cast<uint8_t>(argument >> 8);
  frame[10] = std::min(length, kMaxEthCmdArgData);
}

void EthCmdChecksum(uint8_t* frame) { EthCmdChecksumB(frame); }

size_t EthCmdSize(const uint8_t* frame) { return std::min<size_t>(frame[10], kMaxEthCmdData) + 12; }

size_t EthCmdPrepare(uint8_t* frame) {
  // fetch_add returns the old value, hence the + 1; after 255 comes 0. Byte 7 is covered by the
  // checksum and so is set before it.
  frame[7] = static_cast<uint8_t>(sequence.fetch_add(1) + 1);
  EthCmdChecksum(frame);
  return EthCmdSize(frame);
}

uint8_t EthCmdSequence() { return sequence.load(); }
void SetEthCmdSequence(uint8_t value) { sequence.store(value); }

bool IsEthCmdAck(std::span<const uint8_t> ack, uint8_t command) {
  wire::ByteReader reader(ack);
  const std::span<const uint8_t> a = reader.Take(6);
  if (!reader.ok() || ack.size() != 6) return false;
  // A late answer to an earlier command fails on the sequence byte: after stamp 7, an
  // acknowledgement carrying 6 is refused. Byte 2 is not compared, but it counts in the sum.
  return a[0] == command && a[1] == EthCmdSequence() && a[3] == 'O' && a[4] == 'K' && Sum8(a) == 0;
}

std::string DrbfDescriptionFileName(const ZIB_FIND_INFO_DRBF& record) { return MacToStr(record.Mac) + ".drbf"; }

}  // namespace network
