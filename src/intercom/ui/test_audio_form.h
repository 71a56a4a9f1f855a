#pragma once
// TFormTestAudio, "Тест аудио": checks the sound devices before a talk. It
// records from the chosen input device into "audioin.dat" (44100 Hz,
// 16-bit mono, no header) and plays it back, and plays a WAV file on the
// chosen output device; a 20 ms timer moves the sound between the devices'
// rings and the files. Settings in the "FormTestAudio" section.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "audio/real_audio.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

class TFormTestAudio final : public ormix_dialog {
 public:
  // `inputs` / `outputs`: the names of the devices (the sound card's when
  // none are given).
  TFormTestAudio(QWidget* owner, std::vector<std::string> inputs, std::vector<std::string> outputs);
  explicit TFormTestAudio(QWidget* owner);
  ~TFormTestAudio() override;

  void StartRecording();
  void StopRecording();
  void PlayRecording();
  void PlayFile();
  void StopPlayback();
  void Timer1Timer();
  bool Recording() const { return capture_ != nullptr; }
  bool Playing() const { return playback_ != nullptr; }
  uint64_t RecordedBytes() const { return recorded_; }
  // Bytes the sound to be played holds in memory (its buffer's capacity).
  size_t SoundBufferBytes() const { return sound_.capacity(); }
  std::string RecordingFile() const;
  std::string StatusText(int panel) const;

  QComboBox* ComboBoxIn = nullptr;
  QComboBox* ComboBoxOut = nullptr;
  QProgressBar* ProgressBarMic = nullptr;
  QPushButton* BtnMic = nullptr;
  QPushButton* BtnPlayMic = nullptr;
  QLineEdit* EditFn = nullptr;
  QPushButton* ButtonSel = nullptr;
  QPushButton* BtnPlayFile = nullptr;
  QPushButton* ButtonDef = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[2] = {};
  QTimer* Timer1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build(std::vector<std::string> inputs, std::vector<std::string> outputs);
  void SetStatus(int panel, const std::string& text);
  bool StartPlayback(uint32_t rate, uint16_t channels, uint16_t bits);
  void SetPlayButtons(bool playing);

  std::unique_ptr<audio::RealAudioIn> capture_;
  std::unique_ptr<audio::RealAudioOut> playback_;
  std::string sound_;          // the sound being played
  size_t handed_ = 0;          // bytes of it written to the ring
  uint64_t recorded_ = 0;
  std::string recording_;      // captured since the start, in pieces of 8192 bytes
};

// The audio test window of the program (one at a time: a new one replaces
// an open one).
void ShowTestAudioWindow(QWidget* owner);
extern TFormTestAudio* FormTestAudio;
