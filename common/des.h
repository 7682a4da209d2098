#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace Common {

// Single DES (FIPS 46) on 8-byte blocks. Bit 1 of a block is the most significant bit of its first
// byte. The key's parity bits are ignored, as the standard says.
class Des
{
public:
    enum Mode { Encipher = 0, Decipher = 1 };

    // The 16 round keys of 48 bits (in the low bits of each word), from an 8-byte key.
    using SubKeys = std::array<std::uint64_t, 16>;
    static SubKeys makeSubKeys(const unsigned char key[8]);

    explicit Des(const unsigned char key[8]);
    // Key from the first eight bytes of key; zero bytes complete a shorter one.
    explicit Des(const QByteArray &key);

    void cryptBlock(Mode mode, unsigned char block[8]) const;
    // Every whole 8-byte block of data in place (ECB); a final partial block is left unchanged.
    void cryptEcb(Mode mode, QByteArray &data) const;

private:
    void setKey(const unsigned char key[8]);
    void cryptBlocks(Mode mode, unsigned char *data, qsizetype blocks) const;
    // n blocks from data on, their rounds interleaved.
    template <int n> void cryptGroup(Mode mode, unsigned char *data) const;

    static constexpr int Interleaved = 8;

    // Each round key as two words whose six-bit pieces meet the S-box inputs.
    std::array<std::array<std::uint32_t, 2>, 16> m_keys;
};

} // namespace Common
