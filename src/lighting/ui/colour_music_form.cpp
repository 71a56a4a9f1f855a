/*
 * Turns sound from the audio input into light levels and shows them as bars. On each 50 ms tick
 * the newest samples go from the input to Process, which has Music compute the band levels,
 * repaints the bars and writes the levels into the channel editor's frame. What a band drives
 * comes from its typed list, which reaches the output only after SetBandChannels and then
 * BuildChannelMasks. The constructor builds the controls, and FormCreate must follow it to open
 * the input and load the settings. closeEvent stops the input and writes the settings back.
 */
#include "lighting/ui/colour_music_form.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <vector>

#include "audio/card/sound_card.h"
#include "audio/real_audio.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/frame_dmx.h"

namespace lighting_ui {

TFormDmxAudio* FormDmxAudio = nullptr;

namespace {

constexpr const char* kAudioSection = "FormDmxAudio";
// Used when there are no settings and also for a single missing key: bands 0-2 drive channel 1,
// bands 3-5 channel 2 and bands 6-7 channel 3.
constexpr const char* kDefaultLists[lighting::kMusicBands] = {"1", "1", "1", "2", "2", "2", "3", "3"};

// The eight level bars on a black 256 × 256 square.
class LevelBars final : public QWidget {
 public:
  LevelBars(QWidget* parent, const lighting::ColourMusic& music) : QWidget(parent), music_(music) {
    // One pixel more than the black square, because the last bar starts at 32 * 7 + 1 = 225 and
    // its 32 columns end at 256.
    setFixedSize(257, 257);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(0, 0, 256, 256, Qt::black);
    // Bars grow upward from row 256. A level of 100.7 gives height 100 and top 156; a level of 300
    // is cut to 256 and drawn red, while exactly 256 is still green.
    for (int i = 0; i < lighting::kMusicBands; ++i) {
      const double level = music_.level[static_cast<size_t>(i)];
      const int height = static_cast<int>(std::min(256.0, std::max(0.0, std::trunc(level))));
      painter.fillRect(32 * i + 1, 256 - height, 32, height, level > 256 ? Qt::red : Qt::green);
    }
  }

 private:
  // A reference, so each repaint reads the current levels; the form's Music must exist for as long
  // as the bars are painted.
  const lighting::ColourMusic& music_;
};

}  // namespace

TFormDmxAudio::TFormDmxAudio(TDmxChanEditForm* owner) : ormix_dialog(owner), editor_(owner) {
  setObjectName("FormDmxAudio");
  setWindowTitle(foundation::U("DMX  Цветомузыка"));
  auto* layout = new QHBoxLayout(this);
  auto* bars_column = new QVBoxLayout;
  PaintBox1 = new LevelBars(this, Music);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* modes = new QActionGroup(this);
  QAction* log_mode = new QAction(foundation::U("Логарифмический "), PaintBox1);
  QAction* uniform_mode = new QAction(foundation::U("Равномерный"), PaintBox1);
  // The order of adding matters: SetBandMode takes action 0 as logarithmic and action 1 as
  // uniform. The group is exclusive, so checking one unchecks the other.
  for (QAction* a : {log_mode, uniform_mode}) {
    a->setCheckable(true);
    modes->addAction(a);
    PaintBox1->addAction(a);
  }
  // triggered comes from the user's choice and not from setChecked, so SetBandMode can check the
  // action without calling itself again.
  connect(log_mode, &QAction::triggered, this, [this] { SetBandMode(true); });
  connect(uniform_mode, &QAction::triggered, this, [this] { SetBandMode(false); });
  bars_column->addWidget(PaintBox1);
  auto* buttons = new QHBoxLayout;
  ButtonStart = new QPushButton(foundation::U("Старт"), this);
  ButtonStop = new QPushButton(foundation::U("Стоп"), this);
  // Without this, Enter in one of the list boxes could press a button of the dialog.
  ButtonStart->setAutoDefault(false);
  ButtonStop->setAutoDefault(false);
  buttons->addWidget(ButtonStart);
  buttons->addWidget(ButtonStop);
  bars_column->addLayout(buttons);
  bars_column->addStretch(1);
  layout->addLayout(bars_column);
  connect(ButtonStart, &QPushButton::clicked, this, [this] { StartClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { StopClick(); });

  const auto slider = [this, layout](const char* name, const char* caption, int max, int tick) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(foundation::U(caption), this));
    auto* s = new QSlider(Qt::Vertical, this);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setTickInterval(tick);
    s->setTickPosition(QSlider::TicksRight);
    column->addWidget(s, 1);
    layout->addLayout(column);
    return s;
  };
  TrackBar1 = slider("TrackBar1", "Уров.", 256, 16);
  TrackBarPik = slider("TrackBarPik", "Пик.детектор", 16, 1);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(foundation::U("Каналы 1-512 через запятую"), this), 0, 1);
  for (int i = 0; i < lighting::kMusicBands; ++i) {
    LabelF[static_cast<size_t>(i)] = new QLabel(this);
    LabelF[static_cast<size_t>(i)]->setObjectName(QString("LabelF%1").arg(i));
    Edit[static_cast<size_t>(i)] = new QLineEdit(this);
    Edit[static_cast<size_t>(i)]->setObjectName(QString("Edit%1").arg(i));
    lists->addWidget(LabelF[static_cast<size_t>(i)], 1 + i, 0);
    lists->addWidget(Edit[static_cast<size_t>(i)], 1 + i, 1);
    // Typing changes the band; every change rebuilds the masks. A list
    // with an item that is no channel leaves the band as it was and marks
    // the box; leaving the box then names the item.
    connect(Edit[static_cast<size_t>(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      std::string refused;
      const bool taken = Music.SetBandChannels(i, text.toStdString(), &refused);
      MarkBandList(i, taken ? std::string() : BandListRefusal(i, refused));
      if (taken) {
        refused_stored_[static_cast<size_t>(i)].reset();
        Music.BuildChannelMasks();
      }
    });
    connect(Edit[static_cast<size_t>(i)], &QLineEdit::editingFinished, this, [this, i] { CheckBandList(i); });
  }
  lists->setRowStretch(lighting::kMusicBands + 1, 1);
  layout->addLayout(lists, 1);

  // The timer is started before the input is opened. Until the input runs, a tick processes
  // Samples as they stand, which is all zeros at first.
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  // 65536-byte ring, 16 blocks of 512 bytes.
  AudioIn = std::make_unique<audio::RealAudioIn>(65536, 512, 16);
  ButtonStop->setEnabled(false);
  resize(760, 330);
}

