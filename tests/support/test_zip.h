#pragma once

// Writes small zip archives member by member, so a test can make archives that the zip tool
// would never write: members named "../x" or "/x", links, devices, bombs.

#include <QByteArray>
#include <QList>
#include <QString>

struct TestZipMember {
  QByteArray name;
  QByteArray data;
  bool symlink = false; // data is then the link's target
  quint32 mode = 0;     // the file mode when not 0 (a device, a folder), else file or link
  // Set by DeflatedMember: data is then a raw deflate stream of plainSize bytes.
  bool deflated = false;
  quint32 plainSize = 0;
  quint32 plainCrc = 0;
};

// A member whose data is the deflated form of plain; copies of it cost nothing more.
TestZipMember DeflatedMember(QByteArray const& name, QByteArray const& plain);

// A deflated member of realSize zero bytes whose headers claim declaredSize: the checks that
// read the directory see a small member, unzip writes it whole (its CRC is the real data's).
TestZipMember UnderstatedMember(QByteArray const& name, int realSize, quint32 declaredSize = 10);

QByteArray MakeTestZip(QList<TestZipMember> const& members, QByteArray const& comment = QByteArray());
bool WriteTestZip(QString const& path, QList<TestZipMember> const& members, QByteArray const& comment = QByteArray());
