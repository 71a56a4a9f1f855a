#pragma once
// The ЛБН-64 concentrator's test window without its widgets: 64 channels of
// four kinds on four pages of 16, the page polled on each tick, the kinds
// kept in block memory cells 10..25, the loop thresholds of the analogue
// kinds at 34..49 and the dump of the block's 256 memory cells.
//
// The block's data (Lbn64Data) is one for the whole program: the window and
// its channel-type dialog share it, and the next window starts from what
// the last one left.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace multiline {

enum Lbn64Kind : uint8_t { kSecurityLoop = 0, kFireLoop = 1, kNamurCircuit = 2, kReedRelay = 3 };

struct Lbn64Data {
  std::array<uint8_t, 64> ChannelType{};
  std::array<uint8_t, 64> Reading{};
  std::array<uint8_t, 64> StateCode{};
  std::array<uint8_t, 8> NamurBitsA{};
  std::array<uint8_t, 8> NamurBitsB{};
  std::array<uint8_t, 16> FireStatus{};
  std::array<uint8_t, 8> SecurityStatus{};
  std::array<uint8_t, 16> TypeBytes{};
  std::array<uint8_t, 256> MemoryImage{};
  std::array<uint8_t, 3> NamurCodes{};     // L, M, H
  std::array<uint8_t, 2> SecurityCodes{};  // L, H
  std::array<uint8_t, 3> FireCodes{};      // L, M, H
  bool HintsOff = false;
  std::array<bool, 3> GridFilled{};
  int SelectedRow = 0;
  int SelectedColumn = 0;
  int32_t ExchangeCount = 0;
  int32_t ErrorCount = 0;
};

// The program's one instance.
Lbn64Data& SharedLbn64Data();

// The kind's text for the grid column "Тип" and its colour (0xRRGGBB).
const char* KindTypeText(uint8_t kind);
uint32_t KindColour(uint8_t kind);

// Kinds packed two bits a channel, four channels a byte (channel 4i in bits
// 0-1 of byte i).
void UnpackKinds(const std::array<uint8_t, 16>& bytes, std::array<uint8_t, 64>* kinds, int first_byte = 0,
                 int byte_count = 16);
std::array<uint8_t, 16> PackKinds(const std::array<uint8_t, 64>& kinds);

// A channel's state code (1..12) judged from the stored bytes, and the
// hint text of a code (empty for 0).
uint8_t JudgeChannelState(const Lbn64Data& data, int channel);
const char* StateHintText(uint8_t code);

// "R > 1МОм" or "R ~ <ohms> Ом" (the dialog writes "R = ").
std::string ResistanceText(uint8_t reading, const char* prefix = "R ~ ");

// Threshold codes and kilo-ohms, in single precision.
int RoundHalfUp(float x);
float CodeToKiloOhm(uint8_t code);
uint8_t KiloOhmToCode(float kilo_ohm);
// The largest resistance in kOhm a resistor or threshold field takes.
constexpr double kLbn64MaxKiloOhm = 1000;
// A resistor or threshold field in kOhm, typed with ',' or '.' before the
// decimals; nothing for text that is not one number of 0..kLbn64MaxKiloOhm.
std::optional<float> ReadKiloOhmField(const std::string& text);
// The same, 0 for a refused text (the change rules then do nothing).
float ReadDecimal(const std::string& text);
// One decimal (an exact half rounded away from zero) with a point.
std::string OneDecimal(float value);

// Which failure texts the channel reads give, by where they run.
enum class ReadPath { kOpening, kTick, kFirstPaint };

// The threshold pages' fields, as texts, with the change rules run when a
// resistor field changes.
enum class ThresholdKind { kNamur, kSecurity, kFire };
struct ThresholdFields {
  std::string EditNamRpos = "2.2", EditNamRpar = "5.6";
  std::string EditNamPorogL, EditNamPorogM, EditNamPorogH;
  std::string EditOhrPos = "6.2", EditOhrUt = "20";
  std::string EditPorogL, EditPorogH;
  std::string EditFireRpos = "6.2", EditFireRpar = "6.2", EditFireRut = "50";
  std::string EditPorogLFire, EditPorogMFire, EditPorogHFire;
};

// The resistor values worked back from a kind's stored codes (L, M, H;
// security L, H): NAMUR Rpos and Rpar, security Pos, fire Rpos and Rpar
// with the parallel resistor `rut`. False for a fire loop whose M or H code
// is 0 (the fields are left).
bool ResistorsFromCodes(ThresholdKind kind, const std::array<uint8_t, 3>& codes, float rut,
                        std::array<float, 2>* resistors);

class Lbn64Test {
 public:
  static constexpr int kTimerMs = 2000;

