/*
 * Classifies single characters for a command text parser and converts between texts, number lists
 * and error texts. The classifiers build on each other: a classic command character is any
 * printable non-blank ASCII character other than a digit or a comma, and a first command character
 * also excludes the lower-case hexadecimal letters, 'h' and the double quote.
 */
#include "utils/utils.h"

namespace
{
// Printable, non-blank 7-bit characters; a plain `char` may be signed, so compare as bytes.
bool isPrintableNonBlank(char c)
{
  auto const byte = static_cast<unsigned char>(c);
  return byte >= 0x21 && byte <= 0x7E;
}
} // namespace

bool CLASS_UTILS::CharHasToBeIgnore(char c)
{
  return c == '\0' || c == '\r';
}
bool CLASS_UTILS::CharIsCmdDelimiter(char c)
{
  return c == '\n';
}
bool CLASS_UTILS::CharIsIndexDelimiter(char c)
{
  return c == ',';
}
bool CLASS_UTILS::CharIsAntiSlashDelimiter(char c)
{
  return c == '\\';
}
bool CLASS_UTILS::CharIsNumeric(char c)
{
  return c >= '0' && c <= '9';
}

// Lower-case only, and "h" (the hexadecimal suffix) but no other letter beyond "f".
bool CLASS_UTILS::CharIsHexadecimal(char c)
{
  return (c >= 'a' && c <= 'f') || c == 'h';
}

bool CLASS_UTILS::CharIsStringSeparator(char c)
{
  return c == '"';
}

bool CLASS_UTILS::CharIsClassicCmdChar(char c)
{
  return !CharIsIndexDelimiter(c) && !CharIsNumeric(c) && isPrintableNonBlank(c);
}

bool CLASS_UTILS::CharIsFirstCmdChar(char c)
{
  // Example: 'G' passes, while 'a', 'h' and '"' do not, though all three are classic command
  // characters.
  return CharIsClassicCmdChar(c) && !CharIsHexadecimal(c) && !CharIsStringSeparator(c);
}

QString CLASS_UTILS::UIntVectorToQStringWithSpecificDelimiter(std::vector<unsigned int> const& values,
                                                              QString delimiter)
{
  // Each value is followed by the delimiter, the last one too: {1, 2} with ";" gives "1;2;", and
  // an empty vector gives an empty text.
  QString text;
  for (unsigned int const value : values)
    text += QString::number(value) + delimiter;
  return text;
}

QStringList CLASS_UTILS::Explode(QString const& text, QString const& separator)
{
  QStringList pieces = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
  // Only one trailing empty piece is dropped: "a,b," gives [a, b], "a,,b" keeps its middle empty
  // piece, and an empty text gives an empty list.
  if (!pieces.isEmpty() && pieces.last().isEmpty())
    pieces.removeLast();
  return pieces;
}

std::vector<unsigned int> CLASS_UTILS::StringVectorToUIntVector(QStringList const& texts)
{
  std::vector<unsigned int> values;
  values.reserve(static_cast<size_t>(texts.size()));
  for (QString const& text : texts)
    values.push_back(text.toUInt(nullptr, 10)); // 0 when the text is rejected
  return values;
}

QString CLASS_UTILS::Convert_PROT2CHAR_ERRORCODEToValue(_PROT2CHAR_ERRORCODE const& code)
{
  for (T_PROT2CHAR_ERRORTEXT const& row : kProt2CharErrorTexts)
    if (row.code == code)
      return QLatin1String(row.text);
  return QString();
}
