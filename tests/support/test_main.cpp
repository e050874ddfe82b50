#include <QCoreApplication>

#include <gtest/gtest.h>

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
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
