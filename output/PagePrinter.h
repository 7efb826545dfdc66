// Records a printed document as pages (drawn in printer pixels: recorded
// drawing plus pictures kept as they are), previews the current page zoomed
// on a shaded background, and sends the pages to a printer of the job's own
// with copies, collation, a page range, a progress window with Cancel, and
// an optional header and footer line per page built from table formats with
// tokens.
#pragma once

#include "PageSheets.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPicture>
#include <QPoint>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

class TPagePrinter : public QScrollArea {
    Q_OBJECT
public:
    enum TMeasureUnit { muInches, muMillimeters };
    enum TLineSpacing { lsHalfSpace, lsSingleSpace, lsSingleAndAHalf, lsDoubleSpace };
    enum TZoomLocation { zlTopLeft, zlTopCenter, zlCenter };
    enum TPageBorder { pbTop = 1, pbBottom = 2, pbLeft = 4, pbRight = 8 };

    // The printer is not owned. Creating the component puts it in portrait
    // with an empty job title.
    explicit TPagePrinter(QPrinter& printer, QWidget* parent = nullptr);
    ~TPagePrinter() override;

    // Recording.
    void BeginDoc();
    void EndDoc();
    void NewPage();
    void NewLine();
    // The canvas of the current page: printer pixels, origin at the printable
    // area's corner. Valid between BeginDoc and EndDoc.
    QPainter* Canvas() const { return canvas_.get(); }
    // Where the next line starts: (left margin, top margin + y) in pixels.
    QPoint PageOrigin() const;
    // A picture stretched into target (printer pixels) on the current page.
    // It is kept as it is, not recorded: the printer gets it losslessly at
    // its own pixel size, and the preview scales it once per change.
    void DrawImage(const QRect& target, const QImage& image);
    // One table row at the current line in TableFormat; wraps or cuts cells.
    void WriteTableRow(const QString& text);
    bool Recording() const { return recording_; }

    // Printing, on a printer of the job's own set up as the component's, in
    // steps behind the progress window. Throws Exception when the printer
    // fails (the job is aborted first); a cancel ends quietly. Either way the
    // component's printer is left as it was, ready for the next job.
    void Print();
    void Cancel() { cancel_ = true; }
    int PageCount() const { return int(pages_.size()); }
    // Pictures scaled for the preview so far (each change scales once).
    int PreviewScalings() const { return previewScalings_; }

    // The page shown; throws Exception outside 1..PageCount when there are pages.
    void SetPageNumber(int n);
    int PageNumber() const { return pageNumber_; }
    void SetFromPage(int n);
    void SetToPage(int n);
    int FromPage() const { return fromPage_; }
    int ToPage() const { return toPage_; }

    // Page geometry in the measure unit.
    void SetMeasureUnit(TMeasureUnit unit);
    TMeasureUnit MeasureUnit() const { return unit_; }
    void SetMarginTop(double v);
    void SetMarginBottom(double v);
    void SetMarginLeft(double v);
    void SetMarginRight(double v);
    double MarginTop() const { return margins_[0]; }
    double MarginBottom() const { return margins_[1]; }
    double MarginLeft() const { return margins_[2]; }
    double MarginRight() const { return margins_[3]; }
    void SetLandscape(bool landscape);
    bool Landscape() const;
    // After a printer or page setup: margins clamped again, fonts re-measured.
    void RefreshPrinterMetrics();

    // Lengths in printer pixels.
    int UsableWidth() const;
    int UsableHeight() const;
    int LineHeight() const { return lineHeight_; }
    int PixelsX(double length) const;
    int PixelsY(double length) const;

    // Header and footer: cells split at the token separator, formats as
    // TableFormat ("<2|>4": alignment "<", ">" or "^", width in the unit).
    // Ampersand codes ("&f" the file name part of FileName, "&p" the page,
    // "&l"/"&c"/"&r" a new cell, ...); kept and built again after a printer
    // or page change.
    void SetFriendlyHeader(const QString& text);
    void SetFriendlyFooter(const QString& text);
    QString FriendlyHeader() const { return friendlyHeader_; }
    QString FriendlyFooter() const { return friendlyFooter_; }
    // The tokens of a cell expanded for the current page and line.
    QString ExpandTokens(QString text) const;

