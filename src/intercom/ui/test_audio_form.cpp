/*
 * Records from a chosen sound input to a headerless file and plays that file, or a WAV file, on a
 * chosen output. The buttons only open and close devices and load sounds; the bytes move in
 * Timer1Timer, which empties the capture ring into recording_ and feeds sound_ into the playback
 * ring. A non-null capture_ means recording and a non-null playback_ means playing. Both kinds of
 * playback share sound_ and handed_, so the order is StopPlayback, then load sound_, then
 * StartPlayback. StopRecording turns recording_ into the file that PlayRecording reads.
 */
#include "intercom/ui/test_audio_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <new>

#include "audio/mlaw_file.h"
#include "audio/sound_file_read.h"
#include "audio/card/sound_card.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/window_params.h"
#include "platform/safe_file.h"

// Set by Build and reset by the destructor, and then only if it still points to the form being
// destroyed.
TFormTestAudio* FormTestAudio = nullptr;

namespace {

constexpr const char* kTestAudioSection = "FormTestAudio";
// Bytes taken from the capture ring at a time. At 44100 Hz, 16-bit mono (88200 bytes a second) a
// piece fills in about 93 ms, so the level bar moves once in several 20 ms ticks.
constexpr size_t kTestAudioTransfer = 8192;
// Most bytes given to the playback ring in one write, and the free room the ring must have before
// a write is tried.
constexpr size_t kTestAudioFeed = 4096;

QString TestAudioText(const std::string& text) { return QString::fromStdString(text); }

std::string DefaultTestSound() { return (std::filesystem::path(DataFolder) / "Wave" / "test_8k.wav").string(); }

// Fills the box and selects the saved device by name, ignoring case. box->count() is read before
// the item is added, so it is that item's index: with "A" and "B" listed and "b" saved, it is 1. A
// saved name that is not found, or is empty, leaves the first device selected.
void FillDeviceList(QComboBox* box, const std::vector<std::string>& names, const std::string& chosen) {
  int selected = 0;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (QString::compare(TestAudioText(name), TestAudioText(chosen), Qt::CaseInsensitive) == 0) selected = box->count();
    box->addItem(TestAudioText(name));
  }
  if (box->count() > 0) box->setCurrentIndex(selected);
}

}  // namespace

void ShowTestAudioWindow(QWidget* owner) {
  // close() runs closeEvent at once, so the old form has let go of its devices and saved its
  // choices before the new one reads them in Build.
  if (FormTestAudio) FormTestAudio->close();
  auto* form = new TFormTestAudio(owner);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
}

TFormTestAudio::TFormTestAudio(QWidget* owner) : ormix_dialog(owner) {
  Build(audio::InputDeviceNames(), audio::OutputDeviceNames());
}

TFormTestAudio::TFormTestAudio(QWidget* owner, std::vector<std::string> inputs, std::vector<std::string> outputs)
    : ormix_dialog(owner) {
  Build(std::move(inputs), std::move(outputs));
}

