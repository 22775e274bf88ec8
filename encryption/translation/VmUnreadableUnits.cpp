#include "encryption/translation/VmUnreadableUnits.h"

#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"

#include <algorithm>

namespace {

constexpr DWORD kReadUnit = CVmFileMetadata::kUnitSize;

}  // namespace

HRESULT VmReadUnits(const CVmTranslationFile& file, LONGLONG offset, BYTE* stored, DWORD count,
                    std::vector<bool>& readable)
{
    readable.assign((count + kReadUnit - 1) / kReadUnit, true);
    bool unreadable = false;
    HRESULT hr = file.ReadExactlyAt(offset, stored, count, unreadable);
    if (!unreadable) return hr;
    for (DWORD start = 0; start < count; start += kReadUnit) {
        hr = file.ReadExactlyAt(offset + start, stored + start, std::min(kReadUnit, count - start), unreadable);
        if (unreadable) readable[start / kReadUnit] = false;
        else if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void CVmUnreadableUnits::Add(LONGLONG offset, const BYTE* written, DWORD count)
{
    m_units[offset].assign(written, written + count);
}

void CVmUnreadableUnits::LeaveOut(LONGLONG from, LONGLONG to)
{
    m_units.erase(m_units.lower_bound(from), m_units.lower_bound(to));
}

HRESULT CVmUnreadableUnits::WriteOver(CVmTranslationFile& file) const
{
    std::vector<BYTE> run;
    for (auto unit = m_units.begin(); unit != m_units.end();) {
        const LONGLONG start = unit->first;
        run.clear();
        // A unit of fewer bytes ends the file, and so the run.
        do {
            run.insert(run.end(), unit->second.begin(), unit->second.end());
            ++unit;
        } while (unit != m_units.end() && unit->first == start + static_cast<LONGLONG>(run.size()));
        const HRESULT hr = file.WriteAt(start, run.data(), static_cast<DWORD>(run.size()));
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
