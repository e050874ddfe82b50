// Short decimal texts, which commands bring as values and which are read at once, read
// as Qt's own readings of a text read them.

#include "vars/vars_traits.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace
{
TEST(VarsConvert, ShortDecimalTextsReadAsQtReadsThem)
{
  struct Row {
    QString text;
    bool shortDecimal;
  };
  Row const rows[] = {
      {"0", true},
      {"7", true},
      {"007", true},
      {"123456789", true},
      {"999999999", true},
      // Everything else is left to Qt.
      {"1234567890", false},
      {"4294967296", false},
      {"", false},
      {" 42", false},
      {"42 ", false},
      {"+42", false},
      {"-1", false},
      {"0x10", false},
      {"4.0", false},
      {"12a", false},
      {QString::fromUtf8("\u0663"), false},       // an Arabic-Indic three
      {QString::fromUtf8("\uFF14\uFF12"), false}, // full-width 42
      {QString(QChar(0x0134)), false},            // a character whose low byte is the digit 4
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    unsigned int number = 0;
    EXPECT_EQ(VarsConvert::ShortDecimal(row.text, &number), row.shortDecimal);
    EXPECT_EQ(VarsConvert::ToUInt(QVariant(row.text)), QVariant(row.text).toUInt());
    if (!row.shortDecimal)
      continue;
    bool ok = false;
    EXPECT_EQ(number, row.text.toUInt(&ok, 10));
    EXPECT_TRUE(ok);
    QVariant asInt(row.text);
    ASSERT_TRUE(asInt.convert(QMetaType::Int));
    EXPECT_EQ(asInt.toInt(), static_cast<int>(number));
  }
}
} // namespace
