#pragma once

#include <QString>

// The data file's path in the directory of the program's own executable
// (symbolic links resolved). Whether the file exists is for the caller to check.
QString resource_path(const QString& filename);
