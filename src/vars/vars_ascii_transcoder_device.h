#pragma once

// Not constructed by the program: the ASCII variable codec's device side, kept with its tests (docs/architecture.md).

#include "vars/vars_ascii_transcoder.h"

#include <QList>

// The device side of the ASCII codec: decodes the commands a device receives and writes
// its answer and error lines.
class CLASS_VARS_ASCII_TRANSCODER_DEVICE : public CLASS_VARS_ASCII_TRANSCODER
{
public:
  // Enters every variable under its command keyword; a later one replaces an earlier one
  // with the same keyword. The variables must outlive the codec.
  CLASS_VARS_ASCII_TRANSCODER_DEVICE(QList<QList<CLASS_VARS*> const*> const& variableLists,
                                     _VARS_ASCII_TRANSCODER_TERM_MODE mode);
  CLASS_VARS_ASCII_TRANSCODER_DEVICE(QHash<QString, CLASS_VARS*> const& variables, QString const& terminator,
                                     QByteArray const& buffer);

  void Encode(CLASS_VARS const& variable, QVariant const& value, unsigned int linearIndex, bool noValue,
              QByteArray& output) override;
  bool Decode(CLASS_VARS** variable, QVariant* value, unsigned int* linearIndex, bool* isRead, QString& error) override;
  CLASS_VARS_TRANSCODER* Duplicate(bool emptyBuffer) override;
  void GetErrorString(_VARS_ASCII_TRANSCODER_ERRORCODE code, QString& text) const override;
};
