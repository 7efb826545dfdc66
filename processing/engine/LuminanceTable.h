// The luminance weight table shared by the colour engine's units.
#pragma once

#include <array>

namespace rgbimage_detail {

// Row i: i * 0.072169, i * 0.71516, i * 0.212671 (blue, green, red) rounded to
// two decimals, halves up, in integers: 125 * 0.71516 is 89.40 exactly here,
// where doubles would give 89.39.
struct LuminanceTable {
    std::array<std::array<float, 3>, 256> w{};
    LuminanceTable() {
        constexpr long long coef[3] = {72169, 715160, 212671};
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                const long long hundredths = (i * coef[c] + 5000) / 10000;
                w[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
                    static_cast<float>(hundredths) / 100.0f;
            }
    }
};

inline const LuminanceTable& luminanceTable() {
    static const LuminanceTable t;
    return t;
}

} // namespace rgbimage_detail
