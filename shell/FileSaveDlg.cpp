#include "FileSaveDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "ChildFrame.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "FilePath.h"
#include "FileOpen.h"
#include "MessageService.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace {


constexpr unsigned char kTrueColor = 5;

using ListMember = QStringList TFileSaveDlg::*;

struct BoxSetting {
    bool enabled;
    ListMember list;
    int index;
};

// What each format offers: extension, browser filter, the three option
// boxes, whether Interlace and Quantize/Dither may be used.
struct TypeOptions {
    char type;
    BoxSetting sbig, compression, dataType;
    bool interlace;
    bool quantizeDither;
};

const std::array<TypeOptions, 11>& typeOptions() {
    using D = TFileSaveDlg;
    static const std::array<TypeOptions, 11> table{{
        {dtFITS,
         {false, &D::ListNone, 0},
         {true, &D::ListFitsCompression, 0},
         {true, &D::ListFitsDataType, 2},
         false,
         false},
        {dtSBIG,
         {true, &D::ListSbigCamera, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListSbigDataType, 0},
         false,
         false},
        {dtBMP,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtJPEG,
         {false, &D::ListNone, 0},
         {true, &D::ListJpegCompression, 0},
         {true, &D::ListJpegDepth, 0},
         true,
         true},
        {dtPNG,
         {false, &D::ListNone, 0},
         {true, &D::ListPngCompression, 0},
         {true, &D::ListDepth, 0},
         true,
         true},
        {dtTIFF,
         {false, &D::ListNone, 0},
         {true, &D::ListTiffCompression, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtTIFF16,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         false,
         false},
        {dtPCX,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtDCX,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtTGA,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListTgaDepth, 0},
         false,
         true},
        {dtPSD,
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         false,
         false},
    }};
    return table;
}

const TypeOptions* optionsOf(char type) {
    for (const TypeOptions& t : typeOptions())
        if (t.type == type) return &t;
    return nullptr;
}

void fillBox(QComboBox* box, bool enabled, const QStringList& items, int index) {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(index < box->count() ? index : -1);
    box->setEnabled(enabled);
}

} // namespace

TFileSaveDlg::TFileSaveDlg(QWidget* owner, TSettings* settings, const CCDRender* renderer)
    : TToolForm<QDialog>(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint),
      settings_(settings), renderer_(renderer) {
    setObjectName(QStringLiteral("FileSaveDlg"));
    setWindowTitle(QStringLiteral("File Save"));
    SetHelpContext(HelpContextId);

    UpBtn = new QToolButton(this);
    UpBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    UpBtn->setToolTip(QStringLiteral("Up One Level"));
    FolderEdit = new QLineEdit(this);
    BrowseBtn = new QPushButton(QStringLiteral("Browse..."), this);
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(UpBtn);
    navigator->addWidget(FolderEdit, 1);
    navigator->addWidget(BrowseBtn);

    ShellModel = new QFileSystemModel(this);
    ShellModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    ShellModel->setNameFilterDisables(false);
    ShellModel->setReadOnly(true);
    StShellListView = new QListView(this);
    StShellListView->setModel(ShellModel);
    StShellListView->setViewMode(QListView::ListMode);
    StShellListView->setFlow(QListView::TopToBottom);
    StShellListView->setWrapping(true);
    StShellListView->setResizeMode(QListView::Adjust);

    FileName = new QLineEdit(this);
    SaveAsType = new QComboBox(this);
    SbigCamera = new QComboBox(this);
    Compression = new QComboBox(this);
    DataType = new QComboBox(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("File name:"), FileName);
    fields->addRow(QStringLiteral("Save as type:"), SaveAsType);
    fields->addRow(QStringLiteral("SBIG camera type:"), SbigCamera);
    fields->addRow(QStringLiteral("Compression:"), Compression);
    fields->addRow(QStringLiteral("Data type:"), DataType);

    Interlaced = new QCheckBox(QStringLiteral("Interlace"), this);
    Quantized = new QCheckBox(QStringLiteral("Quantize"), this);
    Dithered = new QCheckBox(QStringLiteral("Dither"), this);
    for (QCheckBox* c : {Interlaced, Quantized, Dithered})
        c->setChecked(true);
    auto* checks = new QHBoxLayout;
    checks->addWidget(Interlaced);
    checks->addWidget(Quantized);
    checks->addWidget(Dithered);
    checks->addStretch(1);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(navigator);
    layout->addWidget(StShellListView, 1);
    layout->addLayout(fields);
    layout->addLayout(checks);
    layout->addLayout(buttons);

    connect(SaveAsType, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFileSaveDlg::SaveAsTypeChange));
    connect(SbigCamera, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFileSaveDlg::SbigCameraChange));
    connect(Compression, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFileSaveDlg::CompressionChange));
    connect(DataType, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFileSaveDlg::DataTypeChange));
    connect(StShellListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { StShellListViewSelectItem(current); });
    connect(StShellListView, &QListView::activated, this, GuardedSlot(this, &TFileSaveDlg::StShellListViewActivate));
    connect(UpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TFileSaveDlg::UpBtnClick));
    connect(BrowseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFileSaveDlg::BrowseBtnClick));
    connect(FolderEdit, &QLineEdit::editingFinished, this, GuardedSlot(this, &TFileSaveDlg::FolderEditAccept));
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFileSaveDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFileSaveDlg::HelpBtnClick));

    resize(420, 358);
    FormCreate();
}

