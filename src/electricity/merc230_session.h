#pragma once
// The Mercury 230 window's exchange with its meter and its poll pass,
// without the window: the window hands over its connection (the program's
// current one, whose byte channel reaches the meter), its exchange journal
// and a view that shows texts and boxes, keeps its timer and grid, and calls
// PollPass from its timer.
//
// The exchange of a request is the Mercury family's (MercExchange).

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "electricity/merc_exchange.h"
#include "foundation/byte_reader.h"
#include "instruments/mercury_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

using Merc230View = MercView;

inline constexpr int kMerc230Rows = 46;


// What one search step did.
enum class SearchStepResult {
  kNoDialog,  // no dialog: the search ended without a word
  kBroken,    // the operator stopped it: the old address is back
  kFinished,  // past the last address: the report is ready
  kProbed,    // one address probed
};

// What the energy table read needs of the table window.
class EnergyTableView {
 public:
  virtual ~EnergyTableView() = default;
  // False when the table window is gone: the read stops there.
  virtual bool SetCell(int row, int column, const std::string& text) = 0;
};

// The display settings the meter keeps: the answer to 08 1B (bytes 0, 2,
// 4, 6 the masks of A+ and R+ in the automatic and the manual mode, the odd
// bytes carried back unchanged) and to 08 1C (period, current tariff, other
// tariffs, return to the automatic mode).
struct Merc230DisplayParams {
  std::array<uint8_t, 8> masks{};
  std::array<uint8_t, 4> times{};
};
// What the operator's dialog gave against what was read: the new bytes and
// which of the two groups changed. A mask counts as changed whenever the
// dialog's byte (bits 0..5) differs from the byte read, so a mask read with
// bit 6 or 7 set is written back without them; a time keeps the low 8 bits
// of the dialog's position.
struct Merc230DisplayEdit {
  Merc230DisplayParams params;
  bool masks_changed = false;
  bool times_changed = false;
};
Merc230DisplayEdit EditDisplayParams(const Merc230DisplayParams& read, const std::array<uint8_t, 4>& dialog_masks,
                                     const std::array<int, 4>& dialog_times);

class Merc230Session final : public MercExchange {
 public:
  Merc230Session(TZVDConnection* connection, SERIAL_LOG* log, Merc230View* view, uint8_t channel);

  uint8_t Channel = 0;
  bool ChannelOpen = false;
  int ReadCount = 0;
  bool DataFresh = false;
  bool NoClock = false;
  bool OldProtocol = false;
  uint16_t Kn = 0;
  uint16_t Kt = 0;
  // The address search: the address probed last (one byte, so that a start
  // at 0 probes the broadcast address first), the meters found and the
  // address to go back to.
  uint8_t SearchAddress = 0;
  int FoundCount = 0;
  uint8_t SavedAddress = 0;
  // The computer's local time for the clock command (a test sets its own).
  std::function<std::tm()> Now;
  // Column 0 (names) and column 1 (values) of rows 1..46; index 0 unused.
  std::array<std::string, kMerc230Rows + 1> Names;
  std::array<std::string, kMerc230Rows + 1> Values;

  // Request 08 11 bwri (6 -> 6): the three-byte value.
  bool ReadAux(uint8_t bwri, uint32_t* value, bool masked);
  // Opens the byte channel at 9600 baud, 8N1, once.
  bool OpenChannel();
  // One poll pass (steps 2..7 of the window's timer tick, without the
  // timer): true when every request was answered.
  bool PollPass();
  // The parameter names of rows 1..46 into Names, values emptied.
  void ResetRows();
  // Names and values of every row emptied, DataFresh cleared.
  void ClearRows();

  // Step 1 of a timer tick: quiet errors and the clock flag cleared, the
  // address into status panel 2.
  void BeginTick();
  // Enters search mode; the first address probed is `before_first` + 1.
  void StartSearch(uint8_t before_first);
  // One search step with the dialog's fields (null: no dialog). On
  // kFinished `report` holds the text that was journaled.
  SearchStepResult SearchStep(MercFindState* find, std::string* report);

  // Request 01 02 and the password (11 -> 4); a refusal is reported.
  bool OpenChannelLevel2();
  // Request 08 p (5 -> n + 3); the text is journaled first when not empty.
  bool ReadParam(uint8_t p, uint8_t n, const std::string& text);
  // Request 03 p and the data (n + 5 -> 4). False only when the exchange
  // failed; a refusal is reported, success goes to status panel 0.
  bool WriteParam(uint8_t p, const std::vector<uint8_t>& data, const std::string& text);
  // Request 05 (array * 16 + month) tariff (6 -> 19): the four energies in
  // watt-hours.
  bool ReadEnergy(uint8_t array, uint8_t month, uint8_t tariff, int32_t values[4]);
  // The energy table's rows into the table window, after the access channel
  // is opened; true when every row was read.
  bool ReadEnergyTable(EnergyTableView* table);
  // Journal j with records of r bytes into rows 2..11 (the grid cleared
  // before); on a failed request the error text goes to row 1 (r = 12) or
  // row 2 (r = 6).
  bool ReadJournal(uint8_t j, uint8_t r);
  // Sets the meter's clock to Now(): request 03 0C (13 -> 4).
  bool SetClock();
  // Request 03 05 new (6 -> 4); true when the meter took it.
  bool ChangeAddress(uint8_t new_address);
  // The access channel, then request 08 02 (5 -> 7): Kn and Kt as the
  // meter holds them now.
  bool ReadRatios();
  // The access channel, then request 03 1B with Kn and Kt (9 -> 4).
  bool WriteRatios();
  // The access channel, then request 03 16 (5 -> 4).
  bool Restart();
  // The access channel, then requests 08 1B (5 -> 11) and 08 1C (5 -> 7).
  bool ReadDisplayParams(Merc230DisplayParams* params);
  // Nothing when nothing changed; else the access channel again, then
  // 03 01 with the masks (13 -> 4) when they changed and 03 02 with the
  // times (9 -> 4) when they did. False when an exchange failed.
  bool WriteDisplayParams(const Merc230DisplayEdit& edit);

 protected:
  void ReportError(const std::string& text) override;

 private:
  bool ReadVariant();
  bool ReadInstantValues();
  bool ReadFixedEnergy();
  // The access channel opened inline: a refusal reported with its code.
  bool AccessChannel();

  Merc230View* view_;
};

}  // namespace electricity
