/*
 * Fixture folder paths for the scripting tests, fixed at compile time by joining string literals
 * onto the VDD_FIXTURES_DIR macro.
 */
#pragma once

// Small helpers shared by the scripting tests.

#include "support/script_log.h"
#include "support/test_files.h"
#include "support/wait.h"

#include <QFile>
#include <QString>
#include <QStringList>

inline QString const kHostLua = QStringLiteral(VDD_FIXTURES_DIR "/scripting/host/Lua");
inline QString const kSequencersFolder = QStringLiteral(VDD_FIXTURES_DIR "/scripting/sequencers");
