// The XML reader and writer of the system's own text format.
//
// It looks like XML, but special characters inside texts and attribute values
// are protected by a backslash (backslash, "<", ">", the double quote, TAB,
// line feed and carriage return), not by entities; there are no comments,
// character data sections or processing instructions; an empty element is
// always a start tag and an end tag. A document is the declaration
// <?xml version="1.0"?> and the root element "Xml". Reading stops right after
// the root's closing ">", so documents can follow one another on a byte
// stream. Unformatted output has no whitespace between markup; formatted
// output puts each element on its own line, indented by TABs.
//
// Input comes from files and from peers, so the reader bounds nesting depth,
// name and text sizes, the number of nodes and the total document size; a
// document that passes a bound fails with E_FAIL and is reset. Reading,
// writing, copying and destroying never recurse over the depth of a tree.
#pragma once

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlStream.h"
#include "platform/WinTypes.h"

#include <array>
#include <memory>
#include <new>

class CGoCallBackBase;
class CGoXmlByteCounter;
class CGoXmlByteSet;

// The exception of the XML writer: the failing stream's code.
class CGoXmlException : public CGoException {
public:
    CGoXmlException(HRESULT code, const char* message) : CGoException(code, message) {}
    CGoXmlException(const CGoXmlException&) = default;
    CGoXmlException& operator=(const CGoXmlException&) = default;
};

// Bounds of one read.
struct CGoXmlReadLimits {
    int maxDepth = 256;                    // nesting levels, the root being 1
    int maxNameLength = 1024;              // element, attribute and entity names
    int maxTextLength = 16 * 1024 * 1024;  // one text or attribute value
    int maxNodes = 1000 * 1000;            // elements and attributes
    LONGLONG maxDocumentBytes = 16LL * 1024 * 1024;
};

class CGoXmlParser {
public:
    CGoXmlParser();
    CGoXmlParser(const CGoXmlParser&) = delete;
    CGoXmlParser& operator=(const CGoXmlParser&) = delete;

    void SetReadLimits(const CGoXmlReadLimits& limits) { m_limits = limits; }
    const CGoXmlReadLimits& GetReadLimits() const { return m_limits; }
    // Whether the last read stopped at one of the limits (logged), as
    // opposed to bytes that are no document.
    bool PassedALimit() const { return m_limitPassed; }

    // Reads one document. On any failure the document is reset to a new one
    // and the result is E_FAIL (or the stream's code inside the declaration).
    HRESULT ReadXmlDocument(CGoXmlDocument& document, CGoXmlStream* stream, CGoXmlByteCounter* counter = nullptr);
    // Writes the document; on success the result is the stream's Flush with
    // the callback. A stream failure is logged and returned; Flush and the
    // callback are then not called.
    HRESULT WriteXmlDocument(const CGoXmlDocument& document, CGoXmlStream* stream, bool formatted,
                             CGoXmlByteCounter* counter = nullptr, CGoCallBackBase* callback = nullptr);
    // Reads one element without a declaration and appends it as the last
    // child of parent (only when the whole element was read).
    HRESULT ReadXmlTag(CGoXmlTag* parent, CGoXmlStream* stream, CGoXmlByteCounter* counter = nullptr);
    // Writes one element at depth 1 without a declaration, then flushes.
    HRESULT WriteXmlTag(const CGoXmlTag* tag, CGoXmlStream* stream, bool formatted,
                        CGoXmlByteCounter* counter = nullptr, CGoCallBackBase* callback = nullptr);

    // The entity form beside the main one: "&lt;", "&gt;", "&amp;", "&quot;"
    // and "&apos;" instead of backslashes, unformatted. Reads one element
    // into parent, or writes one element.
    HRESULT DoReadRecursionXmlEncoding(CGoXmlTag* parent, CGoXmlStream* stream);
    HRESULT DoWriteRecursionXmlEncoding(const CGoXmlTag* tag, CGoXmlStream* stream);

private:
    class CElementReader;  // ReadElement's states and their handlers

