#include "ZiVir/rtl/xml/GoXmlArchiveStorage.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include <unistd.h>
#include <cstdio>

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
    // Written beside the file and moved over it, so an interrupted save
    // leaves the previous settings.
    const std::string next = m_path + ".new";
    if (FAILED(GoWriteXmlDocument(document, next.c_str()))) {
        unlink(next.c_str());
        return false;
    }
    if (std::rename(next.c_str(), m_path.c_str()) != 0) {
        unlink(next.c_str());
        return false;
    }
    return true;
}
