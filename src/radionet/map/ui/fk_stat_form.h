#pragma once
// The radio map window's side of the polling server's statistics: the
// fetch started from the connection dialog, the one-second tick that shows
// the thread's state in status panel 2 and parses a complete page once, the
// page read into the map's five tables and tiles, and "Открыть XML файл...".
// InstallMapDialogs (map_dialogs.h) joins these to the map's commands.

#include <functional>
#include <string>

#include "radionet/map/fk_stat_page.h"
#include "radionet/map/fk_stat_thread.h"

class TFormMap;

namespace radionet_ui {

// Resets the tables, keeps the connection and starts a new fetch (a
// running one is stopped first).
void MapStartStatistics(TFormMap& map, const radionet::FK_DESCRIPTION& connection);
// The timer's part: status panel 2, and the page parsed once when complete.
void MapStatisticsTick(TFormMap& map);
// Reads a page file into the map's tables and tiles, all on this thread.
radionet::DoutResult MapParseDout(TFormMap& map, const std::string& path);
// The same with the reading off the window's thread (the complete page of
// a fetch and "Открыть XML файл..."): a worker reads and builds the page,
// a queued call applies it to the map while the window lives.
void MapParseDoutInBackground(TFormMap& map, const std::string& path);
// A page is being read and not yet applied.
bool MapPageReading();
// Applies a read page to the map's tables and tiles.
radionet::DoutResult MapApplyDout(TFormMap& map, const radionet::DoutPage& page);
// "Открыть XML файл...".
void MapOpenXml(TFormMap& map);
// Stops and destroys the thread (the map closes).
void MapStopStatistics(TFormMap& map);
// The connection of the last fetch; the running thread (null when none).
const radionet::FK_DESCRIPTION& MapStatisticsConnection();
radionet::TFendaKopStatThread* MapStatisticsThread();

// Tests: options for the threads started from now on (a loopback port in
// place of 80/81).
void SetMapStatisticsOptionsForTests(std::function<radionet::TFendaKopStatThread::Options()> options);

}  // namespace radionet_ui
