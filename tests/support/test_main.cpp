#include "support/environment_value.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

// Under LeakSanitizer, leaks inside Qt's and the C library's process-wide globals are
// not ours; our own code is never suppressed.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libQt5Core.so\nleak:libQt5Network.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n";
}

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("Varudududu");
  // The program's working folders live under TMPDIR, and a program a test starts inherits
  // it: every test process (ctest runs each test in one of its own, side by side) gets a
  // TMPDIR of its own, so no test shares them with another or with another's program.
  QTemporaryDir temporary(QDir::tempPath() + "/vdd-test-XXXXXX");
  if (!temporary.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder under %s\n", qPrintable(QDir::tempPath()));
    return 1;
  }
  EnvironmentValue const tmpdir("TMPDIR", temporary.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
