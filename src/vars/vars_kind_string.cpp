/*
 * Instantiates the typed template for text variables and defines the three CLASS_VARS_STRING
 * constructors. Both full constructors first pass the shared descriptor fields to VarsTyped and
 * only then create the text item through SetItem, because the item's element count is read from
 * GetItemCount() on the already constructed base. The JSON constructor creates no item itself. No
 * VarsNumeric layer is instantiated for text.
 */
#include "vars/vars_kinds.h"
#include "vars/vars_typed_impl.h"

template class VarsTyped<VarsStringTraits, CLASS_VARS_STRING>;

namespace
{
// A null pointer yields an empty QString instead of reaching QString::fromUtf8.
QString FromUtf8OrEmpty(char const* text)
{
  return text == nullptr ? QString() : QString::fromUtf8(text);
}
} // namespace

CLASS_VARS_STRING::CLASS_VARS_STRING(unsigned short ID, unsigned short COMM_ID, QString const& Type,
                                     QString const& Group, QString const& Name, unsigned int Flag,
                                     unsigned char maxLength, QString const& itemName, char min, char max,
                                     char const* defaultText, bool hasCache, CLASS_VARS_INDEX const* index,
                                     CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
                                     unsigned char Rev, unsigned char Ver, QString const& exportCategory,
                                     ReadFunction readFunction, WriteFunction writeFunction, InitFunction initFunction,
                                     UserFunction userFunction, CLASS_VARS::_VARS_INIT_DESC const* hooks,
                                     QObject* parent)
    : VarsTyped(ID, COMM_ID, Type, Group, Name, Flag, index, memInfo, Cmd, Resp, Rev, Ver, exportCategory, readFunction,
                writeFunction, initFunction, userFunction, hooks, parent)
{
  // One default text serves every element; the widened min and max become the item's character
  // range, and maxLength its size.
  SetItem(new CLASS_VARS_ITEM_STRING(itemName, VarsConvert::WidenSignedChar(min), VarsConvert::WidenSignedChar(max),
                                     maxLength, hasCache, FromUtf8OrEmpty(defaultText), GetItemCount()));
}

CLASS_VARS_STRING::CLASS_VARS_STRING(unsigned short ID, unsigned short COMM_ID, QString const& Type,
                                     QString const& Group, QString const& Name, unsigned int Flag,
                                     unsigned char maxLength, QString const& itemName, char min, char max,
                                     char const* const* defaults, bool hasCache, CLASS_VARS_INDEX const* index,
                                     CLASS_ABSTRACT_VARSMEM_INFO* memInfo, char const* Cmd, char const* Resp,
                                     unsigned char Rev, unsigned char Ver, QString const& exportCategory,
                                     ReadFunction readFunction, WriteFunction writeFunction, InitFunction initFunction,
                                     UserFunction userFunction, CLASS_VARS::_VARS_INIT_DESC const* hooks,
                                     QObject* parent)
    : VarsTyped(ID, COMM_ID, Type, Group, Name, Flag, index, memInfo, Cmd, Resp, Rev, Ver, exportCategory, readFunction,
                writeFunction, initFunction, userFunction, hooks, parent)
{
  // The default array is forwarded unchanged, together with GetItemCount() as the element count.
  SetItem(new CLASS_VARS_ITEM_STRING(itemName, VarsConvert::WidenSignedChar(min), VarsConvert::WidenSignedChar(max),
                                     maxLength, hasCache, defaults, GetItemCount()));
}

// Sets no item here, unlike the two full constructors.
CLASS_VARS_STRING::CLASS_VARS_STRING(QJsonObject const& object, QObject* parent) : VarsTyped(object, parent) {}
