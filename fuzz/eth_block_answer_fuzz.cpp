// Answers of the Ethernet blocks arrive from the network: the search's
// sorting of a find answer (132-, 102-, 136-byte and foreign datagrams for
// each family), the state answer's check and record, and the
// acknowledgement checks (also those of the firmware loader and its
// signature answer) must take any bytes and read nothing beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "network/eth_block_frames.h"
#include "network/din_settings.h"
#include "network/eth_block_search.h"
#include "network/eth_firmware_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> datagram(data, data + size);
  ZIB_FIND_INFO_DRBF record;
  const bool valid = network::IsValidStateAnswer(datagram);
  if (valid && !network::RecordFromStateAnswer(datagram, record)) std::abort();
  (void)network::IsEthCmdAck(datagram, size ? data[0] : 0);
  for (int family = 1; family <= 3; ++family)
    if (network::IsFirmwareAck(datagram, family, 'F') && size != network::FirmwareAckSize(family)) std::abort();
  if (network::IsLoaderSignature(datagram) && size != network::kFwSignatureAnswerSize) std::abort();
  // A DIN record in its window and back.
  std::vector<uint8_t> din(102);
  network::DinRecordFromForm(network::DinFormFromRecord(datagram), din);
  for (int family = 1; family <= 3; ++family) {
    network::EthBlockSearch search("block", family);
    search.ShowUnknown = true;
    search.ShowBlocks = true;
    size_t lines = 0;
    search.OnMessage = [&lines](const std::string&) { ++lines; };
    search.Dispatch(datagram);
    search.Dispatch(datagram);  // the same answer again: a repeat, never a second row
    if (search.Count() > 1) std::abort();
    for (int row = 1; row <= search.Count(); ++row) {
      const std::vector<std::string> cells = network::FoundRowCells(search.Row(row), family, row);
      if (cells.size() != 6) std::abort();
      (void)network::FoundRowVersionText(search.Row(row));
    }
  }
  return 0;
}
