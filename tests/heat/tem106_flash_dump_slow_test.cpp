// The TEM-106 flash dump against the simulated meter on a pseudo-terminal:
// 8192 blocks of 64 bytes into a file of exactly 524288 bytes equal to the
// meter's flash, then the whole daily archive read back from that file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "heat/tem106_session.h"
#include "link/raw_serial_connection.h"
#include "sim/tem106_meter_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

// Runs one session against a simulated meter, dumps the flash to a temporary folder, compares the
// file with the simulator's memory and then decodes the archive from that file. The simulator
// answers under a mutex while the dump runs, and its peer is stopped before the memory is
// compared. The port number set here also appears in the dump's file name.
constexpr int kTem106FlashCom = 84;

struct Tem106FlashHost : heat::Tem106Host {
  // Keeps just the newest text, so after the archive read it holds the line for the last record.
  void Report(const std::string& text) override { last = text; }
  void ProcessMessages() override {}
  std::string last;
};

TEST(Tem106FlashDump, FileEqualsTheMetersFlashAndHoldsTheArchive) {
  testsupport::ScopedDataFolder saved_folders;
  testsupport::TempDir dir;
  DataFolder = dir.path();
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(kTem106FlashCom);
  std::mutex mutex;
  sim::Tem106Meter meter;
  pty.StartResponder([&](const std::vector<uint8_t>& chunk) {
    std::lock_guard<std::mutex> lock(mutex);
    return meter.Take(chunk);
  });
  TRawRS232Connection connection;
  connection.SetTimeout(200);
  Tem106FlashHost host;
  heat::Tem106Session session(&connection, &host, kTem106FlashCom, 7, dir.path(), "5");
  ASSERT_TRUE(session.InitChannel());
  ASSERT_TRUE(session.DumpMemory(heat::Tem106Dump::kFlash));
  pty.StopPeer();
  std::ifstream in(session.DumpFile(heat::Tem106Dump::kFlash), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), 524288u);
  // EXPECT_TRUE keeps a mismatch from printing both half-megabyte strings.
  EXPECT_TRUE(image == std::string(meter.flash.begin(), meter.flash.end()));
  EXPECT_NE(session.DumpFile(heat::Tem106Dump::kFlash).find("TEM-106-FLASH512K-84-5.dat"), std::string::npos);

  int shown = 0;
  session.ReadArchiveFromFile([&](int n, const heat::TEM106_ARCH_RECORD& record) {
    EXPECT_EQ(heat::Tem106RecordDate(record), meter.RecordDay(n)) << n;
    ++shown;
  });
  // Records are numbered 0 to 367, so 368 callbacks end with the report for 367.
  EXPECT_EQ(shown, 368);
  EXPECT_EQ(host.last, "367 Archive record OK KS=OK");
}

}  // namespace
