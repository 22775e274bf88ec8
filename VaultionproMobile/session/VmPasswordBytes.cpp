/*
 * Holds a password as code page 1252 bytes and overwrites each intermediate copy once its contents
 * have moved on: the wide string taken from Qt and the converted string. Moves swap the buffers
 * and then wipe the source, so only one object keeps the bytes.
 */
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "platform/TextConv.h"
#include "platform/crypt/SecureBytes.h"

#include <utility>

namespace {

void WipeString(std::string& text)
{
    vmplat::crypt::WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeWide(std::wstring& text)
{
    // size() counts wide characters, so it is scaled by sizeof(wchar_t) to cover every byte of
    // them.
    vmplat::crypt::WipeBytes(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

}  // namespace

CVmPasswordBytes::~CVmPasswordBytes() { Wipe(); }

CVmPasswordBytes::CVmPasswordBytes(CVmPasswordBytes&& other) noexcept
{
    // After the swap, `other` holds this object's empty string, and the wipe leaves it cleared.
    m_bytes.swap(other.m_bytes);
    other.Wipe();
}

CVmPasswordBytes& CVmPasswordBytes::operator=(CVmPasswordBytes&& other) noexcept
{
    if (this != &other) {
        // The target's old bytes are overwritten before the swap hands its buffer to `other`.
        Wipe();
        m_bytes.swap(other.m_bytes);
        other.Wipe();
    }
    return *this;
}

void CVmPasswordBytes::Wipe() { WipeString(m_bytes); }

std::optional<CVmPasswordBytes> CVmPasswordBytes::FromText(const QString& password)
{
    std::wstring wide = password.toStdWString();
    std::optional<std::string> converted = vmplat::WideToCp1252(wide);
    WipeWide(wide);
    if (!converted) return std::nullopt;
    CVmPasswordBytes bytes;
    // The bytes are copied in and the converted string is then overwritten, so only the object's
    // copy remains.
    bytes.m_bytes = *converted;
    WipeString(*converted);
    return bytes;
}

bool VmCheckPasswordCodePage(const QString& password, QWidget* parent)
{
    // The bytes built only for this check are wiped when the temporary object is destroyed.
    if (CVmPasswordBytes::FromText(password)) return true;
    VmMessageBox(VmLoadString(IDS_PASSWORD_NOT_CP1252), VmMessageIcon::Exclamation, VmMessageButtons::Ok, parent);
    return false;
}

void VmWipeText(QString& text)
{
    if (text.isEmpty()) return;
    text.fill(QChar(u'\0'));
    text.clear();
}
