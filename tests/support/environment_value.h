#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Sets an environment variable for the lifetime of the object (TMPDIR, the web root...).
class EnvironmentValue
{
public:
  EnvironmentValue(char const* name, QString const& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
  {
    m_previous = qgetenv(name);
    qputenv(name, QFile::encodeName(value));
  }
  ~EnvironmentValue()
  {
    if (m_had)
      qputenv(m_name, m_previous);
    else
      qunsetenv(m_name);
  }
  EnvironmentValue(EnvironmentValue const&) = delete;
  EnvironmentValue& operator=(EnvironmentValue const&) = delete;

private:
  char const* m_name;
  bool m_had;
  QByteArray m_previous;
};