TFileSaveDlg::~TFileSaveDlg() = default;

void TFileSaveDlg::FormCreate() {
    ListNone = {QStringLiteral("None")};
    ListFitsDataType = {QStringLiteral("8 bit unsigned char"), QStringLiteral("16 bit signed integer"),
                        QStringLiteral("16 bit unsigned integer"), QStringLiteral("32 bit integer"),
                        QStringLiteral("32 bit IEEE float")};
    ListJpegDepth = {QStringLiteral("True Color"), QStringLiteral("256 Gray")};
    ListTgaDepth = {QStringLiteral("True Color"), QStringLiteral("256 Color"), QStringLiteral("256 Gray")};
    ListDepth = {QStringLiteral("True Color"), QStringLiteral("256 Color"),
                 QStringLiteral("16 Color"),   QStringLiteral("256 Gray"),
                 QStringLiteral("16 Gray"),    QStringLiteral("Black and White")};
    ListSbigDataType = {QStringLiteral("16 bit unsigned integer")};
    ListFitsCompression = {QStringLiteral("None"), QStringLiteral("GZIP")};
    ListJpegCompression = {QStringLiteral("None"), QStringLiteral("Very Low"),
                           QStringLiteral("Low"),  QStringLiteral("Moderate"),
                           QStringLiteral("High"), QStringLiteral("Very High")};
    ListPngCompression = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    ListTiffCompression = {QStringLiteral("None"),      QStringLiteral("Packbits"),
                           QStringLiteral("Group3 1d"), QStringLiteral("Group3 2d"),
                           QStringLiteral("Group4"),    QStringLiteral("ZLib"),
                           QStringLiteral("JPEG")};
    ListSbigCamera.clear();
    for (const docfiles::SbigCamera& m : docfiles::SbigCameras())
        ListSbigCamera << QString::fromLatin1(m.model);
}

void TFileSaveDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    // The base form lifts the limits of sizeable windows when shown.
    setMinimumSize(420, 358);
}

TSettings& TFileSaveDlg::settings() const {
    if (settings_) return *settings_;
    if (TChildFrame* frame = TChildFrame::Current()) return frame->FrameSettings();
    if (!ownSettings_) ownSettings_ = std::make_unique<TSettings>();
    return *ownSettings_;
}

const CCDRender& TFileSaveDlg::renderer() const {
    if (renderer_) return *renderer_;
    if (const TChildFrame* frame = TChildFrame::Current(); frame && frame->DisplayRenderer())
        return *frame->DisplayRenderer();
    if (!ownRenderer_) ownRenderer_ = std::make_unique<CCDRender>();
    return *ownRenderer_;
}

