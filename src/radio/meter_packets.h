#pragma once
// Values of meter packets: TDV-K counters, gas meter counter, calibration
// and flow messages, external counters (counter units, Mercury meters).

#include <cstdint>
#include <span>
#include <string>

namespace radio {

double CounterVolume(std::span<const uint8_t> packet);          // 'G', m3
bool IsLongCounterPacket(std::span<const uint8_t> packet);       // 'G' of length 30
double CounterCorrection(std::span<const uint8_t> packet);
double CounterNetVolume(std::span<const uint8_t> packet);
std::string CounterTemperatureText(std::span<const uint8_t> packet);
double CounterTemperature(std::span<const uint8_t> packet);
int CalibrationScaleFromFlags(uint8_t flags);
int GasMessageScale(std::span<const uint8_t> packet);            // 'G'
double GasImpulseTime(std::span<const uint8_t> packet);          // 'g'
double GasImpulseTimeDiff(std::span<const uint8_t> first, std::span<const uint8_t> second);
double GasVolumeLitres(std::span<const uint8_t> packet);
double GasVolumeM3(std::span<const uint8_t> packet);
int GasCalibrationScale(std::span<const uint8_t> packet);
// The units of a gas meter's flow correction byte per 100 % for its scale
// (the number of poles the 'g' packet reports): 1.2 / scale x 2560, 1536
// for 2 poles.
double GasCorrectionUnits(double scale);
double GasCalibrationPercent(std::span<const uint8_t> packet, int rate);
std::string GasTemperatureText(std::span<const uint8_t> packet);
double GasTemperature(std::span<const uint8_t> packet);
bool IsGasImpulseDataValid(std::span<const uint8_t> packet);
double FlowIntervalSeconds(std::span<const uint8_t> packet);     // 'w'
double FlowIntervalLitres(std::span<const uint8_t> packet);
double FlowLitresPerSecond(std::span<const uint8_t> packet);
double FlowCubicMetresPerHour(std::span<const uint8_t> packet);
double FlowPeriodSeconds(std::span<const uint8_t> packet);
bool IsBcdCounterPacket(std::span<const uint8_t> packet);        // '5' kind 11
double BcdCounterValue(std::span<const uint8_t> packet);
std::string BcdCounterDigits(std::span<const uint8_t> packet);   // "0000123.45678"
std::string SerialNumber24Text(uint32_t number);
std::string CounterVolumeText(std::span<const uint8_t> packet);          // 'G', "0.00000"
std::string GasVolumeText(std::span<const uint8_t> packet);              // 'g', "0.00000"
std::string GasCalibrationPercentText(std::span<const uint8_t> packet, int rate);
std::string FlowTemperatureText(std::span<const uint8_t> packet);        // 'w'
std::string PacketHourText(std::span<const uint8_t> packet);             // 'H'
std::string PacketTemperatureText(std::span<const uint8_t> packet);      // 'H'
// True when the complement of the 8-bit sum of bytes 0..6 equals byte 7.
bool CheckSumComplement7(std::span<const uint8_t> record);

// The settings of a TDV-K that its service packet ('S') reports.
struct TdvkParams {
  uint8_t AnswerWait = 0;      // byte 10, seconds
  uint8_t Attempts = 0;        // byte 11
  uint16_t Period = 0;         // bytes 12..13, units of 2 s
  uint8_t Inputs = 0;          // byte 14
  uint8_t ServicePeriod = 0;   // byte 15
};
bool TdvkParamsChanged(std::span<const uint8_t> packet, const TdvkParams& params);

// Mercury meters. Packed decimal digits of 4 bytes, most significant
// first, / 100; the address of 4 bytes (most significant first) in decimal.
// (Small local versions: the meter library sits above this one.)
double MercBcdToValue(std::span<const uint8_t> bytes);
std::string MercAddressToText(std::span<const uint8_t> bytes);

struct MercuryElement {
  uint8_t Code = 0;
  uint32_t Value = 0;
};
int MercuryValueSize(uint8_t code);
// The index-th element (from 0) of a '5' kind-221 packet, read within bytes
// 15 .. length-2; false when the list ends first.
bool GetMercuryElement(std::span<const uint8_t> packet, int index, MercuryElement& element);
std::string MercuryValueText(const MercuryElement& element);
std::string MercuryStateText(const MercuryElement& element);
std::string MercuryParamName(uint8_t code);
std::string MercuryParamUnit(uint8_t code);
std::string MercuryEnergyText(std::span<const uint8_t> bytes);   // "0.00 квтч"
std::string MercurySerialToText(uint32_t value);
std::string MercurySerialText(std::span<const uint8_t> bytes);
std::string PacketMercurySerialText(std::span<const uint8_t> packet);  // '5' bytes 11..14
std::string MillisecondsText(int32_t value);
std::string CentiValueText(uint32_t value);
std::string MilliValueText(uint32_t value);
std::string MercuryPowerText(uint32_t value);

}  // namespace radio
