/*
 * Carries on the UDP conversation with one block on a worker thread. The owner sets a command's
 * parameters and then RequestedCommand, or queues a write; Execute opens the socket and goes round
 * until stopped, handing a command to Run and then flushing queued writes in PendingWrites.
 * Requests pass through Ask, either by way of Exchange, which retries and reports the outcome as
 * text, or AskCommand, which tries once. Results come back as queued Qt calls to the handlers, in
 * the thread the object belongs to. Loop edits are shared between the two threads under
 * loops_mutex_.
 */
#include "network/lbne_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"

namespace network {

namespace {

// Byte 0 of a request. The serial reply checks below expect the same value back in byte 0 of the
// reply.
constexpr uint8_t kLbneCmdClearState = 67, kLbneCmdLoopBack = 76, kLbneCmdRelay = 78, kLbneCmdSmoke = 79,
                  kLbneCmdSerialOpen = 66, kLbneCmdSerialData = 80, kLbneCmdState = 83, kLbneCmdCounters = 84,
                  kLbneCmdZone = 90, kLbneCmdWriteCounter = 116, kLbneCmdWriteMemory = 119;
constexpr size_t kLbneDatagramMax = 2048;

// A command frame as the request of every try: a fresh sequence byte and
// the checksum.
devkit::DatagramExchange::RequestFor CommandFrame(uint8_t* frame) {
  // The lambda holds just the pointer, so the caller's frame array has to live until the exchange
  // is over. EthCmdPrepare returns the length to send.
  return [frame](int) { return std::span<const uint8_t>(frame, EthCmdPrepare(frame)); };
}

devkit::DatagramVerdict TakeIf(bool ok) { return ok ? devkit::DatagramVerdict::Take : devkit::DatagramVerdict::Refuse; }

// Sum modulo 256. The builders store its negative as the last byte, so an intact frame sums to 0:
// bytes adding up to 0x1F0 give 0xF0, the checksum is 0x10, and 0xF0 + 0x10 wraps to 0.
uint8_t LbneSum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Low byte first whatever the byte order of the machine: 0x01020304 is stored as 04 03 02 01.
void LbnePut32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Fills exactly 18 bytes of the caller's buffer. The buffer is cleared first because the bytes not
// set here are sent too and enter the checksum.
void BuildSerialOpenRequest(uint8_t* f, const MacAddress& mac, uint8_t sequence) {
  std::memset(f, 0, 18);
  f[0] = kLbneCmdSerialOpen;
  std::memcpy(f + 1, mac.b, 6);
  f[7] = sequence;
  f[10] = 6;
  f[13] = f[14] = f[15] = 255;
  // Has to come last, as it covers the 17 bytes before it. With a zero MAC and sequence 1 they add
  // up to 838, which is 70 modulo 256, so the checksum is 186.
  f[17] = static_cast<uint8_t>(-LbneSum(f, 17));
}

// The size is tested first, so a short datagram is never indexed. Byte 2 counts the reply less 4
// bytes (21 + 4 = 25), the same rule IsSerialDataReply uses.
bool IsSerialOpenReply(const uint8_t* r, size_t size, uint8_t sequence) {
  return size == 25 && r[0] == kLbneCmdSerialOpen && r[1] == sequence && r[2] == 21 && LbneSum(r, 25) == 0;
}

// Carries at most one data byte, however long `length` is, so the buffer needs 13 bytes at most;
// `data` is not read when length is 0. Returns the frame size, 12 or 13.
size_t BuildSerialDataRequest(uint8_t* f, const MacAddress& mac, uint8_t sequence, uint16_t packet,
                              const uint8_t* data, size_t length) {
  length = std::min<size_t>(length, 1);
  std::memset(f, 0, 12 + length);
  f[0] = kLbneCmdSerialData;
  std::memcpy(f + 1, mac.b, 6);
  f[7] = sequence;
  // The packet number goes low byte first; IsSerialDataReply puts it together the same way from
  // bytes 3 and 4 of the reply.
  f[8] = static_cast<uint8_t>(packet);
  f[9] = static_cast<uint8_t>(packet >> 8);
  f[10] = static_cast<uint8_t>(length);
  if (length) f[11] = data[0];
  f[11 + length] = static_cast<uint8_t>(-LbneSum(f, 11 + length));
  return 12 + length;
}

bool IsSerialDataReply(const uint8_t* r, size_t size, uint8_t sequence, uint16_t packet) {
  // Bytes up to index 10 are read below, so anything shorter is turned away before that.
  if (size < 11) return false;
  // The number of bytes under the checksum: with r[2] = 9 the first 13 bytes must sum to 0.
  const size_t covered = static_cast<size_t>(r[2]) + 4;
  // Both lengths come from the datagram itself. The first bound keeps the sum inside what was
  // received, the second does the same for the data bytes that SerialExchangeOnce copies from
  // offset 11.
  if (covered > size || 11 + static_cast<size_t>(r[10]) > size) return false;
  return r[0] == kLbneCmdSerialData && r[1] == sequence && (r[3] | r[4] << 8) == packet && LbneSum(r, covered) == 0;
}

// Recognises an echo by its pattern: 64 bytes counting up by one, wrapping after 255, from a first
// byte other than `start`. With start 5, the bytes 4, 5, ... 67 are another block's echo; with one
// of them damaged they are not, and LoopBack then counts the reply as its own, lost.
bool IsLoopEchoOfAnotherBlock(std::span<const uint8_t> data, uint8_t start) {
  if (data.size() < 64 || data[0] == start) return false;
  for (size_t i = 1; i < 64; ++i)
    if (data[i] != static_cast<uint8_t>(data[0] + i)) return false;
  return true;
}

// No thread runs yet; Start creates it, so the owner can still set the public fields before that.
TLbneEthernetThread::TLbneEthernetThread(const ZIB_FIND_INFO_DRBF& block, bool broadcast, int attempts,
                                         LbneHandlers handlers)
    : block_(block), broadcast_(broadcast), handlers_(std::move(handlers)), socket_(std::make_unique<TUDP>(false, false)) {
  Attempts = attempts;
}

// The worker uses the members, so it has to be joined before they are destroyed.
TLbneEthernetThread::~TLbneEthernetThread() { TerminateAndWait(); }

void TLbneEthernetThread::Start() {
  // A second call while a worker is held does nothing; assigning over a joinable std::thread would
  // end the program.
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { Execute(); });
}

// Blocks until Execute returns. Call it from the owner's thread, since a thread cannot join
// itself; calling it again is harmless because the worker is no longer joinable.
void TLbneEthernetThread::TerminateAndWait() {
  terminated_ = true;
  if (worker_.joinable()) worker_.join();
}

// The text is copied into the queued call, so the caller's string may go away at once. The handler
// is tested when the call runs, and Qt drops calls still pending when the object is destroyed.
void TLbneEthernetThread::CommandText(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { if (handlers_.command_text) handlers_.command_text(text); }, Qt::QueuedConnection);
}