// ---- Folder browser ----------------------------------------------------------

QString TFileSaveDlg::Folder() const {
    return folder_;
}

void TFileSaveDlg::SetFolder(const QString& folder) {
    folder_ = QDir::cleanPath(folder.isEmpty() ? TSettings::ProgramFolder() : folder);
    {
        const QSignalBlocker block(FolderEdit);
        FolderEdit->setText(folder_);
    }
    StShellListView->setRootIndex(ShellModel->setRootPath(folder_));
}

void TFileSaveDlg::UpBtnClick() {
    QDir dir(folder_);
    if (dir.cdUp()) SetFolder(dir.path());
}

void TFileSaveDlg::BrowseBtnClick() {
    const QString chosen = FileDialogService::folder(this, QStringLiteral("Browse for Folder"), folder_);
    if (!chosen.isEmpty()) SetFolder(chosen);
}

void TFileSaveDlg::FolderEditAccept() {
    const QString typed = FolderEdit->text().trimmed();
    if (QFileInfo(typed).isDir())
        SetFolder(typed);
    else
        SetFolder(folder_); // back to the folder shown
}

void TFileSaveDlg::StShellListViewSelectItem(const QModelIndex& index) {
    if (!index.isValid() || ShellModel->isDir(index)) return;
    FileName->setText(filepath::FilePart(ShellModel->filePath(index)));
}

void TFileSaveDlg::StShellListViewActivate(const QModelIndex& index) {
    if (index.isValid() && ShellModel->isDir(index)) SetFolder(ShellModel->filePath(index));
}

void TFileSaveDlg::HelpBtnClick() {
    ShowHelpTopic(HelpContextId);
}

// ---- Preparing and the option boxes ------------------------------------------

void TFileSaveDlg::Prepare(char mode, char imageType, const std::string& fileName) {
    SetFolder(settings().ImagePath);
    SourceType = imageType;
    if (imageType == dtPaste) mode = 3;
    mode_ = mode;
    switch (mode) {
    case 2:
        setWindowTitle(QStringLiteral("Save"));
        break;
    case 3:
        setWindowTitle(QStringLiteral("Save As"));
        break;
    case 4:
        setWindowTitle(QStringLiteral("Save Copy As"));
        break;
    default:
        break;
    }
    {
        const QSignalBlocker block(SaveAsType);
        SaveAsType->clear();
        for (const docfiles::SaveFormat& f : docfiles::SaveFormats(docfiles::IsGrayType(SourceType)))
            SaveAsType->addItem(QString::fromLatin1(f.text));
        SaveAsType->setCurrentIndex(1);
    }
    if (mode == 2)
        ChosenType = imageType;
    else
        UpdateChosenType();
    FileName->setText(filepath::FilePart(QString::fromStdString(fileName)));
    UpdateOptions();
}

void TFileSaveDlg::UpdateChosenType() {
    const int i = SaveAsType->currentIndex();
    const auto formats = docfiles::SaveFormats(docfiles::IsGrayType(SourceType));
    if (i >= 0 && i < static_cast<int>(formats.size())) ChosenType = formats[static_cast<std::size_t>(i)].type;
}

void TFileSaveDlg::SaveAsTypeChange() {
    UpdateChosenType();
    UpdateOptions();
}

void TFileSaveDlg::UpdateOptions() {
    if (const TypeOptions* t = optionsOf(ChosenType)) {
        FileName->setText(filepath::ReplaceExtension(FileName->text(),
                                                     QString::fromLatin1(docfiles::ProposedExtension(t->type))));
        // Name filters only take effect once the browser has a folder; File >
        // Save never builds one.
        ShellModel->setNameFilters(QString::fromLatin1(docfiles::BrowserFilter(t->type)).split(QLatin1Char(';')));
        fillBox(SbigCamera, t->sbig.enabled, this->*(t->sbig.list), t->sbig.index);
        fillBox(Compression, t->compression.enabled, this->*(t->compression.list), t->compression.index);
        fillBox(DataType, t->dataType.enabled, this->*(t->dataType.list), t->dataType.index);
        Interlaced->setEnabled(t->interlace);
        Quantized->setEnabled(t->quantizeDither);
        Dithered->setEnabled(t->quantizeDither);
    }
    ReadCompression();
    ReadSbigCamera();
    ReadDataType();
    StShellListView->viewport()->update();
}

