/*
 * Loads an XML file whole and builds a tree of elements with expat, then offers simple lookups on
 * it. The expat callbacks share a Builder whose stack of open elements tells where the next
 * element belongs. A callback that refuses the input records the reason and stops the parser, and
 * readXmlFile turns that, or expat's own error, into an IException once the parser is freed.
 */
#include "oldb/legacy/XmlDocument.h"

#include "oldb/Types.h"

#include <expat.h>

#include <fstream>
#include <sstream>

namespace oldb::legacy {

// Tells an empty attribute from a missing one, which attr() with its default fallback cannot.
bool XmlElement::has(const std::string& attribute) const
{
    for (const auto& a : attributes)
        if (a.first == attribute) return true;
    return false;
}

std::string XmlElement::attr(const std::string& attribute, const std::string& fallback) const
{
    for (const auto& a : attributes)
        if (a.first == attribute) return a.second;
    return fallback;
}

const XmlElement* XmlElement::child(const std::string& childName) const
{
    for (const auto& c : children)
        if (c->name == childName) return c.get();
    return nullptr;
}

// Keeps document order. The pointers belong to this element and die with the tree.
std::vector<const XmlElement*> XmlElement::childrenNamed(const std::string& childName) const
{
    std::vector<const XmlElement*> out;
    for (const auto& c : children)
        if (c->name == childName) out.push_back(c.get());
    return out;
}

namespace {

// Also bounds the recursion when the tree is destroyed, as each element owns its children.
constexpr size_t MAX_DEPTH = 256;
// 256 MiB, which keeps the size within the int that XML_Parse takes.
constexpr std::streamoff MAX_FILE = 256ll << 20;

struct Builder {
    XML_Parser parser;
    std::unique_ptr<XmlElement> root;
    // Path from the root to the current element. The pointers stay valid when a children vector
    // grows, because only the owning unique_ptrs move.
    std::vector<XmlElement*> open;
    std::string refusal;

    void stop(const std::string& why)
    {
        // The first reason wins, since expat may still deliver callbacks after a stop.
        if (refusal.empty()) refusal = why + " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* b = static_cast<Builder*>(data);
    if (b->open.size() >= MAX_DEPTH) return b->stop("elements are nested too deeply");
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    element->line = XML_GetCurrentLineNumber(b->parser);
    // expat passes names and values alternately, ended by a null pointer.
    for (size_t i = 0; attributes[i]; i += 2) element->attributes.emplace_back(attributes[i], attributes[i + 1]);
    XmlElement* raw = element.get();
    if (b->open.empty())
        b->root = std::move(element);
    else
        b->open.back()->children.push_back(std::move(element));
    b->open.push_back(raw);
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto* b = static_cast<Builder*>(data);
    // After a refused start tag the matching end may still arrive, so the stack is checked before
    // popping.
    if (!b->open.empty()) b->open.pop_back();
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Builder*>(data)->stop("document type declarations are not accepted");
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*)
{
    static_cast<Builder*>(data)->stop("entity declarations are not accepted");
}

}  // namespace

std::unique_ptr<XmlElement> readXmlFile(const std::string& path, const std::string& what)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IException(ErrorCode::FILE_IO, "Cannot read the " + what + " " + path);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > MAX_FILE)
        throw IException(ErrorCode::PARSE, "The " + what + " " + path + " is too large to be a legacy file");
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size)) throw IException(ErrorCode::FILE_IO, "Cannot read the " + what + " " + path);

    Builder b;
    b.parser = XML_ParserCreate(nullptr);
    if (!b.parser) throw IException(ErrorCode::INTERNAL, "Cannot create an XML parser");
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(b.parser, onDoctype);
    XML_SetEntityDeclHandler(b.parser, onEntity);
    XML_Status status = XML_Parse(b.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    std::string error;
    // A refusal comes first: expat itself would only report an aborted parse.
    if (!b.refusal.empty()) {
        error = b.refusal;
    } else if (status != XML_STATUS_OK) {
        // Read before the parser is freed; expat counts columns from 0.
        error = std::string(XML_ErrorString(XML_GetErrorCode(b.parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(b.parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(b.parser) + 1);
    }
    XML_ParserFree(b.parser);
    if (!error.empty()) throw IException(ErrorCode::PARSE, "The " + what + " " + path + " is not valid XML: " + error);
    if (!b.root) throw IException(ErrorCode::PARSE, "The " + what + " " + path + " holds no XML element");
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied.
    return std::move(b.root);
}

}  // namespace oldb::legacy
