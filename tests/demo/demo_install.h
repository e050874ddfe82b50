#pragma once

// The bundled demo laid out as the run script lays it out: the installation folder's data
// in kyVARUDUDUDU, the partition's data beside it.

#include "support/temp_install.h"
#include "support/wait.h"

#include <QString>

inline QString const kDemoSource = QStringLiteral(VDD_SOURCE_DIR "/demo");

class DemoInstall : public TempInstall
{
public:
  DemoInstall()
  {
    m_copied = isValid() && CopyTreeForTest(kDemoSource + "/kyVARUDUDUDU", install()) &&
               CopyTreeForTest(kDemoSource + "/resources", partition() + "/resources");
  }
  bool copied() const { return m_copied; }
  QString platform() const { return install() + "/Platforms/KYSWITCH_02.00.00"; }

private:
  bool m_copied = false;
};
