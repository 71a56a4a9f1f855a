// The write guard's rows of the operator panels (write_guard.h): the УВЛ
// configuration window and its transfer thread against the panel
// simulator. A page is written as the window shows it (opened from the
// instrument's default file, read from the panel, edited): every row that
// goes out is a row of the list the operator sees.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "instruments/device_transceiver.h"
#include "panels/ui/uvl_form.h"
#include "sim/uvl_panel_sim.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "write_guard.h"
#include "support/event_pump.h"

namespace {

using panels::UvlPage;
using writeguard::Case;

// The panel at the far end of the window's transceiver.
class PanelsGuardTransceiver : public device_transceiver {
 public:
  explicit PanelsGuardTransceiver(sim::UvlPanelSim& panel) : panel_(panel) {}
  int32_t retry(int32_t, const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected, answer_check,
                int32_t) override {
    const std::vector<uint8_t> reply = panel_.Answer(std::vector<uint8_t>(request, request + length));
    const auto got = static_cast<int32_t>(std::min<size_t>(reply.size(), static_cast<size_t>(expected)));
    std::memcpy(answer, reply.data(), static_cast<size_t>(got));
    return got;
  }

 private:
  sim::UvlPanelSim& panel_;
};

class PanelsGuardUvl {
 public:
  PanelsGuardUvl() {
    testsupport::EnsureApp();
    // The instrument's default fire and guard files: row 0 a sensor.
    std::string table(2048, '\0');
    table[0] = 1, table[1] = 7, table[3] = 1;
    testsupport::WriteFileBytes(dir.File("object.01"), table);
    testsupport::WriteFileBytes(dir.File("object.02"), table);
    for (int i = 0; i < 256; ++i) {
      panel.fire[static_cast<size_t>(i)] = {0x08, static_cast<uint8_t>(100 + i), 0x81, 2, 5, 1, 0x7C, 0};
      panel.guard[static_cast<size_t>(i)] = {2, static_cast<uint8_t>(i), 0, 3, 1, 0, 4, 0};
    }
    for (size_t i = 0; i < 512; ++i) panel.messages[i][0] = static_cast<uint8_t>('A' + i % 26);
    form = std::make_unique<TUVL_form>(nullptr, dir.path(), 1, "COM1", [this](std::string*) {
      return std::make_unique<PanelsGuardTransceiver>(panel);
    });
    form->show();
  }
  ~PanelsGuardUvl() {
    foundation::SetModalRunner(nullptr);
    form.reset();
  }
  PanelsGuardUvl(const PanelsGuardUvl&) = delete;
  PanelsGuardUvl& operator=(const PanelsGuardUvl&) = delete;

  void WaitIdle() {
    QElapsedTimer waited;
    waited.start();
    while (form->Busy() && waited.elapsed() < testsupport::kHungTestMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Busy());
  }
  void Select(UvlPage page, const std::vector<int>& rows) {
    QTreeWidget* list = form->Lists[static_cast<size_t>(page)];
    list->clearSelection();
    for (int row : rows) list->topLevelItem(row)->setSelected(true);
  }

  testsupport::TempDir dir;
  sim::UvlPanelSim panel{false};
  std::unique_ptr<TUVL_form> form;
};

// The row writes the panel took: (table selector or message number, row
// bytes as they travel).
struct PanelsGuardWrite {
  int row;
  std::vector<uint8_t> bytes;
};
std::vector<PanelsGuardWrite> PanelsGuardWrites(const sim::UvlPanelSim& panel, UvlPage page) {
  std::vector<PanelsGuardWrite> out;
  for (const std::vector<uint8_t>& r : panel.Requests()) {
    if (page != UvlPage::kMessages && r.size() == 12 && r[0] == 0x80 && r[2] == (page == UvlPage::kGuard ? 1 : 0))
      out.push_back({r[1], std::vector<uint8_t>(r.begin() + 3, r.begin() + 10)});
    if (page == UvlPage::kMessages && r.size() == 35 && r[0] == 0x82)
      out.push_back({r[1], std::vector<uint8_t>(r.begin() + 2, r.begin() + 34)});
    if (page == UvlPage::kMessages && r.size() == 36 && r[0] == 0x87)
      out.push_back({r[1] * 256 + r[2], std::vector<uint8_t>(r.begin() + 3, r.begin() + 35)});
  }
  return out;
}

// "Записать" on a page (the rows selected, or every row): each row that
// goes out is the row the window shows.
void PanelsGuardUvlWrite(Case c, UvlPage page, const std::vector<int>& selected) {
  PanelsGuardUvl rig;
  rig.form->SetPage(page);
  if (c == Case::kNeverAnswered) {
    rig.panel.SetFault(sim::UvlPanelSim::Fault::kSilent, -1);
  } else {
    // The page read, then changed on the panel (its own keyboard) and the
    // panel silent.
    rig.form->StartTransfer(false);
    rig.WaitIdle();
    for (size_t i = 0; i < 256; ++i) {
      rig.panel.fire[i][1] = 0xEE;
      rig.panel.guard[i][1] = 0xEE;
    }
    for (size_t i = 0; i < 512; ++i) rig.panel.messages[i][0] = '#';
    rig.panel.SetFault(sim::UvlPanelSim::Fault::kSilent, -1);
  }
  // The operator edits row 1 of the list.
  std::vector<uint8_t> edited(rig.form->store(page).Row(1).begin(), rig.form->store(page).Row(1).end());
  edited[1] = 42;
  rig.form->store(page).SetRow(1, edited);
  rig.form->RefreshRow(page, 1);
  rig.Select(page, selected);
  const size_t before = rig.panel.Requests().size();
  rig.form->StartTransfer(true);
  rig.WaitIdle();
  ASSERT_GT(rig.panel.Requests().size(), before) << "the page goes out";
  for (const PanelsGuardWrite& w : PanelsGuardWrites(rig.panel, page)) {
    const std::span<const uint8_t> shown = rig.form->store(page).Row(w.row);
    ASSERT_LE(w.bytes.size(), shown.size());
    EXPECT_TRUE(std::equal(w.bytes.begin(), w.bytes.end(), shown.begin())) << "row " << w.row << " as the list shows it";
    if (!selected.empty())
      EXPECT_NE(std::find(selected.begin(), selected.end(), w.row), selected.end()) << "row " << w.row << " not chosen";
  }
}

}  // namespace

WRITE_GUARD_FAMILY(panels) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"uvl_fire_page", "УВЛ", "Записать (пожарные датчики)", "0x80 per row, fire table", kBothCases,
          [](Case c) { PanelsGuardUvlWrite(c, UvlPage::kFire, {}); }},
      Row{"uvl_guard_rows", "УВЛ", "Записать (охранные датчики, выбранные строки)", "0x80 per chosen row, guard table",
          kBothCases, [](Case c) { PanelsGuardUvlWrite(c, UvlPage::kGuard, {1, 4}); }},
      Row{"uvl_messages", "УВЛ", "Записать (сообщения)", "0x82 and 0x87 per message", kBothCases,
          [](Case c) { PanelsGuardUvlWrite(c, UvlPage::kMessages, {1, 300}); }},
  };
}
