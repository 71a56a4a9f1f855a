/*
 * Puts a byte ring between the owner and a capture or playback device made by an installed
 * factory. Sound moves only when the owner calls: Available, Read and PeekLatest first pull from
 * the input device, and Write, Pending and FreeSpace push to the output device. The factories must
 * be installed before Open, and Open must succeed before Start, which sizes the buffers. lock_
 * guards the ring, g_factory_lock the two factories.
 */
#include "audio/real_audio.h"

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

std::mutex g_factory_lock;
SourceFactory g_sources;
SinkFactory g_sinks;

// Buffer length: whole frames of the requested size, at least one frame.
uint32_t BufferLengthFor(uint32_t requested, uint32_t frame) {
  if (frame == 0) return 0;
  const uint32_t length = frame * (requested / frame);
  return length == 0 ? frame : length;
}

// A ring smaller than one buffer becomes four buffers: 1000 with a buffer of 2048 gives 8192.
uint32_t RingSizeFor(uint32_t ring, uint32_t buffer_length) {
  if (ring == 0) ring = 32768;
  if (ring < buffer_length) ring = 4 * buffer_length;
  return ring;
}

}  // namespace

void SetAudioDeviceFactories(SourceFactory sources, SinkFactory sinks) {
  std::lock_guard guard(g_factory_lock);
  g_sources = std::move(sources);
  g_sinks = std::move(sinks);
}

bool AudioDeviceFactoriesInstalled() {
  std::lock_guard guard(g_factory_lock);
  // One of the two is enough, so true does not promise both directions.
  return g_sources != nullptr || g_sinks != nullptr;
}

void AudioRing::Allocate(uint32_t size) {
  bytes_.assign(size, 0);
  write_ = read_ = 0;
}

// Equal positions mean empty, so a ring filled to its last byte would count as 0. In a ring of
// 100, write_ 10 and read_ 80 give 30.
uint32_t AudioRing::Count() const {
  if (bytes_.empty()) return 0;
  return write_ >= read_ ? write_ - read_ : size() + write_ - read_;
}

// Does not check the room: the caller keeps n within Free(). The ring must be allocated, because
// with a size of 0 each run would be empty and the loop would not end.
void AudioRing::Put(const uint8_t* data, uint32_t n) {
  while (n > 0) {
    // A run stops at the end of the storage, so data that wraps is copied in two parts.
    const uint32_t run = std::min(n, size() - write_);
    std::memcpy(bytes_.data() + write_, data, run);
    data += run;
    n -= run;
    write_ += run;
    if (write_ >= size()) write_ = 0;
  }
}

uint32_t AudioRing::Take(uint8_t* out, uint32_t n) {
  n = std::min(n, Count());
  uint32_t left = n;
  while (left > 0) {
    const uint32_t run = std::min(left, size() - read_);
    std::memcpy(out, bytes_.data() + read_, run);
    out += run;
    left -= run;
    read_ += run;
    if (read_ >= size()) read_ = 0;
  }
  return n;
}

// Moves the read position back so that bytes already taken can be read again. From position 10 in
// a ring of 100, going back 30 gives 100 - 20 = 80. Nothing here checks that so many bytes were
// taken before.
void AudioRing::Rewind(uint32_t n) {
  if (bytes_.empty()) return;
  n %= size();
  read_ = read_ >= n ? read_ - n : size() - (n - read_);
}

