// The tag read from a source list: every named list gives its own tag, whatever follows
// element 0; any other text of element 0 (case, length, a near miss) gives Other.

#include "vars/var_sources.h"

#include <gtest/gtest.h>

namespace
{
// src is given either as a named source list or as a brace list of texts, and the loop below
// concatenates it with another list.
struct TagCase {
  char const* name;
  T_VAR_EVT_SRC src;
  VarSourceTag tag;
};

TEST(VarSourcesTest, TagOfEveryNamedList)
{
  // One row per named list. The loop also appends a second element to each one, so only element 0
  // decides the tag.
  TagCase const cases[] = {
      {"init", SRC_INIT_REF, VarSourceTag::Init},
      {"internal", SRC_INTERNAL_REF, VarSourceTag::Internal},
      {"mem", SRC_MEM_REF, VarSourceTag::Mem},
      {"extern", SRC_EXTERN_REF, VarSourceTag::Extern},
      {"debug", SRC_DEBUG_REF, VarSourceTag::Debug},
      {"diese intern", SRC_COM_DIESE_INTERN_REF, VarSourceTag::DieseIntern},
      {"diese extern", SRC_COM_DIESE_EXTERN_REF, VarSourceTag::DieseExtern},
      {"com intern", SRC_COM_INTERN_REF, VarSourceTag::ComIntern},
      {"request intern", SRC_COM_REQUEST_INTERN_REF, VarSourceTag::RequestIntern},
      {"ignore", SRC_COM_IGNORE_REF, VarSourceTag::Ignore},
      {"factory", SRC_COM_FACTORY_REF, VarSourceTag::Factory},
      {"fav", SRC_COM_FAV_REF, VarSourceTag::Fav},
      {"reset", SRC_COM_RESET_REF, VarSourceTag::Reset},
      {"kpl", SRC_COM_KPL_REF, VarSourceTag::Kpl},
  };
  for (TagCase const& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VarSourceTagOf(row.src), row.tag);
    // An origin in element 1 does not change the tag.
    EXPECT_EQ(VarSourceTagOf(row.src + QStringList{QStringLiteral("CAN_QUILLMAR")}), row.tag);
  }
}

TEST(VarSourcesTest, OtherTextsAreOther)
{
  // Element 0 must match a tag exactly and with the same case. A prefix, an extension, a trailing
  // space or one changed character gives Other, as do an empty list and a null text. A tag found
  // only in element 1 does not count.
  TagCase const cases[] = {
      {"empty list", {}, VarSourceTag::Other},
      {"empty text", {QString()}, VarSourceTag::Other},
      {"lower case", {QStringLiteral("extern")}, VarSourceTag::Other},
      {"longer", {QStringLiteral("EXTERNAL")}, VarSourceTag::Other},
      {"shorter", {QStringLiteral("EXTER")}, VarSourceTag::Other},
      {"trailing space", {QStringLiteral("INIT ")}, VarSourceTag::Other},
      {"same length as two tags", {QStringLiteral("IGNORF")}, VarSourceTag::Other},
      {"last character differs", {QStringLiteral("DIESE INTERX")}, VarSourceTag::Other},
      {"non-Latin character", {QStringLiteral("ME") + QChar(0x4D + 0x100)}, VarSourceTag::Other},
      {"tag in element 1 only", {QStringLiteral("CAN_QUILLMAR"), QStringLiteral("EXTERN")}, VarSourceTag::Other},
  };
  for (TagCase const& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VarSourceTagOf(row.src), row.tag);
  }
}
} // namespace
