#pragma once
// The instruments of outside makers that the line search reaches through a
// ДРБФ line adapter ("Приборы"): one entry per model, in menu order, with
// the [DATA] key and default of the text last typed for it, the input's
// caption and length, and the window (or registry instrument) it opens.

#include <cstdint>
#include <span>
#include <string>

namespace lines {

enum class AdapterOpening {
  kWindow,      // the window of the class, (owner, typed text, adapter address)
  kInstrument,  // a registry instrument with the typed text as its address
  kCe6827,      // a registry instrument with "address,password" asked twice
  kUps,         // the UPS window on an adapter or on a UPS block itself
  kMegatec,     // a registry instrument behind the adapter ("drbf,site,address")
};

struct AdapterInstrument {
  const char* caption;
  const char* submenu;        // the submenu the entry sits in (null: none)
  const char* key;            // the [DATA] key of the last text (null: no input)
  const char* default_text;
  const char* input_caption;
  int max_length;
  const char* window_class;   // or the instrument's type name
  AdapterOpening opening;
  uint32_t instrument_type;   // the registry's type for the instrument openings
};

std::span<const AdapterInstrument> AdapterInstruments();

// The line-device kinds of a line adapter and of a UPS block.
inline constexpr uint8_t kAdapterKind = 28;
inline constexpr uint8_t kUpsBlockKind = 31;

// The ЦЭ6827М1's address text "%d,%d" of the typed address and password;
// false when either text is not a whole decimal number of 0..255.
bool Ce6827AddressText(const std::string& address, const std::string& password, std::string* text);

}  // namespace lines
