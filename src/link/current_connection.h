#pragma once
// CurrentConnection: the one program-wide pointer to the current controller
// connection, empty at start and while disconnected. The application shell
// replaces it (connect, the direct connection dialog, an instrument's
// connection string); each replacement deletes the previous connection.
// Users that were given no connection of their own (the serial Modbus
// master) use whatever it points to at the moment of each call. Main thread
// only.

class TZVDConnection;

extern TZVDConnection* CurrentConnection;
