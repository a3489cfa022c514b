// Writes the tutorial's block model CSV into the folder given on the command line.

#include "tutorial/TutorialDeposit.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_tutorial_csv <output folder>\n";
        return 2;
    }
    try {
        std::cout << tutorial::writeTutorialCsv(argv[1]) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "make_tutorial_csv: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
