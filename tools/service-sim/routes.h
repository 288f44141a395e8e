// The simulator's endpoints, one function per area of the hosted service; all but the inspection paths meet the
// injected faults.
#pragma once

#include <httplib.h>

#include "routes_with_faults.h"
#include "sim_context.h"

namespace qv::sim {

// Authentication server: sign-in and the token exchange that also refreshes.
void addAuthRoutes(RoutesWithFaults& routes, SimContext& context);
// Device registry: personal devices and kiosks.
void addDeviceRoutes(RoutesWithFaults& routes, SimContext& context);
// Attendance: analytics, available actions, posts from PCs and kiosks, who else is working.
void addAttendanceRoutes(RoutesWithFaults& routes, SimContext& context);
// Employee directory: profile, branch details, employee list.
void addDirectoryRoutes(RoutesWithFaults& routes, SimContext& context);
// Face liveness proxy and face recognition.
void addLivenessRoutes(RoutesWithFaults& routes, SimContext& context);
// Screenshot records.
void addScreenshotRoutes(RoutesWithFaults& routes, SimContext& context);
// IP geolocation and reverse geocoding.
void addGeoRoutes(RoutesWithFaults& routes, SimContext& context);
// The inspection and steering paths under /__sim/ that tests use.
void addInspectionRoutes(httplib::Server& server, SimContext& context);

}  // namespace qv::sim
