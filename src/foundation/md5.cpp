/*
 * Computes MD5 digests over data fed in pieces of any size. The context carries the state words,
 * the running bit count and the tail of input that does not yet fill a 64-byte block. MD5Init must
 * come first; MD5Update then hashes each block as soon as it is full, and MD5Final pads through
 * that same update path before writing out the state. How many bytes wait in the buffer is not
 * stored but derived from the bit count, so the two must stay in step.
 */
#include "foundation/md5.h"

#include <cstring>

namespace {

// Per-round shift amounts of RFC 1321, section 3.4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// T[i] = floor(2^32 * abs(sin(i + 1))), listed as in the RFC.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie in 1..31, since shifting a 32-bit value by 32 is undefined; kShift holds 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Building the word byte by byte makes the result independent of the host's byte order and
// alignment: 01 02 03 04 gives 0x04030201.
uint32_t LoadLittleEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLittleEndian(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void MD5Init(MD5_CTX* context) {
  context->count[0] = 0;
  context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  // The words are copied out first, so the block may be the caller's own input at any alignment.
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);

  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:  // F(X,Y,Z) = XY v not(X) Z
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:  // G(X,Y,Z) = XZ v Y not(Z)
        f = (b & d) | (c & ~d);
        // Each later round visits all 16 words in another order: here i = 16, 17, 18 gives 81, 86,
        // 91 modulo 16, that is words 1, 6, 11.
        k = (5 * i + 1) % 16;
        break;
      case 2:  // H(X,Y,Z) = X xor Y xor Z
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:  // I(X,Y,Z) = Y xor (X v not(Z))
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    const uint32_t rotated = RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    // The four words change roles at each step: only b receives a new value, and this order of
    // assignments keeps each old value until it has been moved on.
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  // The block's result is added to the previous state, modulo 2^32, which chains each block to
  // those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  std::memset(x, 0, sizeof x);
}

void MD5Update(MD5_CTX* context, const void* bytes, int64_t length) {
  if (length <= 0 || bytes == nullptr) return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  auto remaining = static_cast<uint64_t>(length);

  // Bytes already waiting in the buffer.
  size_t used = (context->count[0] >> 3) & 0x3F;

  // Add the length in bits to the 64-bit count (modulo 2^64 as the RFC says).
  const uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) +
                        (remaining << 3);
  // The count covers the whole input before any of it is copied, so the early return below leaves
  // it right; the buffer fill had to be taken from the old count.
  context->count[0] = static_cast<uint32_t>(bits);
  context->count[1] = static_cast<uint32_t>(bits >> 32);

  // Tops up a started block first. With 60 bytes waiting and 10 arriving, room is 4: those
  // complete the block, and the other 6 end up at the start of the buffer.
  if (used > 0) {
    const size_t room = 64 - used;
    if (remaining < room) {
      std::memcpy(context->buffer + used, input, static_cast<size_t>(remaining));
      return;
    }
    std::memcpy(context->buffer + used, input, room);
    MD5Transform(context->state, context->buffer);
    input += room;
    remaining -= room;
  }
  while (remaining >= 64) {
    MD5Transform(context->state, input);
    input += 64;
    remaining -= 64;
  }
  // No started block is left at this point, so the tail of at most 63 bytes goes to the start of
  // the buffer.
  if (remaining > 0) std::memcpy(context->buffer, input, static_cast<size_t>(remaining));
}

void MD5Final(MD5_CTX* context, uint8_t digest[16]) {
  uint8_t bit_count[8];
  // The bit count is saved before padding, because the MD5Update calls below add the padding to it
  // as well.
  StoreLittleEndian(context->count[0], bit_count);
  StoreLittleEndian(context->count[1], bit_count + 4);

  // Pad with 0x80 and zeros to 56 bytes modulo 64, then the bit count.
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = (context->count[0] >> 3) & 0x3F;
  // At least one byte is added so that the 0x80 mark always fits: 55 used gives 1, 56 gives 64,
  // which is also the largest value and the size of kPadding.
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  MD5Update(context, kPadding, static_cast<int64_t>(pad));
  MD5Update(context, bit_count, 8);

  // The 8 count bytes have just completed the last block, so the state already covers the whole
  // message.
  for (int i = 0; i < 4; ++i) StoreLittleEndian(context->state[i], digest + 4 * i);
  std::memset(context, 0, sizeof *context);
}

void ComputeMD5(uint8_t digest[16], const void* bytes, int64_t length) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, bytes, length);
  MD5Final(&context, digest);
}

std::string ComputeMD5Text(std::string_view text) {
  uint8_t digest[16];
  ComputeMD5(digest, text.data(), static_cast<int64_t>(text.size()));
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (const uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}
