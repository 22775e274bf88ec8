#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"

#include <atomic>

namespace {

// Written at start-up, read by every sender on any thread.
std::atomic<int> g_defaultTimeout{kGoInitialXmlRpcTimeout};

}  // namespace

int SetDefaultXmlRpcTimeout(int milliseconds) { return g_defaultTimeout.exchange(milliseconds); }

int GoGetDefaultXmlRpcTimeout() { return g_defaultTimeout.load(); }
