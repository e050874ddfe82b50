#pragma once

#include <QByteArray>
#include <QString>

// AES-256-CBC with PKCS#7 padding and no salt header: byte for byte what
// "openssl enc -aes-256-cbc -K <key hex> -iv <iv hex>" writes (and, with -d, reads), so
// archives stay exchangeable with the openssl tool. Keys are raw bytes (32), IVs raw
// bytes (16); a wrong size, a cipher text of the wrong length or bad padding is a failure.
// Keys are never written anywhere by these functions.
namespace AesCipher
{

inline constexpr int kKeySize = 32;
inline constexpr int kIvSize = 16;

bool EncryptBuffer(QByteArray const& plain, QByteArray const& key, QByteArray const& iv, QByteArray& encrypted);
bool DecryptBuffer(QByteArray const& encrypted, QByteArray const& key, QByteArray const& iv, QByteArray& plain);

// File forms stream in chunks and replace the output atomically (AtomicFile): on any
// failure the output path keeps what it held before (or stays absent), and a link standing
// at the output's name is replaced, never written through. Input and output may be the
// same path.
bool EncryptFile(QString const& plainPath, QString const& encryptedPath, QByteArray const& key, QByteArray const& iv);
bool DecryptFile(QString const& encryptedPath, QString const& plainPath, QByteArray const& key, QByteArray const& iv);

} // namespace AesCipher
