// The desktop program olgui.
#include "app/ProgramEntry.h"

int main(int argc, char** argv)
{
    return olgui::programMain(argc, argv);
}
