#pragma once
// The ДРБФ line adapter's test window without its widgets: the model and
// settings read at opening and after each settings write, the poll of the
// page on show (line voltage and port lamps, the RS-232 and RS-485 loop
// tests, the manual page with its text reception, the transmitter's
// switching times, the heat-meter variant's state bits), the operator's
// actions with their texts, byte packets typed as hexadecimal text and the
// serial number at memory 32..35. Every exchange moves a link quality of
// 0..100; the window keeps neither a busy flag nor exchange counts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lines/block_colours.h"
#include "lines/line_test_conventions.h"
#include "lines/memory_cells.h"

namespace lines {

// The adapter's serial parameter byte: baud index (bits 0-3), flow control
// (bits 4-5), parity (bits 6-7).
struct DrbfSerialParams {
  int baud = 0;
  int flow = 0;
  int parity = 0;
  static DrbfSerialParams FromByte(uint8_t byte);
  uint8_t ToByte() const;
};

class DrbfTest {
 public:
  enum Page { kState, kSetup, kLoop232, kLoop485, kManual, kTiming, kReference, kSerial, kTem05, kPages };
  static constexpr int kTem05Lamps = 8;

  explicit DrbfTest(uint8_t address);

  // Identity and settings, then the serial number.
  void Open();
  // The last steps of the opening: the packet text and the serial number.
  void FinishOpening();
  // Reading the identity and settings (at opening and after a write).
  void ReadSettings();
  // One timer tick for the page on show; returns the next interval in ms.
  int Tick(Page page);

  // Operator actions; texts go to status panel 0 or the list.
  bool ResetAdapter();  // false: the caller shows "Ошибка сброса ДРБФ !"
  // "Записать" on page "Настройка"; true when the jumper warning is due.
  // The threshold, parameter and interface bytes are read again first and
  // only the fields the operator changed against the page as shown are
  // laid over them; when they cannot be read nothing is written and
  // settings_not_read() holds, with the message in status_text().
  bool WriteSettings(const DrbfSerialParams& typed, bool rs485, bool inverter, bool seven_bit,
                     int typed_threshold_item);
  bool settings_not_read() const { return settings_not_read_; }
  void SetLoop485(bool on);
  void QueryLoop485();
  void ShowLoop232Page();
  void SetRts(bool active);
  void SetVcc(bool on);
  void StopTransmission(bool stop);
  void ClearReceiver();
  void SendByte(uint8_t byte, bool advance, uint8_t* next);
  void ReceiveByte();
  // Sends the bytes of a packet text one by one; keeps the text. False,
  // with nothing sent, for a text ParsePacket refuses.
  bool SendPacket(const std::string& text);
  // The packet text's bytes: hexadecimal digits, bytes split by commas, at
  // most 254 (CommaHexTextToBytes); nullopt for more, never the first 254
  // (the window refuses it with CommaHexPacketRefusal).
  static std::optional<std::vector<uint8_t>> ParsePacket(const std::string& text);
  // "U= <volts> В" of a line voltage count, one decimal.
  static std::string VoltageText(uint8_t count);
  // "#.# мкс" of a switching time count (count 1 and up).
  static std::string SwitchTimeText(uint8_t count);

  // Serial number (memory 32..35).
  void ReadSerialNumber();
  // A prefix or number that is not one whole number of its byte(s) is
  // refused before any exchange: false with the message in `refusal`.
  // The number goes into the serial cells whole or not at all
  // (WriteCellsWhole, each cell read back); false with `refusal` empty when
  // the block did not take it all, serial_write() then tells how it ended.
  bool WriteSerialNumber(const std::string& prefix, const std::string& number, std::string* refusal = nullptr);
  CellsWrite serial_write() const { return serial_write_; }

  static uint8_t& LoopTestByte();

