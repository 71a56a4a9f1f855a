/*
 * Carries requests to instruments and brings back answers over several kinds of link.
 * block_transceiver writes raw bytes and gathers the answer piece by piece, byte_transceiver hands
 * the whole exchange to the connection, and udp_transceiver works with datagrams. budp_transceiver
 * swaps in a broadcast socket and its own raw send and receive, while the waiting stays in the UDP
 * base. A failed exchange returns 0 and leaves its reason in error_text. The owner's cancel flag
 * is polled inside the block and UDP waits, so these can end early.
 */
#include "instruments/device_transceiver.h"

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/udp_socket.h"
#include "instruments/device.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The owner's cancel flag: a window's stop or the batch's forced stop ends
// the wait for an answer at once.
bool CancelRequested(const device_transceiver& t) { return t.owner && t.owner->cancel.load(); }

struct WsaText {
  uint32_t code;
  const char* text;
};

// Windows socket error numbers. WsaErrorText scans the table in order and answers "Unknown error"
// for a number that is not in it.
const WsaText kWsaTexts[] = {
    {10004, "Interrupted function call"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10067, "Too many processes"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Winsock.dll version out of range"},
    {10101, "Graceful shutdown in progress"},
    {10107, "System call failure"},
    {10109, "Class type not found"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "This is a nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
};

}  // namespace

std::string WsaErrorText(uint32_t code) {
  for (const WsaText& t : kWsaTexts) {
    if (t.code == code) return t.text;
  }
  return "Unknown error";
}

// ---- zvd_transceiver ----

zvd_transceiver::zvd_transceiver(int32_t line_address_in, TZVDConnection* connection_in)
    : line_address(line_address_in), connection(connection_in) {
  // Paired with EndUse in the destructor, so `connection` must not be null and must live as long
  // as the transceiver.
  connection->BeginUse();
}

zvd_transceiver::~zvd_transceiver() {
  connection->EndUse();
  // The connection is owned by default and deleted here, after its use has ended. A caller that
  // wants to go on using it has to set keep_connection first.
  if (!keep_connection) delete connection;
}

bool zvd_transceiver::set_dtr(bool on) { return connection->AdapterSetDTR(on); }
bool zvd_transceiver::set_rts(bool on) { return connection->AdapterSetRTS(on); }

// ---- block_transceiver ----

int32_t block_transceiver::transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                                    int32_t expected, answer_check check, int32_t time_limit_ms) {
  // A length of zero skips the purge along with the sending, so a call that only listens still
  // finds bytes that have already arrived.
  if (request_length != 0) {
    // Leftovers of an earlier answer would otherwise be counted as the start of this one.
    connection->AdapterPurge();
    connection->AdapterBeginFrame();
    if (!connection->AdapterWrite(request, request_length)) {
      error_text = "не удалось послать запрос";
      return 0;
    }
    connection->AdapterEndFrame();
    int32_t waiting = 0;
    int polls = 0;
    // Up to 100 polls with 5 ms pauses give the transmitter about half a second to empty.
    // `waiting` keeps the last count and tells success from a stuck queue after the loop.
    for (; polls < 100; ++polls) {
      if (!connection->AdapterGetOutQueue(&waiting)) {
        error_text = "не удалось определить количество байт в передатчике";
        return 0;
      }
      if (waiting == 0) break;
      SleepMs(5);
    }
    if (waiting != 0) {
      error_text = "передатчику не удалось послать байты";
      return 0;
    }
  }
  // With no answer expected, success is 1 rather than a length; retry() tests for exactly this
  // value.
  if (expected == 0) return 1;
  const uint64_t start = sys::GetTickCount64();
  int32_t collected = 0;
  // The limit covers the whole answer, not the gap between bytes, and starts after the request has
  // gone out. Running out of time or a cancel does not fail here: what has been gathered is still
  // judged below.
  while (static_cast<int64_t>(sys::GetTickCount64() - start) < time_limit_ms && !CancelRequested(*this)) {
    int32_t waiting = 0;
    if (!connection->AdapterGetInQueue(&waiting)) {
      error_text = "не удалось определить количество принятых байт";
      return 0;
    }
    if (waiting <= 0) {
      SleepMs(10);
      continue;
    }
    // Tested before reading, because `answer` need only hold `expected` bytes. With 8 expected, 5
    // collected and 4 waiting, the total of 9 is refused and nothing more is written.
    if (static_cast<int64_t>(collected) + waiting > expected) {
      error_text = "получено слишком много байтов в ответе: " + std::to_string(collected + waiting) +
                   ", ожидалось " + std::to_string(expected);
      return 0;
    }
    if (!connection->AdapterRead(answer + collected, waiting)) {
      error_text = "не удалось выбрать байты из буфера";
      return 0;
    }
    collected += waiting;
    const std::span<const uint8_t> so_far(answer, static_cast<size_t>(collected));
    // A `check` can end the wait before the full length is in. Without one, only the length does.
    if ((check && check(so_far)) || collected >= expected) break;
  }
  if (collected == 0) {
    error_text = "не было ответа на посланную команду";
    return 0;
  }
  // Judged again because the loop may also have ended by time or cancel. When a `check` is given
  // it alone decides, and the returned count may then be below `expected`.
  if (check ? !check(std::span<const uint8_t>(answer, static_cast<size_t>(collected))) : collected < expected) {
    error_text = check ? "получен неверный ответ" : "получено недостаточно байтов в ответе";
    return 0;
  }
  error_text.clear();
  return collected;
}