void TLbneEthernetThread::SocketText(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { if (handlers_.socket_text) handlers_.socket_text(text); }, Qt::QueuedConnection);
}

bool TLbneEthernetThread::OpenSocket() {
  // Execute calls this again after each failure, so every try begins from a closed socket.
  socket_->Close();
  if (!broadcast_) return OpenBlockSocket(*socket_, IpToStr(block_.Ip));
  // Local port 0 leaves the choice of port to the system. Broadcasting is a socket option, so it
  // is switched on after opening, and failing to set it counts as failing to open.
  if (!socket_->OpenBound(link_layer::LocalBindAddress().c_str(), 0, "255.255.255.255", BlockPort())) return false;
  return socket_->SetBroadcast(true);
}

void TLbneEthernetThread::Execute() {
  CurrentCommand = kLbneIdle;
  // Posted before the first try, so the window has this text while the tries go on; the next text
  // follows when one succeeds.
  SocketText("Не удалось открыть UDP порт 1030...");
  while (!OpenSocket()) {
    // The 200 ms pause between tries is cut into 1 ms sleeps so that a stop is noticed at once and
    // not after the full pause.
    for (int ms = 0; ms < 200 && !Stopping(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Stopping()) return;
  }
  SocketText("UDP порт 1030 открыт...");
  while (!Stopping()) {
    // Takes the request and clears it in one step, so a request made while Run is busy is kept for
    // the next round. There is room for one: if two are made before the worker looks, the later
    // one replaces the earlier.
    const int command = RequestedCommand.exchange(kLbneIdle);
    if (command != kLbneIdle) {
      CurrentCommand = command;
      Run(command);
      CurrentCommand = kLbneIdle;
    }
    // Comes after the command in each round, so queued writes wait for a running command but need
    // none to be sent.
    PendingWrites();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  socket_->Close();
}

// The one way to the socket for all requests here. Returns the number of bytes received, above 0
// on success; `fault` and `attempt` are optional and may be null.
int32_t TLbneEthernetThread::Ask(const devkit::DatagramExchange::RequestFor& request, std::span<uint8_t> reply,
                                 int32_t wait_ms, int tries, bool any,
                                 const devkit::DatagramExchange::AnswerCheck& check, devkit::DatagramFault* fault,
                                 int* attempt) {
  devkit::DatagramOptions options = BlockAnswerOptions(*socket_, wait_ms);
  // With `any` a reply of whatever length is accepted and the caller checks it; otherwise the size
  // of `reply` is the exact length expected.
  options.size = any ? 0 : reply.size();
  options.tries = tries;
  // The exchange is given the stop flag itself, so TerminateAndWait can reach a wait already under
  // way.
  options.cancel = &terminated_;
  devkit::DatagramExchange exchange(*socket_);
  const int32_t got = exchange.Transact(request, reply, options, check);
  if (fault) *fault = exchange.fault();
  if (attempt) *attempt = exchange.attempt();
  return got;
}

// One try and no texts: the caller reports the outcome, and ReadKeys does its own retrying.
bool TLbneEthernetThread::AskCommand(uint8_t* frame, std::span<uint8_t> reply,
                                     const devkit::DatagramExchange::AnswerCheck& check) {
  return Ask(CommandFrame(frame), reply, TimeOutUdp, 1, false, check) > 0;
}

// Sends `frame` up to `tries` times and posts the outcome as text. `size` is the exact reply
// length, and 6 means an acknowledgement. Bytes 0 and 7 of the frame change from try to try.
bool TLbneEthernetThread::Exchange(uint8_t* frame, size_t size, int tries, uint8_t* reply, const std::string& ok_text) {
  const uint8_t command = frame[0];
  std::vector<uint8_t> sequences;  // of the tries sent so far
  // Runs once per try. For a state request ClearErrors is looked at each time, so one set while
  // tries are going on goes out with the next. The command byte is chosen before EthCmdPrepare
  // because the checksum is made there.
  const auto request = [&](int) {
    if (command == kLbneCmdState || command == kLbneCmdClearState)
      frame[0] = ClearErrors.exchange(false) ? kLbneCmdClearState : kLbneCmdState;
    const size_t length = EthCmdPrepare(frame);
    // Byte 7 holds the sequence that EthCmdPrepare has just given; the check below compares late
    // answers with it.
    sequences.push_back(frame[7]);
    return std::span<const uint8_t>(frame, length);
  };
  // Judges acknowledgements only; longer replies are taken on their exact length. If tries went
  // out with sequences 10, 11 and 12, an answer carrying 10 or 11 is skipped and the wait goes on.
  // The last entry is left out of the search, so a bad answer to the current try is refused.
  const auto check = [&](std::span<const uint8_t> answer, int) {
    if (size != 6 || IsEthCmdAck(answer, frame[0])) return devkit::DatagramVerdict::Take;
    // The acknowledgement of an earlier try, come late: this try's may follow.
    if (answer[0] == frame[0] && std::find(sequences.begin(), sequences.end() - 1, answer[1]) != sequences.end() - 1)
      return devkit::DatagramVerdict::Skip;
    return devkit::DatagramVerdict::Refuse;
  };
  devkit::DatagramFault fault = devkit::DatagramFault::None;
  int attempt = -1;
  // At least one try is made even when Attempts is 0 or less.
  if (Ask(request, std::span<uint8_t>(reply, size), TimeOutUdp, std::max(tries, 1), false, check, &fault, &attempt) > 0) {
    // `attempt` counts from 0, so the text names a number only after a retry: a reply to the
    // second try says 1. An empty ok_text keeps a first-try success silent.
    if (attempt >= 1)
      CommandText("Получен ответ с " + std::to_string(attempt) + " попытки...");
    else if (!ok_text.empty())
      CommandText(ok_text);
    return true;
  }
  // These two faults mean nothing went out. All others, a refused answer included, are reported as
  // no reply.
  if (fault == devkit::DatagramFault::NotOpen || fault == devkit::DatagramFault::Send) {
    CommandText("Не удалось послать пакет UDP...");
    return false;
  }
  CommandText("Нет UDP ответа...");
  return false;
}

// Writes `length` bytes at `address` of the block's memory, retrying up to Attempts times. The
// data starts at byte 11 of the frame, so 11 + length has to fit the command buffer.
bool TLbneEthernetThread::WriteMemory(uint16_t address, const uint8_t* data, uint8_t length, const std::string& ok_text) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kLbneCmdWriteMemory, block_.Mac, address, length);
  std::memcpy(frame + 11, data, length);
  uint8_t ack[6];
  return Exchange(frame, sizeof ack, Attempts, ack, ok_text);
}

