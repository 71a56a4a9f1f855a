#pragma once
// The commissioning of one lift dispatch block without a window: the
// settings of the lift controller (ЛК parameter memory) and the
// communication controller (КС registers) as the window's controls hold
// them, the group lamps, the status line, the read-all and write-all, the
// groups' reads and writes, the voltages and thresholds, the memory dumps
// and the manual line exchange. The window copies its controls into
// `values` before a write and shows `values` after a read.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lift/lift_param_set.h"
#include "lift/zfr_link.h"

namespace lift {

enum Led : int {
  LED_BTN, LED_ULINE, LED_ALARM, LED_ENABLE, LED_U110, LED_IG, LED_ADR,
  LED_BTN1, LED_ULINE1, LED_ALARM1, LED_ENABLE1, LED_U1101, LED_IG1, LED_ADR1,
  LED_IFGZ, LED_PROT, LEDREVIZION, LED_RAZGON, LED_IFGZ_KS,
  kLedCount
};

// What the window's controls hold.
struct LiftSettings {
  uint8_t button_mask = 0;          // КС register 9
  uint8_t line_coefficient = 0;     // КС register 0
  std::string line_voltage = "24.0";
  std::array<bool, 3> protections{};  // phase, ИФГЗ, ИГ (ЛК bytes 0..2)
  uint8_t norm_mask = 0;            // ЛК 7: bit set = inverted
  uint8_t time_mask = 0;            // ЛК 8: bit clear = delayed
  int32_t delay_s = 0;              // ЛК 9 x 5
  int32_t floors = 9;               // ЛК 21
  uint8_t lift_type = 0;            // ЛК 127
  // The ИГ and ИФГЗ fields are emptied when their group is read and filled
  // by each byte read; an empty field (nullopt) was not read and blocks the
  // write that would send it.
  // ИГ as shown (the ЛК keeps 255 - shown).
  std::optional<int32_t> ig_zero, ig_low4, ig_high4;
  std::optional<int32_t> ig_trip;   // ЛК 10
  bool ig_stop = false;             // ЛК 11
  // ИФГЗ bounds as shown (the ЛК keeps shown / 2), acceleration (ЛК 20).
  std::array<std::optional<int32_t>, 4> ifgz{};
  int32_t acceleration = 0;
  int protocol = 0;                 // 0 "ИГ", 1 "ИФГЗ" (ЛК 19)
  uint8_t k110 = 0;                 // ЛК 18
  std::string supply_voltage;
  bool use_open = false;            // КС 13
  bool use_ukl = false;             // КС 12
  bool open_visible = true, ukl_visible = true;
  int threshold_item = -1;          // ЮКВ item 0..16
  std::array<uint8_t, 7> lk_thresholds{};  // ЛК 37..43 as stored
  std::string revision_hint;
};

class Commissioning {
 public:
  Commissioning(int32_t object_index, uint8_t line_address);

  ZfrLink link;
  LiftSettings values;
  std::array<bool, kLedCount> leds{};
  std::string status;
  std::string version_ks_text, version_lk_text;
  bool ks_version_red = false;
  uint8_t ks_version = 0;
  uint8_t lk_version = 0;
  bool lk_present = false;
  bool page_pu = false, page_porog = false, page_porog_lk = false;
  // Called between steps of long operations (the window repaints).
  std::function<void()> repaint;
  // Called whenever the ПУ or УКЛ flag changes its state (the window ticks
  // its box without writing again).
  std::function<void()> flags_changed;

  uint8_t address() const { return link.Address; }
  int32_t object_index() const { return object_index_; }
  const std::string& operation() const { return operation_; }
  void SetOperation(std::string name) { operation_ = std::move(name); }

  // Lamps: a group lamp with its twin, the ИФГЗ summary and the mask.
  void SetLed(Led led, bool on) { leds[led] = on; }
  void SetGroupLed(Led led, bool on);
  int GroupLedMask() const;
  bool SaveEnabled() const { return GroupLedMask() == 127; }

  bool ReadLkParam(uint8_t address, uint8_t* value);
  bool WriteLkParam(uint8_t address, uint8_t value);
  bool ReadKsParam(uint8_t reg, uint8_t* value);
  bool WriteKsParam(uint8_t reg, uint8_t value);

  // At show: the ЛК's presence decides the pages; then the read-all (or
  // the КС part).
  void Open();
  bool ReadAll();
  void WriteAll();
  void ReadKsVersion();

  // Groups.
  bool ReadButtons();
  bool WriteButtons();
  void StandardButtons();
  bool ReadProtections();
  bool WriteProtections();
  bool ReadAlarms();
  bool WriteAlarms();
  void StandardAlarms();
  bool ReadIg();
  bool WriteIg();
  void ReadRevisionState();
  bool ReadIfgz();
  bool WriteIfgz();
  void StandardIfgz();
  bool ReadAcceleration();
  bool WriteAcceleration();
  bool ReadProtocol();
  bool WriteProtocol();
  bool CheckAddress();
  bool WriteAddress();
  void ResetLk();
  void PowerResetLk();
  void StopLift();
  void ReadPuSetting();
  bool WritePu();
  // A change of the box's state writes the КС register at once.
  void SetUseOpen(bool on);
  void SetUseUkl(bool on);

