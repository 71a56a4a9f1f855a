#pragma once
// The audio seam on the sound card through Qt Multimedia: an input device
// as a PcmSource, an output device as a PcmSink. Linked only into the
// program's module of late sound (src/app/late_sound), which makes them for
// audio/card/sound_card.h.
//
// The object, its Start and Stop and the device belong to the thread that
// made it, which runs an event loop (the main thread). Read, Write,
// Available, FreeSpace, Pending, Frames and LastError may be called from any
// other thread too (a talk thread): captured and queued frames wait in a
// PcmQueue between the two.

#include <QAudioFormat>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/pcm.h"
#include "audio/pcm_queue.h"

class QAudioSink;
class QAudioSource;
class QIODevice;
class QTimer;

namespace audio {

// The Qt form of a PCM format; empty for a format that is not Valid().
std::optional<QAudioFormat> ToQtFormat(const PcmFormat& format);

class QtPcmSource final : public QObject, public PcmSource {
 public:
  // Captured frames wait in a queue of `queue_bytes`; when the owner reads
  // too late the oldest are dropped and LastError becomes Overrun.
  explicit QtPcmSource(PcmFormat format, size_t queue_bytes = 65536, QObject* parent = nullptr, int device = -1);
  ~QtPcmSource() override;

  PcmFormat Format() const override { return format_; }
  bool Start() override;
  bool Stop() override;
  bool Started() const override { return started_; }
  uint64_t Frames() const override { return format_.Valid() ? captured_bytes_ / format_.FrameBytes() : 0; }
  Error LastError() const override { return error_; }
  size_t Read(std::span<uint8_t> out) override { return queue_.Read(out); }
  size_t Available() const override { return queue_.Size(); }

 private:
  void TakeFromDevice();
  void DeviceStateChanged();

  const PcmFormat format_;
  const int device_number_;
  PcmQueue queue_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* input_ = nullptr;
  std::atomic<bool> started_{false};
  std::atomic<uint64_t> captured_bytes_{0};
  std::atomic<Error> error_{Error::None};
};

class QtPcmSink final : public QObject, public PcmSink {
 public:
  // Written frames wait in a queue of `queue_bytes` until the device takes
  // them; a queue that runs dry is an underrun: the device waits silently
  // for the next frames.
  explicit QtPcmSink(PcmFormat format, size_t queue_bytes = 65536, QObject* parent = nullptr, int device = -1);
  ~QtPcmSink() override;

  PcmFormat Format() const override { return format_; }
  // Starts with an empty queue.
  bool Start() override;
  bool Stop() override;
  bool Started() const override { return started_; }
  // Frames the device has played: those handed to it minus those still in
  // its own buffer.
  uint64_t Frames() const override { return format_.Valid() ? played_bytes_ / format_.FrameBytes() : 0; }
  Error LastError() const override { return error_; }
  bool Write(std::span<const uint8_t> frames) override;
  size_t FreeSpace() const override { return queue_.FreeSpace(); }
  size_t Pending() const override { return queue_.Size(); }

 private:
  void FeedDevice();
  void DeviceStateChanged();

  const PcmFormat format_;
  const int device_number_;
  PcmQueue queue_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* output_ = nullptr;
  QTimer* feed_timer_ = nullptr;
  std::atomic<bool> started_{false};
  uint64_t handed_bytes_ = 0;  // on the object's thread
  std::atomic<uint64_t> played_bytes_{0};
  std::atomic<Error> error_{Error::None};
};

}  // namespace audio