  // Borrows the current connection (the retry question is left alone).
  explicit Lbn64Test(uint8_t address);
  ~Lbn64Test();
  Lbn64Test(const Lbn64Test&) = delete;
  Lbn64Test& operator=(const Lbn64Test&) = delete;

  // The identity, the kinds, the bulk readings and the first page; the
  // caption ("TestLBN64" when the ID did not come).
  std::string Open();
  // The tick on page `page` after its first step (Tick1) has run.
  bool TickIdentity();
  void TickPage(int page);
  // The page switch and a grid's first paint.
  void FillPage(int page, ReadPath path);
  void ReadChannel(int channel, ReadPath path);
  // Judges and stores the state codes of the page's channels.
  void ShowPageStates(int page);
  // All 16 channels of the page to one kind, the page's kind cells written.
  void SetPageKind(int page, uint8_t kind);
  // One channel's kind (the dialog's choice); `hint` and `flag` are the
  // dialog's own failure rule.
  void SetChannelKind(int channel, uint8_t kind, bool* dialog_flag);

  // The memory dump into MemoryImage.
  void ReadMemoryDump();

  // Threshold fields and codes.
  ThresholdFields& fields() { return fields_; }
  // Sets a field's text and runs its change rule when the text changed.
  void SetField(std::string ThresholdFields::*field, const std::string& text);
  // Reads the kind's cells and brings the fields back from them.
  void LoadThresholds(ThresholdKind kind);
  // "Записать": false when the conditions keep it from writing; the panel-2
  // text in `result`. Nothing is written (the failure text in `result`)
  // before the kind's cells have been read in this window, while their
  // last read failed, or when one of them does not answer just before the
  // write. The cells read just before are the ground: a threshold goes in
  // as the page has it when the operator changed it since the page was
  // read (or last written), or when the block still holds it as the page
  // read it; one the block changed meanwhile stays as the block holds it
  // now, and the page shows it so. The write stops at the first cell that
  // fails. A field the kind needs that does not read as a resistance
  // refuses the write: false, with the operator's message (the text and
  // the range) in `refused`.
  bool WriteThresholds(ThresholdKind kind, std::string* result, std::string* refused = nullptr);

  bool Exchange(uint8_t command, uint8_t data);
  bool WriteBlockMemoryByte(uint8_t cell, uint8_t value, bool* dialog_flag = nullptr);
  void Fail(const char* text, bool* dialog_flag = nullptr);

  Lbn64Data& data() { return data_; }
  const Lbn64Data& data() const { return data_; }
  uint8_t address() const { return address_; }
  uint8_t answer1() const { return answer1_; }
  uint8_t answer2() const { return answer2_; }
  bool error_flag() const { return error_flag_; }
  const std::string& hint() const { return hint_; }
  // What the grids show: column 1 and column 3 of each channel's row.
  const std::string& type_text(int channel) const { return type_text_[channel]; }
  const std::string& resistance_text(int channel) const { return resistance_text_[channel]; }
  void SetTypeText(int channel) { type_text_[channel] = KindTypeText(data_.ChannelType[channel]); }
  void SetResistanceText(int channel, const char* prefix = "R ~ ") {
    resistance_text_[channel] = ResistanceText(data_.Reading[channel], prefix);
  }
  std::string PanelText(int panel) const;

 private:
  void ReadKindCells(int first, int count);
  void NamurRposRule();
  void NamurRparRule();
  void SecurityRule();
  void FireRule();
  void RunRule(std::string ThresholdFields::*field);

  Lbn64Data& data_;
  uint8_t address_;
  uint8_t answer1_ = 0;
  uint8_t answer2_ = 0;
  bool error_flag_ = false;
  std::string hint_;
  std::array<std::string, 64> type_text_;
  std::array<std::string, 64> resistance_text_;
  ThresholdFields fields_;
  // The kind's codes as the page holds them now (L, M, H; security L, H).
  std::array<uint8_t, 3> KindCodes(ThresholdKind kind) const;
  // The page's ground after a read or a write of the kind's cells: the
  // cells as the block holds them, the codes as the page then showed them.
  void NoteRead(ThresholdKind kind, const std::array<uint8_t, 6>& cells);
  // The block's code of a pair into the page: the kind's code and its
  // threshold field.
  void ShowBlockCode(ThresholdKind kind, size_t pair, uint8_t code);

  // By ThresholdKind: the kind's cells have not been read in this window,
  // or their last read failed.
  std::array<bool, 3> thresholds_unread_{true, true, true};
  // By ThresholdKind: the kind's cells as last read (or written), and each
  // code as the page showed it then (-1: the page's code goes in whatever
  // the block holds, as after a write that stopped at that pair).
  std::array<std::array<uint8_t, 6>, 3> cells_read_{};
  std::array<std::array<int, 3>, 3> codes_shown_{};
};

}  // namespace multiline