// Copies the n bytes written last, whether or not they have been taken, and leaves the read
// position alone. With write_ at 10 and a ring of 100, 30 bytes come from 80 to 99 and then 0 to
// 9.
bool AudioRing::Peek(uint8_t* out, uint32_t n) const {
  if (bytes_.empty() || n == 0 || n > size()) return false;
  uint32_t from = write_ >= n ? write_ - n : size() - (n - write_);
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = bytes_[from++];
    if (from >= size()) from = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------

RealAudioIn::RealAudioIn(uint32_t ring_size, uint32_t buffer_size, uint32_t buffer_count)
    : ring_size_(ring_size), requested_(buffer_size), count_(buffer_count == 0 ? 8 : buffer_count) {}

RealAudioIn::~RealAudioIn() {
  // If this Stop fails, started_ stays true and Close stops the device once more before releasing
  // it.
  if (started_) Stop();
  if (device_) Close();
}

bool RealAudioIn::Open(int device) {
  // An open device is kept, whatever number is asked for; changing it needs Close first.
  if (device_) return true;
  const PcmFormat format{SampleRate, Channels, BitsPerSample};
  SourceFactory factory;
  {
    std::lock_guard guard(g_factory_lock);
    // The factory is copied under the lock and called outside it, so making a device does not
    // block other users of the factories.
    factory = g_sources;
  }
  if (!format.Valid()) {
    last_error_ = Error::FormatNotSupported;
    return false;
  }
  device_ = factory ? factory(device, format) : nullptr;
  if (!device_) {
    last_error_ = Error::NoDevice;
    return false;
  }
  last_error_ = Error::None;
  return true;
}

bool RealAudioIn::Start() {
  if (!device_) return false;
  if (started_) return true;
  total_ = 0;
  const uint32_t frame = PcmFormat{SampleRate, Channels, BitsPerSample}.FrameBytes();
  buffer_length_ = BufferLengthFor(requested_, frame);
  if (buffer_length_ == 0) return false;
  {
    std::lock_guard guard(lock_);
    // The input ring is allocated only once and kept over later starts, unlike the output ring.
    if (!ring_.allocated()) ring_.Allocate(RingSizeFor(ring_size_, buffer_length_));
  }
  buffer_.assign(buffer_length_, 0);
  if (!device_->Start()) {
    last_error_ = device_->LastError();
    return false;
  }
  started_ = true;
  return true;
}

bool RealAudioIn::Stop() {
  if (!device_) return false;
  if (!started_) return true;
  const bool stopped = device_->Stop();
  {
    std::lock_guard guard(lock_);
    // Waiting sound is dropped even if the device failed to stop. In that case started_ stays
    // true, so Stop can be tried again.
    ring_.Drop();
  }
  if (!stopped) {
    last_error_ = device_->LastError();
    return false;
  }
  started_ = false;
  return true;
}

bool RealAudioIn::Close() {
  if (!device_) return true;
  if (started_) device_->Stop();
  started_ = false;
  device_.reset();
  return true;
}

// Moves whole buffers from the device into the ring, at most count_ * 4 in one call, so 32 for a
// count of 8; less than one buffer stays in the device. The bound ends the loop even if the device
// keeps delivering.
void RealAudioIn::TakeFromDevice() {
  if (!device_ || !started_ || buffer_length_ == 0) return;
  // The device hands over whole driver buffers, count_ of them at most per look.
  for (uint32_t k = 0; k < count_ * 4 && device_->Available() >= buffer_length_; ++k) {
    const size_t got = device_->Read(buffer_);
    if (got == 0) break;
    std::lock_guard guard(lock_);
    uint32_t length = static_cast<uint32_t>(got);
    if (length > ring_.Free()) {
      // On overrun the waiting bytes give way to the new buffer, so the reader goes on with the
      // latest sound. If even the emptied ring is too small, only the start of the buffer is kept.
      overrun_ = true;
      ring_.Drop();
      if (length > ring_.Free()) length = ring_.Free();
    }
    ring_.Put(buffer_.data(), length);
    total_ += length;
  }
  if (device_->LastError() != Error::None) last_error_ = device_->LastError();
}

uint32_t RealAudioIn::Available() {
  TakeFromDevice();
  std::lock_guard guard(lock_);
  return ring_.Count();
}

uint32_t RealAudioIn::Read(uint8_t* destination, uint32_t n) {
  // Pulled before lock_ is taken, because TakeFromDevice takes that lock itself.
  TakeFromDevice();
  std::lock_guard guard(lock_);
  if (!destination) return 0;
  return ring_.Take(destination, n);
}

// Empties the ring only: sound still waiting in the device arrives with the next pull.
void RealAudioIn::Discard() {
  std::lock_guard guard(lock_);
  ring_.Drop();
}

void RealAudioIn::Rewind(uint32_t n) {
  std::lock_guard guard(lock_);
  ring_.Rewind(n);
}

bool RealAudioIn::PeekLatest(uint8_t* destination, uint32_t n) {
  if (!device_ || !started_ || !destination) return false;
  // The pull comes first so that the copy ends with the newest sound the device has given.
  TakeFromDevice();
  std::lock_guard guard(lock_);
  return ring_.Peek(destination, n);
}

// ---------------------------------------------------------------------------

RealAudioOut::RealAudioOut(uint32_t ring_size, uint32_t buffer_size, uint32_t buffer_count)
    : ring_size_(ring_size), requested_(buffer_size), count_(buffer_count == 0 ? 8 : buffer_count) {}

RealAudioOut::~RealAudioOut() {
  if (started_) Stop();
  if (device_) Close();
}

bool RealAudioOut::Open(int device) {
  if (device_) return true;
  const PcmFormat format{SampleRate, Channels, BitsPerSample};
  SinkFactory factory;
  {
    std::lock_guard guard(g_factory_lock);
    factory = g_sinks;
  }
  if (!format.Valid()) {
    last_error_ = Error::FormatNotSupported;
    return false;
  }
  device_ = factory ? factory(device, format) : nullptr;
  if (!device_) {
    last_error_ = Error::NoDevice;
    return false;
  }
  last_error_ = Error::None;
  return true;
}

bool RealAudioOut::Start() {
  if (!device_) return false;
  if (started_) return true;
  const uint32_t frame = PcmFormat{SampleRate, Channels, BitsPerSample}.FrameBytes();
  buffer_length_ = BufferLengthFor(requested_, frame);
  if (buffer_length_ == 0) return false;
  {
    std::lock_guard guard(lock_);
    // Every start allocates the ring anew, so its size follows the current format and no old sound
    // is left in it.
    ring_.Allocate(RingSizeFor(ring_size_, buffer_length_));
  }
  buffer_.assign(buffer_length_, 0);
  if (!device_->Start()) {
    last_error_ = device_->LastError();
    return false;
  }
  started_ = true;
  return true;
}

bool RealAudioOut::Stop() {
  if (!device_) return false;
  if (!started_) return true;
  const bool stopped = device_->Stop();
  {
    std::lock_guard guard(lock_);
    ring_.Clear();
  }
  // Unlike the input, the output counts as stopped even when the device reports a failure, which
  // is passed on in last_error_ and the result.
  started_ = false;
  if (!stopped) last_error_ = device_->LastError();
  return stopped;
}

bool RealAudioOut::Close() {
  if (!device_) return true;
  if (started_) device_->Stop();
  started_ = false;
  device_.reset();
  return true;
}

// Only whole buffers go to the device: with a buffer of 1024 and 1500 bytes waiting, one goes and
// 476 stay until later writes complete the next.
void RealAudioOut::TopUp() {
  if (!device_ || !started_ || buffer_length_ == 0) return;
  std::lock_guard guard(lock_);
  // No more than the buffer count waits in the device: what it holds is
  // already past Clear, and the owner reckons its play position with the
  // count's worth of sound still to come out of the card.
  const size_t most = static_cast<size_t>(count_) * buffer_length_;
  // With a count of 8 and buffers of 1024 the limit is 8192, so another buffer goes while at most
  // 7168 are pending. FreeSpace is asked before Take because the device's Write accepts all or
  // nothing.
  while (ring_.Count() >= buffer_length_ && device_->FreeSpace() >= buffer_length_ &&
         device_->Pending() + buffer_length_ <= most) {
    ring_.Take(buffer_.data(), buffer_length_);
    if (!device_->Write(buffer_)) {
      last_error_ = device_->LastError();
      break;
    }
  }
}

bool RealAudioOut::Write(const uint8_t* source, uint32_t n) {
  if (!source || n == 0) return false;
  {
    std::lock_guard guard(lock_);
    // All or nothing: if n does not fit, nothing is queued. Before the first Start there is no
    // ring, so the call fails.
    if (!ring_.allocated() || n > ring_.Free()) return false;
    ring_.Put(source, n);
  }
  // Called after the guard's scope has ended, because TopUp takes lock_ itself.
  TopUp();
  return true;
}

// Counts the bytes left in the ring after topping up; what the device already holds is not
// included.
uint32_t RealAudioOut::Pending() {
  TopUp();
  std::lock_guard guard(lock_);
  return ring_.Count();
}

uint32_t RealAudioOut::FreeSpace() {
  TopUp();
  std::lock_guard guard(lock_);
  return ring_.Free();
}

// Sound already handed to the device still plays.
void RealAudioOut::Clear() {
  std::lock_guard guard(lock_);
  ring_.Clear();
}

}  // namespace audio
