// libxlsxwriter loaded on the first workbook, not at the program's start:
// the library brings zlib's minizip and OpenSSL's libcrypto along, which
// would otherwise be loaded and relocated before the main window shows,
// although only the grid exports write workbooks.
//
// This file defines the libxlsxwriter functions the workbook writer calls;
// the first call loads the library once (thread-safe) and each forwards to
// it. When it cannot be loaded, no workbook is made (workbook_new gives
// null, which the writer reports as a file it could not create), and the
// other calls, which need a workbook, do nothing.

#include <xlsxwriter.h>

#include <string>

#include "foundation/excel/xlsxwriter_loader.h"
#include "platform/late_library.h"

namespace {

// The run-time name of libxlsxwriter's ABI.
constexpr const char* kXlsxWriterLibrary = "libxlsxwriter.so.4";

// One pointer for each library function used here, typed by decltype from the library's own
// declaration, so a pointer cannot drift from the header's signature. The leading :: is needed
// because each member bears the name of the global function it stands for.
struct XlsxApi {
  decltype(&::workbook_new) workbook_new = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
  decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::format_set_align) format_set_align = nullptr;
  decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
  decltype(&::format_set_bottom) format_set_bottom = nullptr;
  decltype(&::format_set_font_size) format_set_font_size = nullptr;
  decltype(&::format_set_left) format_set_left = nullptr;
  decltype(&::format_set_num_format) format_set_num_format = nullptr;
  decltype(&::format_set_pattern) format_set_pattern = nullptr;
  decltype(&::format_set_right) format_set_right = nullptr;
  decltype(&::format_set_top) format_set_top = nullptr;
  // The forwarders test this flag and not their pointer: when a later name fails to bind, earlier
  // pointers may already be set, yet the library must count as absent.
  bool loaded = false;
};

// Kept apart from Api() because the binder in Library() needs the table while Api() is still
// loading. Calling Api() from there would re-enter the initialisation of its static, which is
// undefined behaviour.
XlsxApi& Functions() {
  static XlsxApi api;
  return api;
}

sys::LateLibrary& Library() {
  static sys::LateLibrary library({kXlsxWriterLibrary}, [](sys::LateLibrary& l) {
    XlsxApi& api = Functions();
    // The chain stops at the first name that does not bind, so the result is true only when all
    // are bound. A new function needs a member in XlsxApi, a line here and a forwarder below;
    // without the line here its pointer would stay null while `loaded` is true, and the forwarder
    // would call null.
    return l.Bind("workbook_new", api.workbook_new) &&
           l.Bind("workbook_add_worksheet", api.workbook_add_worksheet) &&
           l.Bind("workbook_add_format", api.workbook_add_format) &&
           l.Bind("workbook_close", api.workbook_close) &&
           l.Bind("worksheet_set_column", api.worksheet_set_column) &&
           l.Bind("worksheet_write_blank", api.worksheet_write_blank) &&
           l.Bind("worksheet_write_number", api.worksheet_write_number) &&
           l.Bind("worksheet_write_string", api.worksheet_write_string) &&
           l.Bind("format_set_align", api.format_set_align) &&
           l.Bind("format_set_bg_color", api.format_set_bg_color) &&
           l.Bind("format_set_bottom", api.format_set_bottom) &&
           l.Bind("format_set_font_size", api.format_set_font_size) &&
           l.Bind("format_set_left", api.format_set_left) &&
           l.Bind("format_set_num_format", api.format_set_num_format) &&
           l.Bind("format_set_pattern", api.format_set_pattern) &&
           l.Bind("format_set_right", api.format_set_right) &&
           l.Bind("format_set_top", api.format_set_top);
  });
  return library;
}

// Loads the library on the first call; the functions are bound once it is.
const XlsxApi& Api() {
  // The lambda runs once, as the initialiser of a local static: threads that arrive meanwhile
  // wait, so none sees a half-filled table. A failed load is not tried again; later calls get the
  // same table with `loaded` false.
  static const XlsxApi& api = []() -> const XlsxApi& {
    XlsxApi& functions = Functions();
    functions.loaded = Library().Load();
    return functions;
  }();
  return api;
}

}  // namespace

// The answer is settled by the first attempt and stays the same for the rest of the run.
bool foundation::XlsxWriterAvailable() { return Api().loaded; }

std::string foundation::XlsxWriterLoadError() { return Library().Error(); }

extern "C" {

// C linkage and the library's own signature let the writer's ordinary calls link to this
// definition. The call must go through `api.`: a bare workbook_new(filename) would call this
// function again without end.
lxw_workbook* workbook_new(const char* filename) {
  const XlsxApi& api = Api();
  return api.loaded ? api.workbook_new(filename) : nullptr;
}

// libxlsxwriter itself gives null when it cannot add a sheet, so a caller's one check covers a
// missing library too.
lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) {
  const XlsxApi& api = Api();
  return api.loaded ? api.workbook_add_worksheet(workbook, sheetname) : nullptr;
}

// When the library is missing, the format setters below return without touching this null, so a
// caller may go on to set up the format.
lxw_format* workbook_add_format(lxw_workbook* workbook) {
  const XlsxApi& api = Api();
  return api.loaded ? api.workbook_add_format(workbook) : nullptr;
}

// libxlsxwriter writes the file when the workbook is closed. Returning an error without the
// library keeps a caller from taking the export as written.
lxw_error workbook_close(lxw_workbook* workbook) {
  const XlsxApi& api = Api();
  return api.loaded ? api.workbook_close(workbook) : LXW_ERROR_CREATING_XLSX_FILE;
}

// Without the library the result is the same error code as from workbook_close, so a test against
// LXW_NO_ERROR sees the failure here as well.
lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format* format) {
  const XlsxApi& api = Api();
  return api.loaded ? api.worksheet_set_column(worksheet, first_col, last_col, width, format)
                    : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, lxw_format* format) {
  const XlsxApi& api = Api();
  return api.loaded ? api.worksheet_write_blank(worksheet, row, col, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format* format) {
  const XlsxApi& api = Api();
  return api.loaded ? api.worksheet_write_number(worksheet, row, col, number, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

// The text is passed on unchanged; libxlsxwriter expects it in UTF-8.
lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                                 lxw_format* format) {
  const XlsxApi& api = Api();
  return api.loaded ? api.worksheet_write_string(worksheet, row, col, string, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

// The format setters return nothing, so a missing library cannot be noticed from them. The call is
// dropped, and the caller learns of the failure from workbook_new or from the functions that
// return an error.
void format_set_align(lxw_format* format, uint8_t alignment) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_align(format, alignment);
}

void format_set_bg_color(lxw_format* format, lxw_color_t color) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_bg_color(format, color);
}

void format_set_bottom(lxw_format* format, uint8_t style) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_bottom(format, style);
}

void format_set_font_size(lxw_format* format, double size) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_font_size(format, size);
}

void format_set_left(lxw_format* format, uint8_t style) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_left(format, style);
}

void format_set_num_format(lxw_format* format, const char* num_format) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_num_format(format, num_format);
}

void format_set_pattern(lxw_format* format, uint8_t index) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_pattern(format, index);
}

void format_set_right(lxw_format* format, uint8_t style) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_right(format, style);
}

void format_set_top(lxw_format* format, uint8_t style) {
  const XlsxApi& api = Api();
  if (api.loaded) api.format_set_top(format, style);
}

}  // extern "C"
