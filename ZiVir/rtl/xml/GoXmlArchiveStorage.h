// A settings file into which one object saves its state under a named
// section: the document's Body holds one element named like the section, and
// the subclass fills it (SaveSection) and reads it back (LoadSection).
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <string>

class CGoXmlArchiveStorage {
public:
    CGoXmlArchiveStorage() = default;
    virtual ~CGoXmlArchiveStorage();
    CGoXmlArchiveStorage(const CGoXmlArchiveStorage&) = delete;
    CGoXmlArchiveStorage& operator=(const CGoXmlArchiveStorage&) = delete;

    // Stores the section name; makes sure the directory exists (creating
    // missing levels) and makes the path the directory's file. False, with an
    // error in the log, when the directory cannot be made.
    bool Open(const char* section, const char* directory, const char* fileName);
    // Hands the section element of the file to LoadSection when the file
    // reads and has one. True in every case: a missing file loads nothing.
    bool Load();
    // Builds a new document, lets SaveSection fill the section element and
    // replaces the file with it; the old file stays whole until the new one
    // is complete. False when the file could not be written (or the storage
    // was never opened).
    bool Save();

    const std::string& GetSection() const { return m_section; }
    const std::string& GetPath() const { return m_path; }

protected:
    virtual void LoadSection(CGoXmlTag* section) = 0;
    virtual void SaveSection(CGoXmlTag* section) = 0;

private:
    std::string m_section;
    std::string m_path;
};
