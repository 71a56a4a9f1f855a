// The sound paths of the intercom: the program's own time per 16 ms audio
// frame (128 samples) through mu-law and through the G.721 coder, the talk
// through an FNV-M controller on a pseudo-terminal speaking 10,000
// microphone frames (CPU time of the whole process per frame, and the
// resident memory before and after), a card sector answer checked, and the
// largest WAV file the sound-file reader takes (64 MiB of samples) read as
// mu-law.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/g711.h"
#include "audio/g721.h"
#include "audio/mlaw_file.h"
#include "benchmark_flags.h"
#include "controllers/fnv_m_connection.h"
#include "echo_line.h"
#include "intercom/card_records.h"
#include "intercom/fnvm_talk.h"
#include "fixture_file.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/fake_pcm_device.h"
#include "sim/fnvm_stream_sim.h"

namespace {

// Key of this benchmark's entry in the COM port map. The talk benchmark stores the
// pseudo-terminal's path under it, and the connection opened by the name "81" finds the line
// there.
constexpr int kTalkBenchCom = 81;

// A sine of 8 samples per period and amplitude 10000: 0, 7071, 10000, 7071, 0, -7071 and so on.
// 128 samples hold 16 whole periods, so one frame played over and over joins without a jump.
std::vector<int16_t> Tone(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lrint(10000 * std::sin(2 * M_PI * i / 8.0)));
  return s;
}

// User plus system time of the whole process, all threads together, so a difference of two calls
// counts the talk thread, the simulator and the feeding loop alike.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_MulawFrame(benchmark::State& state) {
  const auto samples = Tone(128);
  uint8_t codes[128];
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 128; ++i) codes[i] = audio::LinearToMulaw(samples[i]);
    for (int i = 0; i < 128; ++i) sum += audio::MulawToLinear(codes[i]);
    // The sum depends on each decoded sample, so handing it over keeps the compiler from dropping
    // the conversions.
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("compress and expand 128 samples (16 ms)");
}
ORMIX_BENCHMARK(BM_MulawFrame);

void BM_G721Frame(benchmark::State& state) {
  const auto samples = Tone(128);
  // The coder is adaptive: each side carries its own state from sample to sample. Both are set up
  // once, outside the loop, so later frames continue the same stream, and the decoder must take
  // each code in the order the encoder made it.
  audio::G72xState encoder, decoder;
  audio::G72xInitState(encoder);
  audio::G72xInitState(decoder);
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 128; ++i) sum += audio::G721Decode(audio::G721Encode(samples[i], audio::kG72xLinear, encoder), audio::kG72xLinear, decoder);
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("encode and decode 128 samples (16 ms)");
}
ORMIX_BENCHMARK(BM_G721Frame);

void BM_CardSectorAnswer(benchmark::State& state) {
  std::vector<uint8_t> answer = {1, 2, 7, 0, 0, 0};
  for (int i = 0; i < 512; ++i) answer.push_back(static_cast<uint8_t>(i * 7));
  uint8_t sum = 0;
  // The sum leaves out the first two bytes and wraps at 256. The 512 data bytes add up to 0 modulo
  // 256, so the check byte comes out as 7. With 6 bytes ahead of the data and the sum behind it,
  // the answer is 519 bytes long.
  for (size_t i = 2; i < answer.size(); ++i) sum = static_cast<uint8_t>(sum + answer[i]);
  answer.push_back(sum);
  uint8_t sector[512];
  for (auto _ : state) benchmark::DoNotOptimize(intercom::ParseSectorAnswer(answer, 7, sector));
  state.SetLabel("one 519-byte answer checked (line time at 115200 Bd: 45 ms)");
}
ORMIX_BENCHMARK(BM_CardSectorAnswer);