// On failure `settings` is left as it was and no handler is called. On success the settings also
// go to the window, so callers need not post them. Three header bytes precede the data in the
// reply.
bool TLbneEthernetThread::ReadSettings(LbneSettings& settings) {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kCmdReadBlock, block_.Mac, param::kDryContacts, 64);  // 64 zero bytes
  uint8_t reply[68];
  if (!Exchange(frame, sizeof reply, Attempts, reply, "Чтение настроек ... ОК...")) return false;
  std::memcpy(settings.data(), reply + 3, settings.size());
  QMetaObject::invokeMethod(
      this, [this, settings] { if (handlers_.settings) handlers_.settings(settings); }, Qt::QueuedConnection);
  return true;
}

// Bit k of `edited` stands for loop k, whose two thresholds are bytes 2k and 2k + 1: 0x05 takes
// bytes 0, 1, 4 and 5. Calls add up until the worker takes them, a later value for the same loop
// replacing the earlier one. An empty mask queues nothing.
void TLbneEthernetThread::QueueLoopThresholds(const std::array<uint8_t, 16>& thresholds, uint8_t edited) {
  if (!edited) return;
  {
    std::lock_guard lock(loops_mutex_);
    for (size_t k = 0; k < 8; ++k) {
      if (!(edited & (1u << k))) continue;
      loop_thresholds_[2 * k] = thresholds[2 * k];
      loop_thresholds_[2 * k + 1] = thresholds[2 * k + 1];
    }
    loop_thresholds_edited_ |= edited;
  }
  // Raised after the values and their mask are stored, so a raised flag never stands for values
  // still being copied.
  WriteLoopThresholds = true;
}

