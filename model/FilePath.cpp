#include "FilePath.h"

namespace filepath {

namespace {

std::size_t fileStart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Index of the extension's dot, or npos.
std::size_t extensionDot(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot != std::string::npos && dot >= fileStart(path) ? dot : std::string::npos;
}

} // namespace

std::string FolderPart(const std::string& path) { return path.substr(0, fileStart(path)); }

std::string FilePart(const std::string& path) { return path.substr(fileStart(path)); }

QString FilePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

std::string Extension(const std::string& path) {
    const auto dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const auto dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

QString ReplaceExtension(const QString& path, const QString& extension) {
    return QString::fromStdString(ReplaceExtension(path.toStdString(), extension.toStdString()));
}

bool HasBaseName(const std::string& path) {
    const auto start = fileStart(path);
    const auto dot = extensionDot(path);
    return (dot == std::string::npos ? path.size() : dot) > start;
}

} // namespace filepath
