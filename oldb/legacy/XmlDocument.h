#pragma once
// A small read-only XML tree (elements and attributes; text is dropped) over expat,
// strict: no document type declarations, no entities beyond the predefined ones.

#include <memory>
#include <string>
#include <vector>

namespace oldb::legacy {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    unsigned long line = 0;

    bool has(const std::string& attribute) const;
    /// The attribute's value, or `fallback` when absent.
    std::string attr(const std::string& attribute, const std::string& fallback = std::string()) const;
    /// First child element of that name, or null.
    const XmlElement* child(const std::string& childName) const;
    std::vector<const XmlElement*> childrenNamed(const std::string& childName) const;
};

/// Parses the file into its root element. IException 2 when it cannot be read, 7 when
/// it is not well-formed (with line and column), holds a document type declaration or
/// nests deeper than 256 elements. `what` names the file in messages.
std::unique_ptr<XmlElement> readXmlFile(const std::string& path, const std::string& what);

}  // namespace oldb::legacy
