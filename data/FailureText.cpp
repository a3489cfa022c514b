/*
 * Turns the exception being handled into text by rethrowing it and sorting it by type, so a caller
 * needs only one catch (...) block. The oldb::IException handler comes first in both functions,
 * before the general one could take it.
 */
#include "data/FailureText.h"

#include "oldb/Types.h"

#include <exception>

namespace failure {

QString currentText(CodeSpacing spacing)
{
    try {
        throw;
    } catch (const oldb::IException& e) {
        return QString::fromStdString(e.message()) + (spacing == CodeSpacing::Spaced ? " " : "") +
               QStringLiteral("Code[%1]").arg(e.code());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error.");
    }
}

QString currentMessage()
{
    try {
        throw;
    } catch (const oldb::IException& e) {
        return QString::fromStdString(e.message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error.");
    }
}

}  // namespace failure
