#include "intercom/ui/register_intercom.h"

#include <QDialog>

#include <memory>
#include <string>

#include "audio/card/sound_card.h"
#include "audio/real_audio.h"
#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/typed_number.h"
#include "intercom/vti_device.h"
#include "services/current_connection.h"
#include "site/site_list.h"
#include "intercom/ui/audio_records_form.h"
#include "intercom/ui/lzi_test_frame.h"
#include "intercom/ui/setup_ruf47gw_form.h"
#include "intercom/ui/speak_form.h"
#include "intercom/ui/test_audio_form.h"
#include "intercom/ui/vti_form.h"

void intercom_ui::RegisterIntercom() {
  intercom::RegisterVtiDevice();
  devkit::AddWindowOpener(device_VTI::kVtiType, [](QWidget* main_window, rs_device& device, int32_t) {
    std::string error;
    int32_t port = 0;
    if (!device.connect_main(&error, &port)) {
      ShowErrorMessage("%s", error.c_str());
      return;
    }
    {
      TFormVti window(main_window, static_cast<uint8_t>(port));
      FormVti = &window;
      foundation::ExecModal(window);
    }
    FormVti = nullptr;
    device.disconnect_main();
  });
  devkit::DirectToolEntry vti;
  vti.status = "Работа c модулем ВТИ...";
  vti.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<TFormVti>(owner, port);
    FormVti = window.get();
    return window;
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aVTI", QString::fromUtf8("ВТИ ..."), vti);
  // The line search's "Разговор..." on an FNV-M connection: the talk window
  // on the unit's address, modal.
  // The talk and the audio test capture and play on the sound card (unless
  // a stand-in card is there already).
  if (!audio::AudioDeviceFactoriesInstalled()) audio::InstallSoundCardDevices();
  devkit::AddMenuEntry(devkit::MenuPath(devkit::kAdditionalMenu), "aTestAudio", QString::fromUtf8("Тест аудио ..."),
                       [](const devkit::MenuContext& at) { ShowTestAudioWindow(at.main_window); });
  // The ФНВ menu: the talk recordings on the current controller's card, and
  // the voice gateway of the selected site (its address; the ray is the
  // site's gateway port number).
  const devkit::MenuPath fnv(devkit::kFnvMenu);
  devkit::AddMenuEntry(fnv, "aAudioRecords", QString::fromUtf8("Записи разговоров ..."), [](const devkit::MenuContext& at) {
    TFormAudioRecords window(at.main_window, CurrentConnection);
    foundation::ExecModal(window);
  });
  devkit::AddMenuEntry(fnv, "aSetupRuf47Gw", QString::fromUtf8("Настройка голосового шлюза ..."),
                       [](const devkit::MenuContext& at) {
                         std::string host = "127.0.0.1";
                         uint32_t ray = 1;
                         if (at.site_index >= 0 && at.site_index < SiteCount) {
                           const SObjectRecord& site = SiteRecords[at.site_index];
                           host = site.NetworkText.substr(0, site.NetworkText.find(':'));
                           if (const auto number = foundation::ReadFieldInteger(site.SerialText, 0, 255))
                             ray = static_cast<uint32_t>(*number);
                         }
                         ShowVoiceGatewaySetup(at.main_window, ray, host);
                       });
  devkit::AddLineToolWindow(devkit::LineTool::kTalk, [](QWidget* owner, int32_t, uint8_t address) {
    TFormSpeak window(owner, address, TalkConnection());
    return foundation::ExecModal(window);
  });
  // "Разговор..." of the instrument list on an intercom panel ("Панель
  // ЗОД-Видео"), on the line address its connection gave.
  constexpr uint32_t kIntercomPanelType = 33;
  devkit::AddInstrumentTool(devkit::InstrumentTool::kTalk, kIntercomPanelType,
                            [](QWidget* main_window, rs_device&, int32_t line) {
                              TFormSpeak window(main_window, static_cast<uint8_t>(line), TalkConnection());
                              foundation::ExecModal(window);
                              return false;
                            });
  devkit::AddLineToolView(devkit::LineTool::kTalk, [](QWidget* owner, int32_t, uint8_t address) {
    return MakeSpeakToolView(owner, address);
  });
  // The step list of the talk unit's production test window.
  RegisterLziTestFrame();
}