// Works as QueueLoopThresholds does, with one byte per loop.
void TLbneEthernetThread::QueueSecondLoopSettings(const std::array<uint8_t, 8>& middle, uint8_t edited) {
  if (!edited) return;
  {
    std::lock_guard lock(loops_mutex_);
    for (size_t k = 0; k < 8; ++k)
      if (edited & (1u << k)) second_loop_settings_[k] = middle[k];
    second_loop_settings_edited_ |= edited;
  }
  WriteSecondLoopSettings = true;
}

void TLbneEthernetThread::QueueLoopTypes(const std::array<uint8_t, 8>& types, uint8_t edited) {
  if (!edited) return;
  {
    std::lock_guard lock(loops_mutex_);
    for (size_t k = 0; k < 8; ++k)
      if (edited & (1u << k)) loop_types_[k] = types[k];
    loop_types_edited_ |= edited;
  }
  WriteLoopTypes = true;
}

// Lays edits the worker has not yet taken over freshly read settings, so that showing them does
// not bring back old values. Layout: bytes 0..7 hold one middle value per loop, 8..23 the
// threshold pairs, 24..31 the types; loop 2 has bytes 2, 12, 13 and 26.
LbneSettings TLbneEthernetThread::WithQueuedLoops(const LbneSettings& read) const {
  LbneSettings shown = read;
  std::lock_guard lock(loops_mutex_);
  for (size_t k = 0; k < 8; ++k) {
    const unsigned bit = 1u << k;
    if (second_loop_settings_edited_ & bit) shown[k] = second_loop_settings_[k];
    if (loop_thresholds_edited_ & bit) {
      shown[8 + 2 * k] = loop_thresholds_[2 * k];
      shown[9 + 2 * k] = loop_thresholds_[2 * k + 1];
    }
    if (loop_types_edited_ & bit) shown[24 + k] = loop_types_[k];
  }
  return shown;
}

