#pragma once
// "DMX  Цветомузыка": every 50 ms the newest 512 samples of the audio input
// (8000 per second, 16 bits, one channel) become eight band levels that go
// into the channels given to each band in the channel editor's current
// frame; the editor's "Записывать в DMX" sends them (this window never
// talks to the controller). "Старт" and "Стоп" tick and untick that box.
// Settings in section "FormDmxAudio".

#include <QDialog>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "lighting/colour_music.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace audio {
class RealAudioIn;
}

namespace lighting_ui {

class TDmxChanEditForm;

class TFormDmxAudio final : public ormix_dialog {
 public:
  explicit TFormDmxAudio(TDmxChanEditForm* owner);
  ~TFormDmxAudio() override;

  // Opens and starts the audio input; on failure the box "Не удалось
  // начать запись" and nothing more is set up. False then.
  bool FormCreate();
  void SetBandMode(bool logarithmic);
  void Timer1Timer();
  // One tick on the given samples (the timer takes them from the input).
  void Process(const std::array<int16_t, lighting::kMusicSamples>& samples);
  void StartClick();
  void StopClick();
  // Whether the band's box holds a list of channels; otherwise a box names
  // the band and the item, and the focus goes back to the box.
  bool CheckBandList(int band);

  lighting::ColourMusic Music;
  std::array<int16_t, lighting::kMusicSamples> Samples{};
  std::array<QLineEdit*, lighting::kMusicBands> Edit{};
  std::array<QLabel*, lighting::kMusicBands> LabelF{};
  QSlider* TrackBar1 = nullptr;
  QSlider* TrackBarPik = nullptr;
  QWidget* PaintBox1 = nullptr;
  QPushButton *ButtonStart = nullptr, *ButtonStop = nullptr;
  QTimer* Timer1 = nullptr;
  std::unique_ptr<audio::RealAudioIn> AudioIn;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string BandListRefusal(int band, const std::string& item) const;
  // Marks the band's box while its text is refused (an empty refusal clears
  // the mark).
  void MarkBandList(int band, const std::string& refusal);

  TDmxChanEditForm* editor_;
  bool logarithmic_ = true;
  bool naming_refusal_ = false;
  // A band's stored list that was refused when the window opened and that
  // no list typed since has replaced: it goes back to the settings as it
  // was stored, not as the empty list the band drives meanwhile.
  std::array<std::optional<std::string>, lighting::kMusicBands> refused_stored_;
};

extern TFormDmxAudio* FormDmxAudio;

// The channel editor's "Цветомузыка": ticks "Записывать в DMX" and shows
// the window modally.
void ShowColourMusic(TDmxChanEditForm* editor);

}  // namespace lighting_ui