TFormDmxAudio::~TFormDmxAudio() {
  // Clears the global only if it still points at this window, so another window's pointer is left
  // alone.
  if (FormDmxAudio == this) FormDmxAudio = nullptr;
}

bool TFormDmxAudio::FormCreate() {
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kAudioSection, this);
  if (!AudioIn->OpenAndStart()) {
    foundation::MessageBoxCaption("Не удалось начать запись", AudioIn->ErrorText(), MB_OK | MB_ICONERROR);
    return false;
  }
  // These starting values serve when there is no settings file and match the fallbacks given to
  // the reads below.
  bool logarithmic = true;
  std::array<std::string, lighting::kMusicBands> texts;
  int gain = 256, peak = 0;
  for (int i = 0; i < lighting::kMusicBands; ++i) texts[static_cast<size_t>(i)] = kDefaultLists[i];
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    logarithmic = ini.ReadBool(kAudioSection, "Logaritm", true);
    for (int i = 0; i < lighting::kMusicBands; ++i)
      texts[static_cast<size_t>(i)] = ini.ReadString(kAudioSection, "Col" + std::to_string(i), kDefaultLists[i]);
    gain = ini.ReadInteger(kAudioSection, "Pos", 256);
    peak = ini.ReadInteger(kAudioSection, "Pik", 0);
  }
  // Must come before the lists are checked, since BandListRefusal names a band by its label in the
  // current mode.
  SetBandMode(logarithmic);
  for (int i = 0; i < lighting::kMusicBands; ++i) {
    // setText does not emit textEdited, so the typing handler stays out of this and the list is
    // handed to Music explicitly below.
    Edit[static_cast<size_t>(i)]->setText(foundation::U(texts[static_cast<size_t>(i)]));
    // A stored list that is not all channels drives no channel; its box is
    // marked.
    std::string refused;
    if (!Music.SetBandChannels(i, texts[static_cast<size_t>(i)], &refused)) {
      MarkBandList(i, BandListRefusal(i, refused));
      refused_stored_[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)];
    }
  }
  TrackBar1->setValue(gain);
  TrackBarPik->setValue(peak);
  // Built once after all the bands are set; SetBandChannels alone would leave the masks out of
  // step with the lists.
  Music.BuildChannelMasks();
  StartClick();
  return true;
}

std::string TFormDmxAudio::BandListRefusal(int band, const std::string& item) const {
  return "Полоса " + std::string(lighting::MusicBandLabel(band, logarithmic_)) + ": " +
         lighting::ChannelListRefusal(item);
}

void TFormDmxAudio::MarkBandList(int band, const std::string& refusal) {
  QLineEdit* edit = Edit[static_cast<size_t>(band)];
  edit->setStyleSheet(refusal.empty() ? QString() : QStringLiteral("background-color: rgb(255, 198, 198);"));
  edit->setToolTip(foundation::U(refusal));
}

