/*
 * Registers the icon resources on the first call; later calls do nothing.
 */
#include "project/ProjectResources.h"

#include <QtGlobal>

void initProjectResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(project_icons);
        return true;
    }();
    (void)done;
}
