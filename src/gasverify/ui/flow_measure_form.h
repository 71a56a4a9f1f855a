#pragma once
// TFormGasRashod: the flow of one radio gas meter measured from its impulse
// packets between "Старт" and "Стоп", compared with the reference flow the
// operator types, and reported through "NTabler3.ini".

#include <QWidget>

#include <cstdint>
#include <span>
#include <string>

#include "gasverify/flow_measure.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gasverify_ui {

class TFormGasRashod final : public QWidget {
 public:
  explicit TFormGasRashod(QWidget* owner);

  void SetMeter(uint32_t meter_id);
  uint32_t MeterId() const { return meter_id_; }
  // Every received packet with its reception time (TDateTime).
  void AddPacket(std::span<const uint8_t> packet, double time);
  void ButtonStartClick();
  void ButtonStopClick();
  void ButtonOkClick();
  void SetCubicMetres(bool on);
  // "Отчёт...": writes the ini into `data_folder` and starts the report
  // program of `program_folder`; false when the ini could not be written
  // or the program is missing (told).
  bool mReportClick(const std::string& data_folder, const std::string& program_folder);

  QPushButton* ButtonStart;
  QPushButton* ButtonStop;
  QLineEdit* EditEtalon;
  QLabel* LabelUnit;
  QLabel* LabelStartVolume;
  QLabel* LabelStartTime;
  QLabel* LabelLastVolume;
  QLabel* LabelLastTime;
  QLabel* LabelVolume;
  QLabel* LabelMeasureTime;
  QLabel* LabelRashod;
  QLabel* LabelError;
  QLabel* StatusPackets;
  QLabel* StatusImpulses;
  QLabel* StatusOrg;
  QLabel* StatusCorrections[3];
  QAction* mLitr;
  QAction* mM3;
  std::string organisation = "ООО ТВЕК Вортан";

 private:
  void Show();

  uint32_t meter_id_ = 0;
  gasverify::FlowMeasure measure_{0};
};

// The open window of the meter brought to the front, or a new one shown.
TFormGasRashod* ShowGasRashodWindow(QWidget* owner, uint32_t meter_id);
// A received packet to every open flow measurement window.
void FeedGasRashodWindows(std::span<const uint8_t> packet, double time);

}  // namespace gasverify_ui
