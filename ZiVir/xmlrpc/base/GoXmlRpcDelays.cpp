/*
 * The five waits are atomics, read and replaced one at a time; at() throws std::out_of_range for
 * an index past the table.
 */
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"

#include <array>
#include <atomic>

namespace {

std::array<std::atomic<int>, kGoXmlRpcDelayCount> g_delays{4000, 1000, 1000, 200, 12000};

}  // namespace

int GoGetXmlRpcDelay(GoXmlRpcDelay delay) { return g_delays.at(delay).load(); }

int GoSetXmlRpcDelay(GoXmlRpcDelay delay, int milliseconds) { return g_delays.at(delay).exchange(milliseconds); }
