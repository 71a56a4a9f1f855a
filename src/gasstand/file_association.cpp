/*
 * Builds the MIME package, the desktop entry and the new defaults list as texts in memory, then
 * writes them one after another. The MIME type made from the type name ties them together: it
 * stands in all three, and the first two files are named after it. The old defaults list is read
 * before the first write, so an unreadable one stops the registration with nothing changed.
 */
#include "gasstand/file_association.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "foundation/process_functions.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace gasstand {

namespace {

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 text pass through intact.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Text for an XML attribute or element.
std::string Xml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Each source character is replaced once in a single pass, so the '&' of an inserted "&lt;" is
    // not escaped again.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop entry's value keeps no line breaks.
std::string OneLine(const std::string& text) {
  // A line break would end the value and let the rest be read as another key of the entry.
  std::string out;
  for (const char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The XDG base folder of a program folder "<base>/ormix/".
std::string BaseOf(const std::string& ormix_folder) {
  std::string base = ormix_folder;
  const std::string tail = "ormix/";
  // "/x/share/ormix/" becomes "/x/share/"; a path without that ending comes back unchanged.
  if (base.size() >= tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0)
    base.erase(base.size() - tail.size());
  return base;
}

bool Write(const std::string& path, const std::string& text, std::string* failed) {
  const size_t slash = path.rfind('/');
  // The outcome of making the folders is not looked at here; if they are missing, the write below
  // fails and reports the path.
  if (slash != std::string::npos) sys::MakeFolders(path.substr(0, slash));
  if (sys::WriteFileAtomically(path, text)) return true;
  if (failed) *failed = path;
  return false;
}

// "mimeapps.list" with the type's default set in [Default Applications],
// every other line kept.
std::string MimeAppsText(const std::string& old_text, const std::string& mime, const std::string& entry) {
  std::vector<std::string> lines;
  std::istringstream in(old_text);
  for (std::string line; std::getline(in, line);) {
    // CR LF lines are compared without their CR, and the list is written back with LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  const std::string wanted = mime + "=" + entry;
  bool in_defaults = false, placed = false;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() == '[') {
      // The section ends here without the type's line, so it goes in just before the next header.
      if (in_defaults && !placed) out.push_back(wanted), placed = true;
      in_defaults = line == "[Default Applications]";
      out.push_back(line);
      continue;
    }
    if (in_defaults && line.rfind(mime + "=", 0) == 0) {
      // The first line of the type is replaced where it stands; later duplicates are dropped, so
      // one default remains.
      if (!placed) out.push_back(wanted), placed = true;
      continue;
    }
    out.push_back(line);
  }
  // Covers a defaults section that is the last in the list, where no following header triggers the
  // insertion.
  if (in_defaults && !placed) out.push_back(wanted), placed = true;
  // No defaults section was found, an empty list included: one is appended, after a blank line if
  // there is text before it.
  if (!placed) {
    if (!out.empty() && !out.back().empty()) out.push_back("");
    out.push_back("[Default Applications]");
    out.push_back(wanted);
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

}  // namespace

std::string AssociationMimeType(const std::string& type_name) {
  std::string name = Lower(type_name);
  // Bytes are replaced one by one, so a two-byte UTF-8 letter gives two dashes. Names differing
  // only in such characters, like "RMP_file" and "RMP-file", share one type.
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) c = '-';
  return "application/x-ormix-" + name;
}

std::string AssociationExec(const std::string& program) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash; the entry's
  // string rules then write every backslash twice; '%' is written "%%".
  std::string quoted = "\"";
  // A '$' gets two backslashes before it and a backslash becomes four, so /opt/a$b turns into
  // "/opt/a\\$b" %f.
  for (const char c : OneLine(program)) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\" + std::string(1, c);
    else if (c == '\\') quoted += "\\\\\\\\";
    else if (c == '%') quoted += "%%";
    else quoted += c;
  }
  return quoted + "\" %f";
}

bool RegisterFileAssociation(const FileAssociation& a, const std::string& data_home, const std::string& config_home,
                             std::string* failed) {
  const std::string mime = AssociationMimeType(a.type_name);
  // For "RMP_file" this leaves "ormix-rmp-file", the base name of the package and the entry.
  const std::string stem = mime.substr(std::string("application/x-").size());
  const std::string entry = stem + ".desktop";
  const std::string data = WithSlash(data_home), config = WithSlash(config_home);

  const std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                              "  <mime-type type=\"" + Xml(mime) + "\">\n"
                              "    <comment>" + Xml(a.description) + "</comment>\n"
                              "    <glob pattern=\"*" + Xml(Lower(a.extension)) + "\"/>\n"
                              "  </mime-type>\n"
                              "</mime-info>\n";
  const std::string desktop = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=ORMIX\n"
                              "Comment=" + OneLine(a.description) + "\n"
                              "Exec=" + AssociationExec(a.program) + "\n"
                              "MimeType=" + mime + ";\n"
                              "NoDisplay=true\n"
                              "Terminal=false\n";
  const std::string apps_path = config + "mimeapps.list";
  std::string old_apps;
  int read_error = 0;
  // The desktop's own list: one that cannot be read is not written over.
  if (!sys::ReadWholeFile(apps_path, sys::kSettingsFileLimit, old_apps, &read_error) && read_error != ENOENT) {
    if (failed) *failed = apps_path;
    return false;
  }
  // The first failure ends the chain, and files written before it stay. The defaults list comes
  // last so that it never names an entry that could not be written.
  if (!Write(data + "mime/packages/" + stem + ".xml", package, failed) ||
      !Write(data + "applications/" + entry, desktop, failed) ||
      !Write(apps_path, MimeAppsText(old_apps, mime, entry), failed))
    return false;
  // The desktop reads the extension from its MIME cache: refreshed when the
  // tool is installed (without it the cache follows at the next login).
  uint32_t code = 0;
  // Neither the result nor the code is checked: the three files are in place, so registration
  // counts as done even if this fails.
  RunProcess({"update-mime-database", data + "mime"}, SW_HIDE, true, &code, nullptr, nullptr);
  return true;
}

bool RegisterFileAssociation(const FileAssociation& association, std::string* failed) {
  return RegisterFileAssociation(association, BaseOf(sys::XdgDataFolder()), BaseOf(sys::XdgConfigFolder()), failed);
}

}  // namespace gasstand
