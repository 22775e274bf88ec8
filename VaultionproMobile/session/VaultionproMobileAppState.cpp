/*
 * Holds the application state's out-of-line members: the test seams, the language switch and the
 * cached look-up of deployment resources. GetBinaryResourceData searches the cached pairs first,
 * then asks the resource loader and appends what it returns. A later call for the same id
 * therefore finds the cached entry.
 */
#include "VaultionproMobile/session/VaultionproMobileAppState.h"

#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "ZiVir/rtl/system/GoSystemInfo.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"

namespace {

// What the resource look-up reports for a resource that is not there.
constexpr DWORD kErrorResourceNameNotFound = 1814;

}  // namespace

CVaultionproMobileAppState::CVaultionproMobileAppState() = default;

CVaultionproMobileAppState::~CVaultionproMobileAppState() = default;

void CVaultionproMobileAppState::SetPasswordPolicyForTest(DWORD ruleMask, int minLength)
{
    m_passwordRuleMask = ruleMask;
    m_minPasswordLength = minLength;
}

void CVaultionproMobileAppState::SetResourceDataForTest(UINT id, QByteArray bytes)
{
    // Earlier entries of this id are erased so that only one entry per id remains and the look-up
    // returns the test bytes.
    std::erase_if(m_resources, [id](const auto& resource) { return resource.first == id; });
    m_resources.emplace_back(id, std::move(bytes));
}

void CVaultionproMobileAppState::SetLanguage(LANGID language)
{
    m_language = language;
    SetThreadUiLanguage(language);
    VmInstallTranslation(language);
}

const BYTE* CVaultionproMobileAppState::GetBinaryResourceData(UINT id, DWORD* size)
{
    CVmLogScope scope("CVaultionproMobileApp::GetBinaryResourceData()");
    const BYTE* data = nullptr;
    // The loop never breaks, so if an id appeared twice the last entry would win. The size is
    // written only on a match, and only when a size pointer was given.
    for (const auto& [number, bytes] : m_resources) {
        if (number == id) data = reinterpret_cast<const BYTE*>(bytes.constData());
        if (number == id && size) *size = static_cast<DWORD>(bytes.size());
    }
    if (data == nullptr) {
        QByteArray bytes;
        if (VmLoadVpmResource(id, bytes)) {
            m_resources.emplace_back(id, bytes);
            // The pointer is taken from the element just stored in the vector, not from the local
            // `bytes`, which ends with this block.
            data = reinterpret_cast<const BYTE*>(m_resources.back().second.constData());
            if (size) *size = static_cast<DWORD>(bytes.size());
        } else {
            // The loader reports only success or failure, so the fixed not-found code is logged.
            VmLogError("CVaultionproMobileApp::GetBinaryResourceData() - FindResource() : (win32) ",
                       kErrorResourceNameNotFound);
        }
    }
    // The scope's closing entry ends in "resource is found" or "resource is not found".
    scope.Exit(" : resource is ", data ? "" : "not ", "found");
    return data;
}