void TLbneEthernetThread::PendingWrites() {
  const bool thresholds = WriteLoopThresholds.exchange(false);
  const bool middle = WriteSecondLoopSettings.exchange(false);
  const bool types = WriteLoopTypes.exchange(false);
  // The loops the engineer did not change go back as the block holds them
  // now (another engineer, or the block's own keyboard, may have changed
  // them since the window read them): the settings are read just before
  // the writes, which are dropped when that read fails.
  LbneSettings now{};
  // Stays false when no loop write is pending or the read fails. The zone write further down does
  // not depend on it.
  bool current = false;
  if (thresholds || middle || types) {
    // The engineer's changes taken whole, as handed over until now.
    LbneSettings edited_values{};
    uint8_t thresholds_edited = 0, middle_edited = 0, types_edited = 0;
    {
      // The masks are emptied and the values copied under one lock, which is released before the
      // network read, so the owner's Queue calls never wait for the block.
      std::lock_guard lock(loops_mutex_);
      thresholds_edited = std::exchange(loop_thresholds_edited_, 0);
      middle_edited = std::exchange(second_loop_settings_edited_, 0);
      types_edited = std::exchange(loop_types_edited_, 0);
      std::copy(second_loop_settings_.begin(), second_loop_settings_.end(), edited_values.begin());
      std::copy(loop_thresholds_.begin(), loop_thresholds_.end(), edited_values.begin() + 8);
      std::copy(loop_types_.begin(), loop_types_.end(), edited_values.begin() + 24);
    }
    current = ReadSettings(now);
    // Only loops marked in a mask replace what was just read. With loop 2's thresholds edited,
    // bytes 12 and 13 change and the other 14 threshold bytes go back as the block gave them.
    for (size_t k = 0; current && k < 8; ++k) {
      const uint8_t bit = static_cast<uint8_t>(1u << k);
      if (middle_edited & bit) now[k] = edited_values[k];
      if (thresholds_edited & bit) {
        now[8 + 2 * k] = edited_values[8 + 2 * k];
        now[9 + 2 * k] = edited_values[9 + 2 * k];
      }
      if (types_edited & bit) now[24 + k] = edited_values[24 + k];
    }
  }
  // Each group is written whole for all eight loops, from the same offsets in `now` at which the
  // read delivered it.
  if (current && thresholds) WriteMemory(param::kSecurityLoops, now.data() + 8, 16, "Запись настроек ... ОК...");
  if (current && middle) WriteMemory(param::kDryContacts, now.data(), 8, "Запись настроек с.к. ... ОК...");
  // Taking the flag starts the write, so Zone, ZoneValue and ZoneText have to be set before it is
  // raised.
  if (WriteZone.exchange(false)) {
    uint8_t frame[kEthCmdBufferSize];
    MakeEthCmdArg(frame, kLbneCmdZone, block_.Mac, 0, 2);
    frame[11] = Zone;
    frame[12] = ZoneValue;
    uint8_t ack[6];
    Exchange(frame, sizeof ack, Attempts, ack, ZoneText);
  }
  if (current && types) WriteMemory(param::kLoopTypes, now.data() + 24, 8, "Запись типов шлейфов ... ОК...");
  // The window shows the loops as written.
  if (current)
    QMetaObject::invokeMethod(
        this, [this, now] { if (handlers_.settings) handlers_.settings(now); }, Qt::QueuedConnection);
}

