#include "about.h"

#include "Main.h"
#include "ModalService.h"
#include "Settings.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* top = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* row = new QHBoxLayout(panel);
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(100, 100);
    Image1->setScaledContents(true);
    Image1->setPixmap(QApplication::windowIcon().pixmap(100, 100));
    row->addWidget(Image1, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto label = [panel](const char* name) {
        auto* l = new QLabel(panel);
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    ProductName = label("ProductName");
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(32);
    ProductName->setFont(big);
    CompanyName = label("CompanyName");
    Version = label("Version");
    Label1 = label("Label1");
    Label1->setWordWrap(true);
    Label1->setText(QStringLiteral("Designed for astronomers working with cooled CCD cameras. "
                                   "See the online help for further acknowledgements."));
    Copyright = label("Copyright");
    OvcURL3 = label("OvcURL3");
    OvcURL3->setTextFormat(Qt::RichText);
    OvcURL3->setOpenExternalLinks(true);
    OvcURL3->setTextInteractionFlags(Qt::TextBrowserInteraction);
    for (QLabel* l : {ProductName, CompanyName, Version, Label1, Copyright, OvcURL3}) texts->addWidget(l);
    row->addLayout(texts, 1);
    top->addWidget(panel);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    top->addWidget(OKButton, 0, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
    FormCreate();
}

void TAboutBox::FormCreate() {
    TSettings fallback;
    if (!MainForm) fallback.LoadSettings();
    const TSettings& s = MainForm ? MainForm->Settings : fallback;
    ProductName->setText(s.ProductName);
    CompanyName->setText(s.CompanyName);
    Copyright->setText(s.LegalText);
    Version->setText(QStringLiteral("Version ") + s.FileVersion);
    OvcURL3->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                         .arg(QString::fromUtf8(HomePage), s.CompanyName.toHtmlEscaped()));
}

void TAboutBox::OKButtonClick() { accept(); }

void ShowAboutBox() {
    TAboutBox box(MainForm);
    ModalService::exec(&box);
}
