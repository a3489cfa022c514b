// kavrik: optimises one scenario of a project from the console, or lists its scenarios.
#include "runner/KavrikRunner.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runner::runKavrik(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
