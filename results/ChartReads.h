#pragma once
// Guarded reads of the project database for the chart generator: a failed read costs
// only its own value.

#include "data/FailureText.h"

#include <QDebug>
#include <QString>

#include <optional>
#include <string>
#include <type_traits>

namespace chartreads {

/// The read's value, or none after the debug line "Error <what>: <failure>".
template <class F>
auto attempt(const char* what, F&& read) -> std::optional<std::decay_t<decltype(read())>>
{
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error %1: ").arg(QLatin1String(what)) + failure::currentText();
        return std::nullopt;
    }
}

inline QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

}  // namespace chartreads
