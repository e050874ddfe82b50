#pragma once

// Writes the four description files of a synthetic device: plain word variables and a
// share of indexed ones, every indexed variable using one index of the given size.

#include <QString>
#include <QStringList>

struct GeneratedDevice {
  QStringList files; // GENERIC_ENUM, GENERIC_DIM, GENERIC_INDEXES, GENERIC_VAR, in load order
  quint64 items = 0; // items of all variables together
  int indexedVariables = 0;
};

// indexedShare in [0, 1]; the indexed variables are spread evenly over the file.
bool GenerateDevice(QString const& folder, int variables, double indexedShare, unsigned int itemsPerIndex,
                    GeneratedDevice* device);

// The name of variable i, as the generator writes it.
QString GeneratedVariableName(int i);
