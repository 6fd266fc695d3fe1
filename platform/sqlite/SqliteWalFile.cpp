#include "platform/sqlite/SqliteWalFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace tirel::platform {

namespace {

// The write-ahead log's layout, as SQLite documents its file format.
constexpr size_t kHeaderBytes = 32;
constexpr size_t kFrameHeaderBytes = 24;
constexpr uint32_t kMagic = 0x377f0682;  // the low bit set: checksums over big-endian words
constexpr uint32_t kVersion = 3007000;

uint32_t bigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t littleEndian(const uint8_t* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

// SQLite's running checksum over `bytes` (a multiple of 8).
struct Checksum {
    bool bigEndianWords = false;
    uint32_t first = 0;
    uint32_t second = 0;

    void add(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i + 8 <= count; i += 8) {
            const uint32_t a = bigEndianWords ? bigEndian(bytes + i) : littleEndian(bytes + i);
            const uint32_t b = bigEndianWords ? bigEndian(bytes + i + 4) : littleEndian(bytes + i + 4);
            first += a + second;
            second += b + first;
        }
    }
    bool matches(const uint8_t* stored) const { return bigEndian(stored) == first && bigEndian(stored + 4) == second; }
};

bool isPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

}  // namespace

std::optional<std::string> SqliteWalFile::damage(const std::filesystem::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<uint8_t, kHeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    const auto got = static_cast<size_t>(in.gcount());
    if (got == 0) return std::nullopt;
    // SQLite writes the header in one piece, with the first frame.
    if (got < kHeaderBytes) return "its header is cut short, " + std::to_string(got) + " bytes";

    Checksum sum;
    sum.bigEndianWords = (bigEndian(header.data()) & 1) != 0;
    sum.add(header.data(), 24);
    const uint32_t pageSize = bigEndian(header.data() + 8);
    if ((bigEndian(header.data()) & ~1u) != kMagic || bigEndian(header.data() + 4) != kVersion ||
        !isPageSize(pageSize) || !sum.matches(header.data() + 24))
        return std::string("its header is not intact");

    std::vector<uint8_t> frame(kFrameHeaderBytes + pageSize);
    for (size_t number = 1;; ++number) {
        in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        // A frame cut short at the end: the crash came while it was written.
        if (static_cast<size_t>(in.gcount()) < frame.size()) return std::nullopt;
        // Another log's salts: what follows is left from before SQLite started the log over.
        if (!std::equal(frame.begin() + 8, frame.begin() + 16, header.begin() + 16)) return std::nullopt;
        sum.add(frame.data(), 8);
        sum.add(frame.data() + kFrameHeaderBytes, pageSize);
        if (!sum.matches(frame.data() + 16)) return "frame " + std::to_string(number) + " fails its checksum";
        if (bigEndian(frame.data()) == 0) return "frame " + std::to_string(number) + " names no page";
    }
}

}  // namespace tirel::platform
