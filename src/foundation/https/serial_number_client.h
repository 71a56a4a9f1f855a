#pragma once
// Client of the maker's production web service that hands out serial
// numbers and MAC addresses to new devices and registers device
// certificates: one HTTPS POST of form fields per request.
//
// The service's host and its account are settings (section
// [SerialNumberService] of registry.ini in the XDG config folder), not
// values built into the program. The password is never logged. The server's
// certificate is always verified and TLS 1.2 is the oldest version accepted.

#include <cstdint>
#include <string>

#include "foundation/string_list.h"

struct SerialNumberServiceSettings {
  // Host name of the production web server, with ":port" when not 443.
  // Empty until configured: requests then fail with the client's message.
  std::string host;
  // Basic-authentication account of the service; empty sends none.
  std::string account;
  std::string password;
  // PEM file of the certificate authorities to trust in place of the
  // system's store; empty: the system's store.
  std::string ca_file;
  // Upper bounds of one request, so that a silent server cannot hold the
  // window for ever.
  long connect_timeout_ms = 30000;
  long timeout_ms = 120000;
};

namespace foundation {

// Settings read from the section [SerialNumberService] of an ini file
// (keys Host, Account, Password, CaFile); missing keys keep their defaults.
SerialNumberServiceSettings LoadSerialNumberServiceSettings(const std::string& ini_path);

}  // namespace foundation

// The page of the service every request is posted to.
inline constexpr const char* kSerialNumberPage = "/production/numbers.php";

class SERVER_SER_NUM final {
 public:
  // Settings from registry.ini in the XDG config folder.
  SERVER_SER_NUM();
  explicit SERVER_SER_NUM(const SerialNumberServiceSettings& settings);
  ~SERVER_SER_NUM();
  SERVER_SER_NUM(const SERVER_SER_NUM&) = delete;
  SERVER_SER_NUM& operator=(const SERVER_SER_NUM&) = delete;

  // Asks for a new number: fields cmd=get, devtype, testdevice, fio.
  bool get_number(const std::string& device_type, const std::string& operator_name,
                  int test_device);
  // Registers a device certificate: fields cmd=setcert, devtype, ip, pass.
  bool set_cert(const std::string& device_type, const std::string& address,
                const std::string& password);
  // Sends the field list; true exactly when the server answered 200.
  bool post();

  // The first line of the reply, or an empty text.
  std::string reply_line() const;
  // "Ошибка " + response code + line feed + the failure description.
  std::string error_text() const;

  // Form fields of the next request, one "name=value" line each; after a
  // request, the lines of the reply body.
  TStringList fields;

  int response_code() const { return response_code_; }
  const std::string& reply() const { return reply_; }
  uint32_t start_time() const { return start_time_; }
  uint32_t end_time() const { return end_time_; }

 private:
  bool Perform();
  std::string FormBody() const;

  SerialNumberServiceSettings settings_;
  void* curl_ = nullptr;  // the libcurl easy handle
  std::string reply_;
  std::string error_;
  int response_code_ = 0;
  uint32_t start_time_ = 0;
  uint32_t end_time_ = 0;
};
