/*
 * Joins a file name to the executable's directory, keeping the unresolved directory when resolving
 * it gives an empty path.
 */
#include "resource_path.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resource_path(const QString& filename) {
    const QString program_dir = QCoreApplication::applicationDirPath();
    const QString resolved = QFileInfo(program_dir).canonicalFilePath();
    return QDir(resolved.isEmpty() ? program_dir : resolved).filePath(filename);
}
