#pragma once
// The settings action of the block search window without its windows: the
// single-parameter write with retries, the restart, the connection probe,
// the reads an I/O controller or code-reader block needs before its settings
// window opens, and the write of every changed item in the fixed order with
// its messages. Runs on the window thread with the search's socket.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "network/din_settings.h"
#include "network/drbf_settings.h"
#include "network/eth_block_search.h"

namespace network {

// True when the block confirmed; the row's record follows the answer.
bool WriteBlockParam(EthBlockSearch& search, int row, const uint8_t* data, uint16_t address, size_t length,
                     int attempts);
// "Перезапуск": a DIN adapter with its access password is first asked with
// its own 23-byte frame ('R', MAC, password of up to 15 characters,
// zero-filled); when it does not confirm, or for any other block, the
// family's restart command follows.
bool RestartBlock(EthBlockSearch& search, int row, const std::string* din_password = nullptr);
// The DIN adapter's restart frame.
std::array<uint8_t, 23> DinRestartFrame(const MacAddress& mac, const std::string& password);
// Reads key 0 up to `attempts` times; true when the block answered.
bool ConnectToBlock(EthBlockSearch& search, const ZIB_FIND_INFO_DRBF& record, SDs1990Key& key, int attempts);

// What families 2 and 3 read before the settings window opens.
struct BlockExtras {
  bool loops_read = false;
  LoopRecord loops;
  bool server_read = false;
  std::string server_address;
  uint16_t server_port = 0;
  bool strategy_read = false;
  std::array<uint8_t, 24> strategy{};
  std::array<SDs1990Key, kKeyCount> keys{};
};
// "" on success, else the warning text ("Не удается прочитать данные...",
// or "-" when the socket did not open: stop silently).
std::string ReadBlockExtras(EthBlockSearch& search, int row, int attempts, BlockExtras& extras);

// One item of the write order.
struct PlannedWrite {
  uint16_t address = 0;
  std::vector<uint8_t> data;
  std::string failure, success;
  std::vector<std::string> after;  // lines added after the success message
  bool restart = false;
  int key = -1;          // command 75 at this index instead of a parameter write
  bool mac = false;      // followed by the serial number at 19
  bool flags = false;    // the interface column may change
};
std::vector<PlannedWrite> PlanSettingsWrites(const ZIB_FIND_INFO_DRBF& found, const DrbfSettingsResult& s,
                                             int family, const std::string& name);
// Writes the plan in order, stopping at the first failure; restarts the
// block when all succeeded and one of them needs it. True when everything
// was written.
bool WriteChangedSettings(EthBlockSearch& search, int row, const std::vector<PlannedWrite>& plan, int attempts);

// The DIN-rail adapter's settings: its 122-byte frame ('w', MAC, access
// password of at most 15 characters, bytes 2..99 of the record, checksum),
// answered by "wOK". The record is the adapter's own, asked for again just
// before the write, with the window's controls written into it: the bytes
// and bits no control shows go back as the adapter holds them now, and an
// adapter that does not answer is not written. True when the adapter
// acknowledged.
bool WriteDinSettings(EthBlockSearch& search, int row, const DinFormValues& form, const std::string& password,
                      int attempts);

}  // namespace network
