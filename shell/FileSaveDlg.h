// The program's save dialog and the two routines that write an image window's
// content: SaveGray for gray documents (types 4 and 7), SaveColor for colour
// pictures. One dialog serves one command: Prepare, show (not for File >
// Save), one save routine, delete.
//
// A test drives it without showing it: Prepare, set the fields (SetFolder,
// FileName, the boxes), call OkBtnClick and read result(), then save.
#pragma once

#include "DocumentFiles.h"
#include "ToolForm.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <memory>
#include <string>

class CCDFile;
class CCDRender;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;
struct TSettings;

class TFileSaveDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1047;

    // The folder browser: up one level, the folder shown, "Browse...", and
    // the list of its subfolders and of the files the format's filter lets
    // through.
    QToolButton* UpBtn = nullptr;
    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QListView* StShellListView = nullptr;
    QFileSystemModel* ShellModel = nullptr;

    QLineEdit* FileName = nullptr; // the bare file name
    QComboBox* SaveAsType = nullptr;
    QComboBox* SbigCamera = nullptr;
    QComboBox* Compression = nullptr;
    QComboBox* DataType = nullptr;
    QCheckBox* Interlaced = nullptr;
    QCheckBox* Quantized = nullptr;
    QCheckBox* Dithered = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    char SourceType = 0;               // document type code of the image being saved
    unsigned char TiffCompression = 0; // 0 none .. 6 JPEG
    unsigned char PngCompression = 0;  // 0 Low, 1 Medium, 2 High
    unsigned char JpegQuality = 0;     // 0..100
    unsigned char FitsDataType = 0;    // pixel type 0..4 of the FITS writer
    unsigned char PixelFormat = 0;     // 0 black and white .. 5 true colour
    std::string SbigCameraModel;
    std::string SbigExtension;
    // After a save: the full path of the file really written (its extension
    // is the one the writer gives it); callers read it.
    std::string ChosenFileName;
    char ChosenType = 0; // document type code of the chosen format

    // The item lists of the option boxes.
    QStringList ListNone, ListFitsDataType, ListJpegDepth, ListTgaDepth, ListDepth, ListSbigDataType,
        ListFitsCompression, ListJpegCompression, ListPngCompression, ListTiffCompression, ListSbigCamera;

    // settings: the folder setting and the FITS and SBIG preferences (null:
    // the main window's); renderer: for the rendered-view exports (null: the
    // program's renderer, or one of the dialog's own without a main window).
    explicit TFileSaveDlg(QWidget* owner = nullptr, TSettings* settings = nullptr,
                          const CCDRender* renderer = nullptr);
    ~TFileSaveDlg() override;

    // Readies the dialog for one command: mode 2 Save, 3 Save As, 4 Save Copy
    // As (a pasted image, type 2, always goes as Save As); imageType is the
    // window's document type code, fileName the window's file name.
    void Prepare(char mode, char imageType, const std::string& fileName);

    // Write the window's document or picture. A non-empty fileName is the
    // path to write (File > Save); an empty one takes the dialog's folder and
    // name. True when a file was written; false when the type has nothing to
    // write or the write failed, which shows an "Error" box.
    bool SaveGray(char mode, CCDFile* file, const std::string& fileName);
    bool SaveColor(char mode, const QImage& picture, const std::string& fileName);

    // The options the boxes describe for a save command (mode 2 gives the
    // in-place options of the chosen type).
    docfiles::SaveOptions Options(char mode) const;

    // The folder the browser shows (no trailing "/" but for the root).
    QString Folder() const;
    void SetFolder(const QString& folder);
    // The path a save routine would write for this mode and given name.
    std::string TargetFileName(char mode, const std::string& fileName) const;

    // Handlers.
    void SaveAsTypeChange();
    void SbigCameraChange();
    void CompressionChange();
    void DataTypeChange();
    void StShellListViewSelectItem(const QModelIndex& index);
    void StShellListViewActivate(const QModelIndex& index);
    void UpBtnClick();
    void BrowseBtnClick();
    void FolderEditAccept();
    void HelpBtnClick();
    // OK: refuses an empty name and asks before replacing an existing file;
    // accepts the dialog otherwise.
    void OkBtnClick();

    void UpdateChosenType();
    void UpdateOptions();
    void ReadCompression();
    void ReadSbigCamera();
    void ReadDataType();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    TSettings& settings() const;
    const CCDRender& renderer() const;
    std::string nameFromDialog() const;
    bool save(char mode, CCDFile* file, const QImage* picture, const std::string& fileName);

    char mode_ = 0;
    QString folder_;
    TSettings* settings_ = nullptr;
    const CCDRender* renderer_ = nullptr;
    mutable std::unique_ptr<TSettings> ownSettings_;
    mutable std::unique_ptr<CCDRender> ownRenderer_;
};
