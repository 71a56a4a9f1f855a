#pragma once
// MD5 message digest (RFC 1321). The login challenges of the intercom link
// and of the gas-meter archive upload digest a text with `ComputeMD5`; the
// step-by-step calls serve data that arrives in pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MD5_CTX {
  uint32_t count[2];   // message length in bits, low word first
  uint32_t state[4];   // A, B, C, D
  uint8_t buffer[64];  // bytes of the block being gathered
};

// Zero count and the initial state words.
void MD5Init(MD5_CTX* context);
// Adds `length` bytes to the message; a length of 0 or less does nothing.
void MD5Update(MD5_CTX* context, const void* bytes, int64_t length);
// Pads the message, appends its bit count and writes the 16-byte digest.
// The context is wiped afterwards; call MD5Init before using it again.
void MD5Final(MD5_CTX* context, uint8_t digest[16]);
// Processes one 64-byte block into the state words.
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

// MD5Init, MD5Update and MD5Final in one call.
void ComputeMD5(uint8_t digest[16], const void* bytes, int64_t length);
// The digest of a text as 32 lower-case hexadecimal digits, as the login
// replies carry it.
std::string ComputeMD5Text(std::string_view text);
