#pragma once
// The electrical safety stand on a controller's line (device ID 49): one
// identification (line command 255) tells its model, which the window's
// caption shows with the stand's line address.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class TZVDConnection;

namespace gasstand {

inline constexpr uint8_t kSafetyStandDeviceId = 49;
inline constexpr uint8_t kSafetyStand2Model = 204;

// The model text of an identification answer (its two bytes; the second is
// the model): "VOrorad 2 " for model 204, "VOrorad " for any other, and
// "VOrorad ? " when there is no whole answer.
std::string SafetyStandModelText(std::optional<std::span<const uint8_t>> answer);
// "Стенд электробезопасности " + the model text + "A=" + the address.
std::string SafetyStandCaption(const std::string& model_text, uint8_t address);
// One identification through `connection`: 10 attempts of 10 block tries;
// the two answer bytes, or nothing when it failed.
std::optional<std::array<uint8_t, 2>> IdentifySafetyStand(TZVDConnection* connection, uint8_t address);

}  // namespace gasstand
