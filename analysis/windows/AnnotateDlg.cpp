#include "AnnotateDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "FileSaveDlg.h"
#include "ImageEvent.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "VexiImage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kToolNames[10] = {"LineBtn",     "EllipseBtn", "RectangleBtn", "CrossHairBtn",  "TextBtn",
                                    "GridBtn",     "TitlesBtn",  "PolygonBtn",   "ConcentricBtn", "InlayBtn"};
const char* const kToolHints[10] = {"Line",       "Ellipse",           "Rectangle", "Cross Hair",         "Text",
                                    "Grid",       "Header and Footer", "Polygon",   "Concentric Circles", "Image Inlay"};

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

QComboBox* list(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

} // namespace

TAnnotateDlg::TAnnotateDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setObjectName(QStringLiteral("AnnotateDlg"));
    setWindowTitle(QStringLiteral("Annotate"));
    SetHelpContext(HelpContextId);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(679, 523);
    resize(679, 523);

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    ImagePreviewLabel = new QLabel(this);
    ImagePreviewLabel->setObjectName(QStringLiteral("ImagePreviewLabel"));
    left->addWidget(ImagePreviewLabel);
    Preview = new ImageScrollBox(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setCursor(Qt::CrossCursor);
    Preview->setZoomMode(ImageScrollBox::zmFullPage);
    Preview->setMouseMode(ImageScrollBox::mmSelect);
    Preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = Preview->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    Preview->setPalette(pal);
    left->addWidget(Preview, 1);
    // The tools in two rows of five, each button captioned whole.
    auto* toolGrid = new QGridLayout;
    toolGrid->setHorizontalSpacing(2);
    toolGrid->setVerticalSpacing(2);
    for (int k = 0; k < 10; ++k) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(kToolNames[k]));
        b->setText(QString::fromUtf8(kToolHints[k]));
        b->setToolTip(QString::fromUtf8(kToolHints[k]));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        toolGrid->addWidget(b, k / 5, k % 5);
        ToolButtons[k] = b;
        connect(b, &QToolButton::clicked, this, [this, k] { ChooseTool(k); });
    }
    auto* tools = new QHBoxLayout;
    tools->addLayout(toolGrid, 1);
    auto zoom = [this, tools](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        tools->addWidget(b);
        return b;
    };
    ZoomOut = zoom("ZoomOut", "-", "Zoom Out");
    ZoomIn = zoom("ZoomIn", "+", "Zoom In");
    ZoomFitBtn = zoom("ZoomFitBtn", "Fit", "Fit to Window");
    connect(ZoomOut, &QToolButton::pressed, this,
            [this] { ZoomOutMouseDown(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(ZoomIn, &QToolButton::pressed, this,
            [this] { ZoomInMouseDown(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(ZoomFitBtn, &QToolButton::pressed, this,
            [this] { ZoomFitBtnMouseDown(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    left->addLayout(tools);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    Label = new QLineEdit(this);
    Label->setObjectName(QStringLiteral("Label"));
    LabelFont = new QFontComboBox(this);
    LabelFont->setObjectName(QStringLiteral("LabelFont"));
    LabelFont->setCurrentFont(QFont(QStringLiteral("Arial")));
    LabelColor = new QPushButton(this);
    LabelColor->setObjectName(QStringLiteral("LabelColor"));
    LineColor = new QPushButton(this);
    LineColor->setObjectName(QStringLiteral("LineColor"));
    setButtonColor(LabelColor, Qt::white);
    setButtonColor(LineColor, Qt::white);
    LineWidth = spin(this, "LineWidth", 1, 20, 1);
    FontSize = spin(this, "FontSize", 6, 96, 10);
    LineStyle = list(this, "LineStyle", {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"}, 0);
    FillPattern = list(this, "FillPattern",
                       {"Solid", "Clear", "Horizontal", "Vertical", "Forward Diag.", "Backward Diag.", "Cross",
                        "Diagonal Cross"},
                       1);
    LabelPlacement = list(this, "LabelPlacement", {"Top", "Bottom"}, 0);
    form->addRow(QStringLiteral("Label:"), Label);
    form->addRow(QStringLiteral("Label font:"), LabelFont);
    form->addRow(QStringLiteral("Label color:"), LabelColor);
    form->addRow(QStringLiteral("Line color:"), LineColor);
    form->addRow(QStringLiteral("Line width:"), LineWidth);
    form->addRow(QStringLiteral("Font size:"), FontSize);
    form->addRow(QStringLiteral("Line style:"), LineStyle);
    form->addRow(QStringLiteral("Fill pattern:"), FillPattern);
    form->addRow(QStringLiteral("Label placement"), LabelPlacement);
    right->addLayout(form);

    auto panel = [this, right](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QString::fromUtf8(name));
        auto* f = new QFormLayout(w);
        f->setContentsMargins(0, 0, 0, 0);
        right->addWidget(w);
        w->hide();
        return f;
    };
    QFormLayout* cross = panel("CrossHairPanel");
    CrossHairPanel = cross->parentWidget();
    CrossHairQuadrant = list(CrossHairPanel, "CrossHairQuadrant",
                             {"All", "Upper Right", "Upper Left", "Lower Left", "Lower Right"}, 0);
    AlignOnCentroid = new QCheckBox(QStringLiteral("Align on centroid"), CrossHairPanel);
    AlignOnCentroid->setObjectName(QStringLiteral("AlignOnCentroid"));
    AlignOnCentroid->setChecked(true);
    cross->addRow(QStringLiteral("Crosshair quadrants:"), CrossHairQuadrant);
    cross->addRow(AlignOnCentroid);
    QFormLayout* titles = panel("TitlesPanel");
    TitlesPanel = titles->parentWidget();
    LabelAlignment = list(TitlesPanel, "LabelAlignment", {"Left", "Right", "Center"}, 2);
    Margins = spin(TitlesPanel, "Margins", 0, 250, 10);
    titles->addRow(QStringLiteral("Alignment:"), LabelAlignment);
    titles->addRow(QStringLiteral("Margins:"), Margins);
    QFormLayout* grid = panel("GridPanel");
    GridPanel = grid->parentWidget();
    GridVerticalSpacing = spin(GridPanel, "GridVerticalSpacing", 1, 1000, 50);
    GridHorizontalSpacing = spin(GridPanel, "GridHorizontalSpacing", 1, 1000, 50);
    grid->addRow(QStringLiteral("Vertical spacing:"), GridVerticalSpacing);
    grid->addRow(QStringLiteral("Horizontal spacing:"), GridHorizontalSpacing);
    QFormLayout* rings = panel("ConcentricPanel");
    ConcentricPanel = rings->parentWidget();
    ConcentricRingSpacing = spin(ConcentricPanel, "ConcentricRingSpacing", 1, 250, 50);
    ConcentricRingCount = spin(ConcentricPanel, "ConcentricRingCount", 1, 25, 2);
    rings->addRow(QStringLiteral("Ring spacing:"), ConcentricRingSpacing);
    rings->addRow(QStringLiteral("Number of rings:"), ConcentricRingCount);
    QFormLayout* inlay = panel("InlayPanel");
    InlayPanel = inlay->parentWidget();
    InlayStretch = new QCheckBox(QStringLiteral("Stretch to fit region"), InlayPanel);
    InlayStretch->setObjectName(QStringLiteral("InlayStretch"));
    inlay->addRow(InlayStretch);
    right->addStretch(1);

    auto* buttons = new QGridLayout;
    auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        if (*hint) b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        return b;
    };
    ClearAllBtn = button("ClearAllBtn", "Clear All", "Clear All Annotations");
    UndoBtn = button("UndoBtn", "Undo", "Undo Last Annotation");
    CopyBtn = button("CopyBtn", "Copy", "Copy to Clipboard");
    SaveAsBtn = button("SaveAsBtn", "Save As", "");
    SaveAsBtn->setDefault(true);
    CloseBtn = button("CloseBtn", "Close", "");
    HelpBtn = button("HelpBtn", "?", "Help");
    buttons->addWidget(ClearAllBtn, 0, 0);
    buttons->addWidget(UndoBtn, 0, 1);
    buttons->addWidget(CopyBtn, 1, 0);
    buttons->addWidget(SaveAsBtn, 1, 1);
    buttons->addWidget(HelpBtn, 2, 0);
    buttons->addWidget(CloseBtn, 2, 1);
    right->addLayout(buttons);
    top->addLayout(right);

    auto guarded = [this](void (TAnnotateDlg::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ClearAllBtn, &QPushButton::clicked, this, guarded(&TAnnotateDlg::ClearAllBtnClick));
    connect(UndoBtn, &QPushButton::clicked, this, guarded(&TAnnotateDlg::UndoBtnClick));
    connect(CopyBtn, &QPushButton::clicked, this, guarded(&TAnnotateDlg::CopyBtnClick));
    connect(SaveAsBtn, &QPushButton::clicked, this, guarded(&TAnnotateDlg::SaveAsBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAnnotateDlg::CloseBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAnnotateDlg::HelpBtnClick));
    connect(LabelColor, &QPushButton::clicked, this, [this] { chooseColor(LabelColor); });
    connect(LineColor, &QPushButton::clicked, this, [this] { chooseColor(LineColor); });
    connect(Label, &QLineEdit::textEdited, this, [this] {
        labelEdited_ = true;
        optionsChanged();
    });
    connect(LabelFont, &QFontComboBox::currentFontChanged, this, &TAnnotateDlg::optionsChanged);
    for (QSpinBox* s : {LineWidth, FontSize, Margins, GridVerticalSpacing, GridHorizontalSpacing,
                        ConcentricRingSpacing, ConcentricRingCount})
        connect(s, &QSpinBox::valueChanged, this, &TAnnotateDlg::optionsChanged);
    for (QComboBox* c : {LineStyle, FillPattern, LabelPlacement, CrossHairQuadrant, LabelAlignment})
        connect(c, &QComboBox::currentIndexChanged, this, &TAnnotateDlg::optionsChanged);
    connect(InlayStretch, &QCheckBox::toggled, this, GuardedSlot(this, &TAnnotateDlg::optionsChanged));

    connect(Preview, &ImageScrollBox::imageMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, double x, double y) {
                if (b != Qt::LeftButton) return;
                RunGuarded(this, [&] {
                    PreviewImageMouseDown(static_cast<int>(x), static_cast<int>(y), m & Qt::ShiftModifier);
                });
            });
    connect(Preview, &ImageScrollBox::imageMouseUp, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, double, double) {
        if (b == Qt::LeftButton) RunGuarded(this, [this] { PreviewImageMouseUp(); });
    });
    connect(Preview, &ImageScrollBox::imageMouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                PreviewImageMouseMove(static_cast<int>(x), static_cast<int>(y));
            });
}

TAnnotateDlg::~TAnnotateDlg() = default;

TMDIChild* TAnnotateDlg::Child() const { return child_; }

QColor TAnnotateDlg::buttonColor(const QPushButton* b) { return b->property("colour").value<QColor>(); }

void TAnnotateDlg::setButtonColor(QPushButton* b, const QColor& c) {
    b->setProperty("colour", c);
    QPixmap swatch(24, 12);
    swatch.fill(c);
    b->setIcon(QIcon(swatch));
    b->setText(c.name());
}

void TAnnotateDlg::chooseColor(QPushButton* button) {
    QColorDialog dlg(buttonColor(button), this);
    dlg.setWindowTitle(QStringLiteral("More Colors..."));
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    setButtonColor(button, dlg.currentColor());
    optionsChanged();
}

void TAnnotateDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    FormShow();
}

void TAnnotateDlg::FormShow() {
    if (!child_ && MainForm) SetChild(MainForm->ActiveChild());
}

void TAnnotateDlg::SetChild(TMDIChild* child) {
    child_ = child;
    for (QWidget* w : {CrossHairPanel, TitlesPanel, GridPanel, ConcentricPanel, InlayPanel}) w->hide();
    // A gray window gives its rendering as shown, a colour window its picture.
    base_ = child ? child->Image->picture().convertToFormat(QImage::Format_BGR888) : QImage();
    RedrawPreview();
}

void TAnnotateDlg::ChooseTool(int kind) {
    if (kind < 0 || kind > 9) return;
    for (int k = 0; k < 10; ++k) ToolButtons[k]->setChecked(k == kind);
    QWidget* panels[10] = {nullptr, nullptr, nullptr, CrossHairPanel, nullptr,
                           GridPanel, TitlesPanel, nullptr, ConcentricPanel, InlayPanel};
    for (QWidget* w : {CrossHairPanel, TitlesPanel, GridPanel, ConcentricPanel, InlayPanel})
        w->setVisible(w == panels[kind]);
    InitPendingItem(kind);
    // Restarting drops a polygon outline shown so far.
    RedrawPreview();
}

void TAnnotateDlg::InitPendingItem(int kind) {
    if (!PendingItem) PendingItem = std::make_unique<Annotation_t>();
    Annotation_t& a = *PendingItem;
    a = Annotation_t{};
    a.Kind = static_cast<std::uint8_t>(kind);
    labelEdited_ = true; // the new item takes the field as it stands
    optionsChanged();
    labelEdited_ = false;
}

void TAnnotateDlg::optionsChanged() {
    if (!PendingItem) return;
    Annotation_t& a = *PendingItem;
    if (labelEdited_) a.Text = Label->text();
    a.FontName = LabelFont->currentFont().family();
    a.TextColor = buttonColor(LabelColor);
    a.PenColor = buttonColor(LineColor);
    a.Alignment = static_cast<std::uint8_t>(LabelAlignment->currentIndex());
    a.Margin = Margins->value();
    a.FontSize = FontSize->value();
    a.PenWidth = LineWidth->value();
    a.Placement = LabelPlacement->currentIndex();
    a.PenStyle = static_cast<std::uint8_t>(LineStyle->currentIndex());
    a.Quadrant = CrossHairQuadrant->currentIndex();
    a.GridRowSpacing = GridVerticalSpacing->value();
    a.GridColumnSpacing = GridHorizontalSpacing->value();
    a.FillStyle = static_cast<std::uint8_t>(FillPattern->currentIndex());
    a.RingSpacing = ConcentricRingSpacing->value();
    a.RingCount = ConcentricRingCount->value();
    a.StretchInlay = InlayStretch->isChecked();
}

QImage TAnnotateDlg::Annotated() const {
    QImage out = base_.copy();
    if (out.isNull()) return out;
    QPainter p(&out);
    const QSize size = child_ ? child_->ImageSize() : out.size();
    for (const auto& a : Annotations) DrawAnnotation(p, *a, size);
    return out;
}

void TAnnotateDlg::RedrawPreview() {
    ImagePreviewLabel->setText(child_ ? child_->windowTitle() : QString());
    QImage shown = Annotated();
    // A polygon being drawn shows its outline on the preview only: it never
    // reaches what is copied or saved.
    if (!shown.isNull() && PendingItem && PendingItem->Kind == akPolygon && !PendingItem->Points.empty()) {
        QPainter p(&shown);
        Annotation_t outline = *PendingItem;
        DrawAnnotation(p, outline, child_ ? child_->ImageSize() : shown.size());
    }
    Preview->setPicture(shown);
    Preview->Redraw();
}

void TAnnotateDlg::completePending() {
    Annotation_t& a = *PendingItem;
    if (a.Kind == akInlay) {
        // The picture is taken from the clipboard once, now.
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        if (clip && !clip->formats().isEmpty()) {
            if (clip->hasImage())
                a.InlayPicture = QApplication::clipboard()->image().convertToFormat(QImage::Format_BGR888);
            else
                MessageService::error(this, QStringLiteral("No supported data types in clipboard."));
        }
    }
    ToolButtons[a.Kind]->setChecked(false);
    Annotations.push_back(std::move(PendingItem));
    LastIndex = static_cast<int>(Annotations.size()) - 1;
    RedrawPreview();
}

void TAnnotateDlg::PreviewImageMouseDown(int x, int y, bool shift) {
    if (!PendingItem) return;
    Annotation_t& a = *PendingItem;
    switch (a.Kind) {
    case akLine:
        a.Points.emplace_back(x, y);
        if (a.Points.size() >= 2) completePending();
        break;
    case akCrossHair:
    case akConcentric: {
        QPointF c(x, y);
        if (AlignOnCentroid->isChecked() && child_ && child_->IsGray() && GrayEngine) {
            double cx = -1, cy = -1, background = 0;
            GrayEngine->FindCentroid(child_->File.get(), x, y, 6, 9, 12, 2, &cx, &cy, &background);
            // No star found: the clicked pixel.
            if (cx >= 0 && cy >= 0) c = QPointF(cx, cy);
        }
        a.Centres.push_back(c);
        completePending();
        break;
    }
    case akText:
        a.Points.emplace_back(x, y);
        completePending();
        break;
    case akGrid:
    case akTitles: completePending(); break;
    case akPolygon:
        a.Points.emplace_back(x, y);
        if (shift)
            completePending();
        else
            RedrawPreview();
        break;
    default: break;
    }
}

void TAnnotateDlg::PreviewImageMouseUp() {
    if (!PendingItem) return;
    Annotation_t& a = *PendingItem;
    if (a.Kind != akEllipse && a.Kind != akRectangle && a.Kind != akInlay) return;
    if (Preview->hasSelection()) {
        const QRect s = Preview->SelectionRect();
        a.Bounds.setCoords(s.left(), s.top(), s.left() + s.width(), s.top() + s.height());
    }
    completePending();
}

void TAnnotateDlg::PreviewImageMouseMove(int x, int y) {
    if (!child_) return;
    const QSize size = child_->ImageSize();
    if (x >= 0 && y >= 0 && x < size.width() && y < size.height()) child_->Notify(ieMouseMove, x, y);
}

void TAnnotateDlg::UndoBtnClick() {
    if (Annotations.empty() || LastIndex < 0 || LastIndex >= static_cast<int>(Annotations.size())) return;
    Annotations.erase(Annotations.begin() + LastIndex);
    --LastIndex;
    RedrawPreview();
}

void TAnnotateDlg::ClearAllBtnClick() {
    if (MessageService::question(this, QStringLiteral("Delete all annotations?"), QStringLiteral("Clear All"),
                                 MessageService::Buttons::YesNo,
                                 MessageService::Icon::Warning) != MessageService::Answer::Yes)
        return;
    Annotations.clear();
    RedrawPreview();
}

void TAnnotateDlg::CopyBtnClick() { QApplication::clipboard()->setImage(Annotated()); }

void TAnnotateDlg::SaveAsBtnClick() {
    if (!child_ || !MainForm) return;
    TFileSaveDlg dlg(this, &MainForm->Settings);
    dlg.Prepare(3, 8, child_->FileName);
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    dlg.SaveColor(3, Annotated(), "");
}

void TAnnotateDlg::CloseBtnClick() { accept(); }

void TAnnotateDlg::HelpBtnClick() { ShowHelpTopic(HelpContext()); }

void TAnnotateDlg::done(int result) {
    Annotations.clear();
    PendingItem.reset();
    Preview->setPicture(QImage());
    TToolForm<QDialog>::done(result);
}

void TAnnotateDlg::ZoomFitBtnMouseDown(bool shift) {
    if (shift || Preview->zoomMode() == ImageScrollBox::zmFullPage)
        Preview->setZoom(100);
    else
        Preview->setZoomMode(ImageScrollBox::zmFullPage);
}

void TAnnotateDlg::ZoomInMouseDown(bool shift) {
    const double z = Preview->Zoom();
    if (shift)
        Preview->setZoom(100);
    else if (z < 400)
        Preview->setZoom(z + 10);
}

void TAnnotateDlg::ZoomOutMouseDown(bool shift) {
    const double z = Preview->Zoom();
    if (shift)
        Preview->setZoom(100);
    else if (z > 10)
        Preview->setZoom(z - 10);
}

void ProcessAnnotateExecute() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    TAnnotateDlg dlg(MainForm);
    dlg.SetChild(c);
    ModalService::exec(&dlg);
}
