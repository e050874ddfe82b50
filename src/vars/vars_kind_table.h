#pragma once

// Every variable kind by its type word ("Bool", "Byte", "Word", "DWord", "Float", "String",
// as GetItemType() and the saved files spell it): the one place that turns a type word, a
// saved record or a value into the kind that handles it, so that no caller keeps a list
// of kinds of its own. A new kind is one row of the table behind VarsKindByTypeWord.

#include "vars/vars.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class CLASS_VARS_INDEX;
class CLASS_ABSTRACT_VARSMEM_INFO;

// What every kind's full constructor takes apart from its bounds and defaults.
struct VarsDefinition {
  unsigned short id = 0;
  QString type; // the description's type word or size, kept as the variable's "Type"
  QString group;
  QString name;
  unsigned int flags = 0;
  bool hasCache = true;
  CLASS_VARS_INDEX const* index = nullptr;
  CLASS_ABSTRACT_VARSMEM_INFO* memInfo = nullptr;
  QByteArray cmd;
  QByteArray resp;
  unsigned char rev = 0;
  unsigned char ver = 0;
  QString exportCategory;
  CLASS_VARS::_VARS_INIT_DESC const* hooks = nullptr;
};

struct VarsKind {
  char const* typeWord;
  bool isText;
  bool isWholeNumber;
  // The QMetaType of the values that variables of this kind hand out.
  int variantType;
  // The JSON type in which the kind's values are written (a number for the whole kinds and
  // Float, a boolean for Bool, a text for String). A saved value of another type was not
  // written as one of this kind's: "40" or true among a byte's values is no byte.
  QJsonValue::Type savedJsonType;
  // A free-standing variable rebuilt from its saved JSON form; check IsValid() before use.
  std::unique_ptr<CLASS_VARS> (*fromJson)(QJsonObject const& object);
  // A value kept in a file (a number, a text, a saved JSON value's variant) in this kind's
  // own form, as a variable of the kind hands it out. Nothing is narrowed: false when the
  // value is none of the kind's (356 or -1 for a Byte, 1.5 for a DWord, a number beyond the
  // Float range).
  bool (*fromFile)(QVariant const& value, QVariant* converted);
  // A numeric variable with its bounds and default given as 32-bit words (the description
  // files' form); null for text kinds, whose constructor takes characters and a text.
  CLASS_VARS* (*makeNumeric)(VarsDefinition const& definition, unsigned int min, unsigned int max,
                             unsigned int defaultValue);
};

// The kind of that type word, or null for a word no kind answers to.
VarsKind const* VarsKindByTypeWord(QString const& typeWord);
// The kind whose variables hand out values of this value's type; null when none does. Byte
// and Word values share a type with each other, so only questions that both answer alike
// (is it text, how is it written) may be asked of the result.
VarsKind const* VarsKindOfValue(QVariant const& value);
QList<VarsKind const*> VarsAllKinds();

// The full constructors, called in one place.
CLASS_VARS* VarsMakeString(VarsDefinition const& definition, unsigned char maxLength, char min, char max,
                           char const* defaultText);
