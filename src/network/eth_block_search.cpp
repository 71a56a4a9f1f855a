/*
 * Finds Ethernet blocks with a UDP request and keeps their answers as table rows. A start method
 * zeroes the tick count, opens the socket and sends the request; Tick then takes datagrams one at
 * a time and passes them to Dispatch, which sorts them by exact size. Accepted records meet in
 * AddRow, which refreshes a known row or appends a new one. CheckAll and ReadRowRecord instead
 * question the listed blocks through AskRow and wait for each answer. Search and questions share
 * one socket, so these two stop the search before they use it.
 */
#include "network/eth_block_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

#include "link/link_settings.h"
#include "network/eth_block_exchange.h"

namespace network {
namespace {

// At the 50-ms tick this is about five seconds of collecting answers.
constexpr int kSearchTicks = 100;

// Reads bytes 30..45, so the record must hold at least 46 bytes.
std::string DinText(const std::vector<uint8_t>& r) {
  return FieldText(reinterpret_cast<const char*>(r.data() + 30), 16);
}

// Bytes 12..15 are left out of the comparison, so a block that differs only there is still the
// same row, while one that answers with a new IP gets a row of its own.
bool SameBlock(const FoundBlockRow& row, const std::vector<uint8_t>& record) {
  // MAC, IP and gateway (a DIN record's bytes 16..19 as well).
  return std::memcmp(row.record.data() + 2, record.data() + 2, 10) == 0 &&
         std::memcmp(row.record.data() + 16, record.data() + 16, 4) == 0;
}

}  // namespace

// A row without a record shows its number alone. For a family other than 1 and 2 the interface
// cell stays empty.
std::vector<std::string> FoundRowCells(const FoundBlockRow& row, int family, int number) {
  std::vector<std::string> cells(6);
  cells[0] = " " + std::to_string(number);
  if (row.record.empty()) return cells;
  const ZIB_FIND_INFO_DRBF& b = row.Block();
  cells[2] = MacToStr(b.Mac);
  cells[3] = IpToStr(b.Ip);
  if (row.IsDin()) {
    cells[1] = DinText(row.record);
    // The high part of the version lies after the low one: bytes 100 = 5 and 101 = 2 show as
    // "2.5".
    cells[4] = std::to_string(row.record[101]) + "." + std::to_string(row.record[100]);
    cells[5] = "ДРБФ-E-DIN";
    return cells;
  }
  cells[1] = FieldText(b.Text, 16);
  cells[4] = VersionText(b);
  if (family == 1) cells[5] = (b.Flags & kFlagRs485) ? "RS-485" : "RS-232";
  else if (family == 2) cells[5] = b.VersionH == 2 ? "БНМ-Е" : "ЛБН-Е";
  return cells;
}

std::string FoundRowVersionText(const FoundBlockRow& row) {
  if (row.record.empty()) return std::string();
  // A DIN record has no processor byte: its own version only.
  if (row.IsDin()) return "Версия: " + std::to_string(row.record[101]) + "." + std::to_string(row.record[100]);
  const ZIB_FIND_INFO_DRBF& b = row.Block();
  std::string text = "Версия: " + VersionText(b);
  // FlashAdrH is the high byte of a flash address (97 stands for 24832); for other values the text
  // ends after the version.
  if (b.FlashAdrH == 129) text += "   PIC18F2620 (26k22)";
  else if (b.FlashAdrH == 97) text += "   PIC18F2525";
  return text;
}

EthBlockSearch::EthBlockSearch(std::string name, int family) : name_(std::move(name)), family_(family) {}

// Closes whatever the socket had open before. Broadcast is chosen by the exact text
// 255.255.255.255. A refused broadcast option is only logged and the socket still counts as open;
// a failed open gives false.
bool EthBlockSearch::OpenTargetSocket(TUDP& socket, const std::string& target) {
  const std::string local = Interface.empty() ? std::string("0.0.0.0") : Interface;
  socket.Close();
  if (target == "255.255.255.255") {
    if (!socket.OpenBound(local.c_str(), 0, target.c_str(), BlockPort())) {
      Message("Не удалось открыть UDP порт 1030 (" + local + ")...");
      return false;
    }
    if (!socket.SetBroadcast(true)) Message("Не удалось включить режим Broadcast...");
    return true;
  }
  if (!socket.Open(local.c_str(), 0, target.c_str(), BlockPort())) {
    Message("Не удалось открыть UDP порт 1030 (" + target + ")...");
    Status("Не удалось открыть UDP порт 1030...");
    return false;
  }
  return true;
}

bool EthBlockSearch::OpenSearchSocket(const std::string& target) {
  Message("Локальный сетевой интерфейс: " + (Interface.empty() ? std::string("0.0.0.0") : Interface));
  return OpenTargetSocket(socket_, target);
}

// A bad row number or an empty record is turned down before the running search is touched.
// `target` is filled before the open, so it names the address even when the open fails.
bool EthBlockSearch::OpenRowSocket(int row, TUDP& socket, std::string* target) {
  if (row < 1 || row > Count() || Row(row).record.empty()) return false;
  running_ = false;
  socket_.Close();
  const FoundBlockRow& r = Row(row);
  const std::string to = r.by_ip || r.old_adapter ? IpToStr(r.Block().Ip) : std::string("255.255.255.255");
  if (target) *target = to;
  return OpenTargetSocket(socket, to);
}

// Goes by the row's by_ip mark alone; unlike OpenRowSocket, it does not look at old_adapter.
bool EthBlockSearch::OpenSocketForRow(int row) {
  if (row < 1 || row > Count() || Row(row).record.empty()) return false;
  running_ = false;
  socket_.Close();
  const FoundBlockRow& r = Row(row);
  return OpenSearchSocket(r.by_ip ? IpToStr(r.Block().Ip) : std::string("255.255.255.255"));
}

void EthBlockSearch::ClearFoundList() {
  socket_.Close();
  rows_.clear();
  Status("Найдено блоков: 0");
}

void EthBlockSearch::SendFindRequest(const std::string& ok_text) {
  uint8_t request[16];
  // The family goes out as one character, family 2 as '2', so it has to be a single digit.
  MakeEthFindRequest(request, static_cast<char>('0' + family_));
  if (SendBlockBytes(socket_, request, sizeof request)) Message(ok_text);
  else Message("Не удалось послать данные...");
}

// Starts from an empty list. running_ is set before the socket opens, so after a failed open the
// ticks still count down to the closing message.
void EthBlockSearch::StartBroadcastSearch() {
  ClearFoundList();
  ticks_ = 0;
  running_ = true;
  new_rows_by_ip_ = false;
  if (OpenSearchSocket("255.255.255.255")) SendFindRequest("Выполняется поиск...");
}

// Keeps the rows already found, so searches by several addresses add up in one list. True means
// the address was accepted, even if the socket then failed to open.
bool EthBlockSearch::StartSearchByIp(const std::string& address) {
  IpAddress ip;
  if (!TryStrToIp(address, ip) || ip.b[0] == 0) return false;
  ticks_ = 0;
  running_ = true;
  new_rows_by_ip_ = true;
  socket_.Close();
  const std::string text = IpToStr(ip);
  if (OpenSearchSocket(text)) SendFindRequest("Выполняется поиск по адресу " + text + " ...");
  return true;
}

void EthBlockSearch::Tick() {
  if (!running_) return;
  // Ticks 1 to 100 may receive; the 101st ends the search. The count goes on while the socket is
  // closed, so the search ends in that case too.
  if (++ticks_ > kSearchTicks) {
    Message("Поиск завершен...");
    socket_.Close();
    running_ = false;
    return;
  }
  if (!socket_.IsOpen()) return;
  const uint32_t waiting = socket_.GetBytesAvailable();
  if (waiting == 0) return;
  std::vector<uint8_t> datagram(waiting);
  sockaddr_in from{};
  if (!socket_.ReceiveFrom(datagram.data(), static_cast<int>(datagram.size()), &from)) return;
  // Cut to the length really received, because Dispatch tells the kinds of answer apart by their
  // exact size.
  datagram.resize(socket_.GetLastReceived());
  Dispatch(datagram);
}

// Family 1 answers with the bare record, in one of two sizes. The other families wrap it in a
// state answer, which must pass its own check before the record is taken out from byte 3 on.
void EthBlockSearch::Dispatch(const std::vector<uint8_t>& datagram) {
  if (family_ == 1) {
    if (datagram.size() == kDrbfRecordSize) AddFoundBlock(datagram);
    else if (datagram.size() == kDinRecordSize) AddFoundDinBlock(datagram);
    else ShowForeignAnswer(datagram);
    return;
  }
  if (datagram.size() != kStateAnswerSize) {
    ShowForeignAnswer(datagram);
    return;
  }
  if (IsValidStateAnswer(datagram))
    AddFoundBlock(std::vector<uint8_t>(datagram.begin() + 3, datagram.begin() + 3 + kDrbfRecordSize));
  else
    Message(family_ == 2 ? "Ошибка в ответе ЛБН-Е..." : "Ошибка в ответе ЗДТ2-Е...");
}

// Adds a record or refreshes the row that has the same first byte and the same block. A refreshed
// row keeps its by_ip and old_adapter marks from the first time it was found, so a block found by
// broadcast stays a broadcast row after a search by IP.
void EthBlockSearch::AddRow(std::vector<uint8_t> record) {
  const char marker = static_cast<char>(record[0]);
  for (int i = 1; i <= Count(); ++i) {
    FoundBlockRow& row = Row(i);
    if (row.record.empty() || row.record[0] != static_cast<uint8_t>(marker) || !SameBlock(row, record)) continue;
    row.record = std::move(record);
    Message("Блок уже в списке ... Данные обновлены...");
    if (OnRowChanged) OnRowChanged(i);
    return;
  }
  FoundBlockRow row;
  row.record = std::move(record);
  row.by_ip = new_rows_by_ip_;
  if (!row.IsDin() && family_ == 1) row.old_adapter = IsOldDrbf(row.Block());
  // The MAC is read before the row is moved into the list, since the move empties this copy.
  Message(name_ + ": " + MacToStr(row.Block().Mac) + " добавлен в таблицу...");
  rows_.push_back(std::move(row));
  Status("Найдено  блоков: " + std::to_string(Count()));
  // Called after the append, so the listener can already read the row at index Count().
  if (OnRowChanged) OnRowChanged(Count());
}

// Checks size and marker itself, as it can be called without Dispatch. A longer record is cut to
// the common size.
void EthBlockSearch::AddFoundBlock(std::vector<uint8_t> record) {
  if (record.size() < kDrbfRecordSize || record[0] != 'I') {
    Message("Данные непонятного содержания...(не " + name_ + ")...");
    return;
  }
  record.resize(kDrbfRecordSize);
  AddRow(std::move(record));
}

// The record is padded with zeros up to the block record size. A stored DIN row is therefore known
// by its first byte 'i' and not by its length.
void EthBlockSearch::AddFoundDinBlock(std::vector<uint8_t> record) {
  if (record.size() < kDinRecordSize || record[0] != 'i') {
    Message("Данные непонятного содержания...(не " + name_ + ")...");
    return;
  }
  // Kept in a record-sized buffer, so that the common fields read safely.
  record.resize(kDrbfRecordSize);
  AddRow(std::move(record));
}

// ShowUnknown switches the whole report on; ShowBlocks adds the hex dump, which has no effect
// alone.
void EthBlockSearch::ShowForeignAnswer(const std::vector<uint8_t>& datagram) {
  if (!ShowUnknown) return;
  Message("Ответило неизвестное устройство ... Байтов=" + std::to_string(datagram.size()) +
          "  Ждали=" + std::to_string(family_ == 1 ? kDrbfRecordSize : kStateAnswerSize));
  if (!ShowBlocks) return;
  std::string line;
  for (size_t i = 0; i < datagram.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", datagram[i]);
    line += hex;
    // Sixteen bytes go on a line, so a 20-byte datagram is listed as 16 and then 4.
    if (i % 16 == 15) {
      Message(line);
      line.clear();
    }
  }
  Message(line);
}

// Needs socket_ already opened towards the row's block. It blocks until a datagram passes `check`
// or the wait ends, and leaves the stored row unchanged.
std::vector<uint8_t> EthBlockSearch::AskRow(const FoundBlockRow& row, bool any_at_address, bool tell) {
  uint8_t request[16];
  MakeEthFindRequest(request, static_cast<char>('0' + family_));
  const bool din = row.IsDin();
  // Every block of the family answers a broadcast: only the row's own
  // block (its MAC in the answer's record) answers for the row.
  const bool by_mac = !(any_at_address && row.by_ip);
  const MacAddress mac = row.Block().Mac;
  const auto of_row = [&](std::span<const uint8_t> record) {
    return !by_mac || std::memcmp(record.data() + offsetof(ZIB_FIND_INFO_DRBF, Mac), mac.b, sizeof mac.b) == 0;
  };
  const auto say = [&](const std::string& text) {
    if (tell) Message(text);
  };
  const auto check = [&](std::span<const uint8_t> datagram, int) {
    if (family_ == 1) {
      // The size must fit the row's own kind, so a DIN answer is passed over while a block row is
      // being asked, and the other way round.
      if (datagram.size() != (din ? kDinRecordSize : kDrbfRecordSize)) {
        say("Непонятные данные...");
        return devkit::DatagramVerdict::Skip;
      }
      return of_row(datagram) ? devkit::DatagramVerdict::Take : devkit::DatagramVerdict::Skip;
    }
    if (datagram.size() != kStateAnswerSize) {
      say("        Непонятные данные...");
      return devkit::DatagramVerdict::Skip;
    }
    if (!IsValidStateAnswer(datagram)) {
      say(family_ == 2 ? "        Ошибка в ответе ЛБН-Е..." : "        Ошибка в ответе ЗДТ-2Е...");
      return devkit::DatagramVerdict::Skip;
    }
    return of_row(datagram.subspan(3)) ? devkit::DatagramVerdict::Take : devkit::DatagramVerdict::Skip;
  };
  // Any size is looked at (a foreign answer is told as such).
  std::vector<uint8_t> datagram(65536);
  devkit::DatagramExchange exchange(socket_);
  const int32_t n = exchange.Transact(request, datagram, BlockAnswerOptions(socket_, TimeOutUdp), check);
  if (exchange.fault() == devkit::DatagramFault::Send) say("       Не удалось послать данные...");
  if (n <= 0) return {};
  datagram.resize(static_cast<size_t>(n));
  // Family 1 returns the datagram as it came, so a DIN record has its own length here and not the
  // padded one of the stored row.
  if (family_ != 1) return std::vector<uint8_t>(datagram.begin() + 3, datagram.begin() + 3 + kDrbfRecordSize);
  return datagram;
}

// Each row is marked unreachable first and cleared only by an answer, so a failed open or a row
// without a record stays marked. The answer's record is dropped; the rows keep their old data. The
// calls wait in turn, so the time grows with the number of silent blocks.
void EthBlockSearch::CheckAll() {
  running_ = false;
  for (int r = 1; r <= Count(); ++r) {
    FoundBlockRow& row = Row(r);
    row.unreachable = true;
    if (row.record.empty()) continue;
    const std::string address = IpToStr(row.Block().Ip);
    Message("IP:" + address + (row.by_ip ? " - По адресу" : " - Широковещательный"));
    if (!OpenTargetSocket(socket_, row.by_ip ? address : std::string("255.255.255.255"))) {
      Message("       Не удалось подсоединиться...");
      if (OnRowChanged) OnRowChanged(r);
      continue;
    }
    if (!AskRow(row, true, true).empty()) {
      row.unreachable = false;
      Message("       OK...");
    } else {
      Message("       Не отвечает...");
    }
    if (OnRowChanged) OnRowChanged(r);
  }
  socket_.Close();
}

// Always demands the row's MAC, even at the row's own address, so another block that took over the
// IP does not count.
std::vector<uint8_t> EthBlockSearch::ReadRowRecord(int row, int attempts) {
  if (row < 1 || row > Count() || Row(row).record.empty()) return {};
  std::vector<uint8_t> record;
  // An `attempts` of 0 or less still gives one try. Each try reopens the socket, and a failed open
  // ends the loop at once.
  for (int attempt = 0; attempt < std::max(attempts, 1) && record.empty(); ++attempt) {
    if (!OpenSocketForRow(row)) break;
    record = AskRow(Row(row), false, false);
    // A record of another kind than the row's is no answer.
    if (!record.empty() && record[0] != Row(row).record[0]) record.clear();
  }
  socket_.Close();
  return record;
}

// Appends without looking for the same block in the list, so a repeated record gives a second row.
void EthBlockSearch::AddListedBlock(const ZIB_FIND_INFO_DRBF& record, bool by_ip) {
  FoundBlockRow row;
  row.record.assign(record.Bytes(), record.Bytes() + kDrbfRecordSize);
  row.by_ip = by_ip;
  if (!row.IsDin() && family_ == 1) row.old_adapter = IsOldDrbf(record);
  Message(name_ + ": " + MacToStr(record.Mac) + " из файла добавлен в таблицу...");
  rows_.push_back(std::move(row));
  Status("Найдено " + name_ + ": " + std::to_string(Count()));
  if (OnRowChanged) OnRowChanged(Count());
}

}  // namespace network
