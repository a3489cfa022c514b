#include "app/AppResources.h"

#include <QtGlobal>

// At global scope: the resource compiler's registration function lives there.
static void registerIcons()
{
    Q_INIT_RESOURCE(icons);
}

void initAppResources()
{
    static const bool done = [] {
        registerIcons();
        return true;
    }();
    (void)done;
}
