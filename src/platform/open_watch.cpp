/*
 * Keeps one process-wide watcher behind a mutex. ReportOpen calls a copy after unlocking, so a
 * watcher may itself call SetOpenWatcher without a deadlock.
 */
#include "platform/open_watch.h"

#include <mutex>
#include <utility>

namespace sys {

namespace {
std::mutex g_watch_mutex;
OpenWatcher g_watcher;
}  // namespace

OpenWatcher SetOpenWatcher(OpenWatcher watcher) {
  std::lock_guard<std::mutex> lock(g_watch_mutex);
  std::swap(g_watcher, watcher);
  return watcher;
}

void ReportOpen(OpenedDevice device, const std::string& what) {
  OpenWatcher watcher;
  {
    std::lock_guard<std::mutex> lock(g_watch_mutex);
    watcher = g_watcher;
  }
  if (watcher) watcher(device, what);
}

}  // namespace sys
