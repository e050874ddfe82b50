#pragma once

// The index vector of a value report travels through queued and signature-based
// connections under the name "std::vector<uint>".

#include <QMetaType>

#include <vector>

void RegisterModelMetaTypes();
