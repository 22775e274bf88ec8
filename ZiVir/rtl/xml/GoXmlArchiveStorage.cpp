#include "ZiVir/rtl/xml/GoXmlArchiveStorage.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "platform/ReplacementFile.h"

#include <memory>

namespace {

// A new settings file is its owner's alone, as the program's other stored
// files are; a file that exists keeps its own permissions.
constexpr mode_t kNewFileMode = 0600;

}  // namespace

CGoXmlArchiveStorage::~CGoXmlArchiveStorage() = default;

bool CGoXmlArchiveStorage::Open(const char* section, const char* directory, const char* fileName)
{
    m_section = section != nullptr ? section : "";
    m_path = directory != nullptr ? directory : "";
    // The file name is appended to the directory, which therefore needs its
    // separator.
    if (!m_path.empty() && m_path.back() != '/' && m_path.back() != '\\') m_path += '/';
    if (!CGoPath(m_path.c_str()).EnsureExists()) {
        GoLogErrorText("XmlArchive Storage is failed...");
        return false;
    }
    m_path += fileName != nullptr ? fileName : "";
    return true;
}

bool CGoXmlArchiveStorage::Load()
{
    CGoXmlDocument document;
    if (FAILED(GoReadXmlDocument(document, m_path.c_str()))) return true;
    CGoXmlTag* body = document.GetBody();
    CGoXmlTag* element = body != nullptr ? body->FindChild(m_section.c_str()) : nullptr;
    if (element != nullptr) LoadSection(element);
    return true;
}

bool CGoXmlArchiveStorage::Save()
{
    // Not opened: there is no file to write.
    if (m_path.empty() || m_path.back() == '/') return false;
    CGoXmlDocument document;
    CGoXmlTag* element = document.GetBody()->AddChild(m_section.c_str());
    if (element == nullptr) return false;
    SaveSection(element);
    BYTE* raw = nullptr;
    DWORD length = 0;
    if (FAILED(GoWriteXmlDocumentToMem(document, &raw, &length, true))) return false;
    const std::unique_ptr<BYTE[]> text(raw);
    // Written beside the file, flushed and moved over it, so an interrupted
    // save, or a power cut after it, leaves the previous settings or the new
    // ones whole.
    vmplat::ReplacementFile file(m_path);
    DWORD error = file.Create(kNewFileMode);
    if (error == ERROR_SUCCESS) error = file.Write(text.get(), length);
    if (error == ERROR_SUCCESS) error = file.Commit();
    if (error != ERROR_SUCCESS) {
        GoLogErrorText("Write operation failed for file'", m_path, "'. Error code (", error, ").");
        return false;
    }
    return true;
}
