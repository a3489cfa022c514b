/*
 * Checks how names typed by users become folder names: safePathComponent turns one name into one
 * path component, and resultFolder joins such components for the project, tree and scenario beside
 * the project file. The component tests run on plain strings, with expectSafe holding the rules
 * that a result must meet whatever the name was. The folder tests build a project in a temporary
 * directory, because there the outcome also depends on which siblings share a name and in which
 * order they were made.
 */
#include "oldb/report/Report.h"

#include "TempProject.h"

#include <gtest/gtest.h>

using namespace oldb;

namespace {

bool validUtf8WithoutControls(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        // Unsigned, since a plain char may be signed: 0xC3 would then be -61 and pass the c < 0x80
        // test as a single byte.
        unsigned char c = s[i];
        // The lead byte gives the length of the sequence: 0xC3 gives 2, 0xE2 gives 3. A
        // continuation byte such as 0x80 in lead position gives 0 and is refused.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Has to come before the loop over the continuation bytes, which would otherwise read past
        // the end when a sequence is cut short.
        if (n == 0 || i + n > s.size()) return false;
        if (n == 1 && (c < 0x20 || c == 0x7F)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// What every component must be, whatever the name.
void expectSafe(const std::string& name)
{
    std::string c = safePathComponent(name);
    SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
    EXPECT_FALSE(c.empty());
    EXPECT_NE(c, ".");
    EXPECT_NE(c, "..");
    EXPECT_EQ(c.find('/'), std::string::npos);
    EXPECT_EQ(c.find('\\'), std::string::npos);
    // The limit counts bytes, not characters.
    EXPECT_LE(c.size(), 200u);
    EXPECT_TRUE(validUtf8WithoutControls(c));
}

}  // namespace

TEST(SafePathComponent, KeepsOrdinaryNames)
{
    for (std::string name : {"S1", "Base case", "Pit 2026 - copy (2)", "Café Über", "...x", "a.b", "-x"})
        EXPECT_EQ(safePathComponent(name), name);
}

TEST(SafePathComponent, MakesHostileNamesOneSafeComponent)
{
    // The explicit length 3 keeps the zero byte, where a plain literal would end at "a". The name
    // with 150 slashes has 152 bytes, so it passes the limit only if replacing a slash makes it
    // longer.
    const std::vector<std::string> names = {"",
                                            ".",
                                            "..",
                                            "...",
                                            "/",
                                            "/etc/passwd",
                                            "a/../../x",
                                            "..\\..\\x",
                                            "a\nb",
                                            std::string("a\0b", 3),
                                            "\x01\x7f",
                                            "bad \xff\xfe utf8",
                                            "\xc0\xaf",          // overlong "/"
                                            "\xed\xa0\x80",      // surrogate
                                            std::string(1000, 'a'),
                                            std::string(300, '.') ,
                                            "x" + std::string(150, '/') + "y",
                                            std::string(99, 'a') + "\xe2\x82\xac" + std::string(200, 'b')};
    for (const std::string& name : names) expectSafe(name);
}

TEST(SafePathComponent, KeepsDifferentNamesApart)
{
    // "a_b" and "_" are ordinary names that a bare replacement by underscores would also produce
    // from "a/b" or "/". The two long names differ only in length, so cutting alone would make
    // them equal.
    const std::vector<std::string> names = {"a/b", "a_b", "a\\b", "a\nb", "", "_", ".", "..", "__",
                                            std::string(1000, 'a'), std::string(1001, 'a')};
    std::set<std::string> seen;
    for (const std::string& name : names) EXPECT_TRUE(seen.insert(safePathComponent(name)).second) << name;
}

TEST(SafePathComponent, CutsLongNamesAtCharacterBoundaries)
{
    std::string name;
    // 400 bytes in all; a cut at an odd offset would leave a lone 0xC3, which the UTF-8 check
    // refuses.
    for (int i = 0; i < 200; ++i) name += "\xc3\xa9";  // é, two bytes each
    std::string c = safePathComponent(name);
    EXPECT_LE(c.size(), 200u);
    EXPECT_TRUE(validUtf8WithoutControls(c));
    EXPECT_EQ(c.substr(0, 4), "\xc3\xa9\xc3\xa9");
}

TEST(ResultFolder, IsProjectTreeAndScenarioBesideTheProjectFile)
{
    oldb::testing::TempDir dir;
    P p = createProject(dir.file("pit.h5"), "Pit");
    Id tree = p->createTree("Base");
    Id scenario = p->getTree(tree)->createScenario("S1");
    EXPECT_EQ(resultFolder(p, {tree, scenario}), dir.path() + "/Pit/Base/S1");
    Id odd = p->getTree(tree)->createScenario("../../x");
    std::string folder = resultFolder(p, {tree, odd});
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(folder.rfind(dir.path() + "/Pit/Base/", 0), 0u);
    EXPECT_EQ(folder.find("/../"), std::string::npos);
    try {
        resultFolder(p, {tree, 999999});
        FAIL() << "an unknown scenario must be refused";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::UNKNOWN_ID);
    }
}

TEST(ResultFolder, NamesakesGetFoldersOfTheirOwn)
{
    oldb::testing::TempDir dir;
    P p = createProject(dir.file("pit.h5"), "Pit");
    Id a = p->createTree("Base"), b = p->createTree("Base");
    // The first of two namesakes keeps the plain name, the later one gets its id in front.
    Id a1 = p->getTree(a)->createScenario("S"), a2 = p->getTree(a)->createScenario("S");
    // A scenario whose own name is the numbered form of its namesake.
    Id a3 = p->getTree(a)->createScenario(std::to_string(a2) + "_S");
    Id b1 = p->getTree(b)->createScenario("S");
    const std::string base = dir.path() + "/Pit/";
    const std::string bTree = std::to_string(b) + "_Base";
    // With ids 5 for a2 and 6 for a3, a2 gets "5_S". That is also a3's own name, so a3 becomes
    // "6_5_S". b1 stays "S", as names compete only within one tree.
    struct Case {
        Id tree, scenario;
        std::string folder;
    } cases[] = {
        {a, a1, base + "Base/S"},
        {a, a2, base + "Base/" + std::to_string(a2) + "_S"},
        {a, a3, base + "Base/" + std::to_string(a3) + "_" + std::to_string(a2) + "_S"},
        {b, b1, base + bTree + "/S"},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(resultFolder(p, {c.tree, c.scenario}), c.folder);
        EXPECT_TRUE(seen.insert(resultFolder(p, {c.tree, c.scenario})).second);
    }
    // A renamed namesake frees the plain name.
    p->getTree(a)->getScenario(a1)->setSettings(ScenarioSettings("T", "", 0));
    p->getTree(a)->getScenario(a1)->push();
    // The folder of a2 changes although a2 itself was not touched, so a path obtained earlier need
    // not hold after a sibling is renamed.
    EXPECT_EQ(resultFolder(p, {a, a2}), base + "Base/S");
}
