// Hot loops built for the vector units the processor has (chosen once, at
// load time). Sanitizer builds take the plain version: the loader runs the
// choosing resolvers before a sanitizer's runtime is up.
#pragma once

#ifdef VEXI_NO_CLONES
#define VEXI_VECTOR_CLONES
#define VEXI_HASWELL_CLONES
#define VEXI_AVX2_CLONES
#else
#define VEXI_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define VEXI_HASWELL_CLONES __attribute__((target_clones("arch=haswell", "default")))
#define VEXI_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