void TFormTestAudio::Build(std::vector<std::string> inputs, std::vector<std::string> outputs) {
  FormTestAudio = this;
  setObjectName("FormTestAudio");
  setWindowTitle(QString::fromUtf8("Тест аудио"));
  auto* layout = new QVBoxLayout(this);

  auto* in_group = new QGroupBox(QString::fromUtf8("Ввод звука"), this);
  auto* in_layout = new QGridLayout(in_group);
  auto* in_device = new QGroupBox(QString::fromUtf8("Аудиоустройство ввода звука"), in_group);
  auto* in_device_layout = new QVBoxLayout(in_device);
  ComboBoxIn = new QComboBox(in_device);
  in_device_layout->addWidget(ComboBoxIn);
  ProgressBarMic = new QProgressBar(in_group);
  // Matches the peak Timer1Timer computes, which runs from 0 to the largest 16-bit sample.
  ProgressBarMic->setRange(0, 32767);
  ProgressBarMic->setTextVisible(false);
  BtnMic = new QPushButton(QString::fromUtf8("Запись"), in_group);
  BtnPlayMic = new QPushButton(QString::fromUtf8("Воспроизведение"), in_group);
  // Stays off until a recording has been stopped in this window, even when a file from an earlier
  // run exists.
  BtnPlayMic->setEnabled(false);
  in_layout->addWidget(in_device, 0, 0, 1, 2);
  in_layout->addWidget(ProgressBarMic, 1, 0, 1, 2);
  in_layout->addWidget(BtnMic, 2, 0);
  in_layout->addWidget(BtnPlayMic, 2, 1);
  layout->addWidget(in_group);

  auto* out_group = new QGroupBox(QString::fromUtf8("Вывод звука"), this);
  auto* out_layout = new QGridLayout(out_group);
  auto* out_device = new QGroupBox(QString::fromUtf8("Аудиоустройство вывода звука"), out_group);
  auto* out_device_layout = new QVBoxLayout(out_device);
  ComboBoxOut = new QComboBox(out_device);
  out_device_layout->addWidget(ComboBoxOut);
  EditFn = new QLineEdit(out_group);
  EditFn->setReadOnly(true);
  ButtonSel = new QPushButton("...", out_group);
  BtnPlayFile = new QPushButton(QString::fromUtf8("Воспроизведение"), out_group);
  ButtonDef = new QPushButton("Def", out_group);
  out_layout->addWidget(out_device, 0, 0, 1, 3);
  out_layout->addWidget(new QLabel(QString::fromUtf8("Звуковой файл"), out_group), 1, 0);
  out_layout->addWidget(EditFn, 1, 1);
  out_layout->addWidget(ButtonSel, 1, 2);
  out_layout->addWidget(BtnPlayFile, 2, 0, 1, 2);
  out_layout->addWidget(ButtonDef, 2, 2);
  layout->addWidget(out_group);

  StatusBar = new QStatusBar(this);
  for (QLabel*& panel : StatusPanels) {
    panel = new QLabel(StatusBar);
    StatusBar->addWidget(panel, 1);
  }
  layout->addWidget(StatusBar);

  Timer1 = new QTimer(this);
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  connect(BtnMic, &QPushButton::clicked, this, [this] {
    if (Recording()) StopRecording();
    else StartRecording();
  });
  connect(BtnPlayMic, &QPushButton::clicked, this, [this] {
    // Playing() is true for either sound, so this button also stops a WAV file started with the
    // other one.
    if (Playing()) StopPlayback();
    else PlayRecording();
  });
  connect(BtnPlayFile, &QPushButton::clicked, this, [this] {
    if (Playing()) StopPlayback();
    else PlayFile();
  });
  connect(ButtonSel, &QPushButton::clicked, this, [this] {
    DialogRequest request;
    request.kind = "openfile";
    request.text = "Звуковые файлы (*.wav)|*.wav";
    request.value = EditFn->text().toStdString();
    const DialogAnswer answer = foundation::RunDialog(request);
    // A cancelled or empty answer keeps both the shown file and the saved one.
    if (answer.button != IDOK || answer.value.empty()) return;
    EditFn->setText(TestAudioText(answer.value));
    if (ParamsIni) ParamsIni->WriteString(kTestAudioSection, "Fn", answer.value);
  });
  connect(ButtonDef, &QPushButton::clicked, this, [this] {
    EditFn->setText(TestAudioText(DefaultTestSound()));
    if (ParamsIni) ParamsIni->WriteString(kTestAudioSection, "Fn", DefaultTestSound());
  });

  LoadFormParams(this);
  FillDeviceList(ComboBoxIn, inputs, ParamsIni ? ParamsIni->ReadString(kTestAudioSection, "AudioInDevice", "") : std::string());
  FillDeviceList(ComboBoxOut, outputs, ParamsIni ? ParamsIni->ReadString(kTestAudioSection, "AudioOutDevice", "") : std::string());
  EditFn->setText(TestAudioText(ParamsIni ? ParamsIni->ReadString(kTestAudioSection, "Fn", DefaultTestSound()) : DefaultTestSound()));
  // The timer runs until the destructor; with no device open a tick only tests two pointers.
  Timer1->start();
}

// Stops the sound itself, because a form deleted by its owner gets no closeEvent. The child
// widgets are still alive here (QWidget deletes them after this body), which matters because both
// stop methods change buttons.
TFormTestAudio::~TFormTestAudio() {
  Timer1->stop();
  StopPlayback();
  if (capture_) StopRecording();
  // A replaced form can be destroyed after its successor was built; without this test it would
  // clear the successor's pointer.
  if (FormTestAudio == this) FormTestAudio = nullptr;
}

void TFormTestAudio::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  StopPlayback();
  if (capture_) StopRecording();
  if (ParamsIni) {
    // The name is saved rather than the position, so the choice survives a changed device order.
    // An empty box leaves the saved name alone, so a run with no devices does not wipe it.
    if (ComboBoxIn->count() > 0 && ComboBoxIn->currentIndex() >= 0)
      ParamsIni->WriteString(kTestAudioSection, "AudioInDevice", ComboBoxIn->currentText().toStdString());
    if (ComboBoxOut->count() > 0 && ComboBoxOut->currentIndex() >= 0)
      ParamsIni->WriteString(kTestAudioSection, "AudioOutDevice", ComboBoxOut->currentText().toStdString());
  }
  QDialog::closeEvent(event);
}

