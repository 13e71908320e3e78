#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace tolvana::crypto {

// The ICE block cipher (Matthew Kwan), standard level 1: 16 rounds, 64-bit block, 64-bit key.
// Stored credentials were enciphered with it, so it must match the published cipher bit for bit;
// the published level-1 test vector pins it.
class TOLVANA_PLATFORM_EXPORT Ice
{
public:
    static constexpr int BlockSize = 8;
    static constexpr int KeySize = 8;

    // Throws CryptoError unless the key is exactly KeySize bytes.
    explicit Ice(const QByteArray &key);
    ~Ice();
    Ice(const Ice &) = default;
    Ice &operator=(const Ice &) = default;

    // One block of BlockSize bytes; in and out may be the same buffer.
    void encryptBlock(const uchar *in, uchar *out) const;
    void decryptBlock(const uchar *in, uchar *out) const;

    // Throw CryptoError unless the block is exactly BlockSize bytes.
    QByteArray encryptBlock(const QByteArray &block) const;
    QByteArray decryptBlock(const QByteArray &block) const;

private:
    static constexpr int Rounds = 16;

    // The three words of a round's subkey: two 20-bit XOR words and the 20-bit salt
    // permutation mask.
    using SubKey = std::array<std::uint32_t, 3>;

    std::uint32_t roundFunction(std::uint32_t half, const SubKey &subKey) const;
    void scheduleKeys(int first, std::array<std::uint16_t, 4> &keyWords, int rotationOffset);

    std::array<SubKey, Rounds> m_schedule{};
};

} // namespace tolvana::crypto
