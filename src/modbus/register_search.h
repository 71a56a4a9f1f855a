#pragma once
// The scan of the Modbus search window, run on its own thread: which
// registers of one slave answer (register mode), or which slave addresses
// answer a read of one register (slave mode), over Modbus RTU or Modbus TCP
// through the connection's transparent channel. The scan reports each step
// through the sink (the window hands the reports to its own thread) and
// keeps the addresses it found.
//
// A stop request is looked at once per address or slave, so a stop takes
// at most one exchange time-out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SERIAL_LOG;
class TZVDConnection;

namespace modbus {

struct SearchSettings {
  bool slave_mode = false;
  bool tcp = false;
  uint8_t slave = 1;         // register mode: the slave read
  int32_t first = 0;         // first address or slave
  int32_t last = 0;          // last address or slave
  int32_t step = 1;          // the address increment (checked, kept)
  int32_t register_address = 0;  // slave mode: the register read from every slave
  int32_t timeout = 100;     // ms
  uint8_t function = 4;      // 1..4
  bool full = false;         // list addresses without a value too
  bool hex = false;
  uint8_t port_address = 1;
  int32_t baud = 19200;
  int32_t parity = 0;
  int32_t stop_bits = 0;
  SERIAL_LOG* journal = nullptr;
  TZVDConnection* connection = nullptr;  // null: the current connection
};

// The window's checks of the register search, in their order: the message
// of the first that fails, empty when the values are good.
std::string CheckRegisterSearch(int32_t step, int32_t first, int32_t last);
// The same for the slave search.
std::string CheckSlaveSearch(int32_t first, int32_t last);
// A number typed into a search field: one whole decimal number; otherwise
// nullopt and `refusal` holds the message with the field's range [min, max]
// ("24,7" is not 24). With `within` a whole number outside [min, max] is
// refused the same way; without it, it is returned for the checks above to
// refuse with their own texts.
std::optional<int32_t> ReadSearchField(const std::string& text, int32_t min, int32_t max, bool within,
                                       std::string* refusal);

// Exception names of the search (0 "No answer", ...).
std::string SearchExceptionText(uint8_t code);

// One result line of the register search.
std::string RegisterResultLine(bool hex, int32_t address, uint8_t function, uint16_t value);

class TFindModbusRegThread {
 public:
  enum class Report { kProgress, kMemoLine, kSlaveLine, kCurrentText, kResultText };
  using Sink = std::function<void(Report report, const std::string& text, int32_t value)>;

  TFindModbusRegThread(const SearchSettings& settings, Sink sink);
  // Asks the scan to stop and waits for it.
  ~TFindModbusRegThread();
  TFindModbusRegThread(const TFindModbusRegThread&) = delete;
  TFindModbusRegThread& operator=(const TFindModbusRegThread&) = delete;

  void Start();
  void Terminate() { terminated_ = true; }
  void Wait();
  bool Finished() const { return finished_; }
  // The addresses found by a register scan (read after the end).
  const std::vector<int32_t>& Found() const { return found_; }

  // Runs the scan on the caller's thread (the thread's body).
  void Execute();

 private:
  bool OpenPort();
  void ScanRegistersRtu();
  void ScanRegistersTcp();
  void ScanSlavesRtu();
  void ScanSlavesTcp();
  bool ExchangeTcp(const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected);
  uint8_t ExceptionCode(const uint8_t* answer) const;
  TZVDConnection* link() const;
  void Say(Report report, const std::string& text, int32_t value = 0);

  SearchSettings settings_;
  Sink sink_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::vector<int32_t> found_;
  int32_t received_ = 0;
};

}  // namespace modbus
