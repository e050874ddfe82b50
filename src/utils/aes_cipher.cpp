/*
 * Encrypts or decrypts byte buffers and files with AES-256 in CBC mode through OpenSSL's EVP
 * interface. A Cipher object holds one context for one run: runBuffer feeds the whole input in a
 * single update and then finishes, while runFile streams the input through update in 64 KiB chunks
 * and finishes after the last one. The four public functions only choose the direction and hand
 * over to these two helpers.
 */
#include "utils/aes_cipher.h"

#include "utils/atomic_file.h"
#include "utils/regular_file.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace AesCipher
{

namespace
{

constexpr qint64 kChunkSize = 64 * 1024;
constexpr int kBlockSize = 16;

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// One cipher run, fed in pieces. EVP pads with PKCS#7 by default and checks the padding
// when decrypting; the context wipes the key schedule when it is freed.
class Cipher
{
public:
  Cipher(QByteArray const& key, QByteArray const& iv, bool encrypt)
  {
    // A key or IV of any other length leaves the context empty, so isValid is false and every
    // later update or finish fails.
    if (key.size() != kKeySize || iv.size() != kIvSize)
      return;
    m_context.reset(EVP_CIPHER_CTX_new());
    // A failed initialisation drops the context, so a half-set-up cipher is never used.
    if (m_context && EVP_CipherInit_ex(m_context.get(), EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<unsigned char const*>(key.constData()),
                                       reinterpret_cast<unsigned char const*>(iv.constData()), encrypt ? 1 : 0) != 1)
      m_context.reset();
  }

  bool isValid() const { return static_cast<bool>(m_context); }

  bool update(char const* data, int size, QByteArray& out)
  {
    if (!m_context)
      return false;
    // CBC may hold back a partial block and release it with the next input. The buffer therefore
    // gets one extra block: for 100 input bytes it is sized 116, then shrunk to the count actually
    // written.
    out.resize(size + kBlockSize);
    int written = 0;
    if (EVP_CipherUpdate(m_context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<unsigned char const*>(data), size) != 1)
      return false;
    out.resize(written);
    return true;
  }

  bool finish(QByteArray& out)
  {
    if (!m_context)
      return false;
    out.resize(kBlockSize);
    int written = 0;
    // When encrypting, this emits the final padded block; 20 bytes give 16 from update and 16
    // here. When decrypting, it fails on bad padding, which catches a wrong key or damaged input.
    if (EVP_CipherFinal_ex(m_context.get(), reinterpret_cast<unsigned char*>(out.data()), &written) != 1)
      return false;
    out.resize(written);
    return true;
  }

private:
  Context m_context;
};

bool runBuffer(QByteArray const& input, QByteArray const& key, QByteArray const& iv, bool encrypt, QByteArray& output)
{
  Cipher cipher(key, iv, encrypt);
  QByteArray body;
  QByteArray tail;
  if (!cipher.isValid() || !cipher.update(input.constData(), input.size(), body) || !cipher.finish(tail))
    return false;
  output = body + tail;
  return true;
}

bool runFile(QString const& inputPath, QString const& outputPath, QByteArray const& key, QByteArray const& iv,
             bool encrypt)
{
  Cipher cipher(key, iv, encrypt);
  if (!cipher.isValid())
    return false;
  QFile input;
  // The input path is opened even when it is a link; only the output side refuses to write through
  // one.
  if (!RegularFile::Open(inputPath, RegularFile::Links::Follow, input).ok())
    return false;
  // Nothing reaches the output path unless every byte was converted and written; a link
  // standing at that name is replaced, never written through.
  return AtomicFile::WriteWith(outputPath, [&](QIODevice& output) {
    QByteArray chunk(static_cast<int>(kChunkSize), Qt::Uninitialized);
    QByteArray converted;
    for (;;) {
      qint64 const read = input.read(chunk.data(), kChunkSize);
      if (read < 0)
        return false;
      if (read == 0)
        break;
      if (!cipher.update(chunk.constData(), static_cast<int>(read), converted) ||
          output.write(converted) != converted.size())
        return false;
    }
    // A zero read that is not at end of file counts as a failure rather than a finished input.
    return input.atEnd() && cipher.finish(converted) && output.write(converted) == converted.size();
  });
}

} // namespace

bool EncryptBuffer(QByteArray const& plain, QByteArray const& key, QByteArray const& iv, QByteArray& encrypted)
{
  return runBuffer(plain, key, iv, true, encrypted);
}

bool DecryptBuffer(QByteArray const& encrypted, QByteArray const& key, QByteArray const& iv, QByteArray& plain)
{
  return runBuffer(encrypted, key, iv, false, plain);
}

bool EncryptFile(QString const& plainPath, QString const& encryptedPath, QByteArray const& key, QByteArray const& iv)
{
  return runFile(plainPath, encryptedPath, key, iv, true);
}

bool DecryptFile(QString const& encryptedPath, QString const& plainPath, QByteArray const& key, QByteArray const& iv)
{
  return runFile(encryptedPath, plainPath, key, iv, false);
}

} // namespace AesCipher
