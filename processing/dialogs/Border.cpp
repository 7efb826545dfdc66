#include "Border.h"
#include "CommandGuard.h"

#include "BorderFill.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "GeometryDlgParts.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSpinBox* marginField(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 250);
    s->setSingleStep(5);
    s->setValue(10);
    return s;
}

// One axis of the position table: 0 to the start, 1 centred, 2 to the end.
void place(int where, int* before, int* after) {
    const int total = *before + *after;
    switch (where) {
    case 0: *before = 0; *after = total; break;
    case 1: *before = total / 2; *after = total - *before; break;
    default: *before = total; *after = 0; break;
    }
}

// The picture of a position button: the image (a small square) pushed to
// where the button sits, with an arrow from the middle towards that side or
// corner; the centre button shows the square alone.
QIcon positionIcon(int position, const QColor& ink) {
    constexpr int side = 20;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int col = position % 3 - 1, row = position / 3 - 1; // -1, 0, 1
    const QPointF mid(side / 2.0, side / 2.0);
    const QPointF tip = mid + QPointF(col, row) * (side / 2.0 - 2.5);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    if (col == 0 && row == 0) {
        p.drawRect(QRectF(mid - QPointF(4, 4), QSizeF(8, 8)));
        return QIcon(pm);
    }
    p.drawLine(mid, tip);
    // The head: two short strokes back from the tip, 40 degrees either side.
    const QPointF back = (mid - tip) / std::hypot(mid.x() - tip.x(), mid.y() - tip.y());
    for (double turn : {0.7, -0.7}) {
        const QPointF arm(back.x() * std::cos(turn) - back.y() * std::sin(turn),
                          back.x() * std::sin(turn) + back.y() * std::cos(turn));
        p.drawPolygon(QPolygonF({tip, tip + arm * 5.0, tip + back * 3.0}));
    }
    return QIcon(pm);
}

} // namespace

TBorderDlg::TBorderDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Border"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    BorderTop = marginField(this, "BorderTop");
    BorderBottom = marginField(this, "BorderBottom");
    BorderLeft = marginField(this, "BorderLeft");
    BorderRight = marginField(this, "BorderRight");
    auto* margins = new QFormLayout;
    margins->addRow(QStringLiteral("Top:"), BorderTop);
    margins->addRow(QStringLiteral("Bottom:"), BorderBottom);
    margins->addRow(QStringLiteral("Left:"), BorderLeft);
    margins->addRow(QStringLiteral("Right:"), BorderRight);

    auto* position = new QGroupBox(QStringLiteral("Image position"), this);
    auto* grid = new QGridLayout(position);
    Positions = new QButtonGroup(this);
    Positions->setExclusive(true);
    const char* names[9] = {"BorderTL", "BorderTC", "BorderTR", "BorderCL", "BorderCC",
                            "BorderCR", "BorderBL", "BorderBC", "BorderBR"};
    const char* hints[9] = {"Top Left", "Top Center",    "Top Right",    "Center Left", "Center",
                            "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(position);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
        b->setIcon(positionIcon(i, palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(20, 20));
        b->setToolTip(QStringLiteral("Image position: %1").arg(QString::fromLatin1(hints[i])));
        Positions->addButton(b, i);
        grid->addWidget(b, i / 3, i % 3);
        PositionBtn[i] = b;
    }
    PositionBtn[CC]->setChecked(true);
    connect(Positions, &QButtonGroup::idClicked, this, &TBorderDlg::PositionClick);

    Fill = new TBorderFillBox(this);

    auto* top = new QHBoxLayout;
    top->addLayout(margins);
    top->addWidget(position);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Fill);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Close"), &OkBtn, &CloseBtn, &HelpBtn);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TBorderDlg::OkBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TBorderDlg::HelpBtnClick));
}

void TBorderDlg::PositionMargins(int position, int* top, int* bottom, int* left, int* right) {
    place(position % 3, left, right);
    place(position / 3, top, bottom);
}

void TBorderDlg::PositionClick(int position) {
    if (position < 0 || position > 8) return;
    PositionBtn[position]->setChecked(true);
    int t = BorderTop->value(), b = BorderBottom->value(), l = BorderLeft->value(), r = BorderRight->value();
    PositionMargins(position, &t, &b, &l, &r);
    // The fields keep to their 0..250 range, as the spin fields do for typing.
    BorderTop->setValue(t);
    BorderBottom->setValue(b);
    BorderLeft->setValue(l);
    BorderRight->setValue(r);
}

void TBorderDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Border - ") + child->windowTitle());
    Fill->ShowFor(child->IsGray() ? child->File.get() : nullptr);
    if (child->IsGray()) Fill->SelectRule(TBorderFillBox::Median, true);
}

void TBorderDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const int t = BorderTop->value(), b = BorderBottom->value(), l = BorderLeft->value(), r = BorderRight->value();
    const float fill = Fill->FillValue();
    const QColor colour = Fill->FillColor();
    const QSize size = child->ImageSize();
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Add Border");
    cmd.geometric = true;
    cmd.check = [=] {
        VexiImage::CheckImageSize(static_cast<long long>(size.width()) + l + r,
                                  static_cast<long long>(size.height()) + t + b);
    };
    cmd.gray = [=](CCDFile& doc) { GrayEngine->AddBorder(&doc, t, b, l, r, fill); };
    cmd.color = [=](QImage& pic) { ColorEngine->AddBorder(&pic, t, b, l, r, colour); };
    // The dialog stays open: a second OK adds a second border.
    RunImageCommand(cmd, child);
}

void TBorderDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void ProcessBorderExecute() {
    TBorderDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
