#pragma once
// The one door of every write into a device: a request that changes what a
// device holds is sent inside devkit::SendWrite, which names the operator's
// action it is sent for. Each action is declared once, beside the code that
// sends it, with DEVKIT_WRITE_ACTION:
//
//   DEVKIT_WRITE_ACTION(kPollParams, "controllers", "poll_params", "Параметры опроса", "OK");
//   ...
//   return devkit::SendWrite(kPollParams, [&] { return connection.WritePollParams(params); });
//
// The family is the src/ folder of the action's window and the row is the
// name of the action's row in the table of device writes (tests/writeguard):
// that table fails on a declared action without its row, and the tree check
// tools/check_device_writes fails on a device write request of the doors it
// knows (the controller connection's write operations, marked "device
// write" in link/controller_connection.h) sent outside SendWrite, or sent
// under an action that is not declared with the macro.

#include <utility>

namespace devkit {

struct WriteAction {
  const char* family;  // the src/ folder of the window
  const char* row;     // the action's row in the table of device writes
  const char* window;  // the window's caption
  const char* action;  // the menu item, button or field as the operator sees it
};

// The action whose write is being sent on this thread (nullptr outside
// every SendWrite).
const WriteAction* CurrentWriteAction();

namespace detail {
class WriteScope {
 public:
  explicit WriteScope(const WriteAction& action);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  const WriteAction* outer_;
};
}  // namespace detail

// Sends a device write request for `action`: runs `send` (which builds and
// sends the request) and returns what it returns.
template <class SendRequest>
decltype(auto) SendWrite(const WriteAction& action, SendRequest&& send) {
  detail::WriteScope scope(action);
  return std::forward<SendRequest>(send)();
}

}  // namespace devkit

#define DEVKIT_WRITE_ACTION(name, family, row, window, action) \
  constexpr ::devkit::WriteAction name { family, row, window, action }
