#pragma once
// The mu-law attenuation table: for every mu-law code the code of the same
// sample divided by a factor, as a C source fragment for a microcontroller
// compiler with program-memory data.

#include <array>
#include <cstdint>
#include <string>

namespace intercom {

// Entry i: the mu-law code of round-half-even(linear(i) / factor).
std::array<uint8_t, 256> MulawAttenuationTable(double factor);
// The fragment's lines, each ended by CR LF (the factor shown with two
// decimals and the user's separator; the table named after the factor
// rounded half to even).
std::string MulawTableSource(double factor);

}  // namespace intercom
