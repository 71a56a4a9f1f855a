#pragma once
// The SET-4TM02.2 window's exchange with its meter, without the window: the
// channel set to a speed and parity, the access channel, the parameter,
// auxiliary-value, energy and journal requests, the poll pass into rows
// 1..24, the address search's probes over addresses, speeds and parities,
// the speed and parity selection at one address, and the writes (clock,
// address, interface byte, transformation ratios). The window hands over
// the current connection, its exchange journal and a view that shows texts
// and boxes; its timer calls PollPass or SearchProbe.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "electricity/merc230_session.h"
#include "electricity/merc_exchange.h"
#include "electricity/set4tm_texts.h"

namespace electricity {

// What one search probe did.
enum class Set4ProbeResult {
  kNoDialog,     // no dialog: the search ended without a word
  kBroken,       // the operator stopped it: the old address is back
  kSetupFailed,  // the channel refused a speed or parity: the search ended
  kFinished,     // past the last address: the report is ready
  kProbed,       // one combination probed
};

class Set4Tm2Session final : public MercExchange {
 public:
  Set4Tm2Session(TZVDConnection* connection, SERIAL_LOG* log, MercView* view, uint8_t channel);

  uint8_t Channel = 0;
  uint32_t ReadCount = 0;
  bool DataFresh = false;
  bool NoClock = false;
  uint16_t Kn = 0;
  uint16_t Kt = 0;
  uint16_t MeterConstant = 0;
  int BaudIndex = 5;
  int ParityIndex = 0;
  uint8_t BaudMask = 252;
  uint8_t ParityMask = 5;
  // The search: the address tried last, the speed and parity indices being
  // tried (-1: not searched; 6 and 4 before the first), the meters found
  // and the address to go back to.
  uint8_t SearchAddress = 0;
  int SearchBaud = -1;
  int SearchParity = -1;
  uint8_t FoundCount = 0;
  uint8_t SavedAddress = 0;
  // The decimal separator of energies (the system's).
  char DecimalSeparator = ',';
  // The computer's local time for the clock command (a test sets its own).
  std::function<std::tm()> Now;
  // Column 0 (names) and column 1 (values) of rows 1..24; index 0 unused.
  std::array<std::string, kSet4Rows + 1> Names;
  std::array<std::string, kSet4Rows + 1> Values;

  // The channel at a speed and parity index (outside values: 9600, none).
  bool SetupPort(int baud_index, int parity_index);
  // Request 01 and the six password bytes (10 -> 4); a refusal is reported.
  bool OpenChannelLevel2();
  // Request 08 pp (5 -> length + 3); the text is journaled when not empty.
  bool ReadParam(uint8_t pp, uint8_t length, const std::string& text);
  // Request 08 11 bwri (6 -> 6): (byte1 & 0x3F) * 65536 + byte2 * 256 + byte3.
  bool ReadAux(uint8_t bwri, uint32_t* value);
  // Request 05 aa tt (6 -> 19): A+, A-, R+, R- counts.
  bool ReadEnergy(uint8_t array, uint8_t tariff, uint32_t counts[4]);
  // Request 03 pp and the data (length + 5 -> 4). True when the meter took
  // it (code 0, or 16 "Скорость установлена"): status panel 0 := the text
  // and " Успешно..."; a refusal is reported as "Получен ответ: ...".
  bool WriteParam(uint8_t pp, const std::vector<uint8_t>& data, const std::string& text);
  // The energy text of counts[index] in kWh.
  std::string EnergyText(const uint32_t counts[4], int index) const;

  // Step 1 of every tick: quiet errors and the clock flag cleared, the
  // address into status panel 2.
  void BeginTick();
  // The parameter names into rows 1..24, values emptied.
  void ResetRows();
  // Names and values of every row emptied, DataFresh cleared.
  void ClearRows();
  // One poll pass (steps 2..7 without the timer): true when complete.
  bool PollPass();

  // Search probes: the dialog's fields (null: no dialog). On kFinished
  // `report` holds the report; `settings_changed` tells that BaudIndex and
  // ParityIndex were taken from the first meter found.
  Set4ProbeResult SearchProbe(MercFindState* find, std::string* report, bool* settings_changed);
  // The speed and parity selection at the address: true with the text of
  // the meter found; false with the "not found" text, or with "" when the
  // channel refused a setting.
  bool SelectBaudParity(std::string* text);

  // The commands: the energy table (after the access channel), a journal
  // into rows 2..11, the clock, the address, the interface byte and a
  // transformation ratio (1B voltage, 1C current).
  bool ReadEnergyTable(EnergyTableView* table);
  bool ReadJournal(uint8_t journal, uint8_t length);
  bool SetClock();
  bool ChangeAddress(uint8_t new_address);
  bool WriteInterface(uint8_t byte);
  // The access channel, then request 08 02: Kn and Kt as the meter holds
  // them now.
  bool ReadRatios();
  bool WriteRatio(uint8_t pp, uint16_t value, const std::string& text);

 protected:
  void ReportError(const std::string& text) override;

 private:
  bool ReadAuxRow(uint8_t bwri, int row, const char* prefix, int scale, const char* unit);
  MercView* view_;
};

}  // namespace electricity