void TFileSaveDlg::CompressionChange() {
    ReadCompression();
}

void TFileSaveDlg::ReadCompression() {
    const int i = Compression->currentIndex();
    if (i < 0) return;
    switch (ChosenType) {
    case dtJPEG:
        JpegQuality = static_cast<unsigned char>(100 - 15 * i);
        break;
    case dtPNG:
        PngCompression = static_cast<unsigned char>(i);
        break;
    case dtTIFF:
        TiffCompression = static_cast<unsigned char>(i);
        break;
    default:
        break; // the FITS GZIP choice is read from the box when saving
    }
}

void TFileSaveDlg::SbigCameraChange() {
    ReadSbigCamera();
}

void TFileSaveDlg::ReadSbigCamera() {
    if (ChosenType != dtSBIG) return;
    const int i = SbigCamera->currentIndex();
    const auto cameras = docfiles::SbigCameras();
    if (i < 0 || i >= static_cast<int>(cameras.size())) return;
    SbigCameraModel = cameras[static_cast<std::size_t>(i)].model;
    SbigExtension = cameras[static_cast<std::size_t>(i)].extension;
    FileName->setText(filepath::ReplaceExtension(FileName->text(), QString::fromStdString(SbigExtension)));
}

void TFileSaveDlg::DataTypeChange() {
    ReadDataType();
}

void TFileSaveDlg::ReadDataType() {
    const int i = DataType->currentIndex();
    if (i >= 0) {
        if (ChosenType == dtFITS) {
            FitsDataType = static_cast<unsigned char>(i);
        } else if (ChosenType == dtJPEG) {
            static constexpr unsigned char formats[] = {5, 2};
            if (i < 2) PixelFormat = formats[i];
        } else if (ChosenType == dtTGA) {
            static constexpr unsigned char formats[] = {5, 4, 2};
            if (i < 3) PixelFormat = formats[i];
        } else if (i < 6) {
            PixelFormat = static_cast<unsigned char>(5 - i); // the items name the depths in this order
        }
    }
    const bool reduces =
        PixelFormat != kTrueColor && ChosenType != dtFITS && ChosenType != dtSBIG && ChosenType != dtPSD;
    for (QCheckBox* c : {Quantized, Dithered}) {
        c->setEnabled(reduces);
        c->setChecked(reduces);
    }
}

// ---- Accepting -------------------------------------------------------------------

std::string TFileSaveDlg::nameFromDialog() const {
    const QString name = FileName->text().trimmed();
    if (name.isEmpty()) return std::string();
    return QDir::cleanPath(QDir(folder_).filePath(name)).toStdString();
}

docfiles::SaveOptions TFileSaveDlg::Options(char mode) const {
    // File > Save: the window's own format with the default options.
    if (mode == 2) return docfiles::InPlaceOptions(ChosenType, std::string());
    const TSettings& st = settings();
    docfiles::SaveOptions o;
    o.mode = static_cast<SaveMode>(mode);
    o.type = ChosenType;
    o.fitsDataType = FitsDataType;
    o.gzip = ChosenType == dtFITS && Compression->currentIndex() == 1;
    o.sbigCameraModel = SbigCameraModel;
    o.pixelFormat = PixelFormat;
    o.jpegQuality = JpegQuality;
    o.pngCompression = PngCompression;
    o.tiffCompression = TiffCompression;
    o.interlaced = Interlaced->isChecked();
    o.quantize = Quantized->isChecked();
    o.dither = Dithered->isChecked();
    const auto card = [&o](const char* keyword, const QString& value) {
        o.preferenceCards.emplace_back(keyword, value.toStdString());
    };
    if (ChosenType == dtFITS) {
        card("ORIGIN", st.FITSOrigin);
        card("OBSERVER", st.FITSObserver);
        card("INSTRUME", st.FITSInstrument);
        card("TELESCOP", st.FITSTelescope);
        card("AUTHOR", st.FITSAuthor);
        card("REFERENC", st.FITSReference);
        o.processingNote = st.SBIGUser1.toStdString();
    } else if (ChosenType == dtSBIG) {
        card("OBSERVER", st.SBIGObserver);
        card("NOTE", st.SBIGNote);
        card("USER-1", st.SBIGUser1);
        card("USER-2", st.SBIGUser2);
        card("USER-3", st.SBIGUser3);
        card("USER-4", st.SBIGUser4);
    }
    return o;
}

