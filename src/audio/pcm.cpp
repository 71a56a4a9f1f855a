/*
 * Checks PCM formats against fixed limits and gives the operator's text for each stream error.
 */
#include "audio/pcm.h"

namespace audio {

// A valid format has a frame of 1 to 32 bytes, so callers that test it first can divide by
// FrameBytes().
bool PcmFormat::Valid() const {
  return SampleRate >= 1 && SampleRate <= 384000 && Channels >= 1 && Channels <= 8 &&
         (BitsPerSample == 8 || BitsPerSample == 16 || BitsPerSample == 32);
}

std::string ErrorText(Error error) {
  switch (error) {
    case Error::None:
      return std::string();
    case Error::NoDevice:
      return "Звуковое устройство не найдено";
    case Error::FormatNotSupported:
      return "Формат звука не поддерживается устройством";
    case Error::DeviceFailed:
      return "Ошибка звукового устройства";
    case Error::Overrun:
      return "Переполнение буфера записи звука";
    case Error::FileOpen:
      return "Не удается открыть звуковой файл";
    case Error::FileFormat:
      return "Неверный формат звукового файла";
    case Error::FileWrite:
      return "Не удается записать звуковой файл";
  }
  // Reached only by a value outside the enumerators.
  return "Ошибка звука";
}

}  // namespace audio
