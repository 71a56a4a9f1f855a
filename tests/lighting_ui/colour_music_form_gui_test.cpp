// The colour-music window opened by the channel editor's "Цветомузыка" on
// a fake sound card: a 1 kHz tone captured drives the channels of its band
// in the editor's frame, "Старт"/"Стоп" tick the editor's live write, the
// lists are kept as parsed; without a capture device the window opens with
// the box "Не удалось начать запись" and stays usable.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "lighting/ui/colour_music_form.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/frame_dmx.h"
#include "sim/fake_pcm_device.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

std::vector<uint8_t> ToneBytes(double hz, double amplitude, int samples) {
  std::vector<uint8_t> out;
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000.0)));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

}  // namespace

TEST(DmxColourMusic, ToneDrivesTheChannelsOfItsBand) {
  testsupport::EnsureApp();
  sim::FakeSoundCard card;
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  lighting_ui::TDmxChanEditForm editor(nullptr, frame);
  editor.FormCreate();
  editor.Timer1->stop();
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* music = dynamic_cast<lighting_ui::TFormDmxAudio*>(&dialog);
    EXPECT_NE(music, nullptr);
    if (!music) return int{QDialog::Rejected};
    ran = true;
    music->Timer1->stop();
    EXPECT_EQ(lighting_ui::FormDmxAudio, music);
    EXPECT_EQ(music->windowTitle().toStdString(), "DMX  Цветомузыка");
    EXPECT_TRUE(editor.CheckBoxAuto->isChecked());
    EXPECT_FALSE(music->ButtonStart->isEnabled());
    EXPECT_EQ(music->Edit[6]->text().toStdString(), "3");
    // Band 6 (1-2 kHz) alone on channel 10, the others on 20.
    for (int i = 0; i < 8; ++i) {
      const std::string list = i == 6 ? "10" : "20";
      music->Edit[static_cast<size_t>(i)]->setText(QString::fromStdString(list));
      emit music->Edit[static_cast<size_t>(i)]->textEdited(QString::fromStdString(list));
    }
    music->TrackBar1->setValue(240);
    EXPECT_NE(card.source(), nullptr);
    if (!card.source()) return int{QDialog::Rejected};
    const std::vector<uint8_t> tone = ToneBytes(1000, 8000, 2048);
    card.source()->Capture(tone);
    editor.FrameDmx->Frame.Value[30] = 77;
    music->Timer1Timer();
    const auto& v = editor.FrameDmx->Frame.Value;
    EXPECT_GT(v[9], 0) << "the tone's band";
    EXPECT_GT(v[9], v[19]) << "band 6 is the loudest";
    EXPECT_EQ(v[30], 77) << "a channel in no band keeps its value";
    music->StopClick();
    EXPECT_FALSE(editor.CheckBoxAuto->isChecked());
    EXPECT_TRUE(music->ButtonStart->isEnabled());
    music->Edit[0]->setText("1, 5;7");
    emit music->Edit[0]->textEdited(music->Edit[0]->text());
    music->show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(*music, "lighting_colour_music").empty());
    music->close();
    return int{QDialog::Accepted};
  });
  editor.mColorMusic->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(lighting_ui::FormDmxAudio, nullptr);
  if (ParamsIni) {
    EXPECT_EQ(ParamsIni->ReadString("FormDmxAudio", "Col0", ""), "1,5,7");
    EXPECT_EQ(ParamsIni->ReadInteger("FormDmxAudio", "Pos", 0), 240);
  }
}

// A band list with an item that is no channel, or with more channels than a
// band takes, is refused: the band keeps its channels (the sound drives no
// channel of the refused text), leaving the box names the band and the item
// or the limit, and the saved list is the one before.
TEST(DmxColourMusic, RefusedBandListDrivesAndStoresNothing) {
  testsupport::EnsureApp();
  sim::FakeSoundCard card;
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  lighting_ui::TDmxChanEditForm editor(nullptr, frame);
  editor.FormCreate();
  editor.Timer1->stop();
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* music = dynamic_cast<lighting_ui::TFormDmxAudio*>(&dialog);
    if (!music) return int{QDialog::Rejected};
    ran = true;
    music->Timer1->stop();
    music->show();
    const auto type = [music](int band, const std::string& text) {
      QLineEdit* edit = music->Edit[static_cast<size_t>(band)];
      edit->setText(QString::fromStdString(text));
      emit edit->textEdited(edit->text());
    };
    // Band 2 (60-125 Hz) on channel 3, the others on 20.
    for (int i = 0; i < 8; ++i) type(i, i == 2 ? "3" : "20");
    music->TrackBar1->setValue(240);
    if (!card.source()) return int{QDialog::Rejected};
    // More channels than a band takes (once cut to the first 256, which
    // put the tone on channels 1 and 7 too).
    std::string channels_257;
    for (int c = 1; c <= 257; ++c) channels_257 += std::to_string(c) + ",";
    const struct {
      std::string text;
      std::string item;
      std::string refusal;
    } slips[] = {
        {"7x", "«7x»", "от 1 до 512"},
        {"7, 600", "«600»", "от 1 до 512"},
        {"1-7", "«1-7»", "от 1 до 512"},
        {channels_257, "не более 256 каналов", "не более 256 каналов"},
    };
    for (const auto& slip : slips) {
      SCOPED_TRACE(slip.item);
      type(2, slip.text);
      EXPECT_EQ(music->Music.channels[2], (std::vector<uint16_t>{2})) << "nothing stored";
      EXPECT_NE(music->Edit[2]->toolTip().toStdString().find(slip.item), std::string::npos) << "the box is marked";
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect(slip.item, IDOK);
      emit music->Edit[2]->editingFinished();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      const std::string box = dialogs.Shown().empty() ? std::string() : dialogs.Shown()[0].text;
      EXPECT_EQ(box.rfind("Полоса 60-125 гц: ", 0), 0u) << box;
      EXPECT_NE(box.find(slip.refusal), std::string::npos) << box;
      // The tone of band 2 reaches channel 3 only.
      editor.FrameDmx->Frame.Value.fill(77);
      card.source()->Capture(ToneBytes(100, 8000, 2048));
      music->Timer1Timer();
      EXPECT_NE(editor.FrameDmx->Frame.Value[2], 77) << "the band's own channel";
      EXPECT_EQ(editor.FrameDmx->Frame.Value[0], 77);
      EXPECT_EQ(editor.FrameDmx->Frame.Value[6], 77) << "nothing sent to channel 7";
    }
    music->close();
    return int{QDialog::Accepted};
  });
  editor.mColorMusic->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(ran);
  if (ParamsIni) EXPECT_EQ(ParamsIni->ReadString("FormDmxAudio", "Col2", ""), "3");
}

