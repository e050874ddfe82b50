#include "app/startup.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  // Logs go to Logs/Varudududu whatever the executable is called.
  QCoreApplication::setApplicationName(QStringLiteral("Varudududu"));
  return vadadedozir_main(app);
}
