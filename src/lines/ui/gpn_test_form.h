#pragma once
// "ГПН": the tariff counter block's test window -- the counters of the five
// channels in four zones with the factor row, the block's clock with
// "Установить", the zone start times with their "Установить", the error
// flags with "Сброс", and "Обнулить". The buttons only ask; the next poll
// that reads the block's time carries the request out. The factors are
// kept with the placement. The layout is gpn_test_form.ui.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/gpn_test.h"
#include "lines/ui/line_block_form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace Ui {
class TGpnTestForm;
}

class TGpnTestForm : public TLineBlockForm {
 public:
  TGpnTestForm(QWidget* owner, uint8_t address);
  ~TGpnTestForm() override;

  void TimerTimer() override;
  lines::GpnTest& core() { return core_; }

  QTableWidget* GridCounters = nullptr;
  QLabel* LabelTime = nullptr;
  QLabel* LabelTimeResult = nullptr;
  QLabel* LabelClearResult = nullptr;
  QLabel* LabelZonesResult = nullptr;
  std::array<QLineEdit*, lines::GpnTest::kZones> EditHour{};
  std::array<QLineEdit*, lines::GpnTest::kZones> EditMinute{};
  QListWidget* ListErrors = nullptr;
  QPushButton* BtnClear = nullptr;
  QPushButton* BtnSetTime = nullptr;
  QPushButton* BtnSetZones = nullptr;
  QPushButton* BtnReset = nullptr;
  QPushButton* BtnClose = nullptr;

 protected:
  // The placement with the five channel factors.
  void LoadPlacement() override;
  void SavePlacement() const override;

 private:
  lines::GpnTest::Inputs Inputs() const;
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);

  std::unique_ptr<Ui::TGpnTestForm> ui_;
  lines::GpnTest core_;
};

extern TGpnTestForm* GpnTestForm;
