/*
 * Runs test operations against one Ethernet block over UDP on a worker thread. The window leaves
 * requests in shared fields; Execute picks them up in a loop, runs one exchange at a time through
 * Ask and shows what is running in CurrentOp. Results go back as queued Qt calls to the handlers,
 * so these do not run on the worker. The serial channel depends on order: OpenChannel resets the
 * packet number that Exchange then counts up.
 */
#include "network/drbf_test_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/text_hex.h"
#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/lbne_thread.h"

namespace network {

namespace {

constexpr uint8_t kDrbfTstLoop = 'L', kDrbfTstState = 'S', kDrbfTstClear = 'C', kDrbfTstRts = 'T',
                  kDrbfTstRelay = 'N';

// However small the configured timeout is, an answer gets at least 10 ms.
int DrbfTstWaitMs() { return std::max<int32_t>(TimeOutUdp, 10); }

// What Ask gives when nothing was taken.
constexpr int32_t kDrbfTstNoAnswer = -1, kDrbfTstNotSent = -2;

}  // namespace

std::optional<std::vector<uint8_t>> ParseDrbfHexBlock(const std::string& text) {
  return CommaHexTextToBytes(text, kCommaHexPacketBytes);
}

bool IsDrbfSecondVariant(const ZIB_FIND_INFO_DRBF& record) { return record.Marker == 'i' || record.VersionH >= 2; }

TEthernetThread::TEthernetThread(const ZIB_FIND_INFO_DRBF& record, bool broadcast, DrbfTestHandlers handlers)
    : record_(record),
      broadcast_(broadcast),
      second_variant_(IsDrbfSecondVariant(record)),
      handlers_(std::move(handlers)),
      socket_(std::make_unique<TUDP>(false, false)) {}

// The worker uses this object's members, so it has to be joined before they are destroyed.
TEthernetThread::~TEthernetThread() { TerminateAndWait(); }

void TEthernetThread::Start() {
  // A thread stays joinable until it is joined, so a second call does nothing, even after the
  // worker has finished.
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { Execute(); });
}

void TEthernetThread::TerminateAndWait() {
  // The flag goes up before the join; Ask also hands it to the exchange as its cancel flag, so a
  // pending wait need not run out. Must not be called from the worker, which cannot join itself.
  terminated_ = true;
  if (worker_.joinable()) worker_.join();
}

void TEthernetThread::Status(const std::string& text) {
  // The text is captured by value because the call runs later. Having this object as the context
  // means Qt drops calls still queued when it is destroyed.
  QMetaObject::invokeMethod(
      this, [this, text] { if (handlers_.status) handlers_.status(text); }, Qt::QueuedConnection);
}

void TEthernetThread::PortStatus(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { if (handlers_.port_status) handlers_.port_status(text); }, Qt::QueuedConnection);
}

bool TEthernetThread::OpenSocket() {
  if (socket_->IsOpen()) return true;
  if (!broadcast_) return OpenBlockSocket(*socket_, IpToStr(record_.Ip));
  if (!socket_->OpenBound(link_layer::LocalBindAddress().c_str(), 0, "255.255.255.255", BlockPort())) return false;
  socket_->SetBroadcast(true);
  return true;
}

