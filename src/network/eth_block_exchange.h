#pragma once
// The exchanges with the Ethernet blocks (eth_block_frames.h) over a TUDP
// socket to port 1030: the query of one block by address, the parameter
// write and restart of a line adapter, the command frames of the I/O
// controllers and code-reader blocks with the program-wide answer wait
// (TimeOutUdp ms), and the key names kept in "Keys.ini". Every wait runs on
// the kit's datagram exchange (devkit/datagram_exchange.h).
// Results are 0 (success), 52 (no answer or a failed send) and 75 (the
// socket did not open). Everything runs on the caller's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "devkit/datagram_exchange.h"
#include "network/eth_block_frames.h"
#include "site/ds1990_key.h"

class TUDP;

namespace network {

// The blocks' port: 1030; tests point the exchanges at a simulator's port.
void SetBlockPort(uint16_t port);
uint16_t BlockPort();

// Opens `socket` to address:port from the program's LocalNetInterface.
bool OpenBlockSocket(TUDP& socket, const std::string& address);
// The kit's exchange options for an answer of the block `socket` is open
// towards: from its address and port, or from anyone when the socket sends
// broadcasts; `timeout_ms` for each try.
devkit::DatagramOptions BlockAnswerOptions(const TUDP& socket, int timeout_ms);

int QueryDrbfEByAddress(const std::string& address, ZIB_FIND_INFO_DRBF& record);
int QueryLbneEByAddress(const std::string& address, ZIB_FIND_INFO_DRBF& record);

// Line adapters: the whole 69- or 75-byte frame, then up to 2000 ms for
// the record ('I') or "ROK". A written record lands in *answer when given.
int DrbfWriteParam(TUDP& socket, const ZIB_FIND_INFO_DRBF& record, const uint8_t* data, uint16_t address,
                   size_t length, ZIB_FIND_INFO_DRBF* answer = nullptr);
int DrbfCommitSettings(TUDP& socket, const ZIB_FIND_INFO_DRBF& record);

// Command frames of families 2 and 3.
bool EthCmdSend(TUDP& socket, uint8_t* frame);
// Sends `length` bytes of a prepared frame as they are.
bool SendBlockBytes(TUDP& socket, const uint8_t* bytes, size_t length);
// True when a datagram of exactly `size` bytes came from the block within
// TimeOutUdp ms; datagrams of other lengths are dropped. A set `stop` ends
// the wait early (false).
bool EthCmdWaitAnswer(TUDP& socket, uint8_t* buffer, size_t size, const std::atomic<bool>* stop = nullptr);
bool EthCmdWaitAck(TUDP& socket, uint8_t command);
bool EthCmdReadBlock(TUDP& socket, const MacAddress& mac, uint16_t address, uint8_t* out64);
bool EthCmdReadJournal(TUDP& socket, const MacAddress& mac, uint8_t* out240);
bool EthCmdWriteKey(TUDP& socket, const MacAddress& mac, const uint8_t* code8, uint16_t index);
bool EthCmdReadKey(TUDP& socket, const MacAddress& mac, uint8_t* code8, uint16_t index);
bool EthCmdSetClock(TUDP& socket, const MacAddress& mac, const uint8_t* value4);
bool EthCmdReadKeyTable(TUDP& socket, const MacAddress& mac, uint8_t* out800);
// Command 87: 0 when a valid state answer came (its record in *answer).
int LbneWriteParam(TUDP& socket, const ZIB_FIND_INFO_DRBF& record, const uint8_t* data, uint16_t address,
                   size_t length, ZIB_FIND_INFO_DRBF* answer = nullptr);
int LbneCommitSettings(TUDP& socket, const ZIB_FIND_INFO_DRBF& record);

// "Keys.ini" in the data folder: sections "0", "1", .. with "Key" and
// "Name"; the first missing section ends the list.
std::string KeysIniFileName();
int FindKeyName(SDs1990Key& key);
void StoreKeyName(const SDs1990Key& key);

}  // namespace network