std::string TFormTestAudio::RecordingFile() const {
  return (std::filesystem::path(DataFolder) / "audioin.dat").string();
}

std::string TFormTestAudio::StatusText(int panel) const { return StatusPanels[panel]->text().toStdString(); }

// Panel 0 carries messages and errors, panel 1 the count of recorded bytes. The index is not
// checked and must be 0 or 1.
void TFormTestAudio::SetStatus(int panel, const std::string& text) { StatusPanels[panel]->setText(TestAudioText(text)); }

void TFormTestAudio::StartRecording() {
  // A restart first finishes the running recording, including its file.
  if (capture_) StopRecording();
  recording_.clear();
  if (ComboBoxIn->count() == 0) return;
  // Held locally until both Open and Start succeed, so Recording() turns true only for a device
  // that has started. On failure the button keeps its text.
  auto capture = std::make_unique<audio::RealAudioIn>(65536, 256, 16);
  // The file has no header, so this format must stay equal to the constants in PlayRecording; a
  // change in one place alone would play at the wrong speed or as noise.
  capture->SampleRate = 44100;
  capture->BitsPerSample = 16;
  capture->Channels = 1;
  if (!capture->Open(ComboBoxIn->currentIndex()) || !capture->Start()) return;
  capture_ = std::move(capture);
  BtnMic->setText(QString::fromUtf8("Стоп"));
  // Reset here and not on stop, so RecordedBytes() still gives the last recording's size
  // afterwards.
  recorded_ = 0;
  BtnPlayMic->setEnabled(false);
}

void TFormTestAudio::StopRecording() {
  // Noted before capture_ is reset: a call with nothing running and nothing captured must not
  // delete the earlier file.
  const bool was_recording = capture_ != nullptr;
  if (capture_) capture_->StopAndClose();
  capture_.reset();
  // The new recording takes the last one's place: written whole, or, when
  // it came to less than one piece, the last one goes.
  if (!recording_.empty()) {
    if (!sys::WriteFileAtomically(RecordingFile(), recording_)) SetStatus(0, "Ошибка записи файла: " + RecordingFile());
  } else if (was_recording) {
    std::error_code ec;
    std::filesystem::remove(RecordingFile(), ec);
  }
  recording_.clear();
  // Gives the memory back, which adds up: one minute of sound is 5292000 bytes.
  recording_.shrink_to_fit();
  ProgressBarMic->setValue(0);
  BtnMic->setText(QString::fromUtf8("Запись"));
  BtnPlayMic->setEnabled(true);
}

// Both buttons change together because there is a single playback, and either of them stops it.
void TFormTestAudio::SetPlayButtons(bool playing) {
  const QString text = playing ? QString::fromUtf8("Стоп") : QString::fromUtf8("Воспроизведение");
  BtnPlayFile->setText(text);
  BtnPlayMic->setText(text);
}

// Expects sound_ to be loaded already and only opens the device; the first bytes go out on the
// next timer tick. playback_ is set only after Open and Start succeed.
bool TFormTestAudio::StartPlayback(uint32_t rate, uint16_t channels, uint16_t bits) {
  auto playback = std::make_unique<audio::RealAudioOut>(65536, 256, 16);
  playback->SampleRate = rate;
  playback->Channels = channels;
  playback->BitsPerSample = bits;
  if (ComboBoxOut->count() == 0 || !playback->Open(ComboBoxOut->currentIndex()) || !playback->Start()) {
    // The sound that cannot play is not kept.
    std::string().swap(sound_);
    return false;
  }
  playback_ = std::move(playback);
  handed_ = 0;
  SetPlayButtons(true);
  return true;
}

void TFormTestAudio::PlayRecording() {
  SetStatus(0, "");
  // Must come before sound_ is filled, since it empties sound_.
  StopPlayback();
  const std::string name = RecordingFile();
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return;
  // The file as long as it is now (it grows while a recording runs), and
  // never more than the read limit.
  std::string bytes;
  const audio::SoundRead read = audio::ReadSoundBytes(name, 0, audio::kMaxSoundRead + 1, bytes);
  if (read == audio::SoundRead::kTooLarge) {
    SetStatus(0, "Недостаточно памяти для файла:" + name);
    return;
  }
  if (read != audio::SoundRead::kRead) {
    SetStatus(0, "Ошибка открытия файла: " + name);
    return;
  }
  // An empty sound must not reach StartPlayback: Timer1Timer takes an empty sound_ as one that has
  // been handed over completely.
  if (bytes.empty()) {
    SetStatus(0, "Нет аудио в файле: " + name);
    return;
  }
  sound_ = std::move(bytes);
  if (StartPlayback(44100, 1, 16)) SetStatus(0, "Воспроизведение: 44100, 1, 16");
}

