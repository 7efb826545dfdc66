// Hot byte loops built for the vector units the processor has (chosen once,
// at load time).
#pragma once

#define VEXI_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
