#pragma once
// The radio map window's two automatic placements ("Авторасстановка
// ретрансляторов [Ctrl+R]", "Авторасстановка блоков [Ctrl+B]"): the map's
// tiles handed to the placement (auto_place.h) and the places it chose set
// on the tiles. InstallMapDialogs (map_dialogs.h) joins them to the map's
// tool buttons.

#include "radionet/map/auto_place.h"

class TFormMap;

namespace radionet_ui {

// The program's one random sequence of placement (never seeded anew, so a
// run of the program repeats its layouts, as the run-time's generator did).
radionet::PlacementRandom& MapPlacementRandom();

radionet::PlacementResult MapAutoPlaceRetransmitters(TFormMap& map);
radionet::PlacementResult MapAutoPlaceRetransmitters(TFormMap& map, radionet::PlacementRandom& random);
radionet::PlacementResult MapAutoPlaceBlocks(TFormMap& map);

}  // namespace radionet_ui
