// Answers of network search v2 devices arrive from the network: the head
// check and the record parser must take any bytes, read nothing beyond the
// datagram and keep every value within what one record can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "network/find2_device.h"
#include "network/search_v2_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MacAddress mac;
  unsigned declared = 0, direction = 0;
  const network::AnswerHead head = network::CheckAnswerHead(data, size, &mac, &declared, &direction);
  if (head == network::AnswerHead::kOk && (declared != size || size < network::kHeadSize)) std::abort();
  FIND2_DEVICE device;
  // The records of any datagram, head or not, and the same bytes as a
  // second answer to the same record.
  device.Parse(data, size, 0);
  if (size >= network::kHeadSize) device.Parse(data + network::kHeadSize, size - network::kHeadSize, 0);
  // A text of 255 bytes grows at most threefold when malformed UTF-8 is replaced.
  for (const FIND2_UTF8* text : {&device.Param2, &device.Version, &device.Name, &device.Description,
                                 &device.Location, &device.Password})
    if (text->Value.size() > 3 * 255) std::abort();
  for (const FIND2_STRING* text : {&device.NetName, &device.Ntp1, &device.Ntp2, &device.TimeZone,
                                   &device.SerialNumber})
    if (text->Value.size() > 3 * 255) std::abort();
  if (device.Test.Text.size() > 254 || device.HwConfig.Names.size() > 3 * 254) std::abort();
  for (int i = 0; i < 10; ++i) (void)device.OptionName(i);
  (void)device.TestText();
  return 0;
}
