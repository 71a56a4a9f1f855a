#pragma once
// "Настройка электросчетчика ПСЧ-xТА": the six pages of a PSCh-xTA meter's
// settings. The first three pages (energy, display, output device) are
// filled from the settings read and handed back on OK, and the window
// writes what changed; the holiday, tariff-start and peak-zone pages act at
// once through their own buttons and the window's exchanges.

#include <QDialog>

#include <memory>

#include "electricity/psch3ta_session.h"

class QButtonGroup;
class TFPsch3ta;

namespace Ui {
class TFPSCHSet;
}

class TFPSCHSet final : public QDialog {
 public:
  // `window`: the meter window whose exchanges the page buttons use.
  TFPSCHSet(QWidget* owner, TFPsch3ta* window);
  ~TFPSCHSet() override;

  void SetIndication(const PSCH3TA_INDICATION& indication);
  PSCH3TA_INDICATION GetIndication() const;
  void SetSettings(const electricity::Psch3taSettings& settings);
  electricity::Psch3taSettings GetSettings() const;

  // The page buttons.
  void ButtonHReadClick();
  void ButtonHWriteClick();
  void ButtonWrTarifClick();
  void ButtonWrPikClick();

  std::unique_ptr<Ui::TFPSCHSet> ui;
  QButtonGroup* RadioGroupSeazon = nullptr;
  QButtonGroup* RadioGroupRegim = nullptr;
  QButtonGroup* RadioGroupDay = nullptr;
  QButtonGroup* RadioGroupTarif = nullptr;
  QButtonGroup* RadioGroupPikDay = nullptr;
  QButtonGroup* RadioGroupPikNum = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;

 private:
  TFPsch3ta* window_;
  int time_given_ = 2;
  int time_shown_ = 2;
};

// The settings dialog while it is open.
extern TFPSCHSet* FPSCHSet;