  // Voltages and thresholds.
  bool ReadLineCoefficient();
  bool WriteLineCoefficient();
  void MeasureLine();
  // The calibrations read the voltage field as a decimal number (',' or
  // '.'); a text that is no number, or a voltage that would give a
  // coefficient outside 0..255, is refused: the coefficient stays and
  // `status` tells the range.
  void CalibrateLine();
  bool ReadK110();
  bool WriteK110();
  void MeasureSupply();
  void CalibrateSupply();
  void ReadThreshold();
  void WriteThreshold();
  void ReadLkThresholds();
  void WriteLkThresholds();

  // Parameter sets.
  LiftParamSet GatherParamSet() const;
  // Puts a set into the values; the lift type only when below
  // LiftTypeCount (true when it changed).
  bool ApplyParamSet(const LiftParamSet& set);

  // Manual line exchange of the link check page.
  struct Manual {
    uint32_t total = 0, good = 0;
    std::string answer1 = "---", answer2 = "---", message, total_text, good_text, share_text;
  };
  void ManualExchange(Manual& m, uint8_t address, uint8_t command, uint8_t data);

 private:
  void SetReadStatus(bool ok);
  void SetWriteStatus(bool ok);
  // The field's number, or the status line's refusal (the field's caption
  // and range) and nullopt when the field is empty or out of 0..max.
  std::optional<int32_t> FieldNumber(const std::optional<int32_t>& field, const char* caption, int32_t max = 255);
  bool ReadLkGroup(std::initializer_list<uint8_t> addresses, uint8_t* out);
  void ShowLineVoltage(uint32_t sample);
  // The bytes of a group as the values hold them (as the ЛК or КС keeps them).
  std::vector<uint8_t> AlarmBytes() const;       // ЛК 7, 8, 9, 21, 127
  std::vector<uint8_t> ProtectionBytes() const;  // ЛК 0, 1, 2
  // A group's write: each byte (each bit of the bytes in `bitwise`) the
  // operator changed since the group was shown after its read goes over
  // the bytes as the block holds them now, read again just before; the
  // bytes that then differ are written, and `merged` holds the group as
  // the block keeps it afterwards. A group not read in this visit, or no
  // answer to that read, writes nothing (false, the status tells).
  bool WriteChanges(bool ks, const std::vector<uint8_t>& addresses, const std::vector<uint8_t>& wanted,
                    const std::optional<std::vector<uint8_t>>& shown, const std::vector<bool>& bitwise,
                    std::vector<uint8_t>* merged);

  // The groups as the window showed them after their last whole read in
  // this visit; empty until then.
  std::optional<std::vector<uint8_t>> alarms_shown_, protections_shown_, buttons_shown_, lk_thresholds_shown_;

  int32_t object_index_;
  std::string operation_;
};

// The largest ИФГЗ bound a field shows (twice the largest stored byte).
inline constexpr int32_t kIfgzShownMax = 510;

// The voltage texts "Измерить" shows: the line voltage of an average
// sample with the line coefficient, and the +110 V supply of a raw sample
// with K110 (one decimal, the system's decimal separator).
std::string LineVoltageText(uint32_t sample, uint8_t coefficient);
std::string SupplyVoltageText(uint8_t sample, uint8_t k110);
// The coefficient "Тарировка" sets from the voltage `typed` (the field's
// text, read as `volts`) and a fresh sample. When the coefficient in use
// already shows that text for this sample, it is kept: the shown voltage is
// rounded, so computing back from it would lose a unit, and an unedited
// "Измерить" then "Тарировка" must not change the coefficient. Otherwise the
// voltage over the sample, cut to an integer (at most 255).
uint8_t LineCoefficientFor(const std::string& typed, double volts, uint32_t sample, uint8_t current);
uint8_t SupplyCoefficientFor(const std::string& typed, double volts, uint8_t sample, uint8_t current);

// Item of the ЮКВ threshold radio group and the index it sends.
int ThresholdItemOf(uint8_t answer);
uint8_t ThresholdValueOf(int item);
// The input-threshold frames' conversions.
inline int32_t VoltsToByte(int32_t volts) { return volts * 51 / 19; }
inline int32_t ByteToVolts(int32_t byte) { return byte * 19 / 51; }
// A stored threshold of 0 or 255 is taken as 128.
inline uint8_t ThresholdStored(uint8_t byte) { return byte == 0 || byte == 255 ? 128 : byte; }

}  // namespace lift
