#pragma once
// Hooks through which the connections hand every exchanged byte, block and
// text to the two exchange spy windows: the line spy (one line exchange per
// call) and the controller exchange spy (sent/received bytes, one byte and
// its answer, a text line).
//
// The spy windows register a sink when they are created and remove it when
// they are destroyed. While no sink is registered a report costs one relaxed
// atomic load: callers that would have to build a text first ask
// ControllerSpyActive() before doing so.
//
// Connections run on the main thread and so do the spy windows; the pointer
// is atomic only so that a check from another thread is well defined.

#include <atomic>
#include <cstdint>
#include <string>

// Answer value meaning "no answer byte came".
inline constexpr uint16_t kSpyNoAnswer = 0xFFFF;

// Receiver of the line spy window.
class LineSpySink {
 public:
  virtual ~LineSpySink() = default;
  // One line exchange: line address, data, command, the two answers
  // (kSpyNoAnswer for none) and the connection's last error code.
  virtual void AddLineExchange(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1,
                               uint16_t answer2, int32_t last_error) = 0;
};

// Receiver of the controller exchange spy window.
class ControllerSpySink {
 public:
  virtual ~ControllerSpySink() = default;
  // Sent bytes with their count and received bytes with their count.
  virtual void AddBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received,
                        int32_t received_count) = 0;
  // One sent byte and its answer byte, or kSpyNoAnswer.
  virtual void AddByte(uint8_t sent, uint16_t received) = 0;
  // One text line.
  virtual void AddText(const std::string& text) = 0;
};

namespace spy {

namespace detail {
extern std::atomic<LineSpySink*> g_line_sink;
extern std::atomic<ControllerSpySink*> g_controller_sink;
}  // namespace detail

// Registers a sink (nullptr removes it); returns the previous one.
LineSpySink* SetLineSpySink(LineSpySink* sink);
ControllerSpySink* SetControllerSpySink(ControllerSpySink* sink);

inline bool LineSpyActive() {
  return detail::g_line_sink.load(std::memory_order_acquire) != nullptr;
}
inline bool ControllerSpyActive() {
  return detail::g_controller_sink.load(std::memory_order_acquire) != nullptr;
}

inline void ReportLineExchange(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1,
                               uint16_t answer2, int32_t last_error) {
  if (LineSpySink* s = detail::g_line_sink.load(std::memory_order_acquire))
    s->AddLineExchange(address, data, command, answer1, answer2, last_error);
}

inline void ReportBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received,
                        int32_t received_count) {
  if (ControllerSpySink* s = detail::g_controller_sink.load(std::memory_order_acquire))
    s->AddBytes(sent, sent_count, received, received_count);
}

inline void ReportByte(uint8_t sent, uint16_t received) {
  if (ControllerSpySink* s = detail::g_controller_sink.load(std::memory_order_acquire))
    s->AddByte(sent, received);
}

inline void ReportText(const std::string& text) {
  if (ControllerSpySink* s = detail::g_controller_sink.load(std::memory_order_acquire))
    s->AddText(text);
}

}  // namespace spy