    QString Header, HeaderFormat, Footer, FooterFormat, TableFormat;
    QFont RecordFont{QStringLiteral("Courier New"), 10};
    QFont HeaderFont{QStringLiteral("Courier New"), 10};
    QFont FooterFont{QStringLiteral("Courier New"), 10};
    bool AutoHeaderFont = true, AutoFooterFont = true;
    bool AbortOnCancel = false;
    bool Collate = true;
    int Copies = 1;
    double DefaultColWidth = 0;
    bool GradientBackground = true;
    TLineSpacing LineSpacing = lsSingleSpace;
    double PageBorderOffset = 0;
    int PageBorders = 0;
    QString ProgressMessage;
    QColor Color{Qt::white};
    QColor ShadowColor{Qt::darkGray};
    int ShadowOffset = 5;
    bool ShowCancel = true;
    bool ShowMargins = true;
    bool ShowProgress = true;
    bool TableGrid = false;
    QString Title;
    QChar TokenSeparator = u'|';
    bool WordWrap = true;
    TZoomLocation ZoomLocation = zlTopLeft;
    void SetZoomPercent(int percent);
    int ZoomPercent() const { return zoom_; }

    // Called before each sheet goes to the printer (page, copy).
    std::function<void(int page, int copy)> OnSheet;
    // After each new line, and at the start of each page before its header.
    std::function<void()> OnNewLine;
    std::function<void()> OnNewPage;

    // Text output to a plain file instead of pages: rows padded with blanks
    // to their columns, a form feed between pages. Locked while recording.
    void SetPrintToFile(bool on);
    bool PrintToFile() const { return toFile_; }
    void SetFileName(const QString& name);
    QString FileName() const { return fileName_; }
    // Preview geometry in screen pixels.
    QSize PreviewPageSize() const;

    // A cell's part that fits the width and what is left for the next line;
    // with word wrap at least one character goes on every line.
    static std::pair<QString, QString> FitCell(const QString& cell, int width, bool wrap,
                                               const std::function<int(const QString&)>& textWidth);

private:
    class PaintBox;
    void startPage();
    void beginDrawing();
    void finishPage();
    void writeTextFooter();
    void rebuildFriendly();
    void buildFriendly(const QString& text, QString& cells, QString& format) const;
    void writeRow(const QString& text, const QString& format, const QFont& font);
    void setMargin(int side, double value);
    void resetScroll();
    void updateFonts();
    double unitPerInch() const { return unit_ == muInches ? 1.0 : 25.4; }
    double gutterInches(int side) const;
    double paperInches(bool height) const;
    int topMarginPixels() const;  // from the printable area
    int leftMarginPixels() const;
    void paintPreview(QPainter& p, const QRect& area);

    QPrinter& printer_;
    PaintBox* box_ = nullptr;
    std::vector<PageLayers> pages_;
    std::unique_ptr<QPicture> scratch_;
    std::unique_ptr<QPainter> canvas_;
    TMeasureUnit unit_ = muInches;
    double margins_[4] = {0, 0, 0, 0}; // top, bottom, left, right
    int zoom_ = 25;
    int pageNumber_ = 0, fromPage_ = 0, toPage_ = 0;
    int currentPage_ = 0;
    int x_ = 0, y_ = 0, lineHeight_ = 0, lines_ = 0;
    bool recording_ = false, inHeader_ = false, cancel_ = false;
    int previewScalings_ = 0;
    QString friendlyHeader_, friendlyFooter_;
    bool toFile_ = false;
    QString fileName_;
    std::unique_ptr<QFile> textFile_;
    QString textLine_; // the line being written to the text file
};
