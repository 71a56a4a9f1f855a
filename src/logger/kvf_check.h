#pragma once
// The logger's modem and server check (TKvfThread): on a worker thread,
// through the logger's own GSM modem, select the SIM card, power the
// modem, check the SIM, the network registration, the signal level and the
// operator, open a GPRS context, connect to the monitoring server by TCP,
// log in with the window's account, log out and power the modem off. Every
// step is a coloured line for the window's log; the IP address, the
// signal level and the server version go to three labels. A stop request
// makes every wait and pause return at once; the script then takes its end
// (modem off, "Проверка завершена...").

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace logger {

class KvfLink;

// Log colours as the window keeps them (0x00BBGGRR).
inline constexpr uint32_t kKvfBlack = 0x000000;
inline constexpr uint32_t kKvfBlue = 0xFF0000;
inline constexpr uint32_t kKvfGreen = 0x008000;
inline constexpr uint32_t kKvfRed = 0x0000FF;

// Where the check reports; called on the check's thread (the window hands
// each call to its own thread).
class KvfCheckView {
 public:
  virtual ~KvfCheckView() = default;
  virtual void ShowLine(const std::string& text, uint32_t colour) = 0;
  virtual void ShowIp(const std::string& text) = 0;
  virtual void ShowServer(const std::string& text) = 0;
  virtual void ShowSignal(const std::string& text) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // The script has ended (the modem is off).
  virtual void Finished() {}
};

struct GsmOperator {
  const char* code;
  const char* apn;
  const char* login;
  const char* password;
};
// The operators by the first five digits of the SIM's IMSI, searched in
// order.
extern const GsmOperator GsmOperators[19];

// Inserts the visible marks \r\n, \n and \r before the line ends of a text.
std::string MarkLineBreaks(const std::string& text);
// The first run of digits and points that a further character ends.
std::string KvfParseIpAddress(const std::string& answer);
// The 72-byte login request and the 5-byte logout request of the server.
// The login and password (UTF-8 as the window shows them) go in the
// logger's code page, as its configuration record holds them for its own
// login, each cut to its field by characters.
std::vector<uint8_t> KvfLoginRequest(const std::string& login, const std::string& password);
std::vector<uint8_t> KvfLogoutRequest();

class TKvfThread {
 public:
  TKvfThread(KvfLink* link, KvfCheckView* view);
  ~TKvfThread();
  TKvfThread(const TKvfThread&) = delete;
  TKvfThread& operator=(const TKvfThread&) = delete;

  uint8_t SimIndex = 0;
  std::string ServerName;
  uint16_t ServerPort = 0;
  std::string Login;
  std::string Password;

  void Start();
  // Asks the check to stop and waits for its end.
  void Stop();
  bool Running() const { return running_; }
  // The script's body (the thread runs it; tests may run it directly).
  void Execute();

 private:
  bool Pause(int ms);
  bool Stopped() const { return stop_; }
  void Show(const std::string& text, uint32_t colour = kKvfBlack);
  bool Fail(const std::string& text);
  bool SendModemCommand(const std::string& text);
  bool WaitModemAnswer(int timeout_ms);
  bool ModemCommand(const std::string& text, int timeout_ms);
  bool ModemCommandOk(const std::string& text, int timeout_ms);
  bool TcpBytesAvailable(int& count);
  bool ReadTcpData();
  bool SendTcpData(const std::vector<uint8_t>& bytes);
  bool ReadValue(uint8_t index, uint32_t& value);
  // The steps; false ends the script (through the failure end when the
  // error text is set).
  bool Script();
  bool Registration();
  bool Connect();
  void LoginAndLogout();

  KvfLink* link_;
  KvfCheckView* view_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::string error_;
  std::string answer_;
  std::vector<uint8_t> tcp_;
};

}  // namespace logger
