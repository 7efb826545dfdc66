// The aperture fields of the photometry and measure dialogs: the central
// disk, the sky ring around it and how the ring's background is taken.
#pragma once

#include "PhotometryCore.h"
#include "PreviewPane.h"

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

// The image preview of the photometry and measure dialogs: no selection,
// the whole picture at first, scroll bars once a zoom makes it larger than
// the view, and the dialog's markers drawn over it.
PreviewPane* MakeMarkerPreview(QWidget* parent, PreviewPane::Overlay markers);
