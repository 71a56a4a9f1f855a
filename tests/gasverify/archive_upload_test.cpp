// The archive upload's reading of server messages and its login: member
// values found by name with blanks around the colon, the 127-character
// limit, the first occurrence of the name winning, and the digest of the
// salt followed by the key.

#include "gasverify/archive_upload.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/md5.h"

namespace gasverify {
namespace {

TEST(ArchiveUploadTest, ReadJsonStringTakesTheFirstOccurrenceOfTheName) {
  const struct {
    std::string message;
    const char* name;
    std::string value;
  } cases[] = {
      {R"({"server":"gas","salt":"abc"})", "server", "gas"},
      {R"({"server":"gas","salt":"abc"})", "salt", "abc"},
      {"{\"server\" \r\n\t: \t\"gas\"}", "server", "gas"},
      {R"({"server":"GAS"})", "server", "GAS"},
      {R"({"myserver":"x","server":"gas"})", "server", "x"},
      {R"({"server":gas})", "server", ""},
      {R"({"server":"gas)", "server", ""},
      {R"({"sErVeR":"gas"})", "server", ""},
      {R"({"salt":""})", "salt", ""},
      {"{\"salt\":\"" + std::string(127, 'x') + "\"}", "salt", std::string(127, 'x')},
      {"{\"salt\":\"" + std::string(128, 'x') + "\"}", "salt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadJsonString(c.message, c.name), c.value) << c.message;
}

TEST(ArchiveUploadTest, GreetingAndLogin) {
  EXPECT_TRUE(ParseUploadGreeting(R"({"server":"gas","salt":"abc"})"));
  EXPECT_FALSE(ParseUploadGreeting(R"({"server":"GAS","salt":"abc"})"));
  EXPECT_FALSE(ParseUploadGreeting(R"({"server":"gas","salt":""})"));
  const std::string key = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(UploadAuthDigest("abc", key), ComputeMD5Text("abc" + key));
  EXPECT_NE(UploadAuthDigest("abc", key), ComputeMD5Text(key + "abc")) << "the key never comes first";
  EXPECT_EQ(BuildUploadRequest(UploadSettings{}.client_id, "d", "{}"), "{\"id\":\"1\",\"mf\":22,\"auth\":\"d\",\"data\":[{}]}\n");
}

}  // namespace
}  // namespace gasverify