std::string TFileSaveDlg::TargetFileName(char mode, const std::string& fileName) const {
    const std::string name = fileName.empty() ? nameFromDialog() : fileName;
    docfiles::SaveOptions o = Options(mode);
    if (mode == 2) o = docfiles::InPlaceOptions(ChosenType, name);
    return docfiles::TargetFileName(o, name);
}

void TFileSaveDlg::OkBtnClick() {
    const std::string target = TargetFileName(mode_, std::string());
    if (!filepath::HasBaseName(target)) {
        FileName->setFocus();
        return;
    }
    // A picture's extension with FITS chosen is probably a slip: the name is
    // not changed without asking.
    const std::string typed = nameFromDialog();
    if (ChosenType == dtFITS && docfiles::IsPictureType(docfiles::TypeOfName(typed))) {
        const QString text = QStringLiteral("\"%1\" has the extension of a picture, but the format chosen is FITS.\n"
                                            "Save the image as FITS under the name \"%2\"?")
                                 .arg(filepath::FilePart(QString::fromStdString(typed)),
                                      filepath::FilePart(QString::fromStdString(target)));
        if (MessageService::question(this, text, windowTitle(), MessageService::Buttons::YesNo,
                                     MessageService::Icon::Question) != MessageService::Answer::Yes) {
            FileName->setFocus();
            return;
        }
    }
    if (QFileInfo::exists(QString::fromStdString(target))) {
        const QString text = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                 .arg(filepath::FilePart(QString::fromStdString(target)));
        // Enter keeps the old file: replacing it cannot be taken back.
        if (MessageService::question(this, text, windowTitle(), MessageService::Buttons::YesNo,
                                     MessageService::Icon::Warning,
                                     MessageService::Answer::No) != MessageService::Answer::Yes)
            return;
    }
    accept();
}

// ---- Saving ------------------------------------------------------------------------

bool TFileSaveDlg::save(char mode, CCDFile* file, const QImage* picture, const std::string& fileName) {
    BusyCursor busy;
    const std::string name = fileName.empty() ? nameFromDialog() : fileName;
    docfiles::SaveOptions o = Options(mode);
    if (mode == 2) o = docfiles::InPlaceOptions(ChosenType, name);
    const std::string target = docfiles::TargetFileName(o, name);
    ChosenFileName = target;
    const std::string folder = filepath::FolderPart(target);
    if (!folder.empty()) settings().ImagePath = QString::fromStdString(folder);
    if (!docfiles::HasWriter(file != nullptr || !picture, o.mode, o.type)) return false;
    try {
        if (picture) return docfiles::SaveColor(*picture, target, o);
        if (!file) throw Exception("There is no document to save.");
        return docfiles::SaveGray(*file, target, o, renderer());
    } catch (const std::exception& e) {
        MessageService::error(this, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TFileSaveDlg::SaveGray(char mode, CCDFile* file, const std::string& fileName) {
    return save(mode, file, nullptr, fileName);
}

bool TFileSaveDlg::SaveColor(char mode, const QImage& picture, const std::string& fileName) {
    return save(mode, nullptr, &picture, fileName);
}
