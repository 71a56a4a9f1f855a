#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

std::string DigestHex(const uint8_t digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 0x0F]);
  }
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  uint8_t digest[16];
  ComputeMD5(digest, bytes.data(), static_cast<int64_t>(bytes.size()));
  return DigestHex(digest);
}

// Deterministic, non-repeating test data.
std::string PseudoRandomBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// The digest that Debian's md5sum prints for a file.
std::string Md5sumOf(const std::string& path) {
  const std::string command = "/usr/bin/md5sum '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  if (!got || status != 0) return "md5sum failed";
  return std::string(line).substr(0, 32);
}

TEST(Md5, Rfc1321TestSuite) {
  struct Vector {
    const char* text;
    const char* digest;
  };
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(Md5Hex(v.text), v.digest) << '"' << v.text << '"';
  }
}

TEST(Md5, ZeroOrNegativeLengthAddsNothing) {
  const char data[] = "abc";
  uint8_t digest[16];
  ComputeMD5(digest, data, 0);
  EXPECT_EQ(DigestHex(digest), "d41d8cd98f00b204e9800998ecf8427e");
  ComputeMD5(digest, nullptr, 0);
  EXPECT_EQ(DigestHex(digest), "d41d8cd98f00b204e9800998ecf8427e");

  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, data, 3);
  MD5Update(&context, data, -5);
  MD5Update(&context, data, 0);
  MD5Final(&context, digest);
  EXPECT_EQ(DigestHex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, PiecewiseUpdatesEqualOneShot) {
  const std::string data = PseudoRandomBytes(10000, 7);
  const std::string expected = Md5Hex(data);
  for (const size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 1000u, 4096u}) {
    MD5_CTX context;
    MD5Init(&context);
    for (size_t at = 0; at < data.size(); at += piece) {
      const size_t n = std::min(piece, data.size() - at);
      MD5Update(&context, data.data() + at, static_cast<int64_t>(n));
    }
    uint8_t digest[16];
    MD5Final(&context, digest);
    EXPECT_EQ(DigestHex(digest), expected) << "pieces of " << piece;
  }
}

TEST(Md5, EqualsMd5sumAtPaddingBoundariesAndOnOneMebibyte) {
  testsupport::TempDir dir;
  // Lengths around the 56-byte padding limit and the 64-byte block size,
  // then a 1 MiB file.
  for (const size_t size : {size_t{55}, size_t{56}, size_t{57}, size_t{63}, size_t{64},
                            size_t{65}, size_t{119}, size_t{120}, size_t{128}, size_t{1} << 20}) {
    const std::string data = PseudoRandomBytes(size, static_cast<uint32_t>(size));
    const std::string path = dir.File("data-" + std::to_string(size) + ".bin");
    testsupport::WriteFileBytes(path, data);
    EXPECT_EQ(Md5Hex(data), Md5sumOf(path)) << size << " bytes";
  }
}

}  // namespace
