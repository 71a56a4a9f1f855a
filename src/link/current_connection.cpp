/*
 * Holds the storage for the shared connection pointer, initially null.
 */
#include "link/current_connection.h"

TZVDConnection* CurrentConnection = nullptr;
