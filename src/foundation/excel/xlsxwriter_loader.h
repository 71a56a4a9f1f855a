#pragma once
// libxlsxwriter is loaded with the first workbook (xlsxwriter_loader.cpp),
// so the program starts without it. These say whether it could be loaded,
// and why not; asking loads it.

#include <string>

namespace foundation {

bool XlsxWriterAvailable();
std::string XlsxWriterLoadError();

}  // namespace foundation
