#pragma once
// Reads the parts of a zip file (an xlsx) for the tests, and checks that an XML part is
// well-formed.

#include <expat.h>
#include <unzip.h>

#include <map>
#include <string>

namespace oldb::testing {

/// Every member of the zip, name to content; empty when the file is not a zip.
inline std::map<std::string, std::string> readZip(const std::string& path)
{
    std::map<std::string, std::string> parts;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return parts;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        std::string content;
        char buffer[8192];
        int n;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) content.append(buffer, n);
        bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
        if (n < 0 || !crcOk) {
            parts.clear();
            break;
        }
        parts[name] = content;
    }
    unzClose(zip);
    return parts;
}

/// Empty when the text is well-formed XML, else expat's complaint.
inline std::string xmlError(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    std::string error;
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return error;
}

}  // namespace oldb::testing
