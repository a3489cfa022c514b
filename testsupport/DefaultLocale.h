#pragma once
// The default locale of one scope: a failed assertion leaves the scope too, so that no
// later test of the program runs in a locale it did not ask for.

#include <QLocale>

namespace oltest {

/// Makes `locale` the default until the end of the scope, then restores the one before.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale saved_;
};

}  // namespace oltest
