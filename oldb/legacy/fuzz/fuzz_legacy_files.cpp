// libFuzzer target: one input read both as a legacy XML file and as a block model CSV.
// Anything but an IException is a finding.
#include "oldb/legacy/LegacyCsv.h"
#include "oldb/legacy/XmlDocument.h"

#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz_legacy_files." + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        oldb::legacy::readXmlFile(path, "input");
    } catch (const oldb::IException&) {
    }
    try {
        oldb::report::Steps steps(nullptr, "fuzz");
        oldb::legacy::readCsvTable(
            path, [](const std::string& name) { return !name.empty() && name[0] == '%'; }, steps, 0, 1);
    } catch (const oldb::IException&) {
    }
    return 0;
}
