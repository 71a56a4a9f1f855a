#pragma once
// The settings action of the block search window without its windows: the
// single-parameter write with retries, the restart, the connection probe,
// the reads an I/O controller or code-reader block needs before its settings
// window opens, and the write of every changed item in the fixed order with
// its messages, each carrying the operator's change over the block's
// settings as read again just before the write. Runs on the window thread
// with the search's socket.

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
// Reads key 0 up to `attempts` times under the progress window ("Подключение
// к " + name + " (ESC-прервать)...", the attempts as its maximum); Esc ends
// the attempts after the one under way. True when the block answered.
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

// A block's settings as read from it: its record and, for an I/O
// controller, the loop block (at 104: 8 dry-contact thresholds, 16 security
// thresholds, 8 loop types) and the strategy block (24 bytes at 136).
struct BlockSettings {
  ZIB_FIND_INFO_DRBF record;
  std::array<uint8_t, 32> loops{};
  std::array<uint8_t, 24> strategy{};
};
// The loop block's bytes of a loop record.
std::array<uint8_t, 32> LoopBlockOf(const LoopRecord& loops);

// The write order of the items the operator changed (`s`, over what the
// window was filled from: the record `found`, the loops `loops_shown` and
// the strategy block `s.strategy_read`), each carrying the operator's
// change over the block's settings as read just before (`now`): a field,
// bit or loop the operator left alone goes back as the block holds it now.
std::vector<PlannedWrite> PlanSettingsWrites(const ZIB_FIND_INFO_DRBF& found, const LoopRecord& loops_shown,
                                             const BlockSettings& now, const DrbfSettingsResult& s, int family,
                                             const std::string& name);
// Reads from the row's block what the changes in `s` go over: the record
// when an item of it changed, the loop block when a loop setting changed and
// the strategy block when the strategy settings changed (an I/O
// controller), each up to `attempts` times. "" when read; otherwise the
// text to show, and nothing is to be written.
std::string ReadSettingsBeforeWrite(EthBlockSearch& search, int row, const DrbfSettingsResult& s, int attempts,
                                    BlockSettings& now);
// Writes the plan in order, stopping at the first failure; restarts the
// block when all succeeded and one of them needs it. True when everything
// was written.
bool WriteChangedSettings(EthBlockSearch& search, int row, const std::vector<PlannedWrite>& plan, int attempts);
// OK of the settings window: the block's settings read again, the plan
// over them written. A read that fails writes nothing and returns the text
// to show in a box; otherwise "" and `written` tells whether every item was
// written (the messages tell which was not).
std::string WriteSettingsChanges(EthBlockSearch& search, int row, const ZIB_FIND_INFO_DRBF& found,
                                 const LoopRecord& loops_shown, const DrbfSettingsResult& s, int attempts,
                                 bool* written = nullptr);

// The DIN-rail adapter's settings: its 122-byte frame ('w', MAC, access
// password of at most 15 characters, bytes 2..99 of the record, checksum),
// answered by "wOK". The record is the adapter's own, asked for again just
// before the write, with the controls the operator changed (`form` against
// the record `shown` the window was filled from) written into it: the
// controls left alone and the bytes and bits no control shows go back as
// the adapter holds them now. An adapter that does not answer that read is
// not written: the text to show in a box is returned. Otherwise "" and
// `written` tells whether the adapter acknowledged (the messages tell).
std::string WriteDinSettings(EthBlockSearch& search, int row, const std::vector<uint8_t>& shown,
                             const DinFormValues& form, const std::string& password, int attempts,
                             bool* written = nullptr);

}  // namespace network
