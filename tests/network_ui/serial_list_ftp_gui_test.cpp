// The serial list's local copy beside the program when the maker's FTP
// server cannot be reached.

#include "network/ui/serial_list_ftp.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(SerialListFtp, AServerThatIsNotThereLeavesTheLocalCopy) {
  testsupport::TempDir dir;
  const std::string folder = dir.path() + "/";
  testsupport::WriteFileBytes(folder + "Lbn-E.txt", "01.12.2026 9:00:00 Петров  N 41\r\n");
  foundation::SFtpConnection nowhere;
  nowhere.host = "127.0.0.1:1";
  nowhere.user = "root";
  const network::SerialFtpResult taken = network::TakeSerialFromFtpList(nowhere, 2, folder, "Иванов");
  EXPECT_EQ(taken.outcome, network::SerialFtpOutcome::kNotConnected);
  EXPECT_EQ(taken.number, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "Lbn-E.txt"), "01.12.2026 9:00:00 Петров  N 41\r\n");
}

}  // namespace
