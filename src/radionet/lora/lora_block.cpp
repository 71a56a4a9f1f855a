/*
 * Pulls one received packet out of the LoRa block and checks the lengths of block command answers
 * before their bytes are used. DrainPacket reads three header bytes by line commands, derives the
 * data length, then fetches the data in one block or byte by byte. The answer readers write their
 * output only on success.
 */
#include "radionet/lora/lora_block.h"

#include "foundation/byte_reader.h"

namespace radionet_lora {

// The whole array is replaced, so bytes past `length` become zero.
bool ReadPacketDataAnswer(std::span<const uint8_t> answer, uint8_t length, std::array<uint8_t, kLoraMaxData>& data) {
  if (length > kLoraMaxData || answer.size() != length) return false;
  wire::ByteReader r(answer);
  std::array<uint8_t, kLoraMaxData> read{};
  r.Read(std::span<uint8_t>(read.data(), length));
  if (!r.ok() || !r.rest().empty()) return false;
  data = read;
  return true;
}

// Only the size counts: one byte of any value is acceptance, an empty answer is not.
bool LoadAnswerAccepted(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  r.U8();
  return r.ok() && r.rest().empty();
}

// The sum is computed as int, so it cannot wrap: start 224 fills 224..255, while 225 gives 257 and
// is refused.
bool ReadEpromAnswer(std::span<const uint8_t> answer, uint8_t start, std::array<uint8_t, 256>& image) {
  if (start + 32 > 256 || answer.size() != 32) return false;
  wire::ByteReader r(answer);
  std::array<uint8_t, 32> block{};
  r.Read(block);
  if (!r.ok()) return false;
  std::copy(block.begin(), block.end(), image.begin() + start);
  return true;
}

bool ReadSpiAnswer(std::span<const uint8_t> answer, uint8_t& value) {
  if (answer.size() != 2) return false;
  wire::ByteReader r(answer);
  r.U8();
  const uint8_t v = r.U8();
  if (!r.ok()) return false;
  value = v;
  return true;
}

DrainOutcome DrainPacket(LoraExchanger& x, uint8_t& flags) {
  DrainOutcome out;
  uint8_t a1 = 0, a2 = 0;
  auto fail = [&out](const char* text, bool clear) {
    out.kind = DrainOutcome::kFailed;
    out.error = text;
    out.clear_receive = clear;
    return out;
  };
  // A byte of the receive buffer by 42 or 43.
  auto take = [&](uint8_t command, uint8_t& byte) -> const char* {
    if (!x.Line(0, command, a1, a2)) return "Не выполнена РУФ команда...";
    // Stored before the check, so the caller sees the flags even when no byte came.
    flags = a2;
    if (a2 & kFlagNoByte) return "Нет байта в буфере радиоприема...";
    byte = a1;
    return nullptr;
  };
  if (!x.Line(0, kLoraEvenCommands, a1, a2)) return fail("Не выполнена РУФ команда...", false);
  uint8_t n = 0, rssi = 0, snr = 0;
  if (const char* e = take(kLoraByteEven, n)) return fail(e, false);
  if (const char* e = take(kLoraByteOdd, rssi)) return fail(e, false);
  if (const char* e = take(kLoraByteEven, snr)) return fail(e, false);
  // N = 10 gives 7 data bytes; N = 2 wraps to 255, which the limit below rejects.
  const uint8_t length = PacketDataLength(n);
  // Three header bytes end on an even command; this restarts the alternation so data byte 0 is
  // read by 42 again.
  if (!x.Line(0, kLoraEvenCommands, a1, a2)) return fail("35: Не удалось установить режим ожидания четных команд...", false);
  if (x.HasBlockTransfers()) {
    std::vector<uint8_t> answer;
    const uint8_t request[1] = {length};
    if (!x.Block(kLoraBlockRead, request, answer) || !ReadPacketDataAnswer(answer, length, out.data))
      return fail("Не удалось прочитать пакет блочной командой 52/53...", true);
  } else {
    for (int i = 0; i < length; ++i) {
      uint8_t byte = 0;
      if (const char* e = take(i % 2 == 0 ? kLoraByteEven : kLoraByteOdd, byte)) return fail(e, false);
      if (i >= static_cast<int>(kLoraMaxData)) return fail("Неправдоподобно длинный блок...", true);
      out.data[i] = byte;
    }
  }
  out.length = length;
  out.rssi = rssi;
  // The raw byte is signed: 0xF6 becomes -10.
  out.snr = static_cast<int8_t>(snr);
  out.kind = length > kLoraMaxData ? DrainOutcome::kDropped : DrainOutcome::kPacket;
  return out;
}

}  // namespace radionet_lora
