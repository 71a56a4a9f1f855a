// A port held by another program: the port state line of every window that
// opens its port on a worker or a poll says why the port did not open, as
// the port dialog does, instead of a bare "Порт подключения: Ошибка...".

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "foundation/serial_port.h"
#include "link/raw_serial_connection.h"
#include "support/pty_pair.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace port_busy_text {

constexpr int kCom = 233;

TEST(PortBusyText, APortHeldByAnotherProgramSaysSo) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  line.MapAsCom(kCom);
  COM other;  // the other program's open of the port
  other.SetPortIndex(kCom - 1);
  ASSERT_TRUE(other.OpenByName()) << other.GetErrorText();

  TRawRS232Connection c;
  EXPECT_FALSE(c.AdapterOpen(kCom, 7, 0, 0, 0));
  EXPECT_EQ(link_layer::PortOpenFailureText(&c),
            "Порт подключения: Ошибка... Указанный порт занят другим приложением");
  // A missing port says that instead.
  TRawRS232Connection missing;
  EXPECT_FALSE(missing.AdapterOpen(kCom + 1, 7, 0, 0, 0));
  EXPECT_EQ(link_layer::PortOpenFailureText(&missing), "Порт подключения: Ошибка... Указанный порт отствует в системе");
  // No connection at all: the bare line.
  EXPECT_EQ(link_layer::PortOpenFailureText(nullptr), "Порт подключения: Ошибка...");

  // Once the other program lets it go, the port opens.
  other.Close();
  EXPECT_TRUE(c.AdapterOpen(kCom, 7, 0, 0, 0)) << c.GetLastErrorText();
}

// The line is made in one place only, so that no window shows it without
// its reason.
TEST(PortBusyText, NoWindowWritesTheBareLineItself) {
  const std::filesystem::path src(testsupport::SourceFile("src"));
  ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
  const std::string bare = "\"Порт подключения: Ошибка";
  int makers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string relative = std::filesystem::relative(entry.path(), src).generic_string();
    std::istringstream in(testsupport::ReadFileBytes(entry.path().string()));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.find(bare) == std::string::npos) continue;
      if (relative == "link/controller_connection.cpp") {
        ++makers;
        continue;
      }
      ADD_FAILURE() << "src/" << relative << ":" << number
                    << ": the port state line without its reason; use link_layer::PortOpenFailureText";
    }
  }
  EXPECT_EQ(makers, 1);
}

}  // namespace port_busy_text
