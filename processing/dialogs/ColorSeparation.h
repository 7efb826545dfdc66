// Color > Separate Colors: the active colour image split into three new gray
// windows, one per component of a colour model.
#pragma once

void SeparateRGB();
void SeparateHLS();
void SeparateHSV();
void SeparateCMY();
