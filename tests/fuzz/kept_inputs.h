// The inputs a fuzzer keeps in the source tree (its seeds, and the inputs
// that once broke something), for the replay tests that run them in every
// build. VIEW_FUZZ_INPUTS is tests/fuzz.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kept {

namespace fs = std::filesystem;

struct KeptInput {
    std::string kind;  // the directory under tests/fuzz it is kept in
    fs::path path;
};

// What a failing test names: the file, not the bytes of the struct.
inline void PrintTo(const KeptInput& input, std::ostream* out) {
    *out << input.path.string();
}

// The inputs of one directory in name order; notes (*.md) are not inputs.
inline std::vector<KeptInput> keptInputs(const std::string& kind) {
    std::vector<KeptInput> inputs;
    fs::path directory = fs::path(VIEW_FUZZ_INPUTS) / kind;
    if (!fs::is_directory(directory)) {
        return inputs;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            inputs.push_back({kind, entry.path()});
        }
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const KeptInput& a, const KeptInput& b) { return a.path < b.path; });
    return inputs;
}

// The seeds, then the regressions.
inline std::vector<KeptInput> allKeptInputs(const std::string& corpus,
                                            const std::string& regressions) {
    std::vector<KeptInput> inputs = keptInputs(corpus);
    std::vector<KeptInput> found = keptInputs(regressions);
    inputs.insert(inputs.end(), found.begin(), found.end());
    return inputs;
}

inline std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A test name from the directory and the file name.
inline std::string testName(const ::testing::TestParamInfo<KeptInput>& info) {
    std::string name = info.param.kind + "_" + info.param.path.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

// What each kept input decoded to when it was kept (fuzz::Decoding), by
// its directory and name. The inputs were made, and minimised, for one way
// of reading bytes: a seed reaches what it reaches and a regression
// reproduces its finding only through it. A change to how a driver reads
// its input changes the digests: then the inputs are re-encoded or
// minimised again, and their digests written anew (the failure gives them).
using Decodings = std::vector<std::pair<std::string, std::uint64_t>>;

inline void expectKeptDecoding(const Decodings& kept, const KeptInput& input,
                               std::uint64_t decoding) {
    std::string name = input.kind + "/" + input.path.filename().string();
    auto found = std::find_if(kept.begin(), kept.end(),
                              [&](const auto& entry) { return entry.first == name; });
    char digest[24];
    std::snprintf(digest, sizeof digest, "0x%016llx", static_cast<unsigned long long>(decoding));
    if (found == kept.end()) {
        ADD_FAILURE() << name << " has no kept decoding; it decodes to {\"" << name << "\", "
                      << digest << "}";
        return;
    }
    EXPECT_EQ(found->second, decoding)
        << name << " no longer decodes as it did when kept; it decodes to {\"" << name
        << "\", " << digest << "}";
}

}  // namespace kept
