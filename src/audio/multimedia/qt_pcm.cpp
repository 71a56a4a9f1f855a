/*
 * Joins Qt Multimedia devices to the PCM source and sink interfaces, with a PcmQueue between the
 * device's thread and the reader or writer. On capture, readyRead leads to TakeFromDevice, which
 * stores into the queue that Read empties. On playback, Write fills the queue and a timer has
 * FeedDevice move as much as the device has room for. Start picks the device, checks the format
 * and resets queue, counters and error; Stop detaches the signals before it ends the device.
 * Errors stay in error_ until a later Start clears them.
 */
#include "audio/multimedia/qt_pcm.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace audio {

namespace {

// How often queued frames are handed to the output device: within one of
// the talks' 16 ms blocks.
constexpr int kFeedMs = 10;

// An underrun is not among these, so a sink whose queue runs dry is not reported as failed.
bool DeviceFailed(QAudio::Error error) {
  return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

}  // namespace

std::optional<QAudioFormat> ToQtFormat(const PcmFormat& format) {
  if (!format.Valid()) return std::nullopt;
  QAudioFormat qt;
  qt.setSampleRate(static_cast<int>(format.SampleRate));
  qt.setChannelCount(format.Channels);
  switch (format.BitsPerSample) {
    case 8:
      qt.setSampleFormat(QAudioFormat::UInt8);
      break;
    case 16:
      qt.setSampleFormat(QAudioFormat::Int16);
      break;
    // Valid() has let through only 8, 16 and 32 bits, so this case means 32.
    default:
      qt.setSampleFormat(QAudioFormat::Int32);
      break;
  }
  return qt;
}

namespace {

// The Qt format of `format` on `device`; nothing, with `error` set, when the
// format has no Qt form, there is no device or the device does not take it.
std::optional<QAudioFormat> DeviceFormat(const PcmFormat& format, const QAudioDevice& device, Error* error) {
  // The format is converted first, so an invalid one is reported as FormatNotSupported even when
  // there is no device. `error` is written only on failure.
  const std::optional<QAudioFormat> qt_format = ToQtFormat(format);
  if (!qt_format) {
    *error = Error::FormatNotSupported;
    return std::nullopt;
  }
  if (device.isNull()) {
    *error = Error::NoDevice;
    return std::nullopt;
  }
  if (!device.isFormatSupported(*qt_format)) {
    *error = Error::FormatNotSupported;
    return std::nullopt;
  }
  return qt_format;
}

}  // namespace

QtPcmSource::QtPcmSource(PcmFormat format, size_t queue_bytes, QObject* parent, int device)
    : QObject(parent), format_(format), device_number_(device), queue_(format.FrameBytes(), queue_bytes) {}

QtPcmSource::~QtPcmSource() { Stop(); }

bool QtPcmSource::Start() {
  if (started_) return true;
  const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
  // A number outside the list, such as the default -1, selects the system's default input.
  const QAudioDevice device = device_number_ >= 0 && device_number_ < inputs.size() ? inputs[device_number_]
                                                                                   : QMediaDevices::defaultAudioInput();
  Error refused = Error::None;
  const std::optional<QAudioFormat> qt_format = DeviceFormat(format_, device, &refused);
  if (!qt_format) {
    error_ = refused;
    return false;
  }
  error_ = Error::None;
  queue_.Clear();
  captured_bytes_ = 0;
  source_ = std::make_unique<QAudioSource>(device, *qt_format);
  // Connected before start(), so that state changes during the start are seen too.
  connect(source_.get(), &QAudioSource::stateChanged, this, [this] { DeviceStateChanged(); });
  // start() without an argument returns an I/O device that belongs to the QAudioSource. input_
  // therefore must not be deleted here and has to be cleared whenever source_ is reset.
  input_ = source_->start();
  if (!input_ || DeviceFailed(source_->error())) {
    error_ = Error::DeviceFailed;
    source_.reset();
    input_ = nullptr;
    return false;
  }
  connect(input_, &QIODevice::readyRead, this, [this] { TakeFromDevice(); });
  started_ = true;
  return true;
}

bool QtPcmSource::Stop() {
  if (!started_) return true;
  started_ = false;
  if (source_) {
    // Detached first, so that the state change caused by stop() does not reach DeviceStateChanged.
    source_->disconnect(this);
    source_->stop();
  }
  source_.reset();
  input_ = nullptr;
  // Captured frames not yet read are lost here, but captured_bytes_ stays, so Frames() keeps its
  // value until the next Start.
  queue_.Clear();
  return true;
}

void QtPcmSource::TakeFromDevice() {
  if (!input_) return;
  std::vector<uint8_t> block(static_cast<size_t>(std::max<qint64>(input_->bytesAvailable(), 0)));
  const qint64 n = input_->read(reinterpret_cast<char*>(block.data()), static_cast<qint64>(block.size()));
  if (n <= 0) return;
  // The device delivers whole frames; a stray part of one is dropped rather
  // than shifting every later sample.
  const std::span<const uint8_t> got(block.data(), static_cast<size_t>(n));
  // The clock counts whole frames taken from the device, even those the queue then drops: with
  // 4-byte frames, 10 bytes add 8.
  captured_bytes_ += got.size() - got.size() % format_.FrameBytes();
  if (queue_.Store(got) > 0) error_ = Error::Overrun;
}

void QtPcmSource::DeviceStateChanged() {
  if (source_ && DeviceFailed(source_->error())) error_ = Error::DeviceFailed;
}

QtPcmSink::QtPcmSink(PcmFormat format, size_t queue_bytes, QObject* parent, int device)
    : QObject(parent), format_(format), device_number_(device), queue_(format.FrameBytes(), queue_bytes) {}

QtPcmSink::~QtPcmSink() { Stop(); }

bool QtPcmSink::Start() {
  if (started_) return true;
  const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
  // As for the source, a number outside the list selects the default device.
  const QAudioDevice device = device_number_ >= 0 && device_number_ < outputs.size() ? outputs[device_number_]
                                                                                    : QMediaDevices::defaultAudioOutput();
  Error refused = Error::None;
  const std::optional<QAudioFormat> qt_format = DeviceFormat(format_, device, &refused);
  if (!qt_format) {
    error_ = refused;
    return false;
  }
  error_ = Error::None;
  queue_.Clear();
  handed_bytes_ = 0;
  played_bytes_ = 0;
  sink_ = std::make_unique<QAudioSink>(device, *qt_format);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this] { DeviceStateChanged(); });
  // The returned I/O device belongs to the sink, so output_ is valid only as long as sink_ lives.
  output_ = sink_->start();
  if (!output_ || DeviceFailed(sink_->error())) {
    error_ = Error::DeviceFailed;
    sink_.reset();
    output_ = nullptr;
    return false;
  }
  // The timer is made once, as a child of this object, and used again by later starts; a second
  // connect would feed the device twice per tick.
  if (!feed_timer_) {
    feed_timer_ = new QTimer(this);
    connect(feed_timer_, &QTimer::timeout, this, [this] { FeedDevice(); });
  }
  feed_timer_->start(kFeedMs);
  started_ = true;
  return true;
}

