/*
 * Keeps the current write action in a per-thread pointer; nested scopes restore the outer action
 * when they end.
 */
#include "devkit/device_write.h"

namespace devkit {

namespace {
thread_local const WriteAction* g_current = nullptr;
}  // namespace

const WriteAction* CurrentWriteAction() { return g_current; }

namespace detail {
WriteScope::WriteScope(const WriteAction& action) : outer_(g_current) { g_current = &action; }
WriteScope::~WriteScope() { g_current = outer_; }
}  // namespace detail

}  // namespace devkit
