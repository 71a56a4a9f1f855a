#pragma once
// TJurViewForm: the controller's journal, one row a record: its date and
// time, the device type name, the address, the device state or event text
// and the flag letters. Beside the list, the link frame shows the links of
// the selected record's device in the current site's table.

#include <QWidget>

#include <vector>

#include "site/controller_records.h"

class QTreeWidget;
class TTraceFrame;

class TJurViewForm final : public QWidget {
  // Without it qobject_cast and findChildren take every QWidget for this
  // class: the main window's look-up of its journal windows found all its
  // child widgets (the menu bar, the site list) and closed them.
  Q_OBJECT

 public:
  explicit TJurViewForm(QWidget* owner);
  // Replaces the shown records.
  void ShowRecords(const std::vector<SJurRecord>& records);

  QTreeWidget* JurList = nullptr;
  TTraceFrame* TraceFrame = nullptr;

 private:
  // The link frame for the current row: the links of the current site's
  // table row whose line address is the record's (a controller event has
  // none).
  void ShowLinksOfCurrent();

  std::vector<SJurRecord> records_;
};
