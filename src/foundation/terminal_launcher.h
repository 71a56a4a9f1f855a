#pragma once
// Serial, telnet and raw TCP terminals through the outside terminal program
// PuTTY: the connection is saved as a PuTTY session and PuTTY is started on
// it ("putty -load NAME").
//
// On Linux PuTTY keeps each saved session as a text file of "Key=value"
// lines in its sessions folder ($PUTTYDIR/sessions, else ~/.putty/sessions,
// else ~/.config/putty/sessions when only that exists; ~/.putty is made when
// none exists), the file name being the session name with every character
// other than letters, digits and "+-.@_" written as %XX. Values of other
// keys in the file are kept, so the operator's own PuTTY settings survive.
// A text value holding a line break or another control character would end
// up as a forged line of the file: such a call is refused, nothing is
// written and PuTTY is not started.
//
// The program is "putty" in the program folder when it is there, otherwise
// "putty" from PATH.

#include <string>

// Session names used by the program.
inline constexpr const char* kPuttySerialSession = "ormixcom";
inline constexpr const char* kPuttyTelnetSession = "ormixtelnet";
inline constexpr const char* kPuttyRawSession = "ormixraw";

// Saves the session "ormixcom" (line, speed, flow control 0 none / 1
// XON/XOFF / 2 RTS/CTS / 3 DSR/DTR, data bits, parity and stop half-bits in
// PuTTY's coding, the window title) and starts PuTTY on it. A port name
// "COMn" is saved as the device of that COM number. True when the session
// was saved and PuTTY started.
bool StartPuttySerialSession(const std::string& port_name, int speed, int flow_control, int data_bits,
                             int parity, int stop_half_bits);

// Saves a telnet (or raw TCP) session of that name with host, port and a
// 100 x 40 terminal and starts PuTTY on it; true when started.
bool StartPuttyTelnetSession(const std::string& session_name, const std::string& host, int port);
bool StartPuttyRawSession(const std::string& session_name, const std::string& host, int port);

namespace foundation {

// The flow-control name of the serial window title: "Нет", "Xon/Xoff",
// "RTS/CTS", "DSR/DTR", any other value "unknown flow control !".
std::string PuttyFlowControlName(int flow_control);

// PuTTY's sessions folder (see above), with a trailing '/'; not created.
std::string PuttySessionsFolder();
// The session file's name for a session name.
std::string PuttySessionFileName(const std::string& session_name);

}  // namespace foundation
