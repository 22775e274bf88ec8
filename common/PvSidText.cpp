/*
 * Wraps the platform's SID text conversion for wide and UTF-8 strings; the UTF-8 forms convert
 * through the wide ones.
 */
#include "common/PvSidText.h"

#include "platform/TextConv.h"

bool PvConvertSidToString(PSID sid, std::wstring& text)
{
    text.clear();
    return vmplat::SidToText(sid, text);
}

bool PvConvertSidToString(PSID sid, std::string& text)
{
    text.clear();
    std::wstring wide;
    if (!vmplat::SidToText(sid, wide)) return false;
    text = vmplat::WideToUtf8(wide);
    return true;
}

bool PvConvertStringToSid(const std::wstring& text, PSID destination, DWORD destinationLength)
{
    vmplat::Sid sid;
    if (!vmplat::Sid::FromText(text, sid)) return false;
    // The parsed SID lives in sid only for this call, so it is copied into the caller's buffer,
    // which CopySid checks against destinationLength.
    return CopySid(destinationLength, destination, sid.Get()) != FALSE;
}

bool PvConvertStringToSid(const std::string& text, PSID destination, DWORD destinationLength)
{
    return PvConvertStringToSid(vmplat::Utf8ToWide(text), destination, destinationLength);
}
