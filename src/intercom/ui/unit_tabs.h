#pragma once
// The talk-unit window's "Настройки" tab: the controller's settings block
// (64 bytes at memory address 0) read into the setup frame and written
// back from it.

#include <QObject>

#include <cstdint>

#include "intercom/vti_tasks.h"

class QPushButton;
class QWidget;
class TFormVti;
class TFrameVtiSetup;

class VtiSettingsTab final : public QObject {
 public:
  explicit VtiSettingsTab(TFormVti* form);

  void ButtonSetupReadClick();
  void ButtonSetupSaveClick();
  // Job 4's block: only the 64 bytes at address 0 fill the frame.
  void ShowSetupBlock(const intercom::VtiMemoryBlock& block);

  QWidget* TabSheetSetup = nullptr;
  TFrameVtiSetup* FrameVtiSetup = nullptr;
  QPushButton* ButtonSetupRead = nullptr;
  QPushButton* ButtonSetupSave = nullptr;
  QPushButton* ButtonRestart = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFormVti* form_;
};
