#pragma once
// Program-wide network settings of the connection layer, keys of the [SETUP]
// section of "ormix.ini". The shell's settings reader sets them at start and
// its settings dialog changes them; the remote serial ports, transceivers
// and TCP terminal read them each time they open a socket.

#include <cstdint>
#include <string>

// The local address every UDP and TCP socket of the remote ports, the
// transceivers and the TCP terminal is bound to; empty or "0.0.0.0" binds to
// any interface.
extern std::string LocalNetInterface;

// Seconds a raw TCP serial port waits for its connection.
extern int32_t TcpConnectionTimeout;

namespace link_layer {

// The address to bind to: LocalNetInterface, or "0.0.0.0" when it is empty.
std::string LocalBindAddress();

// TcpConnectionTimeout in ms; a value below 0 counts as 0.
uint32_t TcpConnectionTimeoutMs();

}  // namespace link_layer

// Attempts of a line exchange of the classic line search and of the
// line-adapter checks ([SETUP] TestOpros, default 2). A window may set it
// for the rest of the run; the settings file keeps the engineer's value
// (shell/settings.h).
extern int32_t TestOpros;
// Whether the line search identifies line adapters further ([SETUP]
// DetectDRBF, default 1).
extern uint8_t DetectDRBF;

// The program-wide wait for a UDP answer, in 1-ms polls: set by the main
// window at start from the key "TimeOutUdp" of its own section of
// "params.ini" (default 3000); the Ethernet block windows read it and their
// search window changes it.
extern int32_t TimeOutUdp;

namespace link_layer {

// TestOpros as the exchanges use it: values below 1 count as 2.
int32_t TestOprosAttempts();

}  // namespace link_layer