void TFormTestAudio::PlayFile() {
  SetStatus(0, "");
  StopPlayback();
  const std::string name = EditFn->text().toStdString();
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return;
  audio::WavFileInfo info;
  if (!audio::ParseWavFile(name, info)) {
    SetStatus(0, "Ошибка файла: " + name);
    return;
  }
  SetStatus(0, "Воспроизведение: " + std::to_string(info.Format.SampleRate) + ", " +
                   std::to_string(info.Format.Channels) + ", " + std::to_string(info.Format.BitsPerSample));
  // Turns the sample count into bytes, doubling for stereo and again for 16 bits: 8000 samples of
  // 16-bit stereo give 8000 * 2 * 2 = 32000 bytes.
  size_t length = info.SampleCount;
  if (info.Format.Channels == 2) length *= 2;
  if (info.Format.BitsPerSample == 16) length *= 2;
  if (length == 0) {
    SetStatus(0, "Нет аудио в файле: " + name);
    return;
  }
  // Only the samples are read, no more than the file holds after the data
  // offset; a file cut short plays what it holds, the rest is silence.
  std::string data;
  const audio::SoundRead read = audio::ReadSoundBytes(name, info.DataOffset, length, data);
  if (read == audio::SoundRead::kTooLarge) {
    SetStatus(0, "Недостаточно памяти для файла:" + name);
    return;
  }
  if (read != audio::SoundRead::kRead) {
    SetStatus(0, "Ошибка открытия файла: " + name);
    return;
  }
  try {
    // The buffer gets the full computed length, not the length read: with 32000 bytes expected and
    // 20000 read, the last 12000 stay zero. A length too big for memory ends in a message instead
    // of an exception leaving the click handler.
    sound_.assign(length, '\0');
  } catch (const std::bad_alloc&) {
    SetStatus(0, "Недостаточно памяти для файла:" + name);
    return;
  }
  // Fits because the read above was limited to `length`, the size of sound_.
  std::copy(data.begin(), data.end(), sound_.begin());
  StartPlayback(info.Format.SampleRate, info.Format.Channels, info.Format.BitsPerSample);
}

// May be called with nothing playing; it then just resets the shared state and the button texts.
void TFormTestAudio::StopPlayback() {
  if (playback_) playback_->StopAndClose();
  playback_.reset();
  sound_.clear();
  sound_.shrink_to_fit();
  handed_ = 0;
  SetPlayButtons(false);
}

void TFormTestAudio::Timer1Timer() {
  if (capture_ && capture_->IsOpen() && capture_->Available() >= kTestAudioTransfer) {
    std::string taken;
    uint8_t block[kTestAudioTransfer];
    int16_t peak = 0;
    while (capture_->Available() >= kTestAudioTransfer) {
      capture_->Read(block, kTestAudioTransfer);
      // Joins two bytes, low one first, into a signed sample: 0x34, 0x12 gives 0x1234 = 4660. The
      // peak starts at 0, so only positive samples raise it.
      for (size_t i = 0; i + 1 < kTestAudioTransfer; i += 2) peak = std::max<int16_t>(peak, static_cast<int16_t>(block[i] | (block[i + 1] << 8)));
      taken.append(reinterpret_cast<const char*>(block), kTestAudioTransfer);
    }
    // The recording is kept whole and saved when it stops.
    recording_ += taken;
    recorded_ += taken.size();
    ProgressBarMic->setValue(peak);
    SetStatus(1, "Записано: " + std::to_string(recorded_));
  }
  if (playback_ && playback_->IsOpen()) {
    // Writes until the ring lacks room for a full piece; a refused write leaves handed_ as it was,
    // so the same bytes are tried on the next tick. A 10000-byte sound goes out as 4096, 4096 and
    // 1808.
    while (handed_ < sound_.size() && playback_->FreeSpace() >= kTestAudioFeed) {
      const size_t n = std::min(kTestAudioFeed, sound_.size() - handed_);
      if (!playback_->Write(reinterpret_cast<const uint8_t*>(sound_.data()) + handed_, static_cast<uint32_t>(n))) break;
      handed_ += n;
    }
    // Once all bytes are handed over the memory is released, and the empty sound_ marks that only
    // the ring is left to play.
    if (handed_ >= sound_.size() && !sound_.empty()) {
      sound_.clear();
      sound_.shrink_to_fit();
      handed_ = 0;
    }
    // Waits for the ring to run dry before closing the device; stopping right after the last write
    // would cut off the end.
    if (sound_.empty() && playback_->Pending() == 0) StopPlayback();
  }
}
