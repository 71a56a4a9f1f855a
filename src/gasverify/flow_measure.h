#pragma once
// The flow of one radio gas meter measured from its impulse packets ('g'):
// the first packet after the start and the latest one give the volume and
// the time between them (the meter's 1/64 s stamps), the flow in litres
// per hour and its error against a reference the operator typed; and the
// report input file "NTabler3.ini".

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gasverify {

// The texts of the window's value labels; empty = white.
struct FlowTexts {
  std::string start_volume, start_time, last_volume, last_time, volume, measure_time, rashod, error;
  // The hint of the flow: the volume it was measured over ("По объёму: "
  // and litres); empty (no hint) until a flow was measured.
  std::string rashod_hint;
  std::string packets = "Пакетов: 0";
  std::string impulses = "Импульсов:";
  std::string unit = "л/ч";
};

class FlowMeasure {
 public:
  explicit FlowMeasure(uint32_t meter_id) : id_(meter_id & 0xFFFFFF) {}

  // A packet and its reception time (TDateTime): false when it is not a 'g'
  // packet of the meter (or too short to hold its fields).
  bool AddPacket(std::span<const uint8_t> packet, double time);
  void Start();
  void Stop() { measuring_ = false; }
  bool Measuring() const { return measuring_; }
  void SetCubicMetres(bool on);
  // The reference flow as typed ("," or "."), in the shown unit; the error
  // follows. An empty or unreadable text leaves the error empty.
  void SetReference(const std::string& text);

  const FlowTexts& Texts() const { return texts_; }
  double Flow() const { return flow_; }
  double Seconds() const { return seconds_; }
  double StartTime() const { return start_time_; }
  bool HasLastPacket() const { return has_last_; }
  const std::array<uint8_t, 25>& LastPacket() const { return last_; }

 private:
  void Recompute();
  std::string VolumeText(double litres) const;

  uint32_t id_;
  bool measuring_ = false;
  bool cubic_ = false;
  bool has_last_ = false, has_start_ = false, has_end_ = false;
  std::array<uint8_t, 25> last_{}, start_{}, end_{};
  double start_time_ = 0;
  double flow_ = 0, volume_ = 0, seconds_ = 0;
  int count_ = 0;
  std::string reference_;
  FlowTexts texts_;
};

// The meter's three flow corrections (Qmin, 0.2 Qmax, Qmax) as the
// correction dialog shows them: the percentages of the packet's signed
// bytes 21..23, "0.00" with the user's decimal separator.
std::array<std::string, 3> FlowCorrectionTexts(std::span<const uint8_t> packet);

// The correction write of the flow window: each percentage the operator
// typed becomes percent x 0.01 x (1.2 / scale x 2560) of the last packet,
// truncated toward zero, as the meter's signed byte. A field left as it was
// shown keeps the meter's own byte (its two decimals would not bring the
// byte back). The refusal (with its range) of the first field that is no
// number or that the byte cannot carry; nothing is to be written then.
// With the bytes: those the dialog showed (the packet's) and which fields
// the operator typed, so that the write can go over what the meter holds
// when it is sent with only those fields.
struct FlowCorrectionWrite {
  std::array<uint8_t, 3> bytes{};
  std::array<uint8_t, 3> shown{};
  std::array<bool, 3> typed{};
  std::string refusal;  // empty: all three taken
};
FlowCorrectionWrite ReadFlowCorrections(std::span<const uint8_t> packet, const std::array<std::string, 3>& shown,
                                        const std::array<std::string, 3>& typed);

// "hh:nn:ss" of a TDateTime.
std::string FlowClockText(double time);

// The "NTabler3.ini" text: section "DATA" with its 11 keys.
struct FlowReport {
  double start_time = 0;
  std::string serial, organisation, reference, reference_unit;
  FlowTexts texts;
};
std::string FlowReportIniText(const FlowReport& report);
// The box text when the report program is missing, or nothing.
std::optional<std::string> MissingReportProgramText(const std::string& program_path);

}  // namespace gasverify
