#pragma once

// A KYP exchange as a device client makes it, over a real TCP connection.

#include "support/tcp_test_client.h"

#include <gtest/gtest.h>

// Sends one KYP line; true once a line `expected` comes back. Other lines (the
// connected-controllers counters) may come in between.
inline bool KypExchange(TcpTestClient& kyp, QByteArray const& line, QByteArray const& expected)
{
  kyp.Take();
  kyp.Send(line);
  bool const answered = WaitUntil([&] { return ("\n" + kyp.Received()).contains("\n" + expected + "\r\n"); });
  EXPECT_TRUE(answered) << line.toStdString() << " got " << kyp.Received().toStdString();
  return answered;
}