void TEthernetThread::Execute() {
  CurrentOp = EthOpIdle;
  // Posted before the first attempt; when the socket opens at once, the success message follows
  // right behind it.
  PortStatus("Не удалось открыть UDP порт 1030...");
  while (!OpenSocket()) {
    // Waits about 200 ms between attempts, in steps of 1 ms so that a stop request is noticed
    // quickly.
    for (int ms = 0; ms < 200 && !Stopping(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Stopping()) return;
  }
  PortStatus("UDP порт 1030 открыт...");
  while (!Stopping()) {
    // Busy before the request is taken: the window never sees both idle
    // while an operation is about to run.
    const int op = RequestedOp.load();
    if (op != EthOpIdle) {
      CurrentOp = op;
      // Cleared before the operation runs, so a request made while it is running is kept for the
      // next pass.
      RequestedOp = EthOpIdle;
      switch (op) {
        case EthOpLoopBlock: LoopBlock(); break;
        case EthOpState: State(); break;
        case EthOpOpenChannel: OpenChannel(); break;
        case EthOpExchange: Exchange(); break;
        default: break;
      }
    }
    // Reads and clears the flag in one step. The value is read later, in Rts, so the requester has
    // to store it before raising the flag; the relay request works the same way.
    if (RtsRequest.exchange(false)) {
      CurrentOp = EthOpRts;
      Rts();
    }
    if (RelayRequest.exchange(false)) {
      CurrentOp = EthOpRelay;
      Relay();
    }
    CurrentOp = EthOpIdle;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  socket_->Close();
}

// Returns the length of the answer, or one of two negative codes. A failed send is reported here,
// so callers just return on it; a missing answer is left for them to report.
int32_t TEthernetThread::Ask(std::span<const uint8_t> frame, std::span<uint8_t> reply, bool any,
                             const std::function<devkit::DatagramVerdict(std::span<const uint8_t>)>& check) {
  devkit::DatagramOptions options = BlockAnswerOptions(*socket_, DrbfTstWaitMs());
  // Unless any length will do, the size of the caller's buffer is the exact length expected, so
  // each caller sizes its buffer to the answer.
  options.size = any ? 0 : reply.size();
  options.cancel = &terminated_;
  devkit::DatagramExchange exchange(*socket_);
  devkit::DatagramExchange::AnswerCheck verdict;
  // Holds the caller's check by reference, which is sound because the exchange ends before this
  // function returns.
  if (check) verdict = [&check](std::span<const uint8_t> datagram, int) { return check(datagram); };
  const int32_t got = exchange.Transact(frame, reply, options, verdict);
  if (got >= 0) return got;
  const devkit::DatagramFault fault = exchange.fault();
  if (fault == devkit::DatagramFault::NotOpen || fault == devkit::DatagramFault::Send) {
    Status("Не удалось послать пакет UDP...");
    return kDrbfTstNotSent;
  }
  return kDrbfTstNoAnswer;
}

// Sends 64 counting bytes and expects them back after a 3-byte head. Each call adds one to
// BlocksSent and one to either BlocksAnswered or BlocksLost.
void TEthernetThread::LoopBlock() {
  uint8_t frame[kDrbfFrameSize];
  MakeDrbfFrame(frame, kDrbfTstLoop, record_.Mac);
  frame[9] = 64;
  const uint8_t start = StartByte;
  // The count wraps within a byte: a start of 250 gives 250..255 and then 0..57.
  for (int i = 0; i < 64; ++i) frame[11 + i] = static_cast<uint8_t>(start + i);
  DrbfFrameChecksum(frame);
  ++BlocksSent;
  uint8_t reply[67];
  // The echo of an earlier block that came late is passed over.
  const int32_t got = Ask(std::span<const uint8_t>(frame, 75), reply, false, [start](std::span<const uint8_t> r) {
    return IsLoopEchoOfAnotherBlock(r.subspan(3), start) ? devkit::DatagramVerdict::Skip
                                                          : devkit::DatagramVerdict::Take;
  });
  // Nothing went out, so StartByte is not advanced and the next block uses the same pattern.
  if (got == kDrbfTstNotSent) {
    ++BlocksLost;
    return;
  }
  if (got < 0) {
    ++BlocksLost;
    Status("Нет UDP ответа...");
  } else if (std::memcmp(reply + 3, frame + 11, 64) == 0) {
    ++BlocksAnswered;
  } else {
    ++BlocksLost;
  }
  // Advanced after a lost block too, so that its late echo differs from the next block and can be
  // skipped.
  StartByte = static_cast<uint8_t>(start + 1);
}

void TEthernetThread::State() {
  uint8_t frame[kDrbfFrameSize];
  // The clear request is used up here whether or not an answer comes, so it is sent once.
  MakeDrbfFrame(frame, ClearErrors.exchange(false) ? kDrbfTstClear : kDrbfTstState, record_.Mac);
  DrbfFrameChecksum(frame);
  // The two variants answer with different lengths, and Ask takes only the exact one.
  std::vector<uint8_t> state(second_variant_ ? kDrbfStateSize2 : kDrbfStateSize1);
  const int32_t got = Ask(std::span<const uint8_t>(frame, 11), state);
  if (got == kDrbfTstNotSent) return;
  if (got > 0) {
    QMetaObject::invokeMethod(
        this, [this, state] { if (handlers_.state) handlers_.state(state); }, Qt::QueuedConnection);
    return;
  }
  Status("Нет UDP ответа...");
  QMetaObject::invokeMethod(
      this, [this] { if (handlers_.no_state) handlers_.no_state(); }, Qt::QueuedConnection);
}

void TEthernetThread::OpenChannel() {
  ++sequence_;
  uint8_t frame[18];
  BuildSerialOpenRequest(frame, record_.Mac, sequence_);
  uint8_t reply[25];
  const int32_t got = Ask(frame, reply);
  if (got == kDrbfTstNotSent) return;
  if (got < 0) {
    Status("Нет UDP ответа...");
  } else if (!IsSerialOpenReply(reply, sizeof reply, sequence_)) {
    Status("Ошибка в UDP овете...");
  } else {
    // Only an accepted open reply restarts the numbering; after any failure the old number stays.
    PacketNumber = 0;
  }
}

void TEthernetThread::Exchange() {
  ++sequence_;
  uint8_t data = 0;
  // Sends one queued byte at most. With an empty queue the request still goes out without data,
  // which is how received bytes are fetched.
  const size_t length = SendQueue.GetChar(data) ? 1 : 0;
  uint8_t frame[13];
  const size_t size = BuildSerialDataRequest(frame, record_.Mac, sequence_, PacketNumber, &data, length);
  // The first datagram of up to 256 bytes is the answer.
  uint8_t reply[256];
  const int32_t got = Ask(std::span<const uint8_t>(frame, size), reply, true);
  if (got == kDrbfTstNotSent) return;
  if (got < 0) {
    Status("Нет UDP ответа...");
    return;
  }
  if (!IsSerialDataReply(reply, static_cast<size_t>(got), sequence_, PacketNumber)) {
    Status("Ошибка UDP... Получено байтов: " + std::to_string(got));
    return;
  }
  // Advanced only after an accepted reply, so a failed exchange is followed by a request with the
  // same number. The cast wraps 65535 to 0.
  PacketNumber = static_cast<uint16_t>(PacketNumber + 1);
  // Byte 10 holds the count of data bytes that start at byte 11; it is used only once
  // IsSerialDataReply has accepted the reply.
  ReceiveQueue.Put(reply + 11, reply[10]);
}

void TEthernetThread::Rts() {
  uint8_t frame[kDrbfFrameSize];
  MakeDrbfFrame(frame, kDrbfTstRts, record_.Mac);
  // Read once, so the frame and the status text agree even if the window changes the value
  // meanwhile.
  const uint8_t value = RtsValue;
  frame[9] = 1;
  frame[11] = value;
  DrbfFrameChecksum(frame);
  uint8_t reply[3];
  const int32_t got = Ask(std::span<const uint8_t>(frame, 12), reply);
  if (got == kDrbfTstNotSent) return;
  // Success is the command letter followed by "OK", three bytes in all; Relay expects the same
  // form.
  const bool ok = got > 0 && reply[0] == kDrbfTstRts && reply[1] == 'O' && reply[2] == 'K';
  Status(ok ? "RTS=" + std::to_string(value) : std::string("Не удалось установить RTS..."));
}

void TEthernetThread::Relay() {
  // This command has its own 14-byte layout: the count is at byte 10 and the data starts at 12,
  // against 9 and 11 in the other frames. The bytes not set below stay zero.
  uint8_t frame[14] = {};
  frame[0] = kDrbfTstRelay;
  std::memcpy(frame + 1, record_.Mac.b, 6);
  frame[10] = 2;
  const uint8_t value = RelayValue;
  // Any nonzero value switches the relay on and is sent as 0xFF.
  frame[12] = value ? 0xFF : 0;
  Checksum14(frame);
  uint8_t reply[3];
  const int32_t got = Ask(frame, reply);
  if (got == kDrbfTstNotSent) return;
  const bool ok = got > 0 && reply[0] == kDrbfTstRelay && reply[1] == 'O' && reply[2] == 'K';
  Status(ok ? std::string(value ? "RELE=1" : "RELE=0") : std::string("Не удалось управлять реле..."));
}

}  // namespace network
