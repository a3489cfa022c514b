#pragma once
// Switches the whole process to a locale with a decimal comma for one scope, C and C++
// alike, the way Qt or a user's script switches it. The locale is made into the build
// folder at configure time (OL_TEST_LOCALES), or else the machine's own; a test that
// finds neither skips.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace oldb::testing {

class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaLocale() : savedC_(std::setlocale(LC_ALL, nullptr))
    {
        if (const char* path = std::getenv("LOCPATH")) savedPath_ = path;
#ifdef OL_TEST_LOCALES
        // LOCPATH hides the machine's own locales: set only where the build made one.
        if (std::filesystem::exists(std::string(OL_TEST_LOCALES) + "/" + kName)) ::setenv("LOCPATH", OL_TEST_LOCALES, 1);
#endif
        try {
            std::locale::global(std::locale(kName));  // sets the C locale as well
        } catch (const std::runtime_error&) {
            return;
        }
        switched_ = true;
    }
    ~CommaLocale()
    {
        std::locale::global(savedCxx_);
        std::setlocale(LC_ALL, savedC_.c_str());
        if (savedPath_) ::setenv("LOCPATH", savedPath_->c_str(), 1);
        else ::unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    /// True once both the C and the C++ locale write 2.5 as "2,5".
    bool active() const
    {
        return switched_ && std::string(std::localeconv()->decimal_point) == "," &&
               std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() == ',';
    }

    /// Why a test skips (GTEST_SKIP() << why): empty when the locale can be had.
    static std::string unavailable()
    {
        CommaLocale probe;
        if (probe.active()) return {};
        return std::string("no locale ") + kName +
               " with a decimal comma (localedef and the package \"locales\" make it into the build folder)";
    }

private:
    std::string savedC_;
    std::locale savedCxx_;
    std::optional<std::string> savedPath_;
    bool switched_ = false;
};

}  // namespace oldb::testing
