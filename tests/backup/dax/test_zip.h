#pragma once

// Writes small zip archives member by member (stored, no compression), so a test can make
// archives that the zip tool would never write: members named "../x" or "/x", links.

#include <QByteArray>
#include <QList>
#include <QString>

struct TestZipMember {
  QByteArray name;
  QByteArray data;
  bool symlink = false; // data is then the link's target
};

QByteArray MakeTestZip(QList<TestZipMember> const& members, QByteArray const& comment = QByteArray());
bool WriteTestZip(QString const& path, QList<TestZipMember> const& members, QByteArray const& comment = QByteArray());
