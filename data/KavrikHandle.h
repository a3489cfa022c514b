#pragma once
// The engine's run handle as the data layer's signals carry it: opaque to Qt.

#include <QMetaType>

class Kavrik;
Q_DECLARE_OPAQUE_POINTER(Kavrik*)
