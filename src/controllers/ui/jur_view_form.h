#pragma once
// TJurViewForm: the controller's journal, one row a record: its date and
// time, the device type name, the address, the device state or event text
// and the flag letters.

#include <QWidget>

#include <vector>

#include "site/controller_records.h"

class QTreeWidget;

class TJurViewForm final : public QWidget {
 public:
  explicit TJurViewForm(QWidget* owner);
  // Replaces the shown records.
  void ShowRecords(const std::vector<SJurRecord>& records);

  QTreeWidget* JurList = nullptr;
};
