#pragma once

// Runs one Lua snippet as the chunk of a fresh script wired to a ScriptRig and checks
// what it asked for, what it traced and what it got back.

#include "script_rig.h"
#include "test_support.h"

#include "support/trace_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

struct LibraryCase {
  char const* name;
  char const* code;     // show(...) logs its arguments as "type:value" separated by ","
  QStringList requests; // "Signal:arg;arg;..." in order
  QStringList traces;   // script-level error messages in order
  QStringList results;  // one line per show(...)
};

class LibraryCaseRunner
{
public:
  LibraryCaseRunner() { EXPECT_TRUE(m_dir.isValid()); }

  ScriptRig rig;

  // Returns the requests, traces and results of the snippet.
  void Run(char const* code)
  {
    QString const path = m_dir.path() + QStringLiteral("/SNIPPET_%1.lua").arg(++m_count);
    QByteArray const script =
        QByteArrayLiteral("local function show(...)\n"
                          "  local parts = {}\n"
                          "  for i = 1, select('#', ...) do\n"
                          "    local v = select(i, ...)\n"
                          "    parts[#parts + 1] = (math.type(v) or type(v)) .. ':' .. tostring(v)\n"
                          "  end\n"
                          "  simulator_KyTraceLuaLevel(0, table.concat(parts, ','))\n"
                          "end\n"
                          "function LuaInit() end\n"
                          "function LuaClose() end\n") +
        code + "\n";
    ASSERT_TRUE(WriteFile(path, script));
    rig.requests.clear();
    TraceCapture capture;
    rig.Create(path, m_dir.path())->LuaFileInitialization(false);
    m_errors = capture.errors();
    m_infos = capture.infos();
  }

  QStringList Requests() const
  {
    QStringList formatted;
    for (ScriptRig::Request const& request : rig.requests)
      formatted << request.signal + ":" + request.arguments.join(';');
    return formatted;
  }
  QStringList Traces() const { return LuaErrorMessages(m_errors); }
  QStringList Results() const { return ScriptLog(m_infos); }
  QStringList const& Errors() const { return m_errors; }
  QStringList const& Infos() const { return m_infos; }

  void Check(LibraryCase const& row)
  {
    SCOPED_TRACE(row.name);
    Run(row.code);
    EXPECT_EQ(Requests(), row.requests);
    EXPECT_EQ(Traces(), row.traces);
    EXPECT_EQ(Results(), row.results);
    // Nothing else may fail: the snippet itself runs to its end.
    EXPECT_EQ(Traces().size(), m_errors.size()) << m_errors.join('\n').toStdString();
  }

  QString Folder() const { return m_dir.path(); }

private:
  QTemporaryDir m_dir;
  int m_count = 0;
  QStringList m_errors;
  QStringList m_infos;
};
