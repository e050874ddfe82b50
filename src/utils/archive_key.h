#pragma once

#include <QByteArray>

// The one AES-256-CBC key and IV of every encrypted file the program writes or reads: log
// packages (".kyc"), session archives, device backups and update packages (".kyu"). The
// pair is published (README): anyone holding it can open, and make, such a file, so it
// protects against nothing but casual reading. Readers and writers hold an ArchiveKey
// setting whose default is this pair; tests may hand them another.
struct ArchiveKey {
  static constexpr char const* kDefaultKeyHex = "3f8a1c6e94b27d05e8c3a9f160b4d27e5c81f03a9d6e4b72c05f18e3a7d94b26";
  static constexpr char const* kDefaultIvHex = "b59e07c3d1f84a26e37c90b5a1d4f862";

  // Raw bytes (32 and 16), as AesCipher takes them.
  QByteArray key = QByteArray::fromHex(kDefaultKeyHex);
  QByteArray iv = QByteArray::fromHex(kDefaultIvHex);
};
