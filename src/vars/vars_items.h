#pragma once

// The six value items. Numeric items take (name, min, max, hasCache, default(s), count);
// the text item also takes its maximum length (the item size) after the character range.

#include "vars/vars_item_typed.h"

class CLASS_VARS_ITEM_BOOL : public VarsItemNumeric<VarsBoolTraits>
{
public:
  using VarsItemNumeric::VarsItemNumeric;
};

class CLASS_VARS_ITEM_BYTE : public VarsItemNumeric<VarsByteTraits>
{
public:
  using VarsItemNumeric::VarsItemNumeric;
};

class CLASS_VARS_ITEM_WORD : public VarsItemNumeric<VarsWordTraits>
{
public:
  using VarsItemNumeric::VarsItemNumeric;
};

class CLASS_VARS_ITEM_DWORD : public VarsItemNumeric<VarsDWordTraits>
{
public:
  using VarsItemNumeric::VarsItemNumeric;
};

class CLASS_VARS_ITEM_FLOAT : public VarsItemNumeric<VarsFloatTraits>
{
public:
  using VarsItemNumeric::VarsItemNumeric;
};

class CLASS_VARS_ITEM_STRING : public VarsItemTyped<VarsStringTraits>
{
public:
  CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength, bool hasCache,
                         QString const& defaultText, unsigned int count);
  // Without default: the single default is the one-character text of the minimum.
  CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength, bool hasCache,
                         unsigned int count);
  // One UTF-8 text per element (a null entry is the empty text); none when defaults is null.
  CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength, bool hasCache,
                         char const* const* defaults, unsigned int count);
  explicit CLASS_VARS_ITEM_STRING(QJsonObject const& object);
};