void BM_LargestWavAsMulaw(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "talk_audio_bench_64m.wav").string();
  // One 16-bit sample below the reader's limit.
  const uint32_t data = audio::kMaxWavDataLength - 2;
  std::string image = "RIFF";
  // Appends the low n bytes of v, lowest first, as WAV headers want them: le(16000, 4) gives 80 3E
  // 00 00.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) image.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The RIFF length counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk,
  // 8 of the data chunk's header, then the samples.
  le(36 + data, 4);
  image += "WAVEfmt ";
  // Format chunk of 16 bytes: PCM, one channel, 8000 samples and so 16000 bytes a second, 2 bytes
  // per sample frame, 16 bits per sample.
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(8000, 4);
  le(16000, 4);
  le(2, 2);
  le(16, 2);
  image += "data";
  le(data, 4);
  image.resize(image.size() + data, '\x10');
  bench::WriteFixtureFile(path, image);
  image.clear();
  // clear() alone keeps the capacity; this asks for the 64 MiB back before the timed reads.
  image.shrink_to_fit();
  // Mu-law takes one byte per 16-bit sample, hence half the data length. A read that stores fewer
  // is reported as an error.
  std::vector<uint8_t> out(data / 2);
  for (auto _ : state) {
    size_t stored = 0;
    benchmark::DoNotOptimize(audio::ReadWavAsMulaw(path, out.data(), out.size(), &stored));
    if (stored != out.size()) state.SkipWithError("short read");
  }
  std::filesystem::remove(path);
  state.SetLabel("64 MiB of 16-bit samples");
}
ORMIX_BENCHMARK(BM_LargestWavAsMulaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The talk thread speaking the microphone through the controller: 10,000
// frames of 128 samples.
void BM_TalkSpeaking10000Frames(benchmark::State& state) {
  sim::FnvmStreamSim unit;
  unit.KeepAudio(false);
  // The callback holds a reference to unit, so unit is declared first and outlives the line.
  EchoLine line(B115200, [&](const uint8_t* bytes, size_t n) { return unit.Feed(std::vector<uint8_t>(bytes, bytes + n)); });
  // The current map is copied and extended, because SetComPortMap is given a whole map and other
  // entries should stay in it.
  std::map<int, std::string> map = sys::GetComPortMap();
  map[kTalkBenchCom] = line.path();
  sys::SetComPortMap(map);
  sim::FakeSoundCard card(1, 1 << 22);
  std::vector<uint8_t> frame;
  for (int16_t s : Tone(128)) {
    // Samples go in as bytes, low byte first: 7071 (0x1B9F) becomes 9F 1B.
    frame.push_back(static_cast<uint8_t>(s & 0xFF));
    frame.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  for (auto _ : state) {
    TFNV_MConnection connection(std::to_string(kTalkBenchCom));
    if (!connection.Open()) {
      state.SkipWithError("no line");
      return;
    }
    intercom::TFnvmAudioThread talk(&connection, 5, 0);
    talk.AutoSwitch = false;
    talk.Resume();
    while (!talk.Listening()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    talk.SpeakRequest = true;
    // Both ends must have switched, the thread out of listening and the simulator into speaking,
    // before the baselines below are taken; otherwise the change of mode would count as frame
    // time.
    while (talk.Listening() || unit.CurrentMode() != sim::FnvmStreamSim::Mode::kSpeaking)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    long rss_before = 0;
    const double cpu_before = CpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    const size_t audio_before = unit.AudioCount();
    for (int i = 0; i < 10000; ++i) {
      card.source()->Capture(frame);
      if (i == 1000) rss_before = ResidentKb();  // after the rings and buffers have grown
      // Capture is called without pacing, so every 64th frame waits for the simulator. At i = 191,
      // 192 frames are in and the wait lasts until 64 have arrived, leaving a lead of at most 128
      // frames.
      if (i % 64 == 63 && i >= 128) {
        // The microphone runs ahead of the line no more than 64 frames.
        while (unit.AudioCount() < audio_before + size_t(i - 127) * 128)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    while (unit.AudioCount() < audio_before + 9000 * 128) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Clocks and memory are read before TerminateAndWait, so the thread's shutdown stays out of
    // the figures.
    const double cpu = CpuSeconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    const long rss_after = ResidentKb();
    talk.TerminateAndWait();
    state.counters["cpu_us_per_frame_all_threads"] = cpu / 10000 * 1e6;
    state.counters["wall_us_per_frame"] = wall / 10000 * 1e6;
    state.counters["rss_at_1000_kb"] = static_cast<double>(rss_before);
    state.counters["rss_after_kb"] = static_cast<double>(rss_after);
  }
  state.SetLabel("frames of 16 ms through a pseudo-terminal; CPU includes the simulator");
}
ORMIX_BENCHMARK(BM_TalkSpeaking10000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
