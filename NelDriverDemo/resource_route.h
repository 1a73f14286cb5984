// Which library serves a resource string: pure logic, no library needs to be loaded.
#ifndef NELDEMO_RESOURCE_ROUTE_H
#define NELDEMO_RESOURCE_ROUTE_H

#include "backend_table.h"

struct BackendRoute {
    BackendKind kind;
    ViUInt16 interfaceType;
};

// Only the first kRouteCompareLength characters of the resource take part.
inline constexpr int kRouteCompareLength = 255;

BackendRoute ChooseBackend(const char* resource, bool socketLibraryLoaded);

#endif
