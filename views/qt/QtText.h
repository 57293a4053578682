#pragma once
/// \file
/// Text between the core and Qt. The core holds 8-bit text in the system
/// code page (the locale's charset, normally UTF-8); Qt holds UTF-16.

#include <QString>

#include <string>
#include <string_view>

namespace qv::views {

inline QString ToQString(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQString(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace qv::views
