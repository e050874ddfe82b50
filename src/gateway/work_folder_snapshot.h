#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What stood in a folder at one moment, entry by entry (links not followed), so that what
// is made there afterwards can be told apart from it. An update package is unpacked into a
// work folder that may still hold hidden entries of an earlier updater program; the
// package is judged, and removed when refused, by what it made alone.
class WorkFolderSnapshot
{
public:
  explicit WorkFolderSnapshot(QString const& folder);

  // Absolute paths of the entries made or replaced since the snapshot, the topmost ones
  // only: a folder made since stands for all it holds, a folder that stood there is looked
  // into.
  QStringList Changes() const;
  // Removes those entries, links as links (never what they lead to); what stood there stays.
  void RemoveChanges() const;

private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    // A file replaced by one of the same name may get the inode just freed; its change
    // time tells them apart.
    qint64 changeSeconds = 0;
    qint64 changeNanoseconds = 0;
  };
  static bool Read(QString const& path, Identity& identity);
  static QStringList Names(QString const& folder);
  void Record(QString const& relativeFolder);
  void CollectChanges(QString const& relativeFolder, QStringList& changes) const;
  QString AbsolutePath(QString const& relative) const;

  QString m_folder;
  QHash<QString, Identity> m_entries; // by path relative to the folder
};
