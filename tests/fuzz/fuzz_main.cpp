// One libFuzzer program per reader: VEXI_FUZZ_TARGET names it.
#include "FuzzTargets.h"

#include <cstdlib>

namespace {
const fuzz::Target* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUp();
    target = fuzz::Find(VEXI_FUZZ_TARGET);
    if (!target) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target->run(data, size);
    return 0;
}
