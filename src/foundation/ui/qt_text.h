#pragma once
// The core keeps its texts as UTF-8 in std::string and char arrays; the
// windows hand them to Qt through these.

#include <QString>

#include <string>

namespace foundation {

inline QString U(const char* text) { return QString::fromUtf8(text); }
inline QString U(const std::string& text) { return QString::fromStdString(text); }

}  // namespace foundation
