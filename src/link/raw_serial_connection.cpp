#include "link/raw_serial_connection.h"

#include <utility>

#include "link/remote_com.h"
#include "platform/serial_device.h"
#include "platform/win_errors.h"

namespace {
// Codes of the connection error table used only here.
constexpr int32_t kErrNoRs232Answer = 82;    // "Нет ответа по RS-232"
constexpr int32_t kErrNetworkTimeout = 84;   // "Таймаут сетевого подключения"
// System error of a port that the table passes on as its own code 52.
constexpr uint32_t kPortErrorPassedOn = 52;
}  // namespace

TRawRS232Connection::TRawRS232Connection() : port_(std::make_unique<COM>()) { kind_ = kKind; }

TRawRS232Connection::TRawRS232Connection(int32_t port_kind, const std::string& host, int32_t port_number) {
  kind_ = kKind;
  if (port_kind >= kPortRs2Udp && port_kind <= kPortLineAdapterUdp) {
    port_ = link_layer::MakeRemotePort(port_kind, host, port_number, kRawSerialTcpReadAllowanceMs);
  }
  if (port_) {
    port_kind_ = port_kind;
    port_kept_open_ = 1;
  } else {
    port_ = std::make_unique<COM>();
    port_kind_ = kPortLocal;
  }
}

TRawRS232Connection::TRawRS232Connection(int32_t port_kind, std::unique_ptr<COM> port) : port_(std::move(port)) {
  kind_ = kKind;
  if (port_ && port_kind >= kPortLocal && port_kind <= kPortLineAdapterUdp) {
    port_kind_ = port_kind;
    port_kept_open_ = port_kind != kPortLocal ? 1 : 0;
  } else {
    if (!port_) port_ = std::make_unique<COM>();
    port_kind_ = kPortLocal;
  }
}

TRawRS232Connection::~TRawRS232Connection() {
  Close();
  port_.reset();   // closes the port
}

bool TRawRS232Connection::IsOpen() {
  if (port_kind_ < kPortLocal || port_kind_ > kPortLineAdapterUdp || !port_) return false;
  return port_->IsOpen();
}

bool TRawRS232Connection::Unsupported() {
  last_error_ = zvderr::kNotSupported;
  return false;
}

// ---- Connection life ----

bool TRawRS232Connection::SetPortString(const std::string&) { return true; }

bool TRawRS232Connection::Open() {
  OnOpen();
  last_error_ = zvderr::kOk;
  return true;
}

bool TRawRS232Connection::Close() {
  OnClose();
  connected_ = 0;
  return true;
}

bool TRawRS232Connection::Connect() {
  last_error_ = zvderr::kOk;
  connected_ = 1;
  return true;
}

bool TRawRS232Connection::Ping() { return true; }
bool TRawRS232Connection::TakeForUse() { return true; }
bool TRawRS232Connection::GiveBackAfterUse() { return true; }
bool TRawRS232Connection::AdapterBeginFrame() { return true; }
bool TRawRS232Connection::AdapterEndFrame() { return true; }

// ---- Controller operations: not on a bare line ----

bool TRawRS232Connection::ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) { return Unsupported(); }
bool TRawRS232Connection::WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) { return Unsupported(); }
bool TRawRS232Connection::Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return Unsupported(); }
bool TRawRS232Connection::DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) {
  return Unsupported();
}

// The table, link, legend, journal and statistics transfers are the base's
// "not supported" answers.

bool TRawRS232Connection::LineExchangeList(uint8_t, uint8_t, const uint8_t*, int32_t, uint8_t*, int32_t,
                                           int32_t) {
  return Unsupported();
}
bool TRawRS232Connection::PollDevices(const uint8_t*, int32_t, uint8_t*, int32_t* done, bool) {
  if (done != nullptr) *done = 0;
  return Unsupported();
}
bool TRawRS232Connection::AdapterReadChecked(uint8_t, uint8_t, uint8_t*, int32_t, int32_t, int32_t, bool) {
  return Unsupported();
}

bool TRawRS232Connection::LineExchange(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t* answer1, uint8_t* answer2,
                                       int32_t, int32_t) {
  last_error_ = zvderr::kOk;
  if (answer1 != nullptr) *answer1 = 0;
  if (answer2 != nullptr) *answer2 = 0;
  return true;
}

// ---- Pass-through on the port ----

bool TRawRS232Connection::AdapterOpen(int32_t port_number, int32_t baud_index, int32_t stop_bits, int32_t parity,
                                      int32_t flow_control) {
  // A line that hung up while idle is noticed here, so that a dead port is
  // never kept because the settings did not change.
  port_->DropIfHungUp();
  // Same line settings: the port stays as it is, whatever port is asked for.
  if (port_->IsOpen() && port_->baud_index == baud_index && port_->stop_bits == stop_bits &&
      port_->parity == parity) {
    return true;
  }
  adapter_address_ = static_cast<uint8_t>(port_number);
  adapter_asked_ = true;
  port_->Close();
  port_->SetPortIndex(port_number - 1);
  port_->baud_index = static_cast<int8_t>(baud_index);
  port_->parity = static_cast<uint8_t>(parity);
  port_->stop_bits = static_cast<uint8_t>(stop_bits);
  port_->hardware_flow = static_cast<uint8_t>(flow_control);
  if (port_->OpenByName()) {
    last_error_ = zvderr::kOk;
    adapter_opened_ = true;
    return true;
  }
  switch (port_->GetLastError()) {
    case win::ERROR_ACCESS_DENIED: last_error_ = zvderr::kPortBusy; break;
    case win::ERROR_FILE_NOT_FOUND: last_error_ = zvderr::kPortMissing; break;
    case win::ERROR_INVALID_NAME: last_error_ = zvderr::kBadPortName; break;
    case kPortErrorPassedOn: last_error_ = zvderr::kUdpExchange; break;
    case win::WSAETIMEDOUT: last_error_ = kErrNetworkTimeout; break;
    default: last_error_ = zvderr::kPortOpenUnknown; break;
  }
  return false;
}

