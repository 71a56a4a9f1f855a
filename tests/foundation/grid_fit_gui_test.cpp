#include "foundation/ui/grid_fit.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

bool Fits(const QTreeWidget& list, int column) {
  return list.columnWidth(column) >= foundation::ColumnNeed(&list, column);
}

// A burst of changes under a hold, with the event loop running between
// them as it does between the exchanges of a read: no column moves until
// the hold ends, then each fits at once; afterwards they follow the texts
// again.
TEST(ColumnFitsHeld, TheColumnsFitOnceWhenTheBurstEnds) {
  testsupport::EnsureApp();
  QTreeWidget list;
  list.setColumnCount(2);
  list.setHeaderLabels({"A", "B"});
  auto* item = new QTreeWidgetItem(&list);
  item->setText(0, "x");
  item->setText(1, "y");
  list.resize(400, 200);
  list.show();
  foundation::KeepColumnsFitted(&list);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Fits(list, 0) && Fits(list, 1); }));
  const int before = list.columnWidth(0);
  {
    const foundation::ColumnFitsHeld hold(&list);
    {
      const foundation::ColumnFitsHeld inner(&list);  // a nested hold ends nothing
    }
    item->setText(0, QString(60, 'W'));
    ASSERT_FALSE(Fits(list, 0));
    EXPECT_TRUE(testsupport::NothingHappensWithin([&] { return list.columnWidth(0) != before; }, 300))
        << "a column was fitted while the burst went on";
  }
  EXPECT_TRUE(Fits(list, 0)) << "the end of the burst fits the columns without waiting for the event loop";
  item->setText(1, QString(60, 'W'));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Fits(list, 1); }));
}

// A burst that changes no text gives each column what it needed at the
// last fit without measuring the rows again; the columns still end fitted
// when the operator narrowed one, when the list's font grew, and when a
// text changed.
TEST(ColumnFitsHeld, ABurstThatChangesNoTextStillLeavesEveryColumnFitted) {
  testsupport::EnsureApp();
  QTreeWidget list;
  list.setColumnCount(2);
  list.setHeaderLabels({"A", "B"});
  auto* item = new QTreeWidgetItem(&list);
  item->setText(0, QString(20, 'W'));
  item->setText(1, "y");
  list.resize(900, 200);
  list.show();
  foundation::KeepColumnsFitted(&list);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Fits(list, 0) && Fits(list, 1); }));
  { const foundation::ColumnFitsHeld hold(&list); }

  list.setColumnWidth(0, 5);  // narrowed by hand
  { const foundation::ColumnFitsHeld hold(&list); }
  EXPECT_TRUE(Fits(list, 0)) << "a narrowed column stayed narrower than its texts";

  QFont bigger = list.font();
  bigger.setPointSizeF(bigger.pointSizeF() * 3);
  list.setFont(bigger);
  ASSERT_FALSE(Fits(list, 0));
  { const foundation::ColumnFitsHeld hold(&list); }
  EXPECT_TRUE(Fits(list, 0)) << "the needs of the smaller font were given";

  {
    const foundation::ColumnFitsHeld hold(&list);
    item->setText(1, QString(40, 'W'));
  }
  EXPECT_TRUE(Fits(list, 1)) << "the needs from before the text changed were given";
}

}  // namespace
