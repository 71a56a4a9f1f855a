#pragma once
// The lift boards and panels reached through a line adapter or straight on
// a serial port: their main-window entries and the windows the line
// search's "Приборы" opens.

namespace lines {

void RegisterAdapterBoards();

}  // namespace lines