// Parameters such as RelayNumber or KeyCode are read when the command runs, not when it is
// requested, so they must be set before RequestedCommand and left alone until it is done. An
// unknown command is ignored.
void TLbneEthernetThread::Run(int command) {
  uint8_t frame[kEthCmdBufferSize];
  uint8_t ack[6];
  switch (command) {
    case kLbneLoopBack:
      LoopBack();
      return;
    case kLbneState: {
      // Exchange may turn this into the clearing request if ClearErrors is set; the reply is 66
      // bytes either way.
      MakeEthCmdArg(frame, kLbneCmdState, block_.Mac, 0, 0);
      uint8_t reply[66];
      if (Exchange(frame, sizeof reply, Attempts, reply, "Получено состояние...")) {
        LbneState state;
        std::memcpy(state.data(), reply + 3, state.size());
        QMetaObject::invokeMethod(
            this, [this, state] { if (handlers_.state) handlers_.state(state); }, Qt::QueuedConnection);
      } else {
        QMetaObject::invokeMethod(
            this, [this] { if (handlers_.state_failed) handlers_.state_failed(); }, Qt::QueuedConnection);
      }
      return;
    }
    case kLbneSerialOpen:
      SerialOpen();
      return;
    case kLbneSerialExchange:
      SerialExchange();
      return;
    case kLbneRelay:
      MakeEthCmdArg(frame, kLbneCmdRelay, block_.Mac, 0, 2);
      frame[11] = RelayNumber;
      frame[12] = RelayValue;
      Exchange(frame, sizeof ack, Attempts, ack, "Управление реле ОК...");
      return;
    case kLbneWriteKey: {
      MakeEthCmdArg(frame, kCmdWriteKey, block_.Mac, static_cast<uint16_t>(KeyIndex.load()), 8);
      std::memcpy(frame + 11, KeyCode.data(), 8);
      // One try, unlike the writes that go through Exchange, and any answer other than the
      // acknowledgement counts as failure.
      const bool ok =
          AskCommand(frame, ack, [](std::span<const uint8_t> a, int) { return TakeIf(IsEthCmdAck(a, kCmdWriteKey)); });
      CommandText(ok ? "Ключ записан..." : "Ключ не записан...");
      return;
    }
    case kLbneReadSettings: {
      LbneSettings settings;
      ReadSettings(settings);
      return;
    }
    case kLbneSmokeReset:
      MakeEthCmdArg(frame, kLbneCmdSmoke, block_.Mac, 0, 1);
      frame[11] = 50;
      // The flag is raised only once the block has acknowledged the request.
      if (Exchange(frame, sizeof ack, Attempts, ack, "Выполняется сброс дымовых шлейфов...")) SmokeReset = true;
      return;
    case kLbneWriteCounter:
      // The counter's number travels in the address field, and its new value follows as four data
      // bytes, low byte first.
      MakeEthCmdArg(frame, kLbneCmdWriteCounter, block_.Mac, CounterNumber, 4);
      LbnePut32(frame + 11, CounterValue);
      Exchange(frame, sizeof ack, Attempts, ack, "Запись счётчика...OK...");
      return;
    case kLbneSetClock: {
      MakeEthCmdArg(frame, kCmdSetClock, block_.Mac, 0, 4);
      LbnePut32(frame + 11, ClockValue);
      const bool ok =
          AskCommand(frame, ack, [](std::span<const uint8_t> a, int) { return TakeIf(IsEthCmdAck(a, kCmdSetClock)); });
      CommandText(ok ? "Время установлено успешно..." : "НЕ УДАЛОСЬ установить время...");
      return;
    }
    case kLbneReadJournal:
      ReadJournal();
      return;
    case kLbneCounters: {
      MakeEthCmdArg(frame, kLbneCmdCounters, block_.Mac, 0, 0);
      uint8_t reply[95];
      // Zeroed because the handler is called on failure too: it then gets zeros with ok = false.
      // The reply is 3 header bytes, the 91-byte record and one byte more.
      LbneCounters counters{};
      const bool ok = Exchange(frame, sizeof reply, Attempts, reply, "Получены счётчики...");
      if (ok) std::memcpy(counters.data(), reply + 3, counters.size());
      QMetaObject::invokeMethod(
          this, [this, counters, ok] { if (handlers_.counters) handlers_.counters(counters, ok); },
          Qt::QueuedConnection);
      return;
    }
    case kLbneReadKeys:
      ReadKeys();
      return;
    default:
      return;
  }
}

