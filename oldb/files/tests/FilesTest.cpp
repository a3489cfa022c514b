// Permissions, exclusive creation and short names of the files the database makes.
#include "oldb/files/FileModes.h"
#include "oldb/files/NameTag.h"
#include "oldb/files/NewFiles.h"
#include "oldb/parse/TextChecks.h"

#include "TempProject.h"
#include "testsupport/fixtures/Umask.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using oldb::testing::TempDir;
using fixtures::permissionsOf;
using fixtures::Umask;
namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A stat built by hand, so a test can pick the mode without a real project. The group is the
// process's own, which normally spares likeProject a group change; the owner stays zero because
// none of the functions given this stat reads it.
struct stat projectOfMode(mode_t mode)
{
    struct stat project {};
    project.st_mode = S_IFREG | mode;
    project.st_gid = ::getegid();
    return project;
}

TEST(NameTagTest, ACutNeverEndsInsideACharacter)
{
    // One character of each UTF-8 length, after two ASCII bytes: every cut from 0 to the
    // whole text, those inside a character among them.
    for (const std::string character : {"a", "\xC3\xA9", "\xE6\xB0\xB4", "\xF0\x9F\x98\x80"}) {
        const std::string text = "ab" + character + "cd";
        // Runs one past the length to check that a limit beyond the text returns the whole text.
        for (size_t bytes = 0; bytes <= text.size() + 1; ++bytes) {
            SCOPED_TRACE(bytes);
            const size_t cut = oldb::characterCut(text, bytes);
            EXPECT_LE(cut, bytes);
            EXPECT_TRUE(oldb::isValidUtf8(std::string_view(text).substr(0, cut)));
            // A three-byte character fills bytes 2 to 4, so limits 3 and 4 fall inside it and must
            // cut back to 2, while limit 5 keeps it whole.
            const bool inside = bytes > 2 && bytes < 2 + character.size();
            EXPECT_EQ(cut, inside ? size_t(2) : std::min(bytes, text.size()));
        }
    }
}

TEST(NameTagTest, AHashTagIsEightHexDigits)
{
    // Fixed values pin down both the hash and its digits, so a change to either shows here; the
    // last check only asks that names differing in one character get different tags.
    EXPECT_EQ(oldb::hashTag(""), "811c9dc5");
    EXPECT_EQ(oldb::hashTag("a"), "e40c292c");
    EXPECT_NE(oldb::hashTag("Plant 10 Mtpa"), oldb::hashTag("Plant 15 Mtpa"));
}

