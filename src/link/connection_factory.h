#pragma once
// CreateObjectConnection: the controller connection of a site record's
// connection kind, the one way the shell's connect command makes its current
// connection.
//
//   kind  class                          text field
//   0     TRS232Connection               serial text
//   1     TRUFConnection                 line text
//   2     none (telephone line)          -
//   3     TUDPConnection                 network text
//   4     TFNV_TConnection               serial text
//   5     TFNV_MConnection               serial text
//   6     TRUF2Connection                line text
//   7     TFILEConnection                telephone text (the file path)
//   8     TFNV_MOverGatewayConnection    network text
//   9     TFNV_L_4Connection             serial text, threshold
//   10    TFNV_MEConnection              network text
//   11    TUDPMZRConnection              network text
//
// With a remote port kind above 0 the serial and line kinds 0, 1, 4, 5, 6
// and 9 are built over that remote port (host and port number of the
// record); the network kinds and kind 7 are built as without one.

#include <memory>

#include "link/controller_connection.h"
#include "link/site_list.h"

// The connection of the record's kind, or null when the kind has no
// connection (the shell then shows kConnectionKindUnavailableText). A
// constructor's exception passes on; nothing half-built is left behind. The
// caller owns the result.
std::unique_ptr<TZVDConnection> CreateObjectConnection(const SObjectRecord& record);

// What the shell shows when the factory gives no connection.
inline constexpr char kConnectionKindUnavailableText[] = "Указанный тип подключения недоступен";
