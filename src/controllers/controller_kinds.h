#pragma once
// The controller family's connection kinds, as rows of the connection kinds
// table (link/connection_kinds.h):
//
//   kind  name              class                        text field
//   3     "ФНВ-E/ПК"        TUDPConnection               network text
//   5     "ФНВ-М"           TFNV_MConnection             serial text
//   8     "Шлюз RUF47GW"    TFNV_MOverGatewayConnection  network text
//   9     "ФНВ-Л-4"         TFNV_L_4Connection           serial text, threshold
//   10    "ФНВ-МЕ"          TFNV_MEConnection            network text
//   11    "ФНВ-E/ПК,МЗР"    TUDPMZRConnection            network text

namespace controllers {

// Registers the six rows (again: the rows are replaced). The program calls it
// at start-up before the site list is shown; tests call it before they build
// a connection of these kinds.
void RegisterControllerConnectionKinds();

}  // namespace controllers
