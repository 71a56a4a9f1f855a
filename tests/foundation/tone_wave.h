#pragma once
// An 8 kHz, 16-bit mono PCM tone in a RIFF/WAVE file, for the wave signal's
// tests.

#include <cstdint>
#include <string>

namespace testsupport {

inline void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// `samples` samples of a square tone.
inline std::string ToneWave(uint32_t samples = 800) {
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) PutLittleEndian(data, (i / 8) % 2 ? 0x2000u : 0xE000u, 2);
  std::string wav = "RIFF";
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);      // PCM
  PutLittleEndian(wav, 1, 2);      // mono
  PutLittleEndian(wav, 8000, 4);   // sample rate
  PutLittleEndian(wav, 16000, 4);  // byte rate
  PutLittleEndian(wav, 2, 2);      // block align
  PutLittleEndian(wav, 16, 2);     // bits per sample
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

}  // namespace testsupport
