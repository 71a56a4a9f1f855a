#pragma once
// The Wehrle "Энергоучет" meters: the frame (23 zero bytes, 0xAA, the
// command, the low three bytes of the address least significant first, the
// data length, the data, the checksum and 0xE5), the exchange of the
// meter windows (one request, an answer of exactly the expected length,
// journal lines and error texts), the poll and settings of the
// "Энергоучет-1" and the registry instruments of both meters.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "heat/meter_channel.h"
#include "instruments/meter_devices.h"

class SERIAL_LOG;

namespace heat {

class MeterView;

inline constexpr size_t kWehrleLead = 23;
inline constexpr uint8_t kWehrleStart = 0xAA;
inline constexpr uint8_t kWehrleEnd = 0xE5;
// Rows of the "Энергоучет-1" grid, the header row included.
inline constexpr int kWehrleRows = 29;
inline constexpr uint32_t kWehrleInstrumentType = 18;
inline constexpr uint32_t kWehrle2InstrumentType = 22;

// The request of `command` to `address` with `data`. The checksum is 1 plus
// the sum of the bytes from the start byte through the last data byte for
// every command, the long writes (0x82, 0x83, 0x86) included: the meter
// then sees one rule, and it agrees with the shorter run whenever the last
// data byte is 0.
std::vector<uint8_t> WehrleRequest(uint8_t command, uint32_t address, std::span<const uint8_t> data = {});
// 1 for pulse type 1, 10 for 2 and 100 otherwise is the count of pulses
// per 0.1 m3 -- the factor the count is multiplied with: 100, 10 or 1.
int WehrlePulseFactor(uint8_t pulse_type);
// (n div 100) x 0.1 with one decimal ("1234.5").
std::string WehrleVolumeText(int64_t n);
// WehrleVolumeText(counter x factor) + " м3 (" + counter + " имп)".
std::string WehrleCounterText(uint32_t counter, int factor);
// The year byte of the clock commands: (year + 48) mod 256.
uint8_t WehrleYearByte(int year);
// The five data bytes of the clock command 0x81.
std::array<uint8_t, 5> WehrleClockData(int year, int month, int day, int hour, int minute);
// A whole decimal number of the text (blanks around allowed).
bool WehrleNumber(const std::string& text, int64_t* value);
// The serial number a window opens with: one whole decimal number
// 0..4294967295 (a '+' in front allowed); nullopt for any other text (never
// a slip read as 0, a negative or longer number wrapped to 32 bits). The
// windows refuse such a text: no window is made.
std::optional<uint32_t> WehrleAddressFromText(const std::string& text);
// Its refusal: "Серийный номер: Значение «TEXT» не принято: введите число
// от 0 до 4294967295".
std::string WehrleAddressRefusal(const std::string& text);

struct WehrleInput {
  uint32_t counter = 0;
  uint32_t correction = 0;
  uint8_t error = 0;
};

// The counter answer (command 3 or 0x82): the pulse type at offset 6, from
// offset 7 eight records of counter, correction and error code.
void WehrleReadCounters(std::span<const uint8_t> answer, uint8_t* pulse_type, std::span<WehrleInput, 8> inputs);

// The exchange of the Wehrle windows on the pass-through channel.
class WehrleLink {
 public:
  WehrleLink(MeterChannel* channel, MeterView* view, SERIAL_LOG* log) : channel_(channel), view_(view), log_(log) {}
  // Writes `request` once and waits up to `timeout_ms` for exactly
  // `expected` bytes into `answer` (0: none awaited). More bytes are
  // reported ("Получено байт: N вместо M"), fewer are journalled only.
  // `attempt` > 0 adds "(Попытка №N)" to the journal line.
  bool Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected, int timeout_ms,
                int attempt = 0);
  // Exchange up to `attempts` times while the answer is short or missing;
  // a reported fault ends it at once.
  bool ExchangeRetried(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected, int timeout_ms,
                       int attempts);
  void Write(const std::string& line) const;
  void Report(const std::string& text);

 private:
  bool reported_ = false;
  MeterChannel* channel_;
  MeterView* view_;
  SERIAL_LOG* log_;
};

// The "Энергоучет-1" window's work without the window.
class WehrleSession {
 public:
  WehrleSession(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
                const std::string& address_text);

  // Opens the channel at the speed index (1 = 300 ... 6 = 9600) when it is
  // not open yet, then empties it; false after the report.
  bool OpenPort(int speed_index);
  // Steps 4..6 of the poll: clock, counters, class into the rows.
  bool Poll();
  // Command 0x81 with this local time; rows 1 and 2 from the answer.
  bool SetClock(int year, int month, int day, int hour, int minute);
  // The operator's edits: nothing is sent.
  void EditCounter(int index, uint32_t value);
  void ClearCounters();
  void EditCorrection(int index, uint32_t value);
  void ToggleClass();
  // Command 0x82 with the counters the operator edited and the others as
  // the meter holds them (read again just before); the rows from the
  // answer. Nothing is written when that read fails (reported).
  bool WriteCounters();
  // Command 0x83 with the class and the corrections the operator edited
  // and the others as the meter holds them (counters and class read again
  // just before), no answer awaited. Nothing is written when a read fails
  // (reported).
  bool WriteCorrections();

  uint32_t Address = 0;
  int ExchangeTimeOut = 1000;
  int ReadCount = 0;
  bool DataFresh = false;
  uint8_t PulseType = 0;
  uint8_t ClassByte = 0;
  std::array<WehrleInput, 8> Inputs{};
  MeterChannel Channel;
  WehrleLink Link;
  std::vector<std::string> Texts;

