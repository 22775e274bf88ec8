// The started transport of the transport's fuzz targets: one per process,
// started on first use with its pipes and registry in the fuzz folder, the
// manager choosing the traffic method, and stopped when the process ends.
#pragma once

#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

#include <string>

// The running manager; null when the transport did not start.
CGoXmlRpcManager* VmFuzzTransport();
// The pipe the transport listens on, as a client names it.
const std::string& VmFuzzPipeName();
