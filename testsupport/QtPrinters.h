#pragma once
// Lets GoogleTest show Qt texts as text when an expectation fails.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (int i = 0; i < texts.size(); ++i)
        *out << (i ? ", \"" : " \"") << texts[i].toStdString() << '"';
    *out << " }";
}
