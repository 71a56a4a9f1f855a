#pragma once
// The two small windows of the radio counters window: the parameter table
// of the selected meter (TCntInfo) and the last readable message of a meter
// (TCntMsg).

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;
class QTableWidget;

// "Счетчик № ...": the 49 numbered parameters of one meter, title and text.
class TCntInfo final : public QWidget {
 public:
  explicit TCntInfo(QWidget* owner);
  // Empties the value column.
  void ClearValues();
  QTableWidget* StringGrid1;
};

// The last readable message of a meter: its lines under its title.
class TCntMsg final : public QWidget {
 public:
  explicit TCntMsg(QWidget* owner);
  void ShowLines(const std::vector<std::string>& lines);
  QListWidget* ListBox1;
};

// The parameter window while it is open, else null.
extern TCntInfo* CntInfo;
// The message window opened last, while it is open, else null.
extern TCntMsg* CntMsg;