// Sends one 64-byte test block and sorts the outcome into the counters. A block is intact only if
// all 64 bytes come back unchanged.
void TLbneEthernetThread::LoopBack() {
  uint8_t frame[kEthCmdBufferSize];
  MakeEthCmdArg(frame, kLbneCmdLoopBack, block_.Mac, 0, 64);
  const uint8_t fill = FillByte;
  // The pattern wraps: fill 250 gives 250..255 and then 0..57. Each block's first byte tells it
  // from its neighbours.
  for (int i = 0; i < 64; ++i) frame[11 + i] = static_cast<uint8_t>(fill + i);
  uint8_t reply[68];
  devkit::DatagramFault fault = devkit::DatagramFault::None;
  // Counted as sent when it goes out; the echo of an earlier block that came
  // late is passed over.
  const auto request = [&](int attempt) {
    ++BlocksSent;
    return CommandFrame(frame)(attempt);
  };
  const int32_t got = Ask(request, reply, TimeOutUdp, 1, false, [fill](std::span<const uint8_t> r, int) {
    return IsLoopEchoOfAnotherBlock(r.subspan(3), fill) ? devkit::DatagramVerdict::Skip
                                                         : devkit::DatagramVerdict::Take;
  }, &fault);
  if (got < 0) {
    // The request had already counted the block, so the count is taken back when sending failed.
    if (fault == devkit::DatagramFault::Send) --BlocksSent;
    ++BlocksLost;
    return;
  }
  if (std::memcmp(reply + 3, frame + 11, 64) == 0)
    ++BlocksIntact;
  else
    ++BlocksLost;
  // Moves on only after a reply; with none, the next block repeats this fill byte.
  FillByte = static_cast<uint8_t>(fill + 1);
}

void TLbneEthernetThread::SerialOpen() {
  ++serial_sequence_;
  uint8_t frame[18];
  BuildSerialOpenRequest(frame, block_.Mac, serial_sequence_);
  // The first datagram is the reply.
  std::vector<uint8_t> reply(kLbneDatagramMax);
  devkit::DatagramFault fault = devkit::DatagramFault::None;
  // Any length is accepted so that a malformed reply gets its own text below and is not reported
  // as silence.
  const int32_t got = Ask([&frame](int) { return std::span<const uint8_t>(frame); }, reply, TimeOutUdp, 1, true, {},
                          &fault);
  if (fault == devkit::DatagramFault::NotOpen || fault == devkit::DatagramFault::Send) {
    CommandText("Не удалось послать пакет UDP...");
    return;
  }
  if (got <= 0) {
    CommandText("Нет UDP ответа...");
    return;
  }
  if (!IsSerialOpenReply(reply.data(), static_cast<size_t>(got), serial_sequence_)) {
    CommandText("Ошибка в UDP овете...");
    return;
  }
  // Data packets are numbered anew from 0 after each successful opening; a failed one leaves the
  // number alone.
  packet_ = 0;
}

// Polls the port up to 11 times, 1 ms apart, sending at most one byte each time. It ends at the
// first error or as soon as SerialIn holds anything, so bytes still unread from before end it
// after one poll.
void TLbneEthernetThread::SerialExchange() {
  for (int n = 0; n < 11 && !Stopping(); ++n) {
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!SerialExchangeOnce()) return;
    if (SerialIn.GetCount() > 0) return;
  }
}

