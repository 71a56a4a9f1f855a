#pragma once
// The line-block windows' tests: one block of the line-bus model on a
// simulated controller (in memory for the window cores, over a
// pseudo-terminal for the windows), the current connection, the search
// window that opens the block's window with its test action, and the
// status-line check.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QRegularExpression>
#include <QStatusBar>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "foundation/ui/modal_runner.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/line_blocks_sim.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace blocktest {

inline bool StatusMatches(const QStatusBar* bar, const char* pattern) {
  return QRegularExpression(QString::fromUtf8(pattern)).match(bar->currentMessage()).hasMatch();
}

// The block on the line of `Site`, the current connection while the test
// runs, one attempt per exchange and the retry question on.
template <typename Site>
class BlockOnLine : public ::testing::Test {
 protected:
  // The block at `address` (listed by the search with `kind`).
  void Place(uint8_t address, std::shared_ptr<sim::BlockState> state, uint8_t kind = 0) {
    block = std::move(state);
    address_ = address;
    kind_ = kind;
    site.line.SetDevice(address, sim::BlockDevice(block));
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
  }
  void TearDown() override {
    if (CurrentConnection == site.connection.get()) CurrentConnection = saved_;
  }

  Site site;
  std::shared_ptr<sim::BlockState> block;
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  TZVDConnection* saved_ = nullptr;
  uint8_t address_ = 0;
  uint8_t kind_ = 0;
};

// A window core's tests: the controller on an in-memory port.
using BlockCore = BlockOnLine<linebus::MemorySite>;

class BlockWindow : public BlockOnLine<linebus::PtySite> {
 protected:
  void Place(uint8_t address, uint8_t kind, std::shared_ptr<sim::BlockState> state) {
    testsupport::EnsureApp();
    BlockOnLine::Place(address, std::move(state), kind);
  }
  // "Тест..." (or the action named `action`) of the search window on the
  // block; `play` runs in place of the modal loop of each of the
  // `windows` windows expected and gives the modal result. The search is
  // that of the site at `site` (the sites before it are others).
  void OpenFromSearch(const std::function<int(QDialog&)>& play, const char* action = "aTest", int windows = 1,
                      int site = 0) {
    for (int i = 0; i <= site; ++i) SiteRecords[i] = SObjectRecord();
    SiteRecords[site].Folder = dir.path();
    testsupport::Setting<int> count{SiteCount, site + 1};
    CurrentRufSearchList->Clear();
    SRufDevice d;
    d.id = block->id;
    d.address = address_;
    d.kind = kind_;
    d.version = block->version;
    CurrentRufSearchList->Add(d);
    auto* search = new TSearchForm(nullptr, false, site);
    int shown = 0;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      ++shown;
      return play(dialog);
    });
    search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
    search->findChild<QAction*>(action)->trigger();
    foundation::SetModalRunner(previous);
    EXPECT_EQ(shown, windows);
    search->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  testsupport::TempDir dir;
};

}  // namespace blocktest
