/*
 * Defines the one lock object that users of the header share.
 */
#include "services/exchange_lock.h"

std::recursive_mutex ExchangeLock;
