/*
 * Compiles the typed item template for all six value traits and the numeric item template for the
 * five numeric ones, and defines the text item's constructors, each of which forwards its
 * arguments to VarsItemTyped.
 */
#include "vars/vars_items.h"

#include "vars/vars_item_typed_impl.h"

template class VarsItemTyped<VarsBoolTraits>;
template class VarsItemTyped<VarsByteTraits>;
template class VarsItemTyped<VarsWordTraits>;
template class VarsItemTyped<VarsDWordTraits>;
template class VarsItemTyped<VarsFloatTraits>;
template class VarsItemTyped<VarsStringTraits>;
template class VarsItemNumeric<VarsBoolTraits>;
template class VarsItemNumeric<VarsByteTraits>;
template class VarsItemNumeric<VarsWordTraits>;
template class VarsItemNumeric<VarsDWordTraits>;
template class VarsItemNumeric<VarsFloatTraits>;

CLASS_VARS_ITEM_STRING::CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength,
                                               bool hasCache, QString const& defaultText, unsigned int count)
    : VarsItemTyped(name, min, max, maxLength, hasCache, true, defaultText, count)
{
}

// Passes false where the constructor above passes true, and uses the minimum character as the one
// default text: a minimum of 'A' gives the default "A".
CLASS_VARS_ITEM_STRING::CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength,
                                               bool hasCache, unsigned int count)
    : VarsItemTyped(name, min, max, maxLength, hasCache, false, QString(min), count)
{
}

CLASS_VARS_ITEM_STRING::CLASS_VARS_ITEM_STRING(QString const& name, QChar min, QChar max, unsigned short maxLength,
                                               bool hasCache, char const* const* defaults, unsigned int count)
    : VarsItemTyped(name, min, max, maxLength, hasCache, defaults, count)
{
}

// The whole item comes from the JSON object through the VarsItemTyped constructor.
CLASS_VARS_ITEM_STRING::CLASS_VARS_ITEM_STRING(QJsonObject const& object) : VarsItemTyped(object) {}
