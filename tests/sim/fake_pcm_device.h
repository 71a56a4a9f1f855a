#pragma once
// A sound card for the tests: a capture device the test feeds with frames
// and a playback device that keeps every frame it was given, both behind the
// audio seam, and the factories that hand them to RealAudioIn/RealAudioOut.
// Safe to use from a talk thread and the test at once.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/pcm.h"
#include "audio/real_audio.h"

namespace sim {

class FakePcmSource final : public audio::PcmSource {
 public:
  explicit FakePcmSource(audio::PcmFormat format) : format_(format) {}
  audio::PcmFormat Format() const override { return format_; }
  bool Start() override {
    std::lock_guard g(m_);
    started_ = true;
    return true;
  }
  bool Stop() override {
    std::lock_guard g(m_);
    started_ = false;
    queued_.clear();
    return true;
  }
  bool Started() const override {
    std::lock_guard g(m_);
    return started_;
  }
  uint64_t Frames() const override {
    std::lock_guard g(m_);
    return captured_ / format_.FrameBytes();
  }
  audio::Error LastError() const override { return audio::Error::None; }
  size_t Read(std::span<uint8_t> out) override {
    std::lock_guard g(m_);
    const size_t frame = format_.FrameBytes();
    const size_t n = std::min(out.size(), queued_.size()) / frame * frame;
    std::copy_n(queued_.begin(), n, out.begin());
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  size_t Available() const override {
    std::lock_guard g(m_);
    return queued_.size();
  }
  // The microphone hears these bytes (only while started).
  void Capture(std::span<const uint8_t> bytes) {
    std::lock_guard g(m_);
    if (!started_) return;
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    captured_ += bytes.size();
  }

 private:
  const audio::PcmFormat format_;
  mutable std::mutex m_;
  bool started_ = false;
  std::vector<uint8_t> queued_;
  uint64_t captured_ = 0;
};

// Every frame the playback devices of a card were given, kept beyond each
// device's life; written by a talk thread while a test reads it.
struct PlayedLog {
  std::mutex m;
  std::vector<uint8_t> bytes;
};

class FakePcmSink final : public audio::PcmSink {
 public:
  // `log`, when given, also keeps every frame played (it outlives the sink).
  FakePcmSink(audio::PcmFormat format, size_t capacity, std::shared_ptr<PlayedLog> log = nullptr)
      : format_(format), capacity_(capacity), log_(std::move(log)) {}
  audio::PcmFormat Format() const override { return format_; }
  bool Start() override {
    std::lock_guard g(m_);
    started_ = true;
    return true;
  }
  bool Stop() override {
    std::lock_guard g(m_);
    started_ = false;
    return true;
  }
  bool Started() const override {
    std::lock_guard g(m_);
    return started_;
  }
  uint64_t Frames() const override {
    std::lock_guard g(m_);
    return played_.size() / format_.FrameBytes();
  }
  audio::Error LastError() const override { return audio::Error::None; }
  bool Write(std::span<const uint8_t> frames) override {
    std::lock_guard g(m_);
    if (frames.empty() || frames.size() % format_.FrameBytes() != 0 || frames.size() > capacity_ - waiting_)
      return false;
    played_.insert(played_.end(), frames.begin(), frames.end());
    if (log_) {
      std::lock_guard l(log_->m);
      log_->bytes.insert(log_->bytes.end(), frames.begin(), frames.end());
    }
    waiting_ += frames.size();
    return true;
  }
  size_t FreeSpace() const override {
    std::lock_guard g(m_);
    return capacity_ - waiting_;
  }
  size_t Pending() const override {
    std::lock_guard g(m_);
    return waiting_;
  }
  // The loudspeaker plays up to n bytes of what waits.
  void Play(size_t n) {
    std::lock_guard g(m_);
    waiting_ -= std::min(n, waiting_);
  }
  std::vector<uint8_t> Played() const {
    std::lock_guard g(m_);
    return played_;
  }

 private:
  const audio::PcmFormat format_;
  const size_t capacity_;
  mutable std::mutex m_;
  bool started_ = false;
  size_t waiting_ = 0;
  std::vector<uint8_t> played_;
  std::shared_ptr<PlayedLog> log_;
};

// Installs factories that hand out fake devices and keeps the last ones
// made; device numbers above `devices` - 1 are refused. Uninstalls on
// destruction.
class FakeSoundCard {
 public:
  explicit FakeSoundCard(int devices = 1, size_t sink_capacity = 4096) {
    audio::SetAudioDeviceFactories(
        [this, devices](int device, const audio::PcmFormat& f) -> std::unique_ptr<audio::PcmSource> {
          if (device >= devices) return nullptr;
          auto s = std::make_unique<FakePcmSource>(f);
          std::lock_guard g(m_);
          source_ = s.get();
          ++sources_made_;
          return s;
        },
        [this, devices, sink_capacity](int device, const audio::PcmFormat& f) -> std::unique_ptr<audio::PcmSink> {
          if (device >= devices) return nullptr;
          auto s = std::make_unique<FakePcmSink>(f, sink_capacity, log_);
          std::lock_guard g(m_);
          sink_ = s.get();
          return s;
        });
  }
  ~FakeSoundCard() { audio::SetAudioDeviceFactories(nullptr, nullptr); }
  FakeSoundCard(const FakeSoundCard&) = delete;
  FakeSoundCard& operator=(const FakeSoundCard&) = delete;

  // The last devices made (owned by their RealAudioIn/RealAudioOut).
  FakePcmSource* source() {
    std::lock_guard g(m_);
    return source_;
  }
  FakePcmSink* sink() {
    std::lock_guard g(m_);
    return sink_;
  }
  // Every frame any playback device of this card was given.
  std::vector<uint8_t> PlayedByAll() {
    std::lock_guard l(log_->m);
    return log_->bytes;
  }

 private:
  std::mutex m_;
  FakePcmSource* source_ = nullptr;
  FakePcmSink* sink_ = nullptr;
  int sources_made_ = 0;
  std::shared_ptr<PlayedLog> log_ = std::make_shared<PlayedLog>();
};

}  // namespace sim
