/*
 * Defines the two globals, which start as no connection and no site.
 */
#include "services/current_connection.h"

TZVDConnection* CurrentConnection = nullptr;
int ConnectedSiteIndex = -1;
