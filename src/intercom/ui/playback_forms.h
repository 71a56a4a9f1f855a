#pragma once
// The choice of units for a sound playback ("Выбор ПУ для
// воспроизведения") and the window shown while it plays ("Воспроизведение
// звука на ПУ").

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "intercom/vti_texts.h"

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TFormPuSelect final : public QDialog {
 public:
  // `flags` the state flags of the unit rows, `unit_count` the rows.
  TFormPuSelect(QWidget* owner, const std::string& file_name, const uint8_t* flags, int unit_count);
  // The ticked addresses (the list zeroed first); their count.
  int GetSelection(intercom::VTI_BYTE_LIST& list) const;
  void SpeedButtonSelFileClick();

  std::string FileName;
  QLabel* LabelFileName = nullptr;
  QToolButton* SpeedButtonSelFile = nullptr;
  QListWidget* CheckListBox1 = nullptr;

 protected:
  void done(int result) override;
};

class TFormLziPlay final : public QDialog {
 public:
  explicit TFormLziPlay(QWidget* owner);
  ~TFormLziPlay() override;
  void SetFileName(const std::string& text);

  // The tool window's playback control (1 stop, 2 amplifier on, 3 off).
  std::function<void(int)> SetPlaybackControl;
  QLabel* LabelFileName = nullptr;
  QLabel* LabelOnPu = nullptr;
  QPushButton *ButtonStop = nullptr, *ButtonAmpOn = nullptr, *ButtonAmpOff = nullptr, *ButtonClose = nullptr;

 protected:
  void done(int result) override;
};

extern TFormLziPlay* FormLziPlay;
