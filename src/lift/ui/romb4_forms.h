#pragma once
// The ROMB4 lift program views: "Программа ROMB4 (Лифты)" lists the lifts
// with their alarm state and the device identification, "Программа ROMB4
// (Сигналы)" the signals with their values. The Modbus window reads the
// data and fills them; they read nothing themselves.

#include <QDialog>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "lift/romb4_views.h"

class QAction;
class QLabel;
class QTableWidget;

class TFormRomb4Base : public ormix_dialog {
  Q_OBJECT

 public:
  QTableWidget* StringGrid1 = nullptr;
  QAction* pmCopy = nullptr;
  QAction* pmMicrosoftExcell = nullptr;
  QAction* pmText = nullptr;
  QAction* pmCSV = nullptr;
  QString PanelText(int bar, int panel) const;

 protected:
  TFormRomb4Base(QWidget* owner, const char* name, const char* caption, const char* value_header, bool lifts);
  void closeEvent(QCloseEvent* event) override;
  // Rows from 1 on; none: row 1 emptied and nothing else.
  bool Fill(const std::vector<lift::Romb4Row>& rows);
  std::vector<std::vector<QLabel*>> bars_;
};

class TFormRomb4MB : public TFormRomb4Base {
  Q_OBJECT

 public:
  explicit TFormRomb4MB(QWidget* owner);
  void ShowLifts(const std::vector<std::string>& names, std::span<const uint8_t> bits, int alarms);
  void ShowDeviceInfo(const std::string& maker, const std::string& product, const std::string& version);
};

class TFormRomb4Sig : public TFormRomb4Base {
  Q_OBJECT

 public:
  explicit TFormRomb4Sig(QWidget* owner);
  void ShowSignals(const std::vector<std::string>& names, std::span<const uint8_t> bits);
};

extern TFormRomb4MB* FormRomb4MB;
extern TFormRomb4Sig* FormRomb4Sig;

namespace lift_ui {

// The Modbus window's openers: the view made, filled, shown modally and
// freed. An empty site name keeps the design caption.
struct Romb4Lifts {
  std::string site;
  std::vector<std::string> names;
  std::vector<uint8_t> bits;
  int alarms = 0;
  std::string maker, product, version;
};
int OpenRomb4Lifts(QWidget* owner, const Romb4Lifts& data);
int OpenRomb4Signals(QWidget* owner, const std::string& site, const std::vector<std::string>& names,
                     const std::vector<uint8_t>& bits);

}  // namespace lift_ui
