// The simulator's endpoints, one function per area of the hosted service.
#pragma once

#include <httplib.h>

#include "sim_context.h"

namespace qv::sim {

// Authentication server: sign-in and the token exchange that also refreshes.
void addAuthRoutes(httplib::Server& server, SimContext& context);
// Device registry: personal devices and kiosks.
void addDeviceRoutes(httplib::Server& server, SimContext& context);
// Attendance: analytics, available actions, posts from PCs and kiosks, who else is working.
void addAttendanceRoutes(httplib::Server& server, SimContext& context);
// Employee directory: profile, branch details, employee list.
void addDirectoryRoutes(httplib::Server& server, SimContext& context);
// Face liveness proxy and face recognition.
void addLivenessRoutes(httplib::Server& server, SimContext& context);
// Screenshot records.
void addScreenshotRoutes(httplib::Server& server, SimContext& context);
// IP geolocation and reverse geocoding.
void addGeoRoutes(httplib::Server& server, SimContext& context);
// The inspection and steering paths under /__sim/ that tests use.
void addInspectionRoutes(httplib::Server& server, SimContext& context);

}  // namespace qv::sim
