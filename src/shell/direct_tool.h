#pragma once
// The sequence that every field-instrument tool of the main window follows
// (meters, modules, terminals): the operator chooses the port in the direct
// connection dialog, which installs a raw serial connection as the current
// connection; the instrument's address is asked when the tool has a prompt
// (preset with the last address, kept in [DATA] of "params.ini"); the status
// line tells what is being worked with while the tool's window is open; the
// window gets the address and the port number; afterwards the status line is
// emptied and the main window disconnects.

#include <cstdint>
#include <functional>
#include <string>

namespace shell {

// What one tool asks and shows.
struct DirectTool {
  // Caption of the address question; empty: the tool asks no address.
  std::string prompt;
  // Longest address the question takes.
  int max_length = 0;
  // Key of [DATA] keeping the last address, and the address before the first.
  std::string data_key;
  std::string default_address;
  // Status line while the window is open.
  std::string status;
  // The address given on the command line ("-par="): the window gets it
  // and nothing is asked or kept.
  bool address_given = false;
  std::string given_address{};
};

// The parts the window layer supplies.
struct DirectToolSteps {
  // The direct connection dialog on the current connection: true with the
  // port number when a connection was installed.
  std::function<bool(int* port)> select;
  // Shows the tool's window modally with the address and the port number
  // and deletes it. False when the window refused the address (and said
  // why): the address is asked again on the same port.
  std::function<bool(const std::string& address, uint8_t port)> show_window;
  // The main window's disconnect command.
  std::function<void()> disconnect;
};

// Runs the sequence. An address the window refuses is asked again on the
// chosen port until a window opens or the question is cancelled. False when
// no port was chosen or the address question was cancelled (the installed connection is then taken down at once, so the
// next tool finds the port free); true once the window was shown.
bool RunDirectTool(const DirectTool& tool, const DirectToolSteps& steps);

}  // namespace shell
