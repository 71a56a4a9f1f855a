#pragma once
// TSetupRuf47GwForm, "Настройка голосового шлюза": tunes the voice
// gateway's automatic direction switching of a ray (threshold, signal and
// silence intervals), shows the ray's state and sound level every 200 ms
// and switches the direction by hand with the Space key
// (intercom/ruf47gw_client.h).

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "intercom/ruf47gw_client.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

class TSetupRuf47GwForm final : public ormix_dialog {
 public:
  // `port` other than 4000 only for tests.
  TSetupRuf47GwForm(QWidget* owner, uint32_t ray, const std::string& host,
                    uint16_t port = intercom::kVoiceGatewayPort);
  ~TSetupRuf47GwForm() override;

  void TimerTimer();
  void SliderChanged();
  void DefaultButtonClick();
  intercom::TRuf47gwClient& Client() { return *client_; }

  QLabel* VersionLabel = nullptr;
  QLabel* StateLabel = nullptr;
  QLabel* InfoLabel = nullptr;
  QProgressBar* LevelGauge = nullptr;
  QSlider* ThresholdTB = nullptr;
  QSlider* SignalDeadbandTB = nullptr;
  QSlider* SilenceDeadbandTB = nullptr;
  QLabel* ThresholdLabel = nullptr;
  QLabel* SignalDeadbandLabel = nullptr;
  QLabel* SilenceDeadbandLabel = nullptr;
  QPushButton* DefaultButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QTimer* Timer = nullptr;

  // Previews the keys of the whole application while the window is active.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowValues();

  std::unique_ptr<intercom::TRuf47gwClient> client_;
  intercom::GatewaySdp sdp_{50, 100, 500};  // as last read from, or written to, the gateway
  bool showing_ = false;                    // the sliders are being set from sdp_
};

// The program's one setup window: shown again while it exists.
void ShowVoiceGatewaySetup(QWidget* owner, uint32_t ray, const std::string& host);
extern TSetupRuf47GwForm* SetupRuf47GwForm;
