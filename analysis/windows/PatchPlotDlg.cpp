#include "PatchPlotDlg.h"

#include "CCDData.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "ContourTrace.h"
#include "Main.h"
#include "ModalService.h"
#include "PointerMoveThrottle.h"
#include "RGBImage.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolBar>
#include <QVBoxLayout>

TPatchPlotDlg::TPatchPlotDlg(QWidget* owner, const QString& caption, const QString& graphName, int defaultRadius,
                             int maxRadius, PatchPlotCanvas* canvas)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint), graphName_(graphName), maxRadius_(maxRadius) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(caption, this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    UpdateAction = ToolBar->addAction(QStringLiteral("Update"));
    CopyAction = ToolBar->addAction(QStringLiteral("Copy"));
    CopyAction->setToolTip(QStringLiteral("Copy to Clipboard"));
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    GraphToolsAction = ToolBar->addAction(QStringLiteral("Options..."));
    GraphToolsAction->setToolTip(QStringLiteral("Graph Options"));
    HelpAction = ToolBar->addAction(QStringLiteral("Help..."));
    HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    for (QAction* a : {CopyAction, HelpAction}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({CopyAction, HelpAction});
    layout->addWidget(ToolBar);
    // The fields get a row of their own, so the window's first size shows
    // them all.
    FieldBar = new QToolBar(caption, this);
    FieldBar->setObjectName(QStringLiteral("FieldBar"));
    Radius = new QLineEdit(QString::number(defaultRadius), FieldBar);
    Radius->setObjectName(QStringLiteral("Radius"));
    addField(QStringLiteral("Radius:"), Radius);
    moves_ = new PointerMoveThrottle(this, [this](const ImageEvent_t& e) { plotEvent(e); });
    Fixed = new QCheckBox(FieldBar);
    Fixed->setObjectName(QStringLiteral("Fixed"));
    fixedAction_ = FieldBar->addWidget(Fixed);
    layout->addWidget(FieldBar);

    Canvas = canvas;
    Canvas->setParent(this);
    Canvas->Title = caption;
    Canvas->setContextMenuPolicy(Qt::ActionsContextMenu);
    ToolbarAction = new QAction(QStringLiteral("Toolbar"), this);
    ToolbarAction->setCheckable(true);
    ToolbarAction->setChecked(true);
    connect(ToolbarAction, &QAction::toggled, ToolBar, &QToolBar::setVisible);
    connect(ToolbarAction, &QAction::toggled, FieldBar, &QToolBar::setVisible);
    Canvas->addActions({UpdateAction, CopyAction, ToolbarAction, GraphToolsAction, HelpAction});
    layout->addWidget(Canvas, 1);

    auto guarded = [this](void (TPatchPlotDlg::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(UpdateAction, &QAction::triggered, this, guarded(&TPatchPlotDlg::UpdateExecute));
    connect(CopyAction, &QAction::triggered, this, guarded(&TPatchPlotDlg::CopyExecute));
    connect(GraphToolsAction, &QAction::triggered, this, guarded(&TPatchPlotDlg::GraphToolsExecute));
    connect(HelpAction, &QAction::triggered, this, GuardedSlot(this, &TPatchPlotDlg::HelpExecute));
    connect(Radius, &QLineEdit::editingFinished, this, [this] { acceptField(Radius, maxRadius_); });

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
}

void TPatchPlotDlg::CentreOnScreen() {
    // Where the window opens before it has a stored place of its own.
    if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

TPatchPlotDlg::~TPatchPlotDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

void TPatchPlotDlg::addField(const QString& label, QLineEdit* edit) {
    edit->setFixedWidth(48);
    edit->setProperty("accepted", edit->text());
    edit->setParent(FieldBar);
    // Before the check box, which always comes last.
    FieldBar->insertWidget(fixedAction_, new QLabel(QLatin1Char(' ') + label + QLatin1Char(' '), FieldBar));
    FieldBar->insertWidget(fixedAction_, edit);
    if (edit != Radius) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { acceptField(edit, 256); });
    }
}

bool TPatchPlotDlg::AcceptRange(QString* text, int max) {
    bool ok = false;
    const int v = QLocale::c().toInt(text->trimmed(), &ok);
    if (!ok) return false;
    if (v > max) {
        *text = QString::number(max);
        return false;
    }
    if (v < 1) {
        *text = QStringLiteral("1");
        return false;
    }
    return true;
}

void TPatchPlotDlg::acceptField(QLineEdit* edit, int max) {
    QString text = edit->text();
    // A refused entry keeps the offered bound, or the last accepted value
    // (the field's first text before any).
    if (!AcceptRange(&text, max) && text == edit->text()) text = edit->property("accepted").toString();
    if (text != edit->text()) edit->setText(text);
    edit->setProperty("accepted", text);
    edit->setModified(false);
}

int TPatchPlotDlg::FieldValue(QLineEdit* edit, int max) {
    // Read only: the user may be typing in the field while the pointer moves.
    QString text = edit->text();
    if (AcceptRange(&text, max)) {
        edit->setProperty("accepted", text);
        return text.toInt();
    }
    return std::clamp(edit->property("accepted").toString().toInt(), 1, max);
}

void TPatchPlotDlg::ImageNotify(ImageEvent_t event) {
    if (!isVisible() || !event.Child) return;
    if (event.Code != ieImageChanged && event.Code != ieLeftButtonDown && event.Code != ieMouseMove) return;
    if (moves_->Gather(event)) return;
    plotEvent(event);
}

void TPatchPlotDlg::FlushPending() { moves_->Flush(); }

void TPatchPlotDlg::plotEvent(const ImageEvent_t& event) {
    // Hidden since the move was kept.
    if (!isVisible()) return;
    int cx = lastX_, cy = lastY_;
    if (Fixed->isChecked()) {
        cx = static_cast<int>(event.Child->LastClickX);
        cy = static_cast<int>(event.Child->LastClickY);
    } else if (event.Code == ieMouseMove || event.Code == ieLeftButtonDown) {
        cx = event.X;
        cy = event.Y;
    } else if (lastX_ < 0 && lastY_ < 0) {
        // A change before any pointer position: the image's centre.
        const QSize size = event.Child->ImageSize();
        cx = size.width() / 2;
        cy = size.height() / 2;
    }
    plot(event.Child, cx, cy);
}

void TPatchPlotDlg::plot(TMDIChild* child, int cx, int cy) {
    const int r = FieldValue(Radius, maxRadius_);
    Canvas->Title = QFileInfo(QString::fromStdString(child->FileName)).fileName();
    if (Canvas->Title.isEmpty()) Canvas->Title = child->windowTitle();
    Canvas->Values = SamplePatch(child, cx, cy, r);
    Canvas->Radius = r;
    Canvas->CentreX = cx;
    Canvas->CentreY = cy;
    lastX_ = cx;
    lastY_ = cy;
    valuesChanged();
    // Pointer moves arrive faster than frames: update() paints once per frame.
    Canvas->update();
}

void TPatchPlotDlg::UpdateExecute() {
    if (TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr) ImageNotify({ieImageChanged, c, 0, 0});
}

void TPatchPlotDlg::CopyExecute() { QApplication::clipboard()->setPixmap(Canvas->grab()); }

void TPatchPlotDlg::GraphToolsExecute() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("GraphOptions"));
    dlg.setWindowTitle(graphName_ + QStringLiteral(" Graph Options"));
    auto* form = new QFormLayout(&dlg);
    auto* title = new QLineEdit(Canvas->Title, &dlg);
    title->setObjectName(QStringLiteral("Title"));
    auto* axes = new QCheckBox(QStringLiteral("Show axes"), &dlg);
    axes->setObjectName(QStringLiteral("ShowAxes"));
    axes->setChecked(Canvas->ShowAxes);
    form->addRow(QStringLiteral("Title:"), title);
    form->addRow(axes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    Canvas->Title = title->text();
    Canvas->ShowAxes = axes->isChecked();
    Canvas->update();
}

void TPatchPlotDlg::HelpExecute() { ShowHelpTopic(HelpContext()); }

std::vector<float> SamplePatch(TMDIChild* child, int cx, int cy, int r) {
    const int n = 2 * r + 1;
    std::vector<float> out(static_cast<std::size_t>(n) * n, 0.0f);
    if (!child || r < 0) return out;
    if (child->IsGray()) {
        const CCDData* data = child->File && child->File->data ? child->File->data.get() : nullptr;
        if (!data || !data->image) return out;
        const int w = data->Width(), h = data->Height();
        for (int i = -r; i <= r; ++i) {
            const int py = cy + i;
            if (py < 0 || py >= h) continue;
            for (int j = -r; j <= r; ++j) {
                const int px = cx + j;
                if (px >= 0 && px < w) out[static_cast<std::size_t>(i + r) * n + (j + r)] = data->GetPixel(px, py);
            }
        }
        return out;
    }
    const QImage& pic = child->Picture();
    const uchar* bits = pic.constBits();
    const qsizetype stride = pic.bytesPerLine();
    for (int i = -r; i <= r; ++i) {
        const int py = cy + i;
        if (py < 0 || py >= pic.height()) continue;
        const uchar* row = bits + py * stride;
        for (int j = -r; j <= r; ++j) {
            const int px = cx + j;
            if (px < 0 || px >= pic.width()) continue;
            const uchar* p = row + 3 * px; // B, G, R
            out[static_cast<std::size_t>(i + r) * n + (j + r)] =
                static_cast<float>(RGBImage::Luminance(p[2], p[1], p[0]));
        }
    }
    return out;
}
