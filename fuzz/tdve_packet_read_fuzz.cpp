// The TDV-E worker's poll of its blocks on arbitrary line answers: the
// first byte picks the blocks polled, whether the bad-CRC count is read, a
// packet to send and a noise reading asked for; the rest are the blocks'
// answers (fuzz/line_answers.h), the status (always answered), the counts
// and every byte of every packet heard among them. The worker runs on its
// own thread until the answers are used up. Every packet it hands on came from a polled
// block, holds at most 128 bytes and is counted; the link quality stays a
// percentage.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "line_answers.h"
#include "radio/received_packet.h"
#include "radio/tdve/tdve_thread.h"

namespace {

void Expect(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  fuzzline::LineAnswers line(data + 1, size - 1);
  // The status poll never fails: a failed one makes the worker wait 50 ms.
  line.AlwaysAnswer(41);
  RECEIVED_PACKETS ring;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> pushed{0};
  radio_tdve::TdveEvents events;
  events.new_packet = [&pushed] { pushed.fetch_add(1); };
  events.error = [](uint8_t, uint8_t, const char* text) { Expect(text && *text); };
  events.silent = [](uint8_t, uint8_t, uint8_t) {};
  events.counters = [](uint8_t, uint8_t, uint8_t, uint16_t, uint8_t) {};
  events.noise = [](uint8_t, uint8_t, uint16_t) {};
  events.cycle = [&line, &done](uint8_t, uint32_t) {
    if (line.used_up()) done.store(true);
  };
  const uint8_t second = static_cast<uint8_t>(1 + (pick >> 4));
  {
    radio_tdve::TThreadTdvE worker(&line, &ring, events, 2);
    worker.address_map[5] = 1;
    if (pick & 1) worker.address_map[second] = 1;
    worker.receive_enabled = true;
    worker.read_crc_errors = pick & 2;
    worker.post_counters = true;
    worker.post_cycles = true;
    worker.period_ms = 0;
    worker.attempts = 1;
    if (pick & 4) {
      const uint8_t packet[] = {8, 'S', 0x2C, 0x01, 21, 0, 1, 2};
      worker.QueueSend(packet, 5);
    }
    if (pick & 8) worker.RequestNoise();
    worker.Start();
    // The answers go fast; a cycle after they are used up ends the run.
    for (int waited = 0; !done.load() && waited < 5000; ++waited) std::this_thread::sleep_for(std::chrono::microseconds(200));
    worker.Terminate();
    const float quality = worker.quality();
    Expect(quality >= 0.0f && quality <= 100.0f);
    Expect(worker.packets() == pushed.load());
    (void)worker.StatusText();
  }
  BUFFER_PACKET packet;
  uint32_t popped = 0;
  while (ring.Pop(packet)) {
    ++popped;
    Expect(packet.Info.Source == 2);
    Expect(packet.Info.Address == 5 || ((pick & 1) && packet.Info.Address == second));
  }
  Expect(popped + ring.Dropped() == pushed.load());
  return 0;
}