  // State read by the window.
  uint8_t address() const { return address_; }
  double quality() const { return quality_; }
  const std::string& model_text() const { return model_text_; }
  const std::string& version_text() const { return version_text_; }
  bool identified() const { return identified_; }
  uint8_t id() const { return id_; }
  std::array<bool, kPages> pages_visible() const { return pages_visible_; }
  Page start_page() const { return start_page_; }
  bool interface_visible() const { return interface_visible_; }
  bool vcc_visible() const { return vcc_visible_; }
  const std::string& cts_text() const { return cts_text_; }
  const std::string& rts_text() const { return rts_text_; }
  const DrbfSerialParams& params() const { return params_; }
  uint8_t interface_byte() const { return interface_byte_; }
  bool extended_threshold() const { return extended_; }
  int threshold_item() const { return threshold_item_; }
  const std::string& tx_size_text() const { return tx_size_; }
  const std::string& rx_size_text() const { return rx_size_; }
  const std::string& rx_count_text() const { return rx_count_; }
  const std::string& tx_count_text() const { return tx_count_; }
  int rx_count() const { return rx_count_value_; }
  const std::string& voltage_text() const { return voltage_; }
  // CTS, RTS, parity error, transmission stopped, receive overflow.
  const std::array<Colour, 5>& lamps() const { return lamps_; }
  bool loop_tx_on() const { return loop_tx_; }
  bool loop_rts_on() const { return loop_rts_; }
  const std::string& loop485_text() const { return loop485_text_; }
  Colour loop485_colour() const { return loop485_colour_; }
  bool loop485_on() const { return loop485_on_; }
  int picture_counter() const { return picture_counter_; }
  const std::string& active_time_text() const { return active_time_; }
  const std::string& passive_time_text() const { return passive_time_; }
  Colour timing_colour() const { return timing_colour_; }
  const std::array<Colour, kTem05Lamps>& tem05_lamps() const { return tem05_; }
  const std::string& status_text() const { return status_; }
  std::vector<std::string>& list() { return list_; }
  bool receive_text = false;
  const std::string& packet_text() const { return packet_; }
  bool serial_read() const { return serial_read_; }
  bool serial_bad() const { return serial_bad_; }
  const std::string& serial_prefix() const { return serial_prefix_; }
  const std::string& serial_number() const { return serial_number_; }

 private:
  CellsWrite serial_write_ = CellsWrite::kWritten;
  bool settings_not_read_ = false;
  // The threshold list's item of the threshold byte (memory 18).
  int ThresholdItem(uint8_t byte) const;
  bool Exchange(uint8_t data, uint8_t command, uint8_t* a1 = nullptr, uint8_t* a2 = nullptr);
  bool MemoryExchange(uint8_t data, uint8_t command, uint8_t* a2);
  void PortLamps(bool manual);
  void BufferCounts();
  void TextReception();
  bool Receive(uint8_t* a1, uint8_t* a2);
  void EmptyBuffer(uint8_t a2);

  LineTestSession session_;
  uint8_t address_;
  double quality_ = 0;
  bool identified_ = false;
  uint8_t id_ = 0;
  std::string model_text_, version_text_;
  std::array<bool, kPages> pages_visible_{};
  Page start_page_ = kState;
  bool interface_visible_ = true;
  bool vcc_visible_ = false;
  std::string cts_text_ = "Входной сигнал CTS", rts_text_ = "Выходной сигнал RTS";
  DrbfSerialParams params_;
  uint8_t interface_byte_ = 0;
  bool extended_ = false;
  int threshold_item_ = 0;
  std::string tx_size_ = "?", rx_size_ = "?", rx_count_ = "?", tx_count_ = "?", voltage_ = "---";
  int rx_count_value_ = 0;
  std::array<Colour, 5> lamps_{};
  bool loop_tx_ = false, loop_rts_ = false;
  std::string loop485_text_;
  Colour loop485_colour_ = Colour::kGrey;
  bool loop485_on_ = false;
  int picture_counter_ = 0;
  std::string active_time_, passive_time_;
  Colour timing_colour_ = Colour::kGrey;
  std::array<Colour, kTem05Lamps> tem05_{};
  std::string status_;
  std::vector<std::string> list_;
  std::string packet_;
  bool serial_read_ = false, serial_bad_ = false;
  std::string serial_prefix_, serial_number_;
};

}  // namespace lines
