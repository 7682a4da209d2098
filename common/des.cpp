#include "des.h"

#include <cstring>

namespace Common {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// Tables of FIPS 46; entries are 1-based bit numbers counted from the most significant bit.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kPc1[56]
    = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
       35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
       46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kS[8][64]
    = {{14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
        13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
        3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
       {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
        8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
        9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
       {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
        6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
        5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
       {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
        0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
        5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
       {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
        13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
        6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
       {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
        9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
        1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
       {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
        1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
        0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
       {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
        7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
        15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit j (1-based from the top) of an outBits-wide result is input bit table[j - 1] of an
// inBits-wide input.
uint64_t permute(uint64_t in, int inBits, const uint8_t *table, int outBits)
{
    uint64_t out = 0;
    for (int j = 0; j < outBits; ++j)
        out = (out << 1) | ((in >> (inBits - table[j])) & 1);
    return out;
}

// Lookup tables derived once from the standard's tables: the S-boxes with the permutation P
// applied to their outputs.
struct Tables
{
    uint32_t sp[8][64];

    Tables()
    {
        for (int i = 0; i < 8; ++i) {
            for (int v = 0; v < 64; ++v) {
                const int row = ((v >> 4) & 2) | (v & 1);
                const int col = (v >> 1) & 0xF;
                const uint64_t s = uint64_t(kS[i][row * 16 + col]) << (28 - 4 * i);
                sp[i][v] = uint32_t(permute(s, 32, kP, 32));
            }
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

// Swaps the bits of b under mask with those of a shift places higher: a step of the initial
// permutation, which is five such steps on the block's halves.
void swapBits(uint32_t &a, uint32_t &b, int shift, uint32_t mask)
{
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// The standard's initial permutation IP on the block's halves (its first four bytes in l), in
// place.
void initialPermutation(uint32_t &l, uint32_t &r)
{
    swapBits(l, r, 4, 0x0F0F0F0F);
    swapBits(l, r, 16, 0x0000FFFF);
    swapBits(r, l, 2, 0x33333333);
    swapBits(r, l, 8, 0x00FF00FF);
    swapBits(l, r, 1, 0x55555555);
}

// Its inverse: the same steps in the reverse order.
void finalPermutation(uint32_t &l, uint32_t &r)
{
    swapBits(l, r, 1, 0x55555555);
    swapBits(r, l, 8, 0x00FF00FF);
    swapBits(r, l, 2, 0x33333333);
    swapBits(l, r, 16, 0x0000FFFF);
    swapBits(l, r, 4, 0x0F0F0F0F);
}

uint32_t rotl(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

// The cipher function f: expansion E, key addition, S-boxes and P. E takes six bits per S-box,
// overlapping by one on each side, cyclically: S-box i reads the low six bits of R rotated right
// by 27 - 4i. With b = R rotated left by one, S-boxes 7, 5, 3 and 1 read b at 0, 8, 16 and 24
// bits, S-boxes 6, 4, 2 and 0 read b rotated right by four at the same places, so that the round
// key goes in as two words (see Des::setKey()).
inline uint32_t feistel(uint32_t r, const uint32_t *key, const Tables &t)
{
    const uint32_t b = rotl(r, 1);
    const uint32_t u = b ^ key[0];
    const uint32_t v = rotl(b, 28) ^ key[1];
    return t.sp[7][u & 0x3F] | t.sp[5][(u >> 8) & 0x3F] | t.sp[3][(u >> 16) & 0x3F]
           | t.sp[1][(u >> 24) & 0x3F] | t.sp[6][v & 0x3F] | t.sp[4][(v >> 8) & 0x3F]
           | t.sp[2][(v >> 16) & 0x3F] | t.sp[0][(v >> 24) & 0x3F];
}

uint64_t loadBlock(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void storeBlock(uint64_t v, unsigned char *p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

} // namespace

Des::SubKeys Des::makeSubKeys(const unsigned char key[8])
{
    const uint64_t cd = permute(loadBlock(key), 64, kPc1, 56);
    uint32_t c = uint32_t(cd >> 28) & 0xFFFFFFF;
    uint32_t d = uint32_t(cd) & 0xFFFFFFF;
    SubKeys keys{};
    for (int i = 0; i < 16; ++i) {
        const int s = kShifts[i];
        c = ((c << s) | (c >> (28 - s))) & 0xFFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0xFFFFFFF;
        keys[size_t(i)] = permute((uint64_t(c) << 28) | d, 56, kPc2, 48);
    }
    return keys;
}

Des::Des(const unsigned char key[8])
{
    setKey(key);
}

Des::Des(const QByteArray &key)
{
    unsigned char k[8] = {};
    memcpy(k, key.constData(), size_t(qMin<qsizetype>(key.size(), 8)));
    setKey(k);
}

void Des::setKey(const unsigned char key[8])
{
    // The six-bit piece of S-box i goes where feistel() reads that S-box's input.
    const SubKeys subKeys = makeSubKeys(key);
    for (size_t round = 0; round < 16; ++round) {
        m_keys[round] = {0, 0};
        for (int i = 0; i < 8; ++i) {
            const uint32_t piece = uint32_t((subKeys[round] >> (42 - 6 * i)) & 0x3F);
            m_keys[round][size_t(1 - i % 2)] |= piece << (8 * ((7 - i) / 2));
        }
    }
}

void Des::cryptBlocks(Mode mode, unsigned char *data, qsizetype blocks) const
{
    qsizetype b = 0;
    for (; b + Interleaved <= blocks; b += Interleaved)
        cryptGroup<Interleaved>(mode, data + 8 * b);
    for (; b < blocks; ++b)
        cryptGroup<1>(mode, data + 8 * b);
}

// Each round waits for the one before; the blocks of ECB do not wait for each other, and n of them
// go through the rounds side by side, so that the processor looks their tables up at once.
template <int n> void Des::cryptGroup(Mode mode, unsigned char *data) const
{
    const Tables &t = tables();
    uint32_t l[n];
    uint32_t r[n];
    for (int k = 0; k < n; ++k) {
        const uint64_t in = loadBlock(data + 8 * k);
        l[k] = uint32_t(in >> 32);
        r[k] = uint32_t(in);
        initialPermutation(l[k], r[k]);
    }
    for (int i = 0; i < 16; ++i) {
        const uint32_t *key = m_keys[size_t(mode == Encipher ? i : 15 - i)].data();
        for (int k = 0; k < n; ++k) {
            const uint32_t next = l[k] ^ feistel(r[k], key, t);
            l[k] = r[k];
            r[k] = next;
        }
    }
    for (int k = 0; k < n; ++k) {
        finalPermutation(r[k], l[k]);
        storeBlock((uint64_t(r[k]) << 32) | l[k], data + 8 * k);
    }
}

void Des::cryptBlock(Mode mode, unsigned char block[8]) const
{
    cryptBlocks(mode, block, 1);
}

void Des::cryptEcb(Mode mode, QByteArray &data) const
{
    cryptBlocks(mode, reinterpret_cast<unsigned char *>(data.data()), data.size() / 8);
}

} // namespace Common
