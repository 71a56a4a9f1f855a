#pragma once
// The search of one family of Ethernet blocks as the search window runs it
// (the window is a thin view of this): the window's socket, the found rows
// with their records and marks, the broadcast search and the search by IP,
// the 50-ms tick that receives and sorts the answers, and the messages the
// window lists. Runs on the window thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/udp_socket.h"
#include "network/eth_block_frames.h"

namespace network {

struct FoundBlockRow {
  // 132 bytes of ZIB_FIND_INFO_DRBF, or the 102 bytes of a DIN record.
  std::vector<uint8_t> record;
  bool old_adapter = false;
  bool by_ip = false;
  bool unreachable = false;

  bool IsDin() const { return !record.empty() && record[0] == 'i'; }
  // The record as a block record (a DIN record fills only its start).
  ZIB_FIND_INFO_DRBF& Block() { return *reinterpret_cast<ZIB_FIND_INFO_DRBF*>(record.data()); }
  const ZIB_FIND_INFO_DRBF& Block() const { return *reinterpret_cast<const ZIB_FIND_INFO_DRBF*>(record.data()); }
};

// The six table cells of a row: number, text, MAC, IP, version, interface.
std::vector<std::string> FoundRowCells(const FoundBlockRow& row, int family, int number);
// Status panel 1 of a row: "Версия: H.L" and the processor.
std::string FoundRowVersionText(const FoundBlockRow& row);

class EthBlockSearch {
 public:
  EthBlockSearch(std::string name, int family);

  // Where the messages and the status text go, and the row refresh.
  std::function<void(const std::string&)> OnMessage;
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int row)> OnRowChanged;  // row 1..count
  // The local interface ("0.0.0.0" when empty).
  std::string Interface = "0.0.0.0";
  bool ShowUnknown = false;
  bool ShowBlocks = false;

  int Family() const { return family_; }
  const std::string& Name() const { return name_; }
  int Count() const { return static_cast<int>(rows_.size()); }
  FoundBlockRow& Row(int row) { return rows_.at(static_cast<size_t>(row - 1)); }
  TUDP& Socket() { return socket_; }
  bool Running() const { return running_; }
  void Finish() { running_ = false; }
  int Ticks() const { return ticks_; }

  bool OpenSearchSocket(const std::string& target);
  bool OpenSocketForRow(int row);
  // The same towards a row's block into another socket (the firmware
  // update's own); the search stops and the window's socket is closed. An
  // old line adapter is always addressed at its IP. `target` receives the
  // address opened towards.
  bool OpenRowSocket(int row, TUDP& socket, std::string* target = nullptr);
  void ClearFoundList();
  void StartBroadcastSearch();
  // False when the address's first byte is 0 (nothing is sent then).
  bool StartSearchByIp(const std::string& address);
  // One timer tick: the search's end after 100 ticks, else one datagram.
  void Tick();

  void AddFoundBlock(std::vector<uint8_t> record);
  void AddFoundDinBlock(std::vector<uint8_t> record);
  void ShowForeignAnswer(const std::vector<uint8_t>& datagram);
  // "Проверить доступность всех": the search stops; every row is asked
  // with the family's find request (by address or broadcast, as the row
  // says) and waits up to TimeOutUdp ms on the kit's datagram exchange for
  // its block's answer (to a broadcast, the answer with the row's MAC: the
  // other blocks answer it too); the row's not-answering mark and the log
  // tell the outcome.
  void CheckAll();
  // The row's record as its block holds it now: the family's find request
  // to the row's address or by broadcast, as the row says, up to `attempts`
  // times, each waiting up to TimeOutUdp ms for the answer that carries the
  // row's MAC. The record (132 bytes; a DIN adapter's 102), or empty when
  // the block did not answer. The search stops; the socket is closed.
  std::vector<uint8_t> ReadRowRecord(int row, int attempts);
  // A block read from a list file becomes a row, with its log line.
  void AddListedBlock(const ZIB_FIND_INFO_DRBF& record, bool by_ip);
  void Dispatch(const std::vector<uint8_t>& datagram);

 private:
  void Message(const std::string& text) {
    if (OnMessage) OnMessage(text);
  }
  void Status(const std::string& text) {
    if (OnStatus) OnStatus(text);
  }
  void AddRow(std::vector<uint8_t> record);
  // Opens `socket` from the interface to the target (broadcast allowed for
  // 255.255.255.255), telling what failed.
  bool OpenTargetSocket(TUDP& socket, const std::string& target);
  void SendFindRequest(const std::string& ok_text);
  // The family's find request to the block of `row` on the open socket:
  // the record of the answer of the row's block (by its MAC, or any answer
  // from the row's address when `any_at_address` and the row goes by IP),
  // empty when none came within TimeOutUdp ms. `tell` logs the foreign and
  // broken answers passed over.
  std::vector<uint8_t> AskRow(const FoundBlockRow& row, bool any_at_address, bool tell);

  std::string name_;
  int family_;
  TUDP socket_{false, false};
  std::vector<FoundBlockRow> rows_;
  bool running_ = false;
  bool new_rows_by_ip_ = false;
  int ticks_ = 0;
};

}  // namespace network