 private:
  void ShowClock(std::span<const uint8_t> answer);
  void ShowCounters();
  void ShowClass(bool changed);
  // Commands 3 (and 5 with `class_byte`) just before a write: the meter's
  // present inputs; false after the report.
  bool ReadPresent(std::array<WehrleInput, 8>* present, uint8_t* class_byte);
  MeterView* view_;
  // What the operator changed since the last read of the rows.
  std::array<bool, 8> counter_edited_{};
  std::array<bool, 8> correction_edited_{};
  bool class_edited_ = false;
};

// The "Энергоучет-2" window's work: the meter at frame addresses N
// (transmitters 1..4, counters 1..8) and N + 1 (5..8, 9..16), each request
// tried three times.
struct WehrleTransmitter {
  uint16_t address = 0;
  uint8_t quality = 0;
};
struct WehrleScanRecord {
  uint16_t address = 0;
  uint8_t responses = 0;
  uint8_t quality = 0;
};

// The records of a scan answer (command 13) up to the first address 0.
std::vector<WehrleScanRecord> WehrleScanList(std::span<const uint8_t> answer);

class Wehrle2Session {
 public:
  Wehrle2Session(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
                 const std::string& address_text);

  bool OpenPort(int speed_index);
  bool Poll();
  bool SetClock(int year, int month, int day, int hour, int minute);
  // 0x82 to N with counters 1..8 (the answer awaited, not judged), then to
  // N + 1 with 9..16 (nothing awaited).
  void WriteCounters(const std::array<uint32_t, 16>& counters);
  // 0x86 to N with transmitters 1..4, then to N + 1 with 5..8.
  void WriteTransmitters(const std::array<uint16_t, 8>& addresses);
  // The operator's value of counter `index` (0..15), written with the
  // other fifteen counters as the meter holds them: both halves are read
  // again just before; nothing is written when a read fails (reported).
  bool WriteCounter(int index, uint32_t value);
  // The operator's address of transmitter `index` (0..7), written with the
  // other seven as the meter holds them (read again just before, as above).
  bool WriteTransmitter(int index, uint16_t address);
  bool SetScan(bool on);
  bool QueryScanResult();
  // The twelve monthly values of the 16 channels; false at the first
  // channel without an answer.
  bool ReadMonthly();

  // The cell texts of the grid (17 rows by 5 columns) and the labels.
  std::string Cell(int row, int column) const;
  std::string ClockText;
  bool BatteryLow = false;
  bool ScanOn = false;
  bool ScanKnown = false;

  uint32_t Address = 0;
  int ExchangeTimeOut = 1000;
  int ReadCount = 0;
  bool DataFresh = false;
  // The pause between the two halves of a write (tests shorten it).
  int WritePauseMs = 100;
  std::array<WehrleInput, 16> Inputs{};
  std::array<int, 2> PulseFactors{1, 1};
  std::array<WehrleTransmitter, 8> Transmitters{};
  std::array<uint8_t, 2> SyncFlags{};
  std::array<uint8_t, 82> ScanAnswer{};
  std::array<std::array<uint32_t, 12>, 16> Monthly{};
  MeterChannel Channel;
  WehrleLink Link;

 private:
  bool Ask(uint8_t command, uint32_t address, std::span<const uint8_t> data, std::span<uint8_t> answer,
           size_t expected);
  MeterView* view_;
};

// The address search's probing: the clock request to start..end, a meter
// counted as found when exactly 13 bytes answer within the time-out.
class WehrleProbe {
 public:
  explicit WehrleProbe(TZVDConnection* connection) : connection_(connection) {}
  // True when 13 bytes answered; `stop` ends the wait early.
  bool Probe(uint32_t address, int timeout_ms, const std::atomic<bool>& stop);

 private:
  TZVDConnection* connection_;
};

// The address search thread: probes start..end (start + 5000) in turn and
// hands each found address to `Found` on its own thread. `Current` ends one
// past the end address; the break flag ends the probe in progress at its
// next check.
class WehrleSearch {
 public:
  explicit WehrleSearch(TZVDConnection* connection) : probe_(connection) {}
  ~WehrleSearch();
  WehrleSearch(const WehrleSearch&) = delete;
  WehrleSearch& operator=(const WehrleSearch&) = delete;

  void Resume();
  void SetBreak();
  // Asks the thread to end and waits for it.
  void TerminateAndWait();
  bool Running() const { return worker_.joinable() && !Done.load(); }

  std::atomic<uint32_t> Start{0};
  std::atomic<uint32_t> Current{0};
  std::atomic<uint32_t> End{0};
  std::atomic<int> TimeOut{200};
  std::atomic<bool> Break{false};
  std::atomic<bool> Done{false};
  std::function<void(uint32_t)> Found;

 private:
  void Execute();
  WehrleProbe probe_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

const char* WehrleRowName(int row);

// The address text of the instruments: decimal, 1..16777216 (the
// "Энергоучет-2" also even from 2 on).
const number_address_rule& WehrleAddressRule();
const number_address_rule& Wehrle2AddressRule();

// The instrument classes of types 18 and 22 with the registry.
void RegisterWehrleMeters();

}  // namespace heat

class device_WEHRLE : public number_address_device {
 public:
  device_WEHRLE();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

 protected:
  explicit device_WEHRLE(const number_address_rule& rule) : number_address_device(rule) {}
  size_t clock_answer_ = 13;
};

class device_WEHRLE2 : public device_WEHRLE {
 public:
  device_WEHRLE2();
  void set_addr(const std::string& text) override;
  void step_addr(int n) override;
};
