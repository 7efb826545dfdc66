// The aperture fields of the photometry and measure dialogs: the central
// disk, the sky ring around it and how the ring's background is taken.
#pragma once

#include "PhotometryCore.h"

class QComboBox;
class QFormLayout;
class QSpinBox;
class QWidget;

struct TApertureFields {
    QSpinBox* DiskRadius = nullptr;
    QSpinBox* RingInsideRadius = nullptr;
    QSpinBox* RingOutsideRadius = nullptr;
    QComboBox* BackgroundMethod = nullptr;

    // Makes the fields (6, 9, 12 pixels, "Median") on parent and adds their
    // rows to form.
    void Build(QWidget* parent, QFormLayout* form);
    ApertureSettings Settings(bool alignOnCentroid) const;
};
