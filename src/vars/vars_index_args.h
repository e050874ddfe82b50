#pragma once

// Per-dimension index lists: one index per dimension of a variable, in dimension order,
// closed by VARS_INDEX_END. A variable without index takes VARS_INDEX_END alone.
// The list is carried as a small container rather than a C variable argument list, so
// a caller that passes too few values is refused instead of reading past the arguments.

#include <QList>
#include <QVarLengthArray>

#include <initializer_list>
#include <type_traits>
#include <vector>

constexpr unsigned int VARS_INDEX_END = 4294967295u;

class VarsIndexArgs
{
public:
  VarsIndexArgs() = default;
  VarsIndexArgs(std::initializer_list<unsigned int> values) : m_values(values) {}
  VarsIndexArgs(unsigned int const* values, int count) : m_values(values, values + count) {}
  explicit VarsIndexArgs(QList<unsigned int> const& values)
  {
    for (unsigned int value : values)
      m_values.append(value);
  }
  explicit VarsIndexArgs(std::vector<unsigned int> const& values) : m_values(values.begin(), values.end()) {}

  int Count() const { return m_values.size(); }
  unsigned int At(int i) const { return m_values.at(i); }

private:
  QVarLengthArray<unsigned int, 8> m_values;
};

// Enables the variadic front-ends only for integral index values, so that a call with an
// explicit VarsIndexArgs picks the container overload.
template <class... I> using VarsIfIndexes = std::enable_if_t<(std::is_integral<I>::value && ...), int>;

template <class... I> VarsIndexArgs VarsPackIndexes(I... indexes)
{
  return VarsIndexArgs{static_cast<unsigned int>(indexes)...};
}
