// File-name pieces as the program uses them: the folder part (up to and
// including the last "/"), the file part, the extension (from the last "."
// that follows the last "/") and a name with its extension replaced.
#pragma once

#include <QString>

#include <string>

namespace filepath {

std::string FolderPart(const std::string& path);
std::string FilePart(const std::string& path);
QString FilePart(const QString& path);
// Empty when the file part has no dot.
std::string Extension(const std::string& path);
// The extension replaced by `extension`, or appended when there is none:
// "a.b/c" gives "a.b/c.png".
std::string ReplaceExtension(const std::string& path, const std::string& extension);
QString ReplaceExtension(const QString& path, const QString& extension);
// False for an empty name and for a name that is only an extension (".fit").
bool HasBaseName(const std::string& path);

} // namespace filepath
