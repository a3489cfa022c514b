#pragma once
// Lets GoogleTest show Qt texts as text when an expectation fails.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