TEST(NewFilesTest, ANewFileIsNeverAnExistingNameNorALink)
{
    TempDir dir;
    // Fixes the umask so the exact mode can be compared: 0640 & ~022 is still 0640, whereas 077
    // would leave 0600.
    const Umask umask(022);
    const std::string notes = dir.write("notes.txt", "the planner's notes");
    const std::string made = dir.file("made");
    const int fd = oldb::createNewFile(made, 0640);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(permissionsOf(made.c_str()), mode_t(0640));

    struct Case {
        const char* name;
        std::string target;
    };
    // Covers a link to an existing file, a link to nothing, and a regular file. The last has no
    // target, so no link is made and the file created above is met again.
    for (const Case& c : {Case{"link", notes}, Case{"dangling", dir.file("missing")}, Case{"made", ""}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!c.target.empty()) fs::create_symlink(c.target, path);
        // Cleared so that the EEXIST checked below comes from this call and not from an earlier
        // one.
        errno = 0;
        EXPECT_EQ(oldb::createNewFile(path, 0600, O_RDWR), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    // An error code alone would not show that the links were left unfollowed: the target must keep
    // its text and the missing target must still not exist.
    EXPECT_EQ(contentOf(notes), "the planner's notes");
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST(NewFilesTest, FoldersAreMadeWithTheirModeAndNeverThroughSomebodyElsesLink)
{
    TempDir dir;
    const Umask umask(022);
    // Three levels are missing, so the result shows the outermost-first order as well as the mode
    // of each folder.
    const std::string folder = dir.file("Pit/Tree/Plant");
    const auto made = oldb::makeFolders(dir.path(), folder, 0700);
    EXPECT_EQ(made, (std::vector<std::string>{dir.file("Pit"), dir.file("Pit/Tree"), folder}));
    for (const std::string& f : made) EXPECT_EQ(permissionsOf(f.c_str()), mode_t(0700)) << f;
    EXPECT_TRUE(oldb::makeFolders(dir.path(), folder, 0700).empty()) << "folders that are there stay";

    // A link of the planner's own is followed; one somebody else put there is refused and
    // nothing is made through it.
    fs::create_directory(dir.file("elsewhere"));
    fs::create_symlink(dir.file("elsewhere"), dir.file("Own"));
    // The link already exists and is not counted as made; only Tree is, and it appears in the
    // folder the link points to.
    EXPECT_EQ(oldb::makeFolders(dir.path(), dir.file("Own/Tree"), 0700).size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir.file("elsewhere/Tree")));

    dir.write("file", "x");
    // A regular file in the middle of the path must stop the walk with an exception, before
    // anything is attempted below it.
    EXPECT_THROW(oldb::makeFolders(dir.path(), dir.file("file/Tree"), 0700), oldb::IException);
}

TEST(NewFilesTest, AFolderLinkOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user is made by the superuser";
    TempDir dir;
    fs::create_directory(dir.file("theirs"));
    fs::create_symlink(dir.file("theirs"), dir.file("Planted"));
    // lchown changes the link itself and leaves its target alone. The new owner is neither the
    // superuser running this test nor user 0, so the link fails the ownership check.
    ASSERT_EQ(::lchown(dir.file("Planted").c_str(), 65534, 65534), 0);
    try {
        oldb::makeFolders(dir.path(), dir.file("Planted/Tree"), 0700);
        // Records the failure without leaving the test, so the check that the target stayed empty
        // still runs.
        ADD_FAILURE() << "made through a planted link";
    } catch (const oldb::IException& e) {
        // Other folder failures throw the same exception type, so the message is what proves the
        // link was refused for its owner.
        EXPECT_NE(e.message().find("already exists and was not made by this program"), std::string::npos) << e.message();
    }
    EXPECT_TRUE(fs::is_empty(dir.file("theirs")));
}

TEST(NewFilesTest, APrivateFolderIsItsOwnersAndGoesWithWhatIsInIt)
{
    TempDir dir;
    // With nothing masked, the 0700 checked below must come from how the folder is made and not
    // from a strict umask.
    const Umask umask(0);
    std::string path;
    {
        const oldb::PrivateFolder folder(dir.file("Pit.h5.tmp-"));
        ASSERT_TRUE(folder.made());
        // Copied out because the folder object is gone by the time its removal is checked.
        path = folder.path();
        EXPECT_EQ(path.rfind(dir.file("Pit.h5.tmp-"), 0), 0u);
        EXPECT_EQ(permissionsOf(path.c_str()), mode_t(0700));
        // The file name is given relative to the temporary folder, hence the cut of its path and
        // slash. Leaving a file inside makes the destructor empty the folder before rmdir can
        // succeed.
        dir.write(path.substr(dir.path().size() + 1) + "/Pit.h5", "half a project");
    }
    EXPECT_FALSE(fs::exists(path));

    // What is not a private folder of this user stays.
    const std::string notes = dir.write("notes.txt", "notes");
    fs::create_symlink(notes, dir.file("link"));
    // Neither a link nor a regular file can be opened as a folder without following links, so both
    // calls return before deleting anything.
    oldb::removePrivateFolder(dir.file("link"));
    oldb::removePrivateFolder(notes);
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(contentOf(notes), "notes");
}

TEST(FileModesTest, WhatIsMadeFromAProjectShowsNoMoreThanTheProject)
{
    struct Case {
        mode_t umask, project, file, folder;
    };
    // Umask and project each limit the result: 022 with 0664 gives file 0644 and folder 0755.
    // Owner access is then added back, so a read-only 0400 project still gives 0600 and 0700.
    for (const Case& c : {Case{022, 0644, 0644, 0755}, Case{022, 0600, 0600, 0700}, Case{022, 0640, 0640, 0750},
                          Case{002, 0664, 0664, 0775}, Case{022, 0664, 0644, 0755}, Case{077, 0644, 0600, 0700},
                          Case{022, 0444, 0644, 0755}, Case{022, 0400, 0600, 0700}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.umask << " " << c.project);
        const Umask umask(c.umask);
        EXPECT_EQ(oldb::fileModeFrom(projectOfMode(c.project)), c.file);
        EXPECT_EQ(oldb::folderModeFrom(projectOfMode(c.project)), c.folder);
    }
}

TEST(FileModesTest, AFileBesideAProjectTakesTheProjectsReadAndWriteBits)
{
    TempDir dir;
    // This umask would strip group write from 0664, yet that mode must survive, as fchmod does not
    // apply the umask.
    const Umask umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        // Each mode gets its own name, since createNewFile refuses one that exists; the number is
        // decimal, so 0600 gives "beside-384".
        const std::string path = dir.file("beside-" + std::to_string(mode));
        const int fd = oldb::createNewFile(path, 0600, O_RDWR);
        ASSERT_GE(fd, 0);
        oldb::likeProject(fd, projectOfMode(mode));
        ::close(fd);
        EXPECT_EQ(permissionsOf(path.c_str()), mode);
    }
}

}  // namespace
