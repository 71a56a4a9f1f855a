#pragma once
// A device window's stored answer time-out against a silent line: the
// fixture writes the time-out into the window's section of a temporary
// "params.ini", maps a pseudo-terminal whose far end takes every byte and
// answers none as COM `Com`, and runs one poll tick, answering every box
// with OK. Should the tick still wait after kGuardMs (an exchange that waits
// for ever), the far end starts sending bytes, which ends any wait for a
// length, so that the test fails on its time instead of hanging. Header
// only: the test program links the link layer and the services.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

// One family's window: its settings section and key, the least time-out
// it lets through, and how it is opened and polled.
template <class Window>
struct StoredTimeoutFamily {
  const char* name;
  const char* section;
  const char* key;
  int min_ms;
  std::function<std::unique_ptr<Window>(int com)> open;
  std::function<void(Window&)> tick;
};

// The stored values: one that waits for ever, one that never waits, one of
// 24 days.
inline const std::vector<std::string>& StoredTimeoutValues() {
  static const std::vector<std::string> values{"-1", "0", std::to_string(INT_MAX)};
  return values;
}

template <int Com>
class StoredTimeoutWindowTest : public ::testing::Test {
 protected:
  static constexpr int kCom = Com;
  // The tick of a window with the least time-out ends well within this on
  // a loaded machine; a wait without end goes on past kGuardMs.
  static constexpr int kTickLimitMs = 4000;
  static constexpr int kGuardMs = 8000;

  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(Com);
    pty_.StartSilent();
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
    saved_dialogs_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      boxes_.push_back(request.text);
      DialogAnswer answer;
      answer.button = IDOK;
      answer.value = request.value;
      return answer;
    });
  }
  void TearDown() override {
    foundation::SetDialogHandler(saved_dialogs_);
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }

  // A fresh "params.ini" holding `value` under the family's key.
  template <class Window>
  void Store(const StoredTimeoutFamily<Window>& family, const std::string& value) {
    ParamsIni = nullptr;
    ini_.reset();
    std::remove(dir_.File("params.ini").c_str());
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteString(family.section, family.key, value);
    ParamsIni = ini_.get();
  }

  // Runs one tick; its duration in milliseconds.
  template <class Window>
  int64_t TimedTick(const StoredTimeoutFamily<Window>& family, Window& window) {
    std::atomic<bool> done{false};
    std::thread guard([this, &done] {
      const auto start = std::chrono::steady_clock::now();
      while (!done) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kGuardMs))
          pty_.SendFromPeer(std::vector<uint8_t>(300, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    family.tick(window);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    done = true;
    guard.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  }

  // Every family with every stored value: the window reads it back within
  // [its least, the longest], and a poll with the least time-out against the
  // silent line ends within kTickLimitMs (with `reported`, a box says so).
  template <class Window>
  void CheckFamilies(const std::vector<StoredTimeoutFamily<Window>>& families, bool reported) {
    for (const StoredTimeoutFamily<Window>& family : families) {
      for (const std::string& stored : StoredTimeoutValues()) {
        const std::string label = std::string(family.name) + ", stored " + stored;
        Store(family, stored);
        auto window = family.open(kCom);
        ASSERT_EQ(window->objectName().toStdString(), family.section) << label;
        const int expected = stored == "-1" || stored == "0" ? family.min_ms : devkit::kLongestAnswerTimeoutMs;
        EXPECT_EQ(window->ExchangeTimeOut, expected) << label;
        // A poll with the longest time-out would last minutes: the shortest
        // is the one that waited for ever.
        if (expected == devkit::kLongestAnswerTimeoutMs) continue;
        boxes_.clear();
        const int64_t elapsed = TimedTick(family, *window);
        EXPECT_LT(elapsed, kTickLimitMs) << label;
        if (reported) EXPECT_FALSE(boxes_.empty()) << label << ": the silent meter is reported";
      }
    }
  }

  ScopedDataFolder saved_folders_;
  TempDir dir_;
  PtyPair pty_;
  TRawRS232Connection connection_;
  std::unique_ptr<TFastIniFile> ini_;
  std::vector<std::string> boxes_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  DialogHandler saved_dialogs_;
};

}  // namespace testsupport
