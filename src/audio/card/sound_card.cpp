/*
 * Lists the sound card's devices and makes PCM streams on them through the functions of the late
 * sound module. Each path first checks that the module is there and otherwise gives an empty list
 * or a null stream. Installing only registers two factories; a device is made when one of them
 * runs.
 */
#include "audio/card/sound_card.h"

#include <memory>

#include "audio/real_audio.h"
#include "foundation/sound/late_sound.h"

namespace audio {
namespace {

std::vector<std::string> DeviceNames(bool inputs) {
  std::vector<std::string> names;
  if (!foundation::LateSoundOrLogWhy()) return names;
  // The callback captures nothing so that it converts to a plain function pointer; the list
  // travels as the context.
  foundation::LateSound().device_names(
      inputs, [](void* context, const char* name) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
      &names);
  return names;
}

// The cast is unchecked, so the make function must match Stream. The returned pointer takes
// ownership.
template <typename Stream>
std::unique_ptr<Stream> MakeStream(foundation::MakePcmStreamFunction make, int device, const PcmFormat& format) {
  return std::unique_ptr<Stream>(
      static_cast<Stream*>(make(format.SampleRate, format.Channels, format.BitsPerSample, 65536, device)));
}

}  // namespace

std::vector<std::string> InputDeviceNames() { return DeviceNames(true); }
std::vector<std::string> OutputDeviceNames() { return DeviceNames(false); }

void InstallSoundCardDevices() {
  SetAudioDeviceFactories(
      [](int device, const PcmFormat& format) -> std::unique_ptr<PcmSource> {
        if (!foundation::LateSoundOrLogWhy()) return nullptr;
        return MakeStream<PcmSource>(foundation::LateSound().make_pcm_source, device, format);
      },
      [](int device, const PcmFormat& format) -> std::unique_ptr<PcmSink> {
        if (!foundation::LateSoundOrLogWhy()) return nullptr;
        return MakeStream<PcmSink>(foundation::LateSound().make_pcm_sink, device, format);
      });
}

}  // namespace audio
