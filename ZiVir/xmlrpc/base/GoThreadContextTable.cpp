#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"

#include <atomic>

namespace {

// Every creation of the table starts a new generation; a cell last written
// in an older one reads as 0, as a newly created table's cells do.
struct ThreadCell {
    DWORD generation = 0;
    DWORD cookie = 0;
};

std::atomic<LONG> g_tableCount{0};
std::atomic<bool> g_exists{false};
std::atomic<DWORD> g_generation{0};
thread_local ThreadCell t_cell;

}  // namespace

HRESULT GoInitThreadContextTable()
{
    ++g_tableCount;
    if (!g_exists.exchange(true)) ++g_generation;
    return S_OK;
}

HRESULT GoUninitThreadContextTable()
{
    if (g_tableCount.fetch_sub(1) == 1) g_exists = false;
    return S_OK;
}

HRESULT GoGetThreadContextSlot(DWORD** slot)
{
    *slot = nullptr;
    if (!g_exists.load()) return S_OK;
    const DWORD generation = g_generation.load();
    if (t_cell.generation != generation) {
        t_cell.generation = generation;
        t_cell.cookie = 0;
    }
    *slot = &t_cell.cookie;
    return S_OK;
}
