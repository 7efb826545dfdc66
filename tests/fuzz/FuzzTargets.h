// The readers of outside data, each driven as the program drives it and its
// result read to the last byte. One entry per fuzz target; the libFuzzer
// programs, the seed generator and the regression tests share them.
//
// A target returns normally for every input the reader accepts or refuses
// with Exception (the program's open error); anything else (a crash, a
// sanitizer report, a foreign exception, a hang) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct Target {
    const char* name;
    void (*run)(const std::uint8_t* data, std::size_t size);
};

const std::vector<Target>& Targets();
const Target* Find(const std::string& name);

// Once per process: a private scratch folder (on tmpfs when there is one),
// the settings and history folders inside it.
void SetUp();
std::string Scratch();

} // namespace fuzz
