#pragma once
// Keeps whatever a slot's body throws away from the event loop.

#include "data/FailureText.h"

#include <QDebug>
#include <QString>

namespace results {

/// Runs the body; a failure goes out as a warning, "what: why".
template <class Body>
void guarded(const char* what, Body body)
{
    try {
        body();
    } catch (...) {
        qWarning().noquote() << QString::fromLatin1(what) + QStringLiteral(": ") + failure::currentText();
    }
}

}  // namespace results
