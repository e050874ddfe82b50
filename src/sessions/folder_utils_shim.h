#pragma once

// TEMPORARY: stands in for the folder operations of CLASS_UTILS until the utilities
// library provides them; removed as soon as it does.

#include <QString>
#include <QStringList>

class CLASS_UTILS
{
public:
  static QStringList FindAllSubdirectories(QString const& path);
  static bool RemoveDir(QString const& path);
  static bool CopyDir(QString const& source, QString const& target);
};
