// Keeps one XML document of the runtime library in a file whose whole content
// is the document's unformatted text encrypted as one RC4 stream: no header,
// no length, no padding, so the file is exactly as long as the text, and an
// empty file stands for no content. The logs call the stored document the
// repository.
//
// The RC4 key is derived from the MD5 hash of a pass phrase, as the base
// cryptographic provider derives a 40-bit key. The pass phrase is the
// process profile's "PvXmlDocStoragePassPhrase"; without it, the phrase every
// existing file was written with.
#pragma once

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "platform/WinTypes.h"

#include <string>

// The process profile value that holds the pass phrase, and its default.
inline constexpr const char* kPvXmlDocStoragePassPhraseValue = "PvXmlDocStoragePassPhrase";
inline constexpr const char* kPvXmlDocStorageDefaultPassPhrase = "E4B9FCAD-DBE3-7c52-AF81-CB47036EA529";

class CPvXmlDocSerializer {
public:
    // The document is the caller's; it must outlive the object.
    CPvXmlDocSerializer(CGoXmlDocument* document, const wchar_t* path);

    // Whether the file can be opened for reading. A failure other than a
    // missing file (a missing folder, no access) is logged.
    bool ExistsStorage();
    // Writes the encrypted document in the file's place: into a temporary
    // file beside it, flushed and renamed over the old one, so that an
    // interrupted write leaves the old document whole.
    HRESULT WriteStorage();
    // Reads and decrypts the file into the document. An empty file gives 0
    // and leaves the document as it is; text the reader cannot parse resets
    // it.
    HRESULT ReadStorage();

private:
    CGoXmlDocument* m_document;
    std::wstring m_path;
};