bool TLbneEthernetThread::SerialExchangeOnce() {
  ++serial_sequence_;
  uint8_t out = 0;
  const size_t length = SerialOut.GetChar(out) ? 1 : 0;
  uint8_t frame[13];
  const size_t size = BuildSerialDataRequest(frame, block_.Mac, serial_sequence_, packet_, &out, length);
  // The floor of 10 is stored back, so later commands wait at least that long as well.
  if (TimeOutUdp < 10) TimeOutUdp = 10;
  // The first datagram of up to 256 bytes is the reply.
  uint8_t reply[256];
  devkit::DatagramFault fault = devkit::DatagramFault::None;
  const int32_t got = Ask([&](int) { return std::span<const uint8_t>(frame, size); }, reply,
                          std::max<int32_t>(TimeOutUdp, 10), 1, true, {}, &fault);
  if (fault == devkit::DatagramFault::NotOpen || fault == devkit::DatagramFault::Send) {
    CommandText("Не удалось послать пакет UDP...");
    return false;
  }
  if (got <= 0) {
    CommandText("Нет UDP ответа...");
    return false;
  }
  if (!IsSerialDataReply(reply, static_cast<size_t>(got), serial_sequence_, packet_)) {
    CommandText("Ошибка UDP... Получено байтов: " + std::to_string(got));
    return false;
  }
  // Advances only after a good reply, so a failed exchange is followed by one with the same packet
  // number but a new sequence byte.
  ++packet_;
  // IsSerialDataReply has already made sure that these reply[10] bytes lie within the datagram;
  // the count may be 0.
  SerialIn.Put(reply + 11, reply[10]);
  return true;
}

// Sends the same request again and again, each reply holding 40 records of 6 bytes (3 + 240 + 1 =
// 244), until a reply has no record with a time. Records already posted stay posted if a later
// read fails.
void TLbneEthernetThread::ReadJournal() {
  bool any = true;
  while (any && !Stopping()) {
    uint8_t frame[kEthCmdBufferSize];
    MakeEthCmdArg(frame, kCmdReadJournal, block_.Mac, 1, 0);
    uint8_t reply[244];
    if (!AskCommand(frame, reply)) {
      CommandText("НЕ прочитан журнал...");
      QMetaObject::invokeMethod(
          this, [this] { if (handlers_.journal_failed) handlers_.journal_failed(); }, Qt::QueuedConnection);
      return;
    }
    CommandText("Журнал получен...");
    any = false;
    for (int i = 0; i < 40; ++i) {
      const uint8_t* r = reply + 3 + 6 * i;
      // Low byte first: 80 51 01 00 in hex is 0x15180 = 86400. The top byte is widened before its
      // shift because a value of 128 or more would not fit a signed int.
      const uint32_t time = static_cast<uint32_t>(r[0] | r[1] << 8 | r[2] << 16) | static_cast<uint32_t>(r[3]) << 24;
      const uint16_t flags = static_cast<uint16_t>(r[4] | r[5] << 8);
      // A zero time marks an empty record. The loop goes on past it, so filled records after a gap
      // are still delivered.
      if (time == 0) continue;
      any = true;
      QMetaObject::invokeMethod(
          this, [this, time, flags] { if (handlers_.journal_record) handlers_.journal_record(time, flags); },
          Qt::QueuedConnection);
    }
  }
}

// Reads the key table in pieces and hands it over only when whole. A failed piece starts the table
// again from piece 0, which counts as one more try, so the window never gets a table put together
// from two tries.
void TLbneEthernetThread::ReadKeys() {
  LbneKeyTable table{};
  const int tries = std::max<int>(Attempts, 1);
  for (int k = 0; k < tries && !Stopping(); ++k) {
    bool whole = true;
    for (int piece = 0; piece < kKeyTableReads && whole; ++piece) {
      uint8_t frame[kEthCmdBufferSize];
      MakeEthCmdArg(frame, kCmdReadBlock, block_.Mac, static_cast<uint16_t>(param::kKeyTable + 64 * piece), 0);
      uint8_t reply[68];
      whole = AskCommand(frame, reply);
      // Pieces 0 to 11 give 64 bytes each; piece 12 starts at byte 768 and gives 32, so the copy
      // ends at byte 800, which is 100 codes of 8 bytes.
      if (whole) std::memcpy(table.data() + 64 * piece, reply + 3, piece < 12 ? 64 : 32);
    }
    if (!whole) continue;
    CommandText(k == 0 ? "Чтение ключей ... ОК..." : "Получен ответ с " + std::to_string(k) + " попытки...");
    QMetaObject::invokeMethod(
        this, [this, table] { if (handlers_.keys) handlers_.keys(table); }, Qt::QueuedConnection);
    return;
  }
  CommandText("Нет UDP ответа...");
}

}  // namespace network
