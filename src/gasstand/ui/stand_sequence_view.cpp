// The stand window's side of the ramp sequence: the output word, stage and
// status texts, message lines, the alarm window, the run's file, the
// remaining time and repeat panels, and the tick that feeds the sequence
// and the pressure graph from the link's last reply.

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>

#include "foundation/sound/wave_playback.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/ui/error_window.h"
#include "gasstand/ui/irbas_stend.h"

namespace gasstand_ui {

using foundation::U;

namespace {

class WindowSequenceView final : public gasstand::SequenceView {
 public:
  explicit WindowSequenceView(TIrbasStend& w) : w_(w) {}
  void SetOutputWord(uint16_t word) override { w_.SetOutputWord(word); }
  void ShowStageText(const std::string& text) override { w_.ShowStageText(text); }
  void MessageLine(const std::string& line) override { w_.ListBoxDebug->addItem(U(line)); }
  void ShowStatus1(const std::string& text) override { w_.StatusPanels[1]->setText(U(text)); }
  void ShowError(const std::string& line1, const std::string& line2) override { ShowIrbasError(&w_, line1, line2); }
  void TakeCompensationChoices(gasstand::STAND_SETTINGS& run) override { w_.TakeCompensationChoices(run); }
  void ReadEnvironment(gasstand::STAND_SETTINGS& settings) override {
    // A refused entry leaves the value the settings had.
    w_.ReadEnvironmentEdits(settings);
  }
  std::string SaveRun() override {
    gasstand::CalibrationHead& head = w_.CalibHead();
    head = w_.Sequence().head;
    const std::string path = w_.NewCalibrationFileName();
    return w_.SaveCalibrationFile(path) ? path : std::string();
  }
  void ShowRepeats(int runs_left) override {
    w_.PanelTestRepeat->setText(U("Повторов " + std::to_string(runs_left)));
    w_.PanelTestRepeat->setVisible(runs_left > 0);
  }
  void ShowRestSeconds(int seconds) override {
    if (seconds < 0) {
      w_.PanelRest->hide();
      return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    w_.PanelRest->setText(U(std::string("Осталось ") + text));
    w_.PanelRest->show();
  }
  void SetInfoColour(int colour) override {
    if (colour < 0) {
      w_.PanelInfo->setStyleSheet({});
      return;
    }
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    w_.PanelInfo->setStyleSheet(QString("background-color: %1;").arg(c.name()));
  }
  void ShowInfoPanel() override { w_.PanelInfo->setVisible(w_.Store().window.PanelInfo); }
  void RepaintRamp() override {
    for (QTableWidget* grid : {w_.StringGrid1, w_.StringGrid2}) grid->viewport()->update();
  }
  void PlayEnd() override { w_.PlayWave("End.wav"); }
  void StopActiveRamp() override { w_.StopRamp(w_.Run().ramp1 ? 1 : 2); }
  std::string TimeOfDay() const override { return QTime::currentTime().toString("hh:mm:ss").toStdString(); }

 private:
  TIrbasStend& w_;
};

double DaysNow() {
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  return static_cast<double>(zero.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

}  // namespace

void TIrbasStend::InstallSequence() {
  sequence_view_ = std::make_unique<WindowSequenceView>(*this);
  sequence_ = std::make_unique<gasstand::StandSequence>(
      *run_, *places_, store_.settings, *sequence_view_,
      [] { return static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch()); }, [] { return DaysNow(); });
}

void TIrbasStend::PlayWave(const std::string& name) {
  if (options_.play)
    options_.play(name);
  else
    PlayWaveFile(name);
}

void TIrbasStend::TimerRampaTimer() {
  // A box shown from a tick (a file that could not be written) must not
  // let the next tick run inside it.
  if (in_sequence_tick_ || !link_) return;
  in_sequence_tick_ = true;
  double t1 = 20.0, t2 = 20.0;
  const bool linked = link_->LinkOk();
  if (linked) {
    t1 = store_.temp1_table.Interpolate(link_->Temp1Code());
    t2 = store_.temp2_table.Interpolate(link_->Temp2Code());
  }
  ShowRampTemperatures(linked, t1, t2);
  const uint16_t pressure = link_->PressureCode();
  if (FrameGraph) FrameGraph->AddValue(pressure);
  sequence_->Tick(pressure, t1, t2);
  in_sequence_tick_ = false;
}

}  // namespace gasstand_ui
