#pragma once

// The source tags that travel with every read and write of a variable. Element 0 of a
// source list is its tag; a list may carry a second element naming its origin.
// The lists have internal linkage on purpose: each source file gets its own copy, built
// before any of its own statics, so no file depends on another file's start-up order.
// Copies are equal by value and never modified: compare lists by their text, or by the
// tag that VarSourceTagOf reads from element 0 (one text comparison for the whole list).

#include <QStringList>

// A source list: element 0 is one of the tags below, element 1 may name the origin.
typedef QStringList T_VAR_EVT_SRC;

const QStringList SRC_INIT_REF{QStringLiteral("INIT")};
const QStringList SRC_INTERNAL_REF{QStringLiteral("INTERNAL")};
const QStringList SRC_MEM_REF{QStringLiteral("MEM")};
const QStringList SRC_EXTERN_REF{QStringLiteral("EXTERN")};
const QStringList SRC_DEBUG_REF{QStringLiteral("DEBUG")};
const QStringList SRC_COM_DIESE_INTERN_REF{QStringLiteral("DIESE INTERN")};
const QStringList SRC_COM_DIESE_EXTERN_REF{QStringLiteral("DIESE EXTERN")};
const QStringList SRC_COM_INTERN_REF{QStringLiteral("COM INTERN")};
const QStringList SRC_COM_REQUEST_INTERN_REF{QStringLiteral("REQUEST INTERN")};
const QStringList SRC_COM_IGNORE_REF{QStringLiteral("IGNORE")};
const QStringList SRC_COM_FACTORY_REF{QStringLiteral("FACTORY")};
const QStringList SRC_COM_FAV_REF{QStringLiteral("FAV")};
const QStringList SRC_COM_RESET_REF{QStringLiteral("RESET")};
const QStringList SRC_COM_KPL_REF{QStringLiteral("KPL")};

// The tag of element 0 of a source list, by exact text; Other for any other text and for
// an empty list.
enum class VarSourceTag {
  Other,
  Init,
  Internal,
  Mem,
  Extern,
  Debug,
  DieseIntern,
  DieseExtern,
  ComIntern,
  RequestIntern,
  Ignore,
  Factory,
  Fav,
  Reset,
  Kpl,
};
VarSourceTag VarSourceTagOf(T_VAR_EVT_SRC const& src);
// The tags that count as an outside client's: EXTERN, FAV and KPL.
inline bool VarSourceIsExtern(VarSourceTag tag)
{
  return tag == VarSourceTag::Extern || tag == VarSourceTag::Fav || tag == VarSourceTag::Kpl;
}
