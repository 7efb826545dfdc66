#include "FullScreenDlg.h"

#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TFullScreenDlg::TFullScreenDlg(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FullScreenDlg");
    setWindowTitle(tr("Full Screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image = new ImageScrollBox(this);
    Image->setObjectName("Image");
    Image->setFrameShape(QFrame::NoFrame);
    Image->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Image->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Image->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(Image, 0, Qt::AlignCenter);
    setAutoFillBackground(true);
    SetBackground(Qt::black);

    Popup = new QMenu(this);
    Popup->addAction(tr("Background Color..."), this, &TFullScreenDlg::Backgroundcolor1Click);
    Popup->addSeparator();
    Popup->addAction(tr("Original Size"), this, &TFullScreenDlg::Or1Click);
    Popup->addAction(tr("Full Screen"), this, &TFullScreenDlg::FullScreen1Click);
    Popup->addAction(tr("Fit Height"), this, &TFullScreenDlg::FitHeight1Click);
    Popup->addAction(tr("Fit Width"), this, &TFullScreenDlg::FitWidth1Click);
    Popup->addSeparator();
    Popup->addAction(tr("Close"), this, &QDialog::reject);
}

void TFullScreenDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFullScreenDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    // A copy of its own: the view outlives nothing of the image window.
    if (child) Image->setPicture(child->Picture().copy());
    applyFit();
}

void TFullScreenDlg::SetFit(FitMode mode) {
    fit_ = mode;
    applyFit();
}

void TFullScreenDlg::applyFit() {
    const QSize pic = Image->picture().size();
    const QSize screen = size();
    if (pic.isEmpty() || screen.isEmpty()) {
        Image->Redraw();
        return;
    }
    const double fw = 100.0 * screen.width() / pic.width();
    const double fh = 100.0 * screen.height() / pic.height();
    double zoom = 100.0;
    switch (fit_) {
    case OriginalSize: zoom = 100.0; break;
    case FitWhole: zoom = std::min(fw, fh); break;
    case FitWidth: zoom = fw; break;
    case FitHeight: zoom = fh; break;
    }
    // The view takes the picture's shown size (at most the screen) and sits
    // in the middle, so the picture is centred on black.
    const QSize shown(std::min(screen.width(), int(pic.width() * zoom / 100.0)),
                      std::min(screen.height(), int(pic.height() * zoom / 100.0)));
    Image->setFixedSize(shown.expandedTo(QSize(1, 1)));
    Image->setZoom(zoom);
    Image->Redraw();
}

void TFullScreenDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyFit();
}

void TFullScreenDlg::keyPressEvent(QKeyEvent* event) {
    event->accept();
    reject();
}

void TFullScreenDlg::contextMenuEvent(QContextMenuEvent* event) { Popup->exec(event->globalPos()); }

void TFullScreenDlg::SetBackground(const QColor& colour) {
    // The view is only as large as the picture: the screen around it is the
    // window's own background, so both take the colour.
    QPalette own = palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
    QPalette view = Image->palette();
    view.setColor(QPalette::Dark, colour);
    Image->setPalette(view);
    Image->viewport()->update();
    update();
}

QColor TFullScreenDlg::Background() const { return palette().color(QPalette::Window); }

void TFullScreenDlg::Backgroundcolor1Click() {
    QColorDialog dialog(Background(), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return;
    SetBackground(dialog.currentColor());
}

void ViewFullScreenExecute() {
    TFullScreenDlg dialog(MainForm);
    dialog.setWindowState(Qt::WindowFullScreen);
    ModalService::exec(&dialog);
}
