#pragma once

// The saved-values file before it is read: how large the model's variables could make it,
// and what becomes of one whose values cannot be restored. The next stop writes the
// session's values over the file, so such a file stays on disk under a name of its own.

#include <QByteArray>
#include <QString>

class CLASS_VARIABLES_CONTAINER;

namespace SavedValuesFile
{

// The largest file worth reading for this model: what its variables could fill, each with
// every item at its longest form twice over (values and per-item defaults), in the indented
// layout, with room for its other members, then four times that and 1 MiB more. Anything
// larger did not come from this device's values and is not parsed.
qint64 LargestReadableSize(CLASS_VARIABLES_CONTAINER& variables);

// Renames the file beside itself as "<file name>.not-restored-<yyyy-MM-dd_HH-mm-ss>" (with
// "-2", "-3"... when that name is taken), never over another name, so that it takes no
// room of its own, and puts NoValueDocument() in its place. Only a regular file is moved:
// a link or anything else at the path stays where it is. The kept path, or empty when
// nothing was moved (the file then stays at its path).
QString KeepAside(QString const& path);

// The saved values of a session where every value is at its default: an empty list.
QByteArray NoValueDocument();

} // namespace SavedValuesFile
