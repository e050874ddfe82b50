/*
 * Checks AesCipher's buffer and file forms of AES-256-CBC against the openssl command-line tool
 * and against each other, using a fixed test key and IV and data that is the same on every run.
 * The TempFolderTest fixture supplies path() for working files and entries() for listing what
 * remains. Padding always rounds the output up to the next whole 16-byte block. Every failure must
 * leave the output untouched, whether it is a buffer in memory or a file on disk, including when
 * input and output are the same file.
 */
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/aes_cipher.h"
#include "utils/process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Test-only key and vector; the openssl tool gets them as hex on its command line here only.
QByteArray const kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// Sixteen bytes, the AES block size that CBC needs for its IV.
QByteArray const kIv = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

// Pseudo-random bytes from a linear congruential step, seeded with the size so that each size gets
// different data; only the top byte of the state is kept, because the low bits of such a generator
// repeat quickly.
QByteArray sample(int size)
{
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 state = 12345u + static_cast<quint32>(size);
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Runs the openssl tool on files; `decrypt` adds -d.
bool opensslEnc(QString const& in, QString const& out, bool decrypt)
{
  // With -K and -iv in hex, openssl uses the key and IV as given and applies its default PKCS#7
  // padding, which is the reference the cipher must match.
  QStringList arguments{"enc", "-aes-256-cbc", "-K", kKey.toHex(), "-iv", kIv.toHex(), "-in", in, "-out", out};
  if (decrypt)
    arguments << "-d";
  ProcessResult const result = ProcessRunner::Run("openssl", arguments, QString(), 30000);
  EXPECT_TRUE(result.ok()) << result.standardError.constData();
  return result.ok();
}

class AesCipherTest : public TempFolderTest
{
};

} // namespace

// Byte-for-byte agreement with the openssl tool in both directions, for sizes around the
// block size and beyond the file form's chunk size.
TEST_F(AesCipherTest, MatchesTheOpensslTool)
{
  // The sizes cover empty input, one byte, just below, at and just above one block, and large
  // sizes that go past the file form's chunk size.
  for (int const size : {0, 1, 15, 16, 17, 32, 1000, 65536, 200003}) {
    SCOPED_TRACE(size);
    QByteArray const plain = sample(size);
    ASSERT_TRUE(WriteFile(path("plain"), plain));
    ASSERT_TRUE(opensslEnc(path("plain"), path("tool.enc"), false));
    QByteArray const toolEncrypted = ReadFile(path("tool.enc"));
    // PKCS#7 always adds padding: 0 bytes give 16, 16 give 32, 17 give 32 and 200003 give 200016.
    EXPECT_EQ(toolEncrypted.size(), (size / 16 + 1) * 16);

    QByteArray encrypted;
    ASSERT_TRUE(AesCipher::EncryptBuffer(plain, kKey, kIv, encrypted));
    EXPECT_EQ(encrypted, toolEncrypted);
    QByteArray decrypted;
    ASSERT_TRUE(AesCipher::DecryptBuffer(toolEncrypted, kKey, kIv, decrypted));
    EXPECT_EQ(decrypted, plain);

    ASSERT_TRUE(AesCipher::EncryptFile(path("plain"), path("ours.enc"), kKey, kIv));
    EXPECT_EQ(ReadFile(path("ours.enc")), toolEncrypted);
    ASSERT_TRUE(opensslEnc(path("ours.enc"), path("tool.dec"), true));
    EXPECT_EQ(ReadFile(path("tool.dec")), plain);
    ASSERT_TRUE(AesCipher::DecryptFile(path("tool.enc"), path("ours.dec"), kKey, kIv));
    EXPECT_EQ(ReadFile(path("ours.dec")), plain);
  }
}

