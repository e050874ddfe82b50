#pragma once

// Not constructed by the program: only the ASCII variable codec derives from it (docs/architecture.md).

#include <QByteArray>
#include <QString>
#include <QVariant>

class CLASS_VARS;

// A codec between a byte stream and variable commands. It reads only the description of
// the variables it knows (keywords, index, type, limits), never their values: a decoded
// command goes back to the caller, and Encode is given the value to write out.
class CLASS_VARS_TRANSCODER
{
public:
  CLASS_VARS_TRANSCODER() = default;
  virtual ~CLASS_VARS_TRANSCODER() = default;

  // One answer line for the value at the linear index; noValue leaves the value text out.
  virtual void Encode(CLASS_VARS const& variable, QVariant const& value, unsigned int linearIndex, bool noValue,
                      QByteArray& output) = 0;
  // False when the bytes were refused; the error line is then in error.
  virtual bool NewDataReceived(QByteArray const& data, QString& error) = 0;
  virtual bool IsDataRemaining() = 0;
  // False while no complete line is buffered. True with either a command (variable set)
  // or an error line in error (variable null).
  virtual bool Decode(CLASS_VARS** variable, QVariant* value, unsigned int* linearIndex, bool* isRead,
                      QString& error) = 0;
  // A codec of the same kind, owned by the caller, with an empty or a copied receive buffer.
  virtual CLASS_VARS_TRANSCODER* Duplicate(bool emptyBuffer) = 0;
};
