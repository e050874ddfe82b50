/*
 * Maps the text in element 0 of a source list to a VarSourceTag by exact, case-sensitive match.
 */
#include "vars/var_sources.h"

VarSourceTag VarSourceTagOf(T_VAR_EVT_SRC const& src)
{
  if (src.isEmpty())
    return VarSourceTag::Other;
  QString const& tag = src.first();
  // The length picks the candidates; a comparison of the characters (as many as the
  // length, which the texts below have) decides.
  QChar const* const chars = tag.constData();
  int const length = tag.size();
  // Compares UTF-16 units with the bytes of an ASCII text, so a unit above 0xFF never matches;
  // each case passes only texts as long as the tag, so text[i] stays inside them.
  auto const is = [chars, length](char const* text) {
    for (int i = 0; i < length; ++i)
      if (chars[i].unicode() != static_cast<unsigned char>(text[i]))
        return false;
    return true;
  };
  // The length rules out most texts before any comparison: "MEM" reaches case 3 and gives Mem,
  // "mem" reaches the same case but gives Other, and a 9-character tag gives Other at once.
  switch (tag.size()) {
  case 3:
    return is("MEM")   ? VarSourceTag::Mem
           : is("FAV") ? VarSourceTag::Fav
           : is("KPL") ? VarSourceTag::Kpl
                       : VarSourceTag::Other;
  case 4:
    return is("INIT") ? VarSourceTag::Init : VarSourceTag::Other;
  case 5:
    return is("DEBUG") ? VarSourceTag::Debug : is("RESET") ? VarSourceTag::Reset : VarSourceTag::Other;
  case 6:
    return is("EXTERN") ? VarSourceTag::Extern : is("IGNORE") ? VarSourceTag::Ignore : VarSourceTag::Other;
  case 7:
    return is("FACTORY") ? VarSourceTag::Factory : VarSourceTag::Other;
  case 8:
    return is("INTERNAL") ? VarSourceTag::Internal : VarSourceTag::Other;
  case 10:
    return is("COM INTERN") ? VarSourceTag::ComIntern : VarSourceTag::Other;
  case 12:
    return is("DIESE INTERN")   ? VarSourceTag::DieseIntern
           : is("DIESE EXTERN") ? VarSourceTag::DieseExtern
                                : VarSourceTag::Other;
  case 14:
    return is("REQUEST INTERN") ? VarSourceTag::RequestIntern : VarSourceTag::Other;
  default:
    return VarSourceTag::Other;
  }
}
