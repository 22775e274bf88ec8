// covers the XML reader and writer (GoXmlParser) as one target: any bytes the
// reader takes as a document are written back, both layouts, and must read
// again as the same document.
#include "tests/fuzz/FuzzTargets.h"

#include "ZiVir/rtl/xml/GoXmlParser.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The writer writes texts and values up to their first zero byte, as every
// reader of the model takes them (c_str()); bytes after one are not part of
// the document.
bool SameText(const CGoXmlString& left, const CGoXmlString& right)
{
    return std::strcmp(left.c_str(), right.c_str()) == 0;
}

bool SameName(const CGoXmlString& left, const CGoXmlString& right)
{
    return left.GetLength() == right.GetLength() && std::memcmp(left.GetText(), right.GetText(), left.GetLength()) == 0;
}

bool SameAttributes(const CGoXmlTag& left, const CGoXmlTag& right)
{
    const CGoXmlAttribute* a = left.GetFirstAttribute();
    const CGoXmlAttribute* b = right.GetFirstAttribute();
    for (; a != nullptr && b != nullptr; a = a->GetNext(), b = b->GetNext()) {
        if (!SameName(a->Name(), b->Name()) || !SameText(a->Value(), b->Value())) return false;
    }
    return a == nullptr && b == nullptr;
}

// Names, attributes, texts and children in order; walked with a stack of
// pairs, as deep trees must not cost the call stack.
bool SameTree(const CGoXmlTag* left, const CGoXmlTag* right)
{
    std::vector<std::pair<const CGoXmlTag*, const CGoXmlTag*>> pending = {{left, right}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!SameName(a->Name(), b->Name()) || !SameAttributes(*a, *b) || !SameText(a->Text(), b->Text())) return false;
        const CGoXmlTag* childA = a->GetFirstChild();
        const CGoXmlTag* childB = b->GetFirstChild();
        for (; childA != nullptr && childB != nullptr;
             childA = childA->GetNextSibling(), childB = childB->GetNextSibling())
            pending.emplace_back(childA, childB);
        if (childA != nullptr || childB != nullptr) return false;
    }
    return true;
}

std::string WrittenAndReadBack(const CGoXmlDocument& document, bool formatted)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    if (FAILED(GoWriteXmlDocumentToMem(document, &buffer, &length, formatted)))
        return "a document read was not written";
    const std::unique_ptr<BYTE[]> written(buffer);
    CGoXmlDocument again;
    if (FAILED(GoReadXmlDocumentFromMem(again, written.get(), static_cast<int>(length))))
        return formatted ? "a document written formatted does not read back" : "a document written does not read back";
    // The declaration's name is passed over by the reader; its values count.
    if (!SameAttributes(*document.GetDeclaration(), *again.GetDeclaration()))
        return "the declaration reads back changed";
    if (!SameTree(document.GetRoot(), again.GetRoot())) return "the document reads back changed";
    return {};
}

}  // namespace

std::string VmFuzzXmlDocument(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20) return {};
    CGoXmlDocument document;
    if (FAILED(GoReadXmlDocumentFromMem(document, data, static_cast<int>(size)))) return {};
    for (const bool formatted : {false, true}) {
        std::string finding = WrittenAndReadBack(document, formatted);
        if (!finding.empty()) return finding;
    }
    return {};
}
