// The text of one element of "VarMemory.xml" read back as a value of its variable's kind.

#include "backup/tarnivox/var_memory_value.h"

#include "vars/vars_kind_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

std::unique_ptr<CLASS_VARS> Variable(char const* typeWord, unsigned int max)
{
  VarsDefinition definition;
  definition.name = QStringLiteral("V");
  return std::unique_ptr<CLASS_VARS>(VarsKindByTypeWord(typeWord)->makeNumeric(definition, 0, max, 0));
}

// The file writes a Bool as "true" or "false" (and the number 0 or 1 reads); any other
// number was made true, and a whole-number kind takes no fraction nor word.
TEST(VarMemoryValue, ATextOfAnotherFormThanTheKindsIsRefused)
{
  std::unique_ptr<CLASS_VARS> const boolean = Variable("Bool", 1);
  std::unique_ptr<CLASS_VARS> const byte = Variable("Byte", 255);
  struct Row {
    CLASS_VARS const* variable;
    char const* text;
    QVariant expected; // invalid: refused
  };
  Row const rows[] = {
      {boolean.get(), "true", QVariant(true)}, {boolean.get(), "false", QVariant(false)},
      {boolean.get(), "1", QVariant(true)},    {boolean.get(), "0", QVariant(false)},
      {boolean.get(), "5", QVariant()},        {boolean.get(), "2.5", QVariant()},
      {byte.get(), "007", QVariant(7)},        {byte.get(), "true", QVariant()},
      {byte.get(), "2.5", QVariant()},         {byte.get(), "356", QVariant()},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.variable->GetItemType().toStdString()) + " " + row.text);
    QVariant value;
    bool const read = VarMemoryValue::Convert(*row.variable, row.text, value);
    EXPECT_EQ(read, row.expected.isValid());
    if (read && row.expected.isValid()) {
      EXPECT_EQ(value, row.expected);
    }
  }
}

} // namespace