// Parses the text again into a throwaway list just to find the refused item; the band itself was
// already updated, or left alone, while typing.
bool TFormDmxAudio::CheckBandList(int band) {
  QLineEdit* edit = Edit[static_cast<size_t>(band)];
  std::vector<uint16_t> channels;
  std::string refused;
  if (lighting::ParseChannelList(edit->text().toStdString(), &channels, &refused)) return true;
  // Not while the window goes away (the band keeps its list, as saved),
  // nor again when the box itself takes the focus from the edit.
  if (!isVisible() || naming_refusal_) return false;
  const std::string refusal = BandListRefusal(band, refused);
  MarkBandList(band, refusal);
  naming_refusal_ = true;
  foundation::MessageBoxCaption("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
  naming_refusal_ = false;
  edit->setFocus();
  return false;
}

// The mode is held twice: Music.logarithmic serves the level computation, logarithmic_ the labels,
// the refusal texts and the settings. Change the mode only through here so that they agree.
void TFormDmxAudio::SetBandMode(bool logarithmic) {
  logarithmic_ = logarithmic;
  Music.logarithmic = logarithmic;
  const QList<QAction*> modes = PaintBox1->actions();
  if (modes.size() == 2) modes[logarithmic ? 0 : 1]->setChecked(true);
  for (int i = 0; i < lighting::kMusicBands; ++i)
    LabelF[static_cast<size_t>(i)]->setText(foundation::U(lighting::MusicBandLabel(i, logarithmic)));
}

// Samples are joined from two bytes, low byte first: 0x34, 0x12 gives 0x1234 = 4660, and 0xFF,
// 0xFF gives -1 through the cast to int16_t. If the input has no full block to give, the previous
// samples are processed again.
void TFormDmxAudio::Timer1Timer() {
  if (AudioIn && AudioIn->IsStarted()) {
    std::array<uint8_t, lighting::kMusicSamples * 2> bytes{};
    if (AudioIn->PeekLatest(bytes.data(), static_cast<uint32_t>(bytes.size())))
      for (int i = 0; i < lighting::kMusicSamples; ++i)
        Samples[static_cast<size_t>(i)] = static_cast<int16_t>(bytes[static_cast<size_t>(2 * i)] |
                                                               (bytes[static_cast<size_t>(2 * i + 1)] << 8));
  }
  Process(Samples);
}

void TFormDmxAudio::Process(const std::array<int16_t, lighting::kMusicSamples>& samples) {
  // Both sliders are read on every tick, so moving one acts from the next tick without any
  // handler.
  Music.UpdateLevels(Music.BandValues(samples, TrackBar1->value()), TrackBarPik->value());
  PaintBox1->update();
  // This only changes the editor's frame; the editor's own timer finds the difference from what
  // was last sent. There is no frame to fill when the window was opened without an editor.
  if (editor_ && editor_->FrameDmx) Music.ApplyToFrame(editor_->FrameDmx->Frame);
}

void TFormDmxAudio::StartClick() {
  if (editor_) editor_->CheckBoxAuto->setChecked(true);
  ButtonStart->setEnabled(false);
  ButtonStop->setEnabled(true);
}

// Stops only the sending. The input, the bars and the writing into the editor's frame go on, so
// "Старт" resumes with the current levels.
void TFormDmxAudio::StopClick() {
  if (editor_) editor_->CheckBoxAuto->setChecked(false);
  ButtonStart->setEnabled(true);
  ButtonStop->setEnabled(false);
}

void TFormDmxAudio::closeEvent(QCloseEvent* event) {
  // The input is stopped before anything is stored; later ticks find it not started and read
  // nothing from it.
  if (AudioIn && AudioIn->IsOpen()) AudioIn->StopAndClose();
  if (ParamsIni) {
    TFastIniFile& ini = *ParamsIni;
    foundation::StoreForm(ini, kAudioSection, this);
    ini.WriteBool(kAudioSection, "Logaritm", logarithmic_);
    for (int i = 0; i < lighting::kMusicBands; ++i) {
      // With a stored "1,abc" the band drives nothing, and closing without a valid edit writes
      // "1,abc" back. Once a valid list is typed the kept text is dropped and the band's own
      // channels are written.
      const auto& stored = refused_stored_[static_cast<size_t>(i)];
      ini.WriteString(kAudioSection, "Col" + std::to_string(i),
                      stored ? *stored : lighting::ChannelListText(Music.channels[static_cast<size_t>(i)]));
    }
    ini.WriteInteger(kAudioSection, "Pos", TrackBar1->value());
    ini.WriteInteger(kAudioSection, "Pik", TrackBarPik->value());
  }
  QDialog::closeEvent(event);
}

void ShowColourMusic(TDmxChanEditForm* editor) {
  // Installs the sound card only when no device factories are present, so factories set up earlier
  // stay in use.
  if (!audio::AudioDeviceFactoriesInstalled()) audio::InstallSoundCardDevices();
  if (editor) editor->CheckBoxAuto->setChecked(true);
  TFormDmxAudio window(editor);
  // The window lives on the stack, so the global is valid only during the modal run and is cleared
  // before the window is destroyed.
  FormDmxAudio = &window;
  window.FormCreate();
  foundation::ExecModal(window);
  FormDmxAudio = nullptr;
}

}  // namespace lighting_ui
