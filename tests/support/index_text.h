#pragma once

// An index vector as the tests write it: the numbers joined by commas ("3,1").

#include <QString>
#include <QStringList>

#include <vector>

inline QString IndexText(std::vector<unsigned int> const& index)
{
  QStringList parts;
  for (unsigned int value : index)
    parts << QString::number(value);
  return parts.join(',');
}
