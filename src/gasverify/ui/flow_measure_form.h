#pragma once
// TFormGasRashod: the flow of one radio gas meter measured from its impulse
// packets between "Старт" and "Стоп", compared with the reference flow the
// operator types, and reported through "NTabler3.ini". An entitled operator
// writes new flow corrections into the meter (Ctrl+K) through the radio
// block workbench that owns the window.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "gasverify/flow_measure.h"
#include "radio/received_packet.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace gasverify_ui {

// What the flow windows use of the radio block workbench that owns them.
struct GasRashodWorkbench {
  // The workbench's service access check (asks the code when not yet given).
  std::function<bool()> check_access;
  // Queues the correction write (Qmin, 0.2 Qmax, Qmax: the bytes shown, the
  // bytes to write and which fields were typed) to the meter through the
  // radio block that heard it (`info`).
  std::function<void(const TTDVE& info, uint32_t meter_id, const gasverify::FlowCorrectionWrite& write)>
      queue_correction;
};

class TFormGasRashod final : public QWidget {
 public:
  explicit TFormGasRashod(QWidget* owner, GasRashodWorkbench workbench = {});

  void SetMeter(uint32_t meter_id);
  uint32_t MeterId() const { return meter_id_; }
  // Every received packet with its reception time (TDateTime) and the
  // reception info of the radio block that heard it.
  void AddPacket(std::span<const uint8_t> packet, double time, const TTDVE& info = {});
  void ButtonStartClick();
  void ButtonStopClick();
  void ButtonOkClick();
  void SetCubicMetres(bool on);
  // "Отчёт...": writes the ini into `data_folder` and starts the report
  // program of `program_folder`; false when the ini could not be written
  // or the program is missing (told).
  bool mReportClick(const std::string& data_folder, const std::string& program_folder);
  // "Название организации...": asks the name; false when cancelled.
  bool mOrgClick();
  // "Поверх остальных окон": applies the mark.
  void mOnTopClick();
  // Ctrl+K after the access check: the correction dialog on the last
  // packet's corrections, then the write; false when nothing was queued.
  bool WriteCorrection();
  // "Копировать корекцию": the error shown, negated, as "0.00" to the clipboard.
  void pmErrorCopyClick();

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
  QMenu* mFile;
  QAction* mReport;
  QAction* mOrg;
  QAction* mExit;
  QAction* mOnTop;
  QAction* mLitr;
  QAction* mM3;
  std::string organisation = "ООО ТВЕК Вортан";

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show();
  void FormCreate();

  GasRashodWorkbench workbench_;
  uint32_t meter_id_ = 0;
  gasverify::FlowMeasure measure_{0};
  TTDVE info_{};
  bool placed_ = false;
};

// The open window of the meter brought to the front, or a new one shown
// (owned by `owner`, the workbench, whose services it gets).
TFormGasRashod* ShowGasRashodWindow(QWidget* owner, uint32_t meter_id, GasRashodWorkbench workbench = {});
// A received packet to every open flow measurement window.
void FeedGasRashodWindows(const BUFFER_PACKET& packet, double time);
void FeedGasRashodWindows(std::span<const uint8_t> packet, double time);

}  // namespace gasverify_ui
