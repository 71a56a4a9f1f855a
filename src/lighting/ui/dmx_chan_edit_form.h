#pragma once
// "Редактор каналов DMX-512": edits one DMX frame in the channel view and
// exchanges it with the R-DMX controller through the open R-DMX window: the
// output frame read and written (once, or live as channels change), frames
// stored, recalled and cleared in the controller's memory under 1..64, the
// FADER started towards the frame, and the frame kept in ".frm" (ini) or
// ".dmx" (raw values) files. Closing copies the edited frame back into the
// caller's record. Settings in section "DmxChanEditForm".

#include <QDialog>
#include <array>
#include <string>

#include "lighting/dmx_frame.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QWidget;

namespace lighting {
class RdmxSession;
}

namespace lighting_ui {

class TFrameDmx;

class TDmxChanEditForm final : public QDialog {
 public:
  TDmxChanEditForm(QWidget* owner, lighting::DMX512FRAME& frame);
  ~TDmxChanEditForm() override;

  void FormCreate();
  void OnChannelSelect(int channel);
  void ReadFrameClick();
  void WriteFrameClick();
  void Timer1Timer();
  void FlashStoreClick();
  void FlashRecallClick();
  void FlashClearClick();
  void FaderClick();
  void FaderStartClick();
  void OpenClick();
  void SaveClick();
  void SetKind(int kind);
  void CellWidthClick();
  void CellHeightClick();

  TFrameDmx* FrameDmx = nullptr;
  lighting::DMX512FRAME& EditFrame;
  int FlashNum = 1;
  int32_t FaderLen = 2000;
  bool Updating = false;

  QWidget* PanelValue = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabV = nullptr, *TabRGB = nullptr;
  QLabel* LabelSel = nullptr;
  QLineEdit* EditVal = nullptr;
  QSlider* TrackBarV = nullptr;
  QLabel *LabelChanR = nullptr, *LabelChanG = nullptr, *LabelChanB = nullptr;
  QLineEdit *EditR = nullptr, *EditG = nullptr, *EditB = nullptr;
  QSlider *TrackBarR = nullptr, *TrackBarG = nullptr, *TrackBarB = nullptr;
  QLineEdit* EditDmxLen = nullptr;
  QPushButton *ButtonRead = nullptr, *ButtonWrite = nullptr, *ButtonOpen = nullptr, *ButtonSave = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QTimer* Timer1 = nullptr;
  QAction *mSave = nullptr, *mOpen = nullptr, *mExit = nullptr, *mWriteFrame = nullptr, *mReadFrame = nullptr,
          *mFlashStore = nullptr, *mFlashRecall = nullptr, *mFlashClear = nullptr, *mFader = nullptr,
          *mFaderStart = nullptr, *mColorMusic = nullptr, *mCellWidth = nullptr, *mCellHeight = nullptr;
  std::array<QAction*, 3> mKind{};

 protected:
  void done(int result) override;

 private:
  void BuildWindow();
  void BuildMenus();
  // The R-DMX window's exchange (null when that window is not open).
  lighting::RdmxSession* Session() const;
  bool WriteRegisterChecked(uint16_t reg, uint16_t value);
  bool AskFlashNumber(int& number);
  void ShowLen();
  // A value typed or moved by the engineer: `mark` 0 for the selected
  // channels, 1..3 for the selected channels of that lamp colour.
  void ApplyValue(int mark, int value, bool from_slider);
  void ShowColor(int mark, int channel);
  void SaveSettings();
  void LiveWriteStep();
  bool closed_ = false;
  bool live_busy_ = false;
};

// The editor open now (null when none).
extern TDmxChanEditForm* DmxChanEditForm;

// Opens the editor modally on `frame`.
void ShowDmxChanEditor(QWidget* owner, lighting::DMX512FRAME& frame);

}  // namespace lighting_ui
