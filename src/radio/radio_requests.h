#pragma once
// Request packets the workbench builds for radio devices, and the EPROM data
// records its queued writes carry.
//
// Every request: [0] total length, [1] type, [2..3] addressee number (low
// byte first), [4] addressee year, [5] option byte or 0; a signed request has
// two random bytes at [6..7], check bytes at [8..9] and its payload from
// [10]; 'y' and 'c' are not signed and carry their payload from [6]. The CRC
// is the last byte. Builders write into a 128-byte area and return the
// length (0 when they built nothing).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace radio {

using RequestArea = std::array<uint8_t, 128>;

// The longest data of one EPROM write.
inline constexpr int kMaxEpromWriteBytes = 31;
// The longest data of one stream packet.
inline constexpr int kMaxStreamBytes = 34;

int BuildEpromWritePacket(RequestArea& p, uint32_t addressee, uint8_t address, std::span<const uint8_t> data,
                          uint8_t option, std::string_view password);
int BuildEpromReadPacket(RequestArea& p, uint32_t addressee, uint8_t address, uint8_t count, std::string_view password);
int BuildRamReadPacket(RequestArea& p, uint32_t addressee, uint16_t address, uint8_t count, std::string_view password);
int BuildFlashReadPacket(RequestArea& p, uint32_t addressee, uint16_t address, uint8_t count, std::string_view password);
int BuildArchiveRequestPacket(RequestArea& p, uint32_t addressee, uint8_t days_back, std::string_view password);
int BuildParamWritePacket(RequestArea& p, uint32_t addressee, uint8_t param, uint32_t value, std::string_view password);
int BuildParamCommandPacket(RequestArea& p, uint32_t addressee, uint8_t param, std::span<const uint8_t> data,
                            std::string_view password);
int BuildControlPacket(RequestArea& p, uint32_t addressee, uint8_t value, uint8_t second, uint8_t option,
                       std::string_view password);
int BuildCalibrationExtendPacket(RequestArea& p, uint32_t addressee, std::string_view password);
int BuildIrbasValuePacket(RequestArea& p, uint32_t addressee, double reading, std::string_view password);
// Operation: bits 0..7 function, 8..23 register address, 24..31 count. Only
// functions 3, 4 and 16 with a count of 1..13 build a packet (bytes 10..13
// are written in every case); `words` may be empty for function 16.
bool BuildModbusRequestPacket(RequestArea& p, uint32_t addressee, uint32_t operation, std::span<const uint16_t> words,
                              std::string_view password);
int BuildMasterPacket(RequestArea& p, uint8_t command, uint8_t argument, uint32_t addressee_ip, uint32_t sender_ip,
                      std::string_view password);
int BuildStreamPacket(RequestArea& p, uint32_t addressee, uint8_t value, std::span<const uint8_t> data,
                      std::string_view password);
// 'F': block `block_number` (low 8 bits in [5]) of a firmware image, its
// flash address at [10..11] and 32 data bytes at [12..43] (45 bytes).
int BuildProgrammingPacket(RequestArea& p, uint32_t addressee, uint16_t flash_address, std::span<const uint8_t, 32> data,
                           uint32_t block_number, std::string_view password);
// 'U': start the new firmware (11 bytes).
int BuildRestartPacket(RequestArea& p, uint32_t addressee, std::string_view password);
// 'Z': the zone determination packet (14 bytes): master identifier, zone
// and level at [10..12].
int BuildZonePacket(RequestArea& p, uint32_t addressee, uint8_t master, uint8_t zone, uint8_t level,
                    std::string_view password);
int BuildSensorRequestPacket(RequestArea& p, uint32_t addressee, uint8_t command);
int BuildKeyFobCalibrationPacket(RequestArea& p, uint32_t addressee, uint8_t value);

// The hundredths code of a meter reading's second decimal (0..9).
uint8_t IrbasHundredthsCode(int digit);

// EPROM data records.
std::array<uint8_t, 15> IrbasIdRecord(uint32_t new_id);
std::array<uint8_t, 4> TdvkIdRecord(uint32_t new_id);
std::array<uint8_t, 9> PasswordRecord(std::string_view eight_chars);
std::array<uint8_t, 6> CounterCorrectionRecord(uint8_t a, uint8_t b, uint8_t c);
std::array<uint8_t, 4> CarrierFrequencyRecord(uint16_t word);
std::array<uint8_t, 4> KeyFobNumberRecord(uint32_t number);
// The 8-byte parameter set of a TDV-K or Irbas-UV: answer wait, attempts,
// period low, NOT low, period high, NOT high, inputs in use, service period.
std::array<uint8_t, 8> ParamSetRecord(uint8_t answer_wait, uint8_t attempts, uint16_t period, uint8_t inputs,
                                      uint8_t service_period);
// The Irbas-UV set of a period P in seconds: P / 2, 0xFFFF above that,
// all period bytes 255 for a negative P.
std::array<uint8_t, 8> IrbasParamSetRecord(uint8_t answer_wait, uint8_t attempts, int period_seconds, uint8_t inputs,
                                           uint8_t service_period);

}  // namespace radio
