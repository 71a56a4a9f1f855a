#pragma once
// CurrentConnection: the one program-wide pointer to the current controller
// connection, empty at start and while disconnected, and ConnectedSiteIndex,
// the site it reaches. The application shell replaces it (connect, the
// direct connection dialog, an instrument's connection string); each
// replacement deletes the previous connection. Users that were given no
// connection of their own (the serial Modbus master) use whatever it points
// to at the moment of each call. Main thread only.
//
// Only the pointer lives here, so that every library can reach it; a caller
// that uses the connection includes link/controller_connection.h.

class TZVDConnection;

extern TZVDConnection* CurrentConnection;

// Index of the site whose controller the current connection reaches; -1
// when there is none.
extern int ConnectedSiteIndex;
