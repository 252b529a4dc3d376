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

}  // namespace fuzz
