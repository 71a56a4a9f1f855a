#pragma once
// Sound capture and playback through rings, over the audio seam (pcm.h):
// RealAudioIn takes captured frames from a PcmSource into a ring from which
// its owner takes whole blocks, RealAudioOut keeps a PcmSink fed from a ring
// its owner writes blocks into. The device's frames move in driver-sized
// buffers (the requested buffer size rounded down to whole frames) whenever
// the owner looks at the ring.
//
// Ring arithmetic: unread = write - read (wrapping), free = size - unread -
// 1, so one byte always stays empty and a full ring is never taken for an
// empty one.
//
// The devices come from a factory: the program installs the sound card's
// (audio/multimedia), the tests a fake device.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/pcm.h"

namespace audio {

// A device of the chosen number (-1: the default one) in the format, or
// none when there is no such device.
using SourceFactory = std::function<std::unique_ptr<PcmSource>(int device, const PcmFormat& format)>;
using SinkFactory = std::function<std::unique_ptr<PcmSink>(int device, const PcmFormat& format)>;
void SetAudioDeviceFactories(SourceFactory sources, SinkFactory sinks);
// Whether factories are installed (a test's fake card, or the sound card).
bool AudioDeviceFactoriesInstalled();

// The byte ring of both directions.
class AudioRing {
 public:
  void Allocate(uint32_t size);  // empties it
  bool allocated() const { return !bytes_.empty(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t Count() const;
  uint32_t Free() const { return bytes_.empty() ? 0 : size() - Count() - 1; }
  // Appends n bytes (the caller checked Free).
  void Put(const uint8_t* data, uint32_t n);
  // Takes min(n, Count) bytes; the number taken.
  uint32_t Take(uint8_t* out, uint32_t n);
  void Drop() { read_ = write_; }
  void Clear() { read_ = write_ = 0; }
  void Rewind(uint32_t n);
  // The n most recent bytes, oldest first, without taking them.
  bool Peek(uint8_t* out, uint32_t n) const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t write_ = 0;
  uint32_t read_ = 0;
};

class RealAudioIn {
 public:
  RealAudioIn(uint32_t ring_size, uint32_t buffer_size, uint32_t buffer_count);
  ~RealAudioIn();

  uint32_t SampleRate = 8000;
  uint16_t BitsPerSample = 16;
  uint16_t Channels = 1;

  bool Open(int device);
  bool OpenDefault() { return Open(-1); }
  bool Start();
  bool Stop();
  bool Close();
  bool OpenAndStart() { return OpenDefault() && Start(); }
  bool StopAndClose() {
    const bool stopped = Stop();
    return Close() && stopped;
  }

  uint32_t Available();
  uint32_t Read(uint8_t* destination, uint32_t n);
  void Discard();
  void Rewind(uint32_t n);
  bool PeekLatest(uint8_t* destination, uint32_t n);

  bool IsOpen() const { return device_ != nullptr; }
  bool IsStarted() const { return started_; }
  bool Overrun() const { return overrun_; }
  uint64_t BytesCaptured() const { return total_; }
  uint32_t BufferLength() const { return buffer_length_; }
  Error LastError() const { return last_error_; }
  std::string ErrorText() const { return audio::ErrorText(last_error_); }

 private:
  // Moves whole driver buffers from the device into the ring.
  void TakeFromDevice();

  uint32_t ring_size_;
  uint32_t requested_;
  uint32_t count_;
  std::unique_ptr<PcmSource> device_;
  std::mutex lock_;
  AudioRing ring_;
  uint32_t buffer_length_ = 0;
  bool started_ = false;
  bool overrun_ = false;
  uint64_t total_ = 0;
  Error last_error_ = Error::None;
  std::vector<uint8_t> buffer_;
};

class RealAudioOut {
 public:
  RealAudioOut(uint32_t ring_size, uint32_t buffer_size, uint32_t buffer_count);
  ~RealAudioOut();

  uint32_t SampleRate = 8000;
  uint16_t BitsPerSample = 16;
  uint16_t Channels = 1;

  bool Open(int device);
  bool OpenDefault() { return Open(-1); }
  bool Start();
  bool Stop();
  bool Close();
  bool OpenAndStart() { return OpenDefault() && Start(); }
  bool StopAndClose() {
    const bool stopped = Stop();
    return Close() && stopped;
  }

  // All n bytes or nothing (also nothing for n 0).
  bool Write(const uint8_t* source, uint32_t n);
  uint32_t Pending();
  uint32_t FreeSpace();
  void Clear();

  bool IsOpen() const { return device_ != nullptr; }
  bool IsStarted() const { return started_; }
  uint32_t BufferLength() const { return buffer_length_; }
  Error LastError() const { return last_error_; }

 private:
  // Hands whole driver buffers from the ring to the device while it takes
  // them and holds fewer than the buffer count; an underrun waits silently
  // for the next whole buffer.
  void TopUp();

  uint32_t ring_size_;
  uint32_t requested_;
  uint32_t count_;
  std::unique_ptr<PcmSink> device_;
  std::mutex lock_;
  AudioRing ring_;
  uint32_t buffer_length_ = 0;
  bool started_ = false;
  Error last_error_ = Error::None;
  std::vector<uint8_t> buffer_;
};

}  // namespace audio
