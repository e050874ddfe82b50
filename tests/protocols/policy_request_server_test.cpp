/*
 * Checks the policy request server. Whatever bytes a client sends, the cross-domain policy
 * document, ended by a NUL, goes to the asking client and to the other connected client too. A KYP
 * line or overlong input is first refused with "E10".
 */
#include "protocols/kyp_test_fixture.h"
#include "protocols/policy_request_server.h"

namespace
{

QByteArray const kDocument =
    "<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy SYSTEM \"/xml/dtds/cross-domain-policy.dtd\">"
    "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"*\" /></cross-domain-policy>";
QByteArray const kNul(1, '\0');

struct PolicyServerTest : ServerFixture<CLASS_SIMULATOR_POLICY_REQUEST_SERVER> {
  void SetUp() override
  {
    ServerFixture::SetUp();
    server = std::make_unique<CLASS_SIMULATOR_POLICY_REQUEST_SERVER>(portNumber, PROT2CHAR_TERM_NUL, false);
    recorder.Attach(server.get());
    ASSERT_TRUE(server->InitAndOpenTCPServer());
  }
};

TEST_F(PolicyServerTest, AnyBytesAreAnsweredWithTheDocumentToEveryClient)
{
  // The 182 bytes plus the NUL give the 183 waited for.
  ASSERT_EQ(kDocument.size(), 182);
  TcpTestClient& asking = AddClient();
  TcpTestClient& other = AddClient();
  asking.Send("<policy-file-request/>");
  ASSERT_TRUE(asking.WaitForBytes(183));
  ASSERT_TRUE(other.WaitForBytes(183));
  Settle(30);
  EXPECT_EQ(asking.Take(), kDocument + kNul);
  EXPECT_EQ(other.Take(), kDocument + kNul);
}

TEST_F(PolicyServerTest, ALineIsRefusedBeforeTheDocumentIsSent)
{
  TcpTestClient& client = AddClient();
  client.Send("anything\n");
  QByteArray const expected = "E10" + kNul + kDocument + kNul;
  ASSERT_TRUE(client.WaitForBytes(expected.size()));
  EXPECT_EQ(client.Take(), expected);

  // 1,026 bytes without a line end, past the KYP buffer's limit, draw the same refusal and
  // document again. Nothing is decoded.
  client.Send(QByteArray(1026, 'x'));
  ASSERT_TRUE(client.WaitForBytes(expected.size()));
  Settle(30);
  EXPECT_EQ(client.Take(), expected);
  EXPECT_TRUE(recorder.commands.empty());
}

} // namespace