    HRESULT ReadXmlHeader(CGoXmlTag* declaration);
    HRESULT ReadElement(std::unique_ptr<CGoXmlTag>& element, bool entities);
    // The next byte into m_readByte.
    HRESULT readChar()
    {
        if (m_next != m_windowEnd) {
            m_readByte = *m_next++;
            return S_OK;
        }
        return ReadIntoNextWindow();
    }
    HRESULT ReadIntoNextWindow();
    // Gives the stream back the bytes of the window that were used.
    void ReturnWindow();
    bool AppendBounded(CGoXmlString& text, char character, int limit, const char* what);
    // Appends the window's bytes up to the first one in stops, while the text
    // stays within the limit: the byte that would pass it is left to
    // AppendBounded, which refuses it.
    void AppendRun(CGoXmlString& text, const CGoXmlByteSet& stops, int limit);
    bool CountNode();
    void BeginRead(CGoXmlStream* stream, CGoXmlByteCounter* counter);
    void EndRead();

    // The writing steps throw CGoXmlException on a stream failure.
    void WritePiece(const char* data, int length);
    void WritePiece(const CGoXmlString& text) { WritePiece(text.GetText(), text.GetLength()); }
    // `special`: the bytes that go behind a backslash when `escape` is set,
    // and the zero byte, which ends the text.
    void WriteText(const char* text, int length, bool escape, const CGoXmlByteSet& special);
    void WriteIndent(int count);
    void WriteAttributes(const CGoXmlTag& tag, const CGoXmlByteSet& special);
    void DoWriteRecursion(const CGoXmlTag* root, bool formatted);
    void WriteTextXmlEncoding(const char* text);
    void BeginWrite(CGoXmlStream* stream, CGoXmlByteCounter* counter);
    void EndWrite();

    CGoXmlStream* m_stream = nullptr;
    CGoXmlByteCounter* m_counter = nullptr;
    char m_readByte = 0;
    // The bytes being read: lent by the stream (m_windowLent), or the one
    // byte of the last Read. m_next is the first byte not yet taken.
    const char* m_window = nullptr;
    const char* m_windowEnd = nullptr;
    const char* m_next = nullptr;
    bool m_windowLent = false;
    char m_readOne = 0;
    CGoXmlReadLimits m_limits;
    LONGLONG m_bytesRead = 0;  // of the windows before the current one
    ULONGLONG m_bytesWritten = 0;
    int m_nodes = 0;
    bool m_limitPassed = false;
};

// Runs one parser operation under the entry points' catch convention: a
// CGoException becomes the result (its message logged after the prefix, when
// one is given), a processor fault is reported under the source name and
// line and gives E_FAIL.
template <typename Work>
HRESULT GoGuardedXmlCall(const char* sourceName, const char* prefix, int line, Work&& work)
{
    try {
        CGoFaultGuard guard;
        return work();
    } catch (const CGoException& e) {
        if (prefix != nullptr) {
            GoLogErrorText(prefix, e.GetMessage());
        }
        return e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(sourceName, line);
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Entry points: each catches the library's exceptions and processor faults
// and returns a result code.

// A file, formatted on writing (created or truncated).
HRESULT GoReadXmlDocument(CGoXmlDocument& document, const char* path);
HRESULT GoReadXmlDocument(CGoXmlDocument& document, const wchar_t* path);
HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, const char* path);
HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, const wchar_t* path);
// On success *buffer holds the bytes (free with delete[]; no terminating
// zero) and *length their count; otherwise null and 0.
HRESULT GoWriteXmlDocumentToMem(const CGoXmlDocument& document, BYTE** buffer, DWORD* length, bool formatted);
// Bytes after the root are ignored.
HRESULT GoReadXmlDocumentFromMem(CGoXmlDocument& document, const void* buffer, int length);
// Formatted into the log, one message of category 0 per line.
HRESULT GoWriteXmlDocumentToDiag(const CGoXmlDocument& document);
// Reads the file and writes it into the log; returns 0.
HRESULT GoWriteXmlFileToDiag(const char* path);
HRESULT GoWriteXmlTagToMem(const CGoXmlTag* tag, BYTE** buffer, int* length, bool formatted);
HRESULT GoReadXmlTagFromMem(CGoXmlTag* parent, const void* buffer, int length);