bool QtPcmSink::Stop() {
  if (!started_) return true;
  started_ = false;
  if (feed_timer_) feed_timer_->stop();
  if (sink_) {
    // Detached first, so that stopping does not call DeviceStateChanged.
    sink_->disconnect(this);
    sink_->stop();
  }
  sink_.reset();
  output_ = nullptr;
  queue_.Clear();
  return true;
}

// Refused while stopped, since Start empties the queue and frames queued before it would be lost.
bool QtPcmSink::Write(std::span<const uint8_t> frames) { return started_ && queue_.Write(frames); }

void QtPcmSink::FeedDevice() {
  if (!sink_ || !output_) return;
  const size_t room = static_cast<size_t>(std::max<qsizetype>(sink_->bytesFree(), 0));
  std::vector<uint8_t> block(room);
  // No more than the device has room for, so that it takes all of it.
  const size_t n = queue_.Read(block);
  if (n > 0) {
    const qint64 written = output_->write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(n));
    if (written > 0) handed_bytes_ += static_cast<uint64_t>(written);
  }
  // This runs on ticks without new frames too, so the play clock moves on while the device empties
  // its buffer. With 32000 bytes handed over, a buffer of 16000 and 12000 free, 4000 still wait
  // and 28000 count as played.
  const qsizetype buffered = std::max<qsizetype>(sink_->bufferSize() - sink_->bytesFree(), 0);
  // The limit keeps the unsigned subtraction below from wrapping if the device reports more
  // waiting than it was given.
  const uint64_t in_device = std::min<uint64_t>(static_cast<uint64_t>(buffered), handed_bytes_);
  played_bytes_ = handed_bytes_ - in_device;
}

void QtPcmSink::DeviceStateChanged() {
  if (sink_ && DeviceFailed(sink_->error())) error_ = Error::DeviceFailed;
}

}  // namespace audio