int32_t block_transceiver::retry(int32_t count, const uint8_t* request, int32_t request_length, uint8_t* answer,
                                 int32_t expected, answer_check check, int32_t time_limit_ms) {
  // The first try is made even when a cancel is already set; the flag only prevents repeats.
  for (int32_t i = 0; i < count && (i == 0 || !CancelRequested(*this)); ++i) {
    const int32_t got = transact(request, request_length, answer, expected, check, time_limit_ms);
    if ((expected == 0 && got == 1) || (expected != 0 && got == expected)) return got;
    if (connection->AdapterPortLost()) {
      // A pulled adapter: no try can reach the device, and the operator
      // learns which port went.
      error_text += ": " + connection->GetErrorDescription();
      return 0;
    }
  }
  return 0;
}

int32_t block_transceiver::line_command(uint8_t command, uint8_t data, uint8_t* answer) {
  // Takes the two answer bytes when the caller passes null. A caller's own buffer must have room
  // for two.
  uint8_t scratch[2] = {0, 0};
  uint8_t* out = answer ? answer : scratch;
  if (connection->LineExchange(static_cast<uint8_t>(line_address), data, command, 0, &out[0], &out[1],
                               link_layer::TestOprosAttempts(), 10)) {
    return 1;
  }
  error_text = connection->GetLastErrorText();
  return 0;
}

// The UDP socket of a remote port is not handed out: the connection keeps
// its port to itself, and local and TCP ports have none.
int32_t block_transceiver::get_socket(TUDP**) { return 0; }

// ---- byte_transceiver ----

int32_t byte_transceiver::retry(int32_t count, const uint8_t* request, int32_t request_length, uint8_t* answer,
                                int32_t expected, answer_check, int32_t) {
  // Both directions share one length, so the shorter side is filled up. A request of 3 bytes with
  // 10 expected sends 10: the 3 bytes and then seven of 0xFF.
  const int32_t length = std::max(request_length, expected);
  if (length > 255) {
    error_text = "Слишком много байтов";
    return 0;
  }
  std::vector<uint8_t> out(static_cast<size_t>(length), 0xFF);
  std::vector<uint8_t> in(static_cast<size_t>(length), 0);
  for (int32_t i = 0; i < request_length; ++i) out[static_cast<size_t>(i)] = request[i];
  // The operator is not asked whether to go on after the tries.
  RetryQuestionOff quiet;
  // The tries are counted inside LineTransact, so there is no loop here. The answer check and the
  // time limit of the interface are not used on this link.
  const bool ok =
      connection->LineTransact(static_cast<uint8_t>(line_address), out.data(), length, in.data(), 0, count);
  quiet.Release();
  if (!ok) {
    error_text = "Не удалось обменяться данными: " + connection->GetLastErrorText();
    return 0;
  }
  // Copied only after success, so a failed exchange leaves the caller's buffer as it was.
  for (int32_t i = 0; i < expected; ++i) answer[i] = in[static_cast<size_t>(i)];
  return expected;
}

