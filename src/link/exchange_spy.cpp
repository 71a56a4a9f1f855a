/*
 * Stores the two spy sink pointers and swaps them atomically, handing back the old one so a caller
 * can restore it later.
 */
#include "link/exchange_spy.h"

namespace spy {

namespace detail {
std::atomic<LineSpySink*> g_line_sink{nullptr};
std::atomic<ControllerSpySink*> g_controller_sink{nullptr};
}  // namespace detail

LineSpySink* SetLineSpySink(LineSpySink* sink) {
  return detail::g_line_sink.exchange(sink, std::memory_order_acq_rel);
}

ControllerSpySink* SetControllerSpySink(ControllerSpySink* sink) {
  return detail::g_controller_sink.exchange(sink, std::memory_order_acq_rel);
}

}  // namespace spy
