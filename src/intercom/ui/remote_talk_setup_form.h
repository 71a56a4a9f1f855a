#pragma once
// TFormDistSpeakSetup, "Настройка дистанционного разговора": the settings
// of the remote talk and of the dispatch link kept in section "DistSpk"
// (times stored as samples at 8 kHz, milliseconds x 8). Both buttons store
// what the controls show; the callers apply the values after OK only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

class TFormDistSpeakSetup final : public QDialog {
 public:
  explicit TFormDistSpeakSetup(QWidget* owner);

  void SpeedButtonDefClick();
  // Stores every key: Auto, Level, Delay, ReturnLevel, Save, IP, Pass, Jitter.
  void Store();

  QCheckBox* CheckBoxAuto = nullptr;
  QSlider* TrackBarDispLevel = nullptr;
  QSlider* TrackBarDispDelay = nullptr;
  QSlider* TrackBarReturnLevel = nullptr;
  QSlider* TrackBarJitter = nullptr;
  QLabel* Labels[4] = {};
  QCheckBox* CheckBoxSave = nullptr;
  QLineEdit* EditCdpIp = nullptr;
  QLineEdit* EditCdpPassword = nullptr;

 protected:
  void done(int result) override;
};
