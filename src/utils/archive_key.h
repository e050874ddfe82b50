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

// The key and IV of the DAX device-configuration archives (".kyc" files named
// "DAX4K_CONFIG_..."). It is a file-format constant of its own: an archive exported by one
// build opens only in a build holding the same pair, so it must never change. Published
// like the pair above, it hides the content from casual reading only.
struct DaxArchiveKey {
  static constexpr char const* kDefaultKeyHex = "6b1d93e04fa72c58d0e6397ab24f815c7e09d2a3416bf85e2c97a01d63e4b8f5";
  static constexpr char const* kDefaultIvHex = "9c24e7105ab3f86d41c0e97f2d5a3b86";

  QByteArray key = QByteArray::fromHex(kDefaultKeyHex);
  QByteArray iv = QByteArray::fromHex(kDefaultIvHex);
};
