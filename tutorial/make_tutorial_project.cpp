// Writes the tutorial project from the tutorial block model CSV into a folder.

#include "tutorial/TutorialProject.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_tutorial_project <tutorial CSV> <output folder>\n";
        return 2;
    }
    try {
        std::string path = tutorial::writeTutorialProject(argv[1], argv[2]);
        // The project is closed by now; its writer lock file has no use beside the
        // shipped project.
        std::error_code ec;
        std::filesystem::remove(path + ".lock", ec);
        std::cout << path << '\n';
    } catch (const std::exception& e) {
        std::cerr << "make_tutorial_project: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