TEST(DmxColourMusic, NoCaptureDeviceShowsTheBoxAndStaysUsable) {
  testsupport::EnsureApp();
  // A machine without a capture device.
  audio::SetAudioDeviceFactories([](int, const audio::PcmFormat&) { return std::unique_ptr<audio::PcmSource>(); },
                                 [](int, const audio::PcmFormat&) { return std::unique_ptr<audio::PcmSink>(); });
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  frame.Value[2] = 9;
  lighting_ui::TDmxChanEditForm editor(nullptr, frame);
  editor.FormCreate();
  editor.Timer1->stop();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK);
  lighting_ui::TFormDmxAudio music(&editor);
  EXPECT_FALSE(music.FormCreate());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Не удалось начать запись");
  EXPECT_FALSE(dialogs.Shown()[0].text.empty());
  EXPECT_TRUE(music.Edit[0]->text().isEmpty()) << "the lists stay empty";
  music.Timer1Timer();
  EXPECT_EQ(editor.FrameDmx->Frame.Value[2], 9) << "nothing from sound";
  music.StartClick();
  EXPECT_TRUE(editor.CheckBoxAuto->isChecked());
  music.Timer1->stop();
  audio::SetAudioDeviceFactories(nullptr, nullptr);
}

// A stored band list that is no channel list drives no channel and marks
// its box; closing the window keeps it in the settings as it was stored,
// not as the empty list the band drove meanwhile, while a band typed anew
// stores its new list.
TEST(DmxColourMusic, ARefusedStoredBandListIsKeptAsStored) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  ini.WriteString("FormDmxAudio", "Col4", "7x");
  ini.WriteString("FormDmxAudio", "Col5", "4");
  sim::FakeSoundCard card;
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  lighting_ui::TDmxChanEditForm editor(nullptr, frame);
  editor.FormCreate();
  editor.Timer1->stop();
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* music = dynamic_cast<lighting_ui::TFormDmxAudio*>(&dialog);
    if (!music) return int{QDialog::Rejected};
    ran = true;
    music->Timer1->stop();
    EXPECT_EQ(music->Edit[4]->text().toStdString(), "7x");
    EXPECT_TRUE(music->Music.channels[4].empty()) << "the damaged list drives no channel";
    EXPECT_FALSE(music->Edit[4]->toolTip().isEmpty()) << "its box is marked";
    music->Edit[5]->setText("9");
    emit music->Edit[5]->textEdited(music->Edit[5]->text());
    music->close();
    return int{QDialog::Accepted};
  });
  editor.mColorMusic->trigger();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ini.ReadString("FormDmxAudio", "Col4", ""), "7x");
  EXPECT_EQ(ini.ReadString("FormDmxAudio", "Col5", ""), "9");
  ParamsIni = saved;
}

// Esc and the window's buttons end it as its close box does: the capture
// stops and the settings are saved (the band typed, the slider's place).
TEST(DmxColourMusic, EscStopsTheCaptureAndSavesTheSettings) {
  testsupport::EnsureApp();
  const struct {
    const char* way;
    void (*end)(QDialog&);
  } ways[] = {
      {"Esc",
       [](QDialog& d) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &esc);
       }},
      {"reject", [](QDialog& d) { d.reject(); }},
      {"accept", [](QDialog& d) { d.accept(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    testsupport::TempDir dir;
    TFastIniFile ini(dir.File("params.ini"));
    TFastIniFile* saved = ParamsIni;
    ParamsIni = &ini;
    sim::FakeSoundCard card;
    lighting::DMX512FRAME frame;
    frame.Len = 512;
    lighting_ui::TDmxChanEditForm editor(nullptr, frame);
    editor.FormCreate();
    editor.Timer1->stop();
    bool ran = false;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* music = dynamic_cast<lighting_ui::TFormDmxAudio*>(&dialog);
      if (!music) return int{QDialog::Rejected};
      ran = true;
      music->Timer1->stop();
      music->show();
      EXPECT_TRUE(music->AudioIn->IsOpen());
      music->Edit[5]->setText("9");
      emit music->Edit[5]->textEdited(music->Edit[5]->text());
      music->TrackBar1->setValue(200);
      way.end(*music);
      EXPECT_FALSE(music->isVisible());
      EXPECT_FALSE(music->AudioIn->IsOpen()) << "the capture stops with the window";
      return music->result();
    });
    editor.mColorMusic->trigger();
    foundation::SetModalRunner(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ini.ReadString("FormDmxAudio", "Col5", ""), "9");
    EXPECT_EQ(ini.ReadInteger("FormDmxAudio", "Pos", 0), 200);
    ParamsIni = saved;
  }
}
