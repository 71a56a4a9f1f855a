// Arbitrary text from a client of the built-in radio packet server as a
// "SEND=" block, and as the address of a server entry: the packet made of it
// stays within 128 bytes and its length byte, the host and port split stays
// within the record's fields (an address with a damaged port makes no entry).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "radio/receiver_lists.h"
#include "radio/send_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto packet = radio::ServerSendPacket(text, "58302947");
  if (packet && (packet->size() > 128 || packet->size() != (*packet)[0])) __builtin_trap();
  const auto with_prefix = radio::ServerSendPacket("SEND=" + text, "58302947");
  if (with_prefix && with_prefix->size() > 128) __builtin_trap();
  const auto entry = radio::MakeRadioServerEntry(text, text, text, text);
  if (entry && (radio::RadioServerEntryHost(*entry).size() > 63 || entry->Port == 0)) __builtin_trap();
  return 0;
}
