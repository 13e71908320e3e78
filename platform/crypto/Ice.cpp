#include "platform/crypto/Ice.h"

#include "platform/crypto/CryptoError.h"

#include <openssl/crypto.h>

namespace tolvana::crypto {

namespace {

// The S-boxes are x^7 in GF(2^8) under a per-row irreducible modulus, the input first XORed with
// a per-row constant. Rows are picked by the outer two bits of each 10-bit input.
constexpr int kSboxModulus[4][4] = {
    {333, 313, 505, 369}, {379, 375, 319, 391}, {361, 445, 451, 397}, {397, 425, 395, 505}};
constexpr int kSboxXor[4][4] = {{0x83, 0x85, 0x9b, 0xcd},
                                {0xcc, 0xa7, 0xad, 0x41},
                                {0x4b, 0x2e, 0xd4, 0x33},
                                {0xea, 0xcb, 0x2e, 0x04}};

// Where each bit of the S-box outputs lands in the round function's result.
constexpr std::uint32_t kPermutation[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000};

// Which of the four 16-bit key words feeds each subkey first. The second half of the table
// serves the last eight rounds.
constexpr int kKeyRotation[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

unsigned gfMultiply(unsigned a, unsigned b, unsigned modulus)
{
    unsigned result = 0;
    while (b) {
        if (b & 1)
            result ^= a;
        a <<= 1;
        b >>= 1;
        if (a >= 256)
            a ^= modulus;
    }
    return result;
}

unsigned gfPower7(unsigned b, unsigned modulus)
{
    if (b == 0)
        return 0;
    unsigned x = gfMultiply(b, b, modulus); // b^2
    x = gfMultiply(b, x, modulus);          // b^3
    x = gfMultiply(x, x, modulus);          // b^6
    return gfMultiply(b, x, modulus);       // b^7
}

std::uint32_t permute(std::uint32_t x)
{
    std::uint32_t result = 0;
    for (int i = 0; x; ++i, x >>= 1)
        if (x & 1)
            result |= kPermutation[i];
    return result;
}

struct Sboxes
{
    std::uint32_t box[4][1024];

    Sboxes()
    {
        for (unsigned i = 0; i < 1024; ++i) {
            const unsigned column = (i >> 1) & 0xff;
            const unsigned row = (i & 1) | ((i & 0x200) >> 8);
            for (int s = 0; s < 4; ++s) {
                const std::uint32_t x = gfPower7(column ^ kSboxXor[s][row], kSboxModulus[s][row]);
                // Box 0 fills the top byte, box 3 the bottom one, before the permutation.
                box[s][i] = permute(x << (8 * (3 - s)));
            }
        }
    }
};

const Sboxes &sboxes()
{
    static const Sboxes instance;
    return instance;
}

std::uint32_t loadBigEndian(const uchar *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void storeBigEndian(std::uint32_t v, uchar *p)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

} // namespace

Ice::Ice(const QByteArray &key)
{
    if (key.size() != KeySize)
        throw CryptoError(
            QStringLiteral("La clave ICE debe tener %1 bytes, no %2").arg(KeySize).arg(key.size()));
    const auto *k = reinterpret_cast<const uchar *>(key.constData());
    std::array<std::uint16_t, 4> keyWords;
    for (int i = 0; i < 4; ++i)
        keyWords[3 - i] = std::uint16_t((k[i * 2] << 8) | k[i * 2 + 1]);
    // The second pass continues from the words as the first pass left them rotated.
    scheduleKeys(0, keyWords, 0);
    scheduleKeys(8, keyWords, 8);
    OPENSSL_cleanse(keyWords.data(), sizeof keyWords);
}

Ice::~Ice()
{
    OPENSSL_cleanse(m_schedule.data(), sizeof m_schedule);
}

void Ice::scheduleKeys(int first, std::array<std::uint16_t, 4> &keyWords, int rotationOffset)
{
    for (int i = 0; i < 8; ++i) {
        const int rotation = kKeyRotation[rotationOffset + i];
        SubKey &subKey = m_schedule[first + i];
        subKey = {0, 0, 0};
        for (int j = 0; j < 15; ++j) {
            std::uint32_t &word = subKey[j % 3];
            for (int k = 0; k < 4; ++k) {
                std::uint16_t &keyWord = keyWords[(rotation + k) & 3];
                const unsigned bit = keyWord & 1;
                word = (word << 1) | bit;
                keyWord = std::uint16_t((keyWord >> 1) | ((bit ^ 1) << 15));
            }
        }
    }
}

std::uint32_t Ice::roundFunction(std::uint32_t half, const SubKey &subKey) const
{
    // Expand the 32-bit half to two 20-bit words, overlapping at the edges.
    const std::uint32_t left = ((half >> 16) & 0x3ff) | (((half >> 14) | (half << 18)) & 0xffc00);
    const std::uint32_t right = (half & 0x3ff) | ((half << 2) & 0xffc00);

    // Keyed salt: swap the bits of left and right where the mask is set.
    std::uint32_t swap = subKey[2] & (left ^ right);
    std::uint32_t a = swap ^ left;
    std::uint32_t b = swap ^ right;
    a ^= subKey[0];
    b ^= subKey[1];

    const auto &s = sboxes().box;
    return s[0][a >> 10] | s[1][a & 0x3ff] | s[2][b >> 10] | s[3][b & 0x3ff];
}

void Ice::encryptBlock(const uchar *in, uchar *out) const
{
    std::uint32_t l = loadBigEndian(in);
    std::uint32_t r = loadBigEndian(in + 4);
    for (int i = 0; i < Rounds; i += 2) {
        l ^= roundFunction(r, m_schedule[i]);
        r ^= roundFunction(l, m_schedule[i + 1]);
    }
    storeBigEndian(r, out);
    storeBigEndian(l, out + 4);
}

void Ice::decryptBlock(const uchar *in, uchar *out) const
{
    std::uint32_t l = loadBigEndian(in);
    std::uint32_t r = loadBigEndian(in + 4);
    for (int i = Rounds - 1; i > 0; i -= 2) {
        l ^= roundFunction(r, m_schedule[i]);
        r ^= roundFunction(l, m_schedule[i - 1]);
    }
    storeBigEndian(r, out);
    storeBigEndian(l, out + 4);
}

namespace {
void checkBlock(const QByteArray &block)
{
    if (block.size() != Ice::BlockSize)
        throw CryptoError(QStringLiteral("Un bloque ICE tiene %1 bytes, no %2")
                              .arg(Ice::BlockSize)
                              .arg(block.size()));
}
} // namespace

QByteArray Ice::encryptBlock(const QByteArray &block) const
{
    checkBlock(block);
    QByteArray out(BlockSize, Qt::Uninitialized);
    encryptBlock(reinterpret_cast<const uchar *>(block.constData()),
                 reinterpret_cast<uchar *>(out.data()));
    return out;
}

QByteArray Ice::decryptBlock(const QByteArray &block) const
{
    checkBlock(block);
    QByteArray out(BlockSize, Qt::Uninitialized);
    decryptBlock(reinterpret_cast<const uchar *>(block.constData()),
                 reinterpret_cast<uchar *>(out.data()));
    return out;
}

} // namespace tolvana::crypto