// ---- udp_transceiver ----

udp_transceiver::udp_transceiver(const std::string& host, int32_t port)
    : socket_(std::make_unique<TUDP>(false, false)) {
  // A constructor has no result to return, so a failed opening shows in is_open() and error_text.
  // Local port 0 lets the system choose a free one.
  if (!socket_->Open(link_layer::LocalBindAddress().c_str(), 0, host.c_str(), static_cast<uint16_t>(port))) {
    error_text = "WSA error: " + WsaErrorText(socket_->GetErrorCode()) + " when opening UDP socket to " + host +
                 ":" + std::to_string(port);
  }
}

udp_transceiver::~udp_transceiver() {
  if (socket_) socket_->Close();
}

bool udp_transceiver::is_open() const { return socket_ && socket_->IsOpen(); }

bool udp_transceiver::cancelled() const { return owner && owner->cancel.load(); }

int32_t udp_transceiver::connection_timeout() const {
  // Without an owner there are no connection settings to ask, so a fixed 1000 applies.
  return owner ? owner->connection.timeout : 1000;
}

int32_t udp_transceiver::transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                                  int32_t expected, answer_check, int32_t time_limit_ms) {
  if (!is_open()) {
    error_text = "Нет UDP ответа";
    return 0;
  }
  const uint64_t start = sys::GetTickCount64();
  send(request, request_length);
  // The limit is tested only between receives, and one receive may wait for the whole connection
  // timeout. With a limit of 500 and a timeout of 1000, a silent device can hold the call for
  // about 1000 ms.
  while (static_cast<int64_t>(sys::GetTickCount64() - start) < time_limit_ms && !cancelled()) {
    // A datagram of another length is passed over and the wait goes on, without sending the
    // request again. It may already have overwritten part of `answer`.
    if (receive(answer, expected) == expected) return expected;
    SleepMs(1);
  }
  error_text = "Нет UDP ответа";
  return 0;
}

int32_t udp_transceiver::get_socket(TUDP** socket) {
  if (socket) *socket = socket_.get();
  return 1;
}

int32_t udp_transceiver::receive(uint8_t* buffer, int32_t size) {
  if (!is_open()) return 0;
  const uint64_t start = sys::GetTickCount64();
  const int32_t timeout = connection_timeout();
  for (;;) {
    if (cancelled()) return 0;
    // Many short waits instead of one long one, so that a cancel is noticed soon. The timeout is
    // tested after the wait, so even a timeout of zero gets one chance to receive.
    if (socket_->Wait(true, false, false, 40)) break;
    if (static_cast<int64_t>(sys::GetTickCount64() - start) >= timeout) return 0;
  }
  if (cancelled()) return 0;
  return raw_receive(buffer, size);
}

bool udp_transceiver::raw_send(const uint8_t* data, int32_t length) { return socket_->Send(data, length); }

int32_t udp_transceiver::raw_receive(uint8_t* buffer, int32_t size) {
  if (!socket_->Receive(buffer, size)) return 0;
  return static_cast<int32_t>(socket_->GetLastReceived());
}

// ---- budp_transceiver ----

budp_transceiver::budp_transceiver(int32_t port) {
  socket_ = std::make_unique<TUDP>(false, false);
  if (!socket_->OpenBound(link_layer::LocalBindAddress().c_str(), 0, "255.255.255.255", static_cast<uint16_t>(port)) ||
      !socket_->SetBroadcast(true)) {
    error_text = "WSA error: " + WsaErrorText(socket_->GetErrorCode()) + " when opening UDP socket to " +
                 "255.255.255.255:" + std::to_string(port);
  }
}

bool budp_transceiver::raw_send(const uint8_t* data, int32_t length) {
  // An unconnected socket keeps no destination, so each send has to name it.
  return socket_->SendTo(data, length, socket_->RemoteSockAddr());
}

int32_t budp_transceiver::raw_receive(uint8_t* buffer, int32_t size) {
  // The sender's address is required by the call and then dropped: an answer from any device is
  // accepted, and the caller does not learn which one sent it.
  sockaddr_in sender{};
  if (!socket_->ReceiveFrom(buffer, size, &sender)) return 0;
  return static_cast<int32_t>(socket_->GetLastReceived());
}