TEST_F(AesCipherTest, EncryptsAFileInPlace)
{
  QByteArray const plain = sample(70000);
  ASSERT_TRUE(WriteFile(path("file"), plain));
  // The same path for input and output, which the file form must handle without reading back its
  // own output.
  ASSERT_TRUE(AesCipher::EncryptFile(path("file"), path("file"), kKey, kIv));
  QByteArray expected;
  ASSERT_TRUE(AesCipher::EncryptBuffer(plain, kKey, kIv, expected));
  EXPECT_EQ(ReadFile(path("file")), expected);
  ASSERT_TRUE(AesCipher::DecryptFile(path("file"), path("file"), kKey, kIv));
  EXPECT_EQ(ReadFile(path("file")), plain);
}

TEST_F(AesCipherTest, RefusesBadKeysAndBadCipherText)
{
  QByteArray encrypted;
  ASSERT_TRUE(AesCipher::EncryptBuffer(sample(100), kKey, kIv, encrypted));
  QByteArray otherKey = kKey;
  // The low bit of the first key byte is flipped, so the key keeps its length but is the wrong
  // one.
  otherKey[0] = static_cast<char>(otherKey[0] ^ 0x01);

  struct Case {
    char const* label;
    QByteArray input;
    QByteArray key;
    QByteArray iv;
    bool decrypt;
  };
  // Key and IV lengths other than 32 and 16 bytes are refused, including the 64-byte hex spelling
  // of the right key; cipher text that is empty, not a whole number of blocks, or fails the
  // padding check is refused too.
  Case const cases[] = {
      {"short key", sample(10), kKey.left(31), kIv, false},
      {"long key", sample(10), kKey + "x", kIv, false},
      {"empty key", sample(10), QByteArray(), kIv, false},
      {"short iv", sample(10), kKey, kIv.left(15), false},
      {"long iv", encrypted, kKey, kIv + "x", true},
      {"hex text as key", sample(10), kKey.toHex(), kIv, false},
      {"wrong key", encrypted, otherKey, kIv, true},
      {"truncated", encrypted.left(encrypted.size() - 1), kKey, kIv, true},
      {"last block cut", encrypted.left(encrypted.size() - 16), kKey, kIv, true},
      {"empty cipher text", QByteArray(), kKey, kIv, true},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.label);
    // Preset so that any write by a failing call would show.
    QByteArray output("untouched");
    bool const ok = row.decrypt ? AesCipher::DecryptBuffer(row.input, row.key, row.iv, output)
                                : AesCipher::EncryptBuffer(row.input, row.key, row.iv, output);
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, "untouched");
  }
}

TEST_F(AesCipherTest, FailedFileRunLeavesNoPartialOutput)
{
  QByteArray const plain = sample(150000);
  ASSERT_TRUE(WriteFile(path("plain"), plain));
  ASSERT_TRUE(AesCipher::EncryptFile(path("plain"), path("archive.enc"), kKey, kIv));
  QByteArray otherKey = kKey;
  // The top bit of the last key byte is flipped, so every block decrypts to garbage and the
  // failure is found only at the final padding check.
  otherKey[31] = static_cast<char>(otherKey[31] ^ 0x80);

  // The padding check fails only at the very end, after earlier chunks were converted.
  ASSERT_TRUE(WriteFile(path("previous"), "previous content"));
  EXPECT_FALSE(AesCipher::DecryptFile(path("archive.enc"), path("previous"), otherKey, kIv));
  // A failed decryption must leave a file already standing at the output name exactly as it was.
  EXPECT_EQ(ReadFile(path("previous")), "previous content");
  EXPECT_FALSE(AesCipher::DecryptFile(path("archive.enc"), path("absent"), otherKey, kIv));
  EXPECT_FALSE(AesCipher::DecryptFile(path("missing.enc"), path("absent"), kKey, kIv));
  EXPECT_FALSE(AesCipher::EncryptFile(path("plain"), path("absent"), kKey.left(16), kIv));
  // Only the three files made on purpose remain, with no partial or temporary output beside them.
  EXPECT_EQ(entries(), QStringList({"archive.enc", "plain", "previous"}));
}
