// Every file under tests/fuzz/regressions/<target>/ once crashed, hung or
// misled a reader. Each goes through its target as the fuzzer ran it: it
// must open or be refused with the program's error, and ctest's timeout
// guards against a hang coming back.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string target;
    std::string path;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::filesystem::path root = std::filesystem::path(VEXI_SOURCE_DIR) / "tests/fuzz/regressions";
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator(root, ec)) {
        if (!dir.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(dir.path()))
            if (file.is_regular_file()) out.push_back({dir.path().filename().string(), file.path().string()});
    }
    std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.path < b.path; });
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = info.param.target + "_" + std::filesystem::path(info.param.path).filename().string();
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

} // namespace

class FuzzRegression : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzRegression, OpensOrIsRefusedCleanly) {
    fuzz::SetUp();
    const fuzz::Target* target = fuzz::Find(GetParam().target);
    ASSERT_NE(target, nullptr) << "no fuzz target named " << GetParam().target;
    std::ifstream in(GetParam().path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target->run(bytes.data(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Findings, FuzzRegression, ::testing::ValuesIn(cases()), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);
