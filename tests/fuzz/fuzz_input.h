// A fuzzer's input read front to back as little-endian fields. A byte past
// the end reads as 0, so every input is valid whatever its length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const {
        return position_ >= size_;
    }

    std::size_t position() const {
        return position_;
    }

    std::uint8_t byte() {
        return position_ < size_ ? data_[position_++] : 0;
    }

    std::uint16_t u16() {
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (std::uint16_t{byte()} << 8));
    }

    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= std::uint32_t{byte()} << shift;
        }
        return value;
    }

    std::uint64_t u64() {
        std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }

    // The eight bytes of u64() taken as a double's bits.
    double f64() {
        std::uint64_t bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Up to `count` bytes, fewer when the input runs out.
    std::string_view bytes(std::size_t count) {
        std::size_t left = size_ - std::min(position_, size_);
        count = std::min(count, left);
        std::string_view view(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return view;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// What an input decoded to, folded into 64 bits (FNV-1a): the drivers add
// each operation with the values it read, so that a replay can tell whether
// a kept input still decodes as it did when it was kept.
class Decoding {
public:
    void add(std::string_view bytes) {
        for (char c : bytes) {
            mix(static_cast<std::uint8_t>(c));
        }
        mix(0);  // the end of one text is not the start of the next
    }

    void add(std::uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) {
            mix(static_cast<std::uint8_t>(value >> shift));
        }
    }

    std::uint64_t digest() const {
        return state_;
    }

private:
    void mix(std::uint8_t byte) {
        state_ = (state_ ^ byte) * 0x100000001b3u;
    }

    std::uint64_t state_ = 0xcbf29ce484222325u;
};

}  // namespace fuzz
