#pragma once
// Transceivers: the request-and-answer channel of an instrument for one job,
// over a controller connection's pass-through port (block_transceiver), byte
// by byte through a line block (byte_transceiver), or in UDP datagrams to the
// instrument itself or broadcast (udp_transceiver, budp_transceiver).
// Failures are a 0 result and the error text; nothing throws.

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>

class TZVDConnection;
class TUDP;
class rs_device;

// A function of the answer's bytes so far: true when complete.
using answer_check = bool (*)(std::span<const uint8_t> answer);

// English text of a Winsock error code.
std::string WsaErrorText(uint32_t code);

class device_transceiver {
 public:
  device_transceiver() : created(std::time(nullptr)) {}
  device_transceiver(const device_transceiver&) = delete;
  device_transceiver& operator=(const device_transceiver&) = delete;
  virtual ~device_transceiver() = default;

  // Bytes of the answer, 1 when none is expected, 0 on failure.
  virtual int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                           answer_check check, int32_t time_limit_ms) {
    (void)request, (void)request_length, (void)answer, (void)expected, (void)check, (void)time_limit_ms;
    return 0;
  }
  virtual int32_t retry(int32_t count, const uint8_t* request, int32_t request_length, uint8_t* answer,
                        int32_t expected, answer_check check, int32_t time_limit_ms) {
    (void)count, (void)request, (void)request_length, (void)answer, (void)expected, (void)check,
        (void)time_limit_ms;
    return 0;
  }
  virtual int32_t line_command(uint8_t command, uint8_t data, uint8_t* answer) {
    (void)command, (void)data, (void)answer;
    return 0;
  }
  virtual int32_t get_socket(TUDP** socket) {
    (void)socket;
    return 0;
  }
  virtual bool send(const uint8_t* request, int32_t length) {
    return transact(request, length, nullptr, 0, nullptr, 1000) != 0;
  }
  virtual int32_t receive(uint8_t* buffer, int32_t size) {
    (void)buffer, (void)size;
    return 0;
  }
  virtual bool set_dtr(bool on) {
    (void)on;
    return false;
  }
  virtual bool set_rts(bool on) {
    (void)on;
    return false;
  }

  std::string error_text;
  std::time_t created;
  rs_device* owner = nullptr;
};

// A controller connection's pass-through port at a line address.
class zvd_transceiver : public device_transceiver {
 public:
  zvd_transceiver(int32_t line_address, TZVDConnection* connection);
  ~zvd_transceiver() override;
  bool set_dtr(bool on) override;
  bool set_rts(bool on) override;

  int32_t line_address;
  TZVDConnection* connection;
  bool keep_connection = false;
};

class block_transceiver : public zvd_transceiver {
 public:
  using zvd_transceiver::zvd_transceiver;
  int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                   answer_check check, int32_t time_limit_ms) override;
  int32_t retry(int32_t count, const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                answer_check check, int32_t time_limit_ms) override;
  int32_t line_command(uint8_t command, uint8_t data, uint8_t* answer) override;
  int32_t get_socket(TUDP** socket) override;
};

class byte_transceiver : public zvd_transceiver {
 public:
  using zvd_transceiver::zvd_transceiver;
  int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                   answer_check check, int32_t time_limit_ms) override {
    return retry(1, request, request_length, answer, expected, check, time_limit_ms);
  }
  int32_t retry(int32_t count, const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                answer_check check, int32_t time_limit_ms) override;
};

class udp_transceiver : public device_transceiver {
 public:
  udp_transceiver(const std::string& host, int32_t port);
  ~udp_transceiver() override;
  int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                   answer_check check, int32_t time_limit_ms) override;
  int32_t get_socket(TUDP** socket) override;
  bool send(const uint8_t* request, int32_t length) override { return raw_send(request, length); }
  int32_t receive(uint8_t* buffer, int32_t size) override;
  virtual bool raw_send(const uint8_t* data, int32_t length);
  // Bytes of one datagram (at most size), 0 when none could be read.
  virtual int32_t raw_receive(uint8_t* buffer, int32_t size);

  bool is_open() const;

 protected:
  udp_transceiver() = default;
  bool cancelled() const;
  int32_t connection_timeout() const;
  std::unique_ptr<TUDP> socket_;
};

class budp_transceiver : public udp_transceiver {
 public:
  explicit budp_transceiver(int32_t port);
  bool raw_send(const uint8_t* data, int32_t length) override;
  int32_t raw_receive(uint8_t* buffer, int32_t size) override;
};
