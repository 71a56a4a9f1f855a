#pragma once
// The hand-over of a DEVICE.INI's channels to the monitoring server: one
// channel record per channel line, shown in the channel tree's window
// "Добавление каналов на сервер GorKev".

#include <vector>

#include "channels/channel_tree.h"
#include "recorder/channel_lines.h"

namespace recorder {

// One new record per channel, in file order: its four address levels, its
// type, its name (at most 79 characters) and the measurement kind the name
// gives.
std::vector<SConfigA4> ChannelRecordsOf(const GK_CHAN_List& list);

}  // namespace recorder
