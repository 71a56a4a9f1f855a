/*
 * Defines the shared network settings as mutable globals; the accessors substitute or clamp
 * unusable values at each call, leaving the stored setting untouched.
 */
#include "link/link_settings.h"

std::string LocalNetInterface = "0.0.0.0";
int32_t TcpConnectionTimeout = 5;

std::string link_layer::LocalBindAddress() {
  return LocalNetInterface.empty() ? std::string("0.0.0.0") : LocalNetInterface;
}

uint32_t link_layer::TcpConnectionTimeoutMs() {
  if (TcpConnectionTimeout <= 0) return 0;
  // The 64-bit product keeps 4294968 s from wrapping to 704 ms; it is clamped below.
  const uint64_t ms = static_cast<uint64_t>(TcpConnectionTimeout) * 1000u;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

int32_t TimeOutUdp = 3000;

int32_t TestOpros = 2;
uint8_t DetectDRBF = 1;

// A setting of 1 stays 1; 0 gives 2.
int32_t link_layer::TestOprosAttempts() { return TestOpros < 1 ? 2 : TestOpros; }
