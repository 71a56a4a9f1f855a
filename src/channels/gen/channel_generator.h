#pragma once
// The channel-list generator: one pass over a site's source table
// ("object.txt", TVirovList) makes
//   - five level-3 groups ("ОС", "ПС", "ЗА", "СГЗ", "Сервис") under A1.A2 of
//     the monitoring server's tree and one level-4 channel per signal,
//   - the controller's equipment rows, legends and channel bindings,
//   - the poller file "Zivodeve.tr" and the map file "GorKev.map",
//   - for a table with a UVL panel, "object.01", "object.02", "object.msg",
//   - the statistics counters of the table.
// The groups and channels go through a sink: the channel tree window (which
// puts them through the client thread and shows them), or the client thread
// directly.

#include <cstdint>
#include <functional>
#include <string>

#include "channels/source_table_list.h"
#include "foundation/string_list.h"

class TZVDList;
class TLegendList;
class TChannelList;

struct SGkGeneratorOptions {
  uint16_t A1 = 0;  // 0: no server groups or channels
  uint16_t A2 = 0;
  bool oldPanelFirmware = false;
  bool noGaps = false;          // "Не оставлять пропусков в адресах каналов А4"
  bool addDeviceName = false;   // "Добавлять название устройства к его каналам"
  bool upsDetail = false;       // "Формировать файл для опросчика Zivodeve.tr"
  bool comments = false;        // "Дописывать комментарии к температурам (ЕГЗ, ЛБН, НЗТ)"
  uint16_t secondA1 = 0;        // "Дополнительный объект"
  uint16_t secondA2 = 0;
  std::string secondText;       // rows whose name holds it go to the second object
  std::string folder;           // the site folder, ending with '/'
  bool writeMap = true;         // false: "GorKev.map" is left as it is
};

// Where the groups and channels go.
struct SGkTreeSink {
  std::function<bool(uint16_t A1, uint16_t A2, const std::string& name, uint16_t A3)> addGroup;
  std::function<bool(uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                     int subsystem, int paramType)>
      addChannel;
};
// Through the client thread (GKThread) into the server and the local lists.
SGkTreeSink ThreadTreeSink();

// The statistics counters of the table, in their order.
enum GkCounter {
  kGkEgz1, kGkEgz2, kGkEgz3, kGkEgz5, kGkLbn, kGkLbnS, kGkLbn8, kGkLbn6, kGkTuo, kGkNzt1, kGkNzt2, kGkFnv,
  kGkPanels, kGkOmvr, kGkAozR, kGkOkv, kGkUps, kGkUo1, kGkDevices, kGkSmokeDetectors, kGkSmokeLoops,
  kGkThermalDetectors, kGkFireLoops, kGkContactLoops, kGkAoz, kGkKuv, kGkLfg, kGkGuardSetters, kGkControl,
  kGkControlledPhases, kGkPumps, kGkFans
};

// One run. False (nothing made) for an empty table or a missing folder, and
// when the poller, map or panel files cannot be written (the messages say
// which). `equipment`, `legends` and `bindings` receive the site's rows.
bool MakeGkChannels(TVirovList& table, const SGkGeneratorOptions& options, TStringList* messages,
                    TZVDList& equipment, TLegendList& legends, TChannelList& bindings,
                    const SGkTreeSink& sink = ThreadTreeSink());

// The statistics as the report shows them, one "name: count" a line.
std::string GkStatisticsText(const TVirovList& table);
