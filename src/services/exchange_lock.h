#pragma once
// ExchangeLock: the program-wide lock of controller exchanges. Windows that
// run a series of exchanges with the current controller (the equipment-table
// editor's state requests, the journal viewer, the controller and panel
// editor) hold it for the whole series. All its users run on the main
// thread and it is re-entrant, so a window that holds it may call another
// that takes it again; it orders them against any other thread that
// exchanges with the controller.
//
//   std::lock_guard<std::recursive_mutex> lock(ExchangeLock);

#include <mutex>

extern std::recursive_mutex ExchangeLock;