bool TRawRS232Connection::AdapterGetSettings(int32_t* port_number, int32_t* baud_index, int32_t* stop_bits,
                                             int32_t* parity) {
  if (port_number != nullptr) *port_number = adapter_address_;
  if (baud_index != nullptr) *baud_index = port_->baud_index;
  if (stop_bits != nullptr) *stop_bits = port_->stop_bits;
  if (parity != nullptr) *parity = port_->parity;
  return true;
}

bool TRawRS232Connection::AdapterPurge() {
  if (!port_->IsOpen()) return false;
  port_->PurgeAll();
  return true;
}

bool TRawRS232Connection::AdapterGetInQueue(int32_t* count) {
  if (!port_->HeldOpen()) return NotOpen();
  const uint32_t queued = port_->GetInQueue();
  // The count's query met a hang-up or a closed connection (the port shuts
  // itself then): the port is gone, not quiet.
  if (!port_->HeldOpen()) return PortLost();
  if (count != nullptr) *count = static_cast<int32_t>(queued);
  return true;
}

bool TRawRS232Connection::AdapterPortLost() {
  // A line that hung up while idle counts as lost now, not at the next
  // exchange: the caller opens it again before using it.
  port_->DropIfHungUp();
  return adapter_opened_ && !IsOpen();
}

bool TRawRS232Connection::PortLost() {
  last_error_ = zvderr::kNoRs232Exchange;
  return false;
}

bool TRawRS232Connection::NotOpen() {
  if (port_->DeviceLost()) return PortLost();
  return false;
}

bool TRawRS232Connection::AdapterWaitInput(uint32_t ms) { return port_->WaitInput(ms); }

bool TRawRS232Connection::AdapterGetOutQueue(int32_t* count) {
  if (!port_->IsOpen()) return NotOpen();
  const uint32_t queued = port_->GetOutQueue();
  if (!port_->IsOpen()) return PortLost();
  if (count != nullptr) *count = static_cast<int32_t>(queued);
  return true;
}

bool TRawRS232Connection::AdapterRead(uint8_t* buffer, int32_t count) {
  // The port's own read notices a connection closed under it.
  if (!port_->HeldOpen()) return NotOpen();
  if (buffer == nullptr || count < 0 || !port_->Read(buffer, static_cast<uint32_t>(count))) {
    if (!port_->IsOpen()) return PortLost();
    last_error_ = kErrNoRs232Answer;
    return false;
  }
  SpyBytes(nullptr, 0, buffer, count);
  return true;
}

bool TRawRS232Connection::AdapterWrite(const uint8_t* data, int32_t count) {
  if (!port_->HeldOpen()) return NotOpen();
  if (data == nullptr || count < 0 || !port_->Write(data, static_cast<uint32_t>(count))) {
    last_error_ = zvderr::kNoRs232Exchange;
    return false;
  }
  SpyBytes(data, count, nullptr, 0);
  return true;
}

bool TRawRS232Connection::AdapterSetDTR(bool on) {
  if (!port_->IsOpen()) return false;
  port_->SetDTR(on);
  return true;
}

bool TRawRS232Connection::AdapterSetRTS(bool on) {
  if (!port_->IsOpen()) return false;
  port_->SetRTS(on);
  return true;
}

std::string TRawRS232Connection::AdapterDescribe(size_t size) { return GetVersionString(size); }

std::string TRawRS232Connection::GetVersionString(size_t size) {
  return foundation::CutToBufferSize(port_->GetPortName(), size);
}

std::string TRawRS232Connection::PortForMessages() {
  if (port_kind_ != 0) return port_->GetPortName();
  // A local port is named once it was asked for (it may have failed to
  // open, or be closed again since: a pulled adapter); before that the COM
  // number is only the default.
  const int number = port_->GetPortNumber();
  if (!(adapter_asked_ || port_->IsOpen()) || number <= 0) return std::string();
  const std::string device = sys::ComPortDevicePath(number);
  return "COM" + std::to_string(number) + ": " + (device.empty() ? "устройство не найдено" : device);
}

void TRawRS232Connection::SetTimeout(uint32_t ms) {
  timeout_ = ms;
  port_->SetTimeout(ms);
}

int32_t TRawRS232Connection::GetLastError() { return static_cast<int32_t>(port_->GetLastError()); }

std::string TRawRS232Connection::GetErrorDescription() { return port_->GetErrorText(); }
