#include "PagePrinter.h"
#include "AtomicFile.h"

#include "Exception.h"
#include "PrintJob.h"
#include "SharedPrinter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

struct ColumnFormat {
    int Align = 0; // 0 left, 1 right, 2 centre
    double Width = 0;
    bool Grid = true;
};

// Thrown out of a step when Cancel() was asked for between sheets.
struct CancelPrinting {};

std::vector<ColumnFormat> parseFormat(const QString& format, QChar separator, double defaultWidth, bool grid) {
    std::vector<ColumnFormat> out;
    if (format.isEmpty()) return out;
    for (QString field : format.split(separator)) {
        ColumnFormat c;
        c.Grid = grid;
        if (!field.isEmpty() && (field[0] == u'<' || field[0] == u'>' || field[0] == u'^')) {
            c.Align = field[0] == u'<' ? 0 : field[0] == u'>' ? 1 : 2;
            field.remove(0, 1);
        }
        bool ok = false;
        const double w = QLocale::c().toDouble(field.trimmed(), &ok);
        c.Width = ok ? w : defaultWidth;
        if (c.Width < 0) {
            c.Width = -c.Width;
            c.Grid = false;
        }
        out.push_back(c);
    }
    return out;
}

// Every width of a column format scaled by factor.
QString scaleFormat(const QString& format, QChar separator, double factor) {
    if (format.isEmpty()) return format;
    QStringList columns = format.split(separator);
    for (QString& field : columns) {
        QString prefix;
        QString number = field;
        if (!number.isEmpty() && QStringLiteral("<>^").contains(number[0])) {
            prefix = number.left(1);
            number.remove(0, 1);
        }
        bool ok = false;
        const double w = QLocale::c().toDouble(number.trimmed(), &ok);
        if (ok) field = prefix + QLocale::c().toString(w * factor, 'g', 10);
    }
    return columns.join(separator);
}

} // namespace

class TPagePrinter::PaintBox : public QWidget {
public:
    explicit PaintBox(TPagePrinter* owner) : QWidget(owner), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        owner_->paintPreview(p, rect());
    }

private:
    TPagePrinter* owner_;
};

TPagePrinter::TPagePrinter(QPrinter& printer, QWidget* parent) : QScrollArea(parent), printer_(printer) {
    box_ = new PaintBox(this);
    setWidget(box_);
    setWidgetResizable(true);
    printer_.setPageOrientation(QPageLayout::Portrait);
    printer_.setDocName(QString());
    for (int side = 0; side < 4; ++side) margins_[side] = gutterInches(side) * unitPerInch();
    updateFonts();
    resetScroll();
}

TPagePrinter::~TPagePrinter() {
    if (canvas_ && canvas_->isActive()) canvas_->end();
}

void TPagePrinter::beginDrawing() {
    PageLayer layer;
    layer.Drawing = std::make_unique<QPicture>();
    pages_.back().push_back(std::move(layer));
    // One painter for the component's life, so Canvas() stays valid across
    // pages and pictures.
    if (!canvas_) canvas_ = std::make_unique<QPainter>();
    if (canvas_->isActive()) canvas_->end();
    canvas_->begin(pages_.back().back().Drawing.get());
}

void TPagePrinter::DrawImage(const QRect& target, const QImage& image) {
    if (!recording_) throw Exception("Nothing is being recorded.");
    if (textFile_ || image.isNull() || target.isEmpty()) return;
    const QFont font = canvas_->font();
    const QPen pen = canvas_->pen();
    const QBrush brush = canvas_->brush();
    canvas_->end();
    PageLayer layer;
    layer.Image = image; // shared, not copied
    layer.Target = target;
    pages_.back().push_back(std::move(layer));
    beginDrawing();
    canvas_->setFont(font);
    canvas_->setPen(pen);
    canvas_->setBrush(brush);
}

double TPagePrinter::gutterInches(int side) const {
    const int res = std::max(1, printer_.resolution());
    const QRectF paper = printer_.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
    // The right gutter is taken equal to the left, the bottom to the top.
    const double px = side < 2 ? page.top() - paper.top() : page.left() - paper.left();
    return px / res;
}

double TPagePrinter::paperInches(bool height) const {
    const int res = std::max(1, printer_.resolution());
    const QRectF paper = printer_.paperRect(QPrinter::DevicePixel);
    return (height ? paper.height() : paper.width()) / res;
}

int TPagePrinter::PixelsX(double length) const {
    return int(std::lround(length / unitPerInch() * printer_.resolution()));
}

int TPagePrinter::PixelsY(double length) const {
    return int(std::lround(length / unitPerInch() * printer_.resolution()));
}

int TPagePrinter::leftMarginPixels() const {
    return int(std::lround((margins_[2] / unitPerInch() - gutterInches(2)) * printer_.resolution()));
}

int TPagePrinter::topMarginPixels() const {
    return int(std::lround((margins_[0] / unitPerInch() - gutterInches(0)) * printer_.resolution()));
}

int TPagePrinter::UsableWidth() const {
    const int right = int(std::lround((margins_[3] / unitPerInch() - gutterInches(3)) * printer_.resolution()));
    return int(printer_.pageRect(QPrinter::DevicePixel).width()) - leftMarginPixels() - right;
}

int TPagePrinter::UsableHeight() const {
    const int bottom = int(std::lround((margins_[1] / unitPerInch() - gutterInches(1)) * printer_.resolution()));
    return int(printer_.pageRect(QPrinter::DevicePixel).height()) - topMarginPixels() - bottom;
}

QPoint TPagePrinter::PageOrigin() const { return {leftMarginPixels(), topMarginPixels() + y_}; }

void TPagePrinter::updateFonts() {
    if (AutoHeaderFont) HeaderFont = RecordFont;
    if (AutoFooterFont) FooterFont = RecordFont;
    // Pages are drawn in printer pixels, so a font's points become pixels of
    // the printer's vertical resolution.
    QFont f = RecordFont;
    f.setPixelSize(std::max(1, int(std::lround(RecordFont.pointSizeF() * printer_.resolution() / 72.0))));
    const int h = QFontMetrics(f).height();
    const int k = LineSpacing == lsHalfSpace ? 1 : LineSpacing == lsSingleSpace ? 2 : LineSpacing == lsSingleAndAHalf ? 3 : 4;
    lineHeight_ = std::max(1, h * k / 2);
    if (canvas_ && canvas_->isActive()) canvas_->setFont(f);
}

void TPagePrinter::setMargin(int side, double value) {
    static const char* const names[] = {"top", "bottom", "left", "right"};
    if (recording_)
        throw Exception(QStringLiteral("Unable to change %1 margin while printing").arg(names[side]).toStdString());
    const double gutter = gutterInches(side) * unitPerInch();
    const double opposite = gutterInches(side ^ 1) * unitPerInch();
    const double paper = paperInches(side < 2) * unitPerInch();
    margins_[side] = std::clamp(value, gutter, std::max(gutter, paper - opposite));
    resetScroll();
}

void TPagePrinter::SetMarginTop(double v) { setMargin(0, v); }
void TPagePrinter::SetMarginBottom(double v) { setMargin(1, v); }
void TPagePrinter::SetMarginLeft(double v) { setMargin(2, v); }
void TPagePrinter::SetMarginRight(double v) { setMargin(3, v); }

void TPagePrinter::SetLandscape(bool landscape) {
    if (recording_) throw Exception("Unable to change orientation while printing");
    printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    RefreshPrinterMetrics();
}

bool TPagePrinter::Landscape() const { return printer_.pageLayout().orientation() == QPageLayout::Landscape; }

void TPagePrinter::RefreshPrinterMetrics() {
    const bool was = recording_;
    recording_ = false;
    for (int side = 0; side < 4; ++side) setMargin(side, margins_[side]);
    recording_ = was;
    updateFonts();
    rebuildFriendly();
    resetScroll();
}

void TPagePrinter::SetMeasureUnit(TMeasureUnit unit) {
    if (unit == unit_) return;
    const double factor = unit == muMillimeters ? 25.4 : 1.0 / 25.4;
    for (double& m : margins_) m *= factor;
    PageBorderOffset *= factor;
    DefaultColWidth *= factor;
    HeaderFormat = scaleFormat(HeaderFormat, TokenSeparator, factor);
    FooterFormat = scaleFormat(FooterFormat, TokenSeparator, factor);
    TableFormat = scaleFormat(TableFormat, TokenSeparator, factor);
    unit_ = unit;
}

void TPagePrinter::SetPrintToFile(bool on) {
    if (recording_) throw Exception("Can't change PrintToFile while printing");
    toFile_ = on;
}

void TPagePrinter::SetFileName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (recording_ && trimmed != fileName_) throw Exception("Can't change FileName while printing");
    fileName_ = trimmed;
    rebuildFriendly();
}

void TPagePrinter::SetZoomPercent(int percent) {
    zoom_ = std::clamp(percent, 1, 1000);
    resetScroll();
}

void TPagePrinter::SetPageNumber(int n) {
    if (pages_.empty()) {
        pageNumber_ = 0;
        return;
    }
    if (n < 1 || n > PageCount())
        throw Exception(QStringLiteral("PageNumber must be between 1 and %1").arg(PageCount()).toStdString());
    pageNumber_ = n;
    box_->update();
}

void TPagePrinter::SetFromPage(int n) {
    fromPage_ = std::max(0, n);
    if (toPage_ != 0 && fromPage_ > toPage_) toPage_ = fromPage_;
}

void TPagePrinter::SetToPage(int n) {
    toPage_ = std::max(0, n);
    if (toPage_ != 0 && fromPage_ > toPage_) fromPage_ = toPage_;
}

void TPagePrinter::BeginDoc() {
    if (canvas_ && canvas_->isActive()) canvas_->end();
    if (toFile_) {
        // The same rule for the target as every other writer (links,
        // read-only files); the text is then written as the pages come.
        textFile_ = std::make_unique<QFile>(
            QFile::decodeName(AtomicFile::CheckedTarget(QFile::encodeName(fileName_).toStdString()).c_str()));
        if (!textFile_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            const QString reason = textFile_->errorString();
            textFile_.reset();
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(fileName_, reason).toStdString());
        }
        recording_ = true;
        textLine_.clear();
        updateFonts();
        currentPage_ = 1;
        startPage();
        return;
    }
    recording_ = true;
    pages_.clear();
    pages_.emplace_back();
    beginDrawing();
    updateFonts();
    currentPage_ = 1;
    startPage();
}

void TPagePrinter::EndDoc() {
    if (!recording_) return;
    recording_ = false;
    if (textFile_) {
        writeTextFooter();
        textFile_->write(textLine_.toUtf8());
        textLine_.clear();
        const bool ok = textFile_->flush() && textFile_->error() == QFileDevice::NoError;
        textFile_.reset();
        if (!ok) throw Exception(QStringLiteral("Cannot write \"%1\".").arg(fileName_).toStdString());
        return;
    }
    if (canvas_ && canvas_->isActive()) canvas_->end();
    // A canvas of no page keeps Canvas() usable after the document.
    scratch_ = std::make_unique<QPicture>();
    canvas_->begin(scratch_.get());
    pageNumber_ = pages_.empty() ? 0 : 1;
    resetScroll();
    box_->update();
}

void TPagePrinter::NewPage() {
    if (!recording_) throw Exception("NewPage without BeginDoc");
    if (textFile_) {
        writeTextFooter();
        textFile_->write((textLine_ + QStringLiteral("\f\n")).toUtf8());
        textLine_.clear();
        ++currentPage_;
        startPage();
        return;
    }
    canvas_->end();
    pages_.emplace_back();
    beginDrawing();
    updateFonts();
    ++currentPage_;
    startPage();
}

void TPagePrinter::NewLine() {
    x_ = 0;
    y_ += lineHeight_;
    if (textFile_) {
        textFile_->write((textLine_ + u'\n').toUtf8());
        textLine_.clear();
        ++lines_;
    } else if (!inHeader_ && lineHeight_ + y_ >= UsableHeight()) {
        NewPage();
    } else {
        ++lines_;
    }
    if (OnNewLine) OnNewLine();
}

void TPagePrinter::startPage() {
    x_ = y_ = lines_ = 0;
    if (OnNewPage) OnNewPage();
    inHeader_ = true;
    const QString table = TableFormat;
    const bool grid = TableGrid;
    TableGrid = false;
    if (textFile_) {
        // A text file has no margins to centre in: the header is the page's
        // first line, and there is no bottom to put a footer on.
        if (!Header.isEmpty()) {
            writeRow(Header, HeaderFormat, HeaderFont);
            textFile_->write((textLine_ + u'\n').toUtf8());
            textLine_.clear();
        }
        TableFormat = table;
        TableGrid = grid;
        inHeader_ = false;
        x_ = y_ = lines_ = 0;
        return;
    }
    const int topPaper = PixelsY(margins_[0]);
    const int topPrint = topMarginPixels();
    if (!Header.isEmpty()) {
        const int band = (PageBorders & pbTop) ? topPaper - PixelsY(PageBorderOffset) : topPaper;
        y_ = (band - lineHeight_) / 2 - topPaper;
        if (y_ + topPrint < 0) y_ = -topPrint;
        writeRow(Header, HeaderFormat, HeaderFont);
    }
    if (!Footer.isEmpty()) {
        const int bottom = PixelsY(margins_[1]);
        if (PageBorders & pbBottom) {
            const int offset = PixelsY(PageBorderOffset);
            y_ = offset + UsableHeight() + (bottom - offset - lineHeight_) / 2;
        } else {
            y_ = UsableHeight() + (bottom - lineHeight_) / 2;
        }
        const int printable = int(printer_.pageRect(QPrinter::DevicePixel).height());
        if (topPrint + y_ + lineHeight_ > printable) y_ = printable - lineHeight_ - topPrint;
        writeRow(Footer, FooterFormat, FooterFont);
    }
    TableFormat = table;
    TableGrid = grid;
    inHeader_ = false;
    x_ = y_ = lines_ = 0;
}

void TPagePrinter::writeTextFooter() {
    // A text file has no bottom margin: the footer is the page's last line.
    if (Footer.isEmpty()) return;
    if (!textLine_.isEmpty()) {
        textFile_->write((textLine_ + u'\n').toUtf8());
        textLine_.clear();
    }
    const QString table = TableFormat;
    const bool grid = TableGrid;
    TableGrid = false;
    inHeader_ = true;
    writeRow(Footer, FooterFormat, FooterFont);
    textFile_->write((textLine_ + u'\n').toUtf8());
    textLine_.clear();
    inHeader_ = false;
    TableFormat = table;
    TableGrid = grid;
}

QString TPagePrinter::ExpandTokens(QString text) const {
    if (!text.contains(QStringLiteral("{$"))) return text;
    const QLocale locale;
    text.replace(QStringLiteral("{$LINE}"), QString::number(lines_));
    text.replace(QStringLiteral("{$PAGE}"), QString::number(currentPage_));
    text.replace(QStringLiteral("{$DATE}"), locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    text.replace(QStringLiteral("{$TIME}"), locale.toString(QTime::currentTime(), QLocale::LongFormat));
    text.replace(QStringLiteral("{$TITLE}"), Title);
    return text;
}

std::pair<QString, QString> TPagePrinter::FitCell(const QString& cell, int width,
                                                  bool wrap, const std::function<int(const QString&)>& textWidth) {
    const qsizetype lf = cell.indexOf(u'\n');
    const QString line = lf >= 0 ? cell.left(lf) : cell;
    QString after = lf >= 0 ? cell.mid(lf + 1) : QString();
    // The longest prefix of the line that fits, by bisection.
    qsizetype lo = 0, hi = line.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (textWidth(line.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (!wrap) return {line.left(lo), QString()};
    // A line feed inside the part that fits ends the line there.
    if (lo == line.size()) return {line, after};
    // At least one character a line, or a column narrower than any letter
    // would never empty.
    qsizetype n = std::max<qsizetype>(lo, 1);
    const qsizetype blank = line.left(n).lastIndexOf(u' ');
    QString fit, rest;
    if (blank > 0) {
        fit = line.left(blank);
        rest = line.mid(blank + 1);
    } else {
        fit = line.left(n);
        rest = line.mid(n);
    }
    // A line feed beyond the part that fits stays, to end a later line.
    if (lf >= 0) rest += u'\n' + after;
    return {fit, rest};
}

void TPagePrinter::WriteTableRow(const QString& text) { writeRow(text, TableFormat, RecordFont); }

void TPagePrinter::writeRow(const QString& text, const QString& format, const QFont& pointFont) {
    if (!textFile_ && (!canvas_ || !canvas_->isActive())) throw Exception("Nothing is being recorded.");
    QFont font = pointFont;
    font.setPixelSize(std::max(1, int(std::lround(pointFont.pointSizeF() * printer_.resolution() / 72.0))));
    const QFont saved = canvas_ ? canvas_->font() : QFont();
    if (canvas_) canvas_->setFont(font);
    const QFontMetrics fm(font);
    auto width = [&fm](const QString& s) { return fm.horizontalAdvance(s); };
    QStringList cells = text.split(TokenSeparator);
    for (QString& c : cells) c = ExpandTokens(c);
    std::vector<ColumnFormat> columns = parseFormat(format, TokenSeparator, DefaultColWidth, TableGrid);
    if (columns.empty())
        for (qsizetype i = 0; i < cells.size(); ++i) columns.push_back({0, DefaultColWidth, TableGrid});
    const int res = printer_.resolution();
    const int pad = (res / 300) * 6;
    QPen gridPen(Qt::black);
    gridPen.setWidth(std::max(1, (res / 300) * 2));
    while (cells.size() < qsizetype(columns.size())) cells << QString();
    for (;;) {
        int x = 0;
        bool more = false;
        const int top = topMarginPixels() + y_;
        for (size_t i = 0; i < columns.size(); ++i) {
            const int w = columns[i].Width > 0 ? PixelsX(columns[i].Width) : UsableWidth() / int(columns.size());
            auto [fit, rest] = FitCell(cells[qsizetype(i)], w, WordWrap, width);
            const int tw = width(fit);
            int offset = columns[i].Align == 1 ? w - tw : columns[i].Align == 2 ? (w - tw) / 2 : 0;
            if (w - tw > pad) {
                if (columns[i].Align == 0) offset += pad;
                if (columns[i].Align == 1) offset -= pad;
            }
            if (textFile_) {
                // Columns in characters of the recording font.
                const int charWidth = std::max(1, fm.horizontalAdvance(u'M'));
                const int column = (x + offset) / charWidth;
                if (textLine_.size() < column) textLine_ += QString(column - textLine_.size(), u' ');
                textLine_ += fit;
            } else {
                canvas_->drawText(leftMarginPixels() + x + offset, top + fm.ascent(), fit);
            }
            if (columns[i].Grid && !textFile_) {
                const QPen old = canvas_->pen();
                canvas_->setPen(gridPen);
                const int left = leftMarginPixels() + x;
                canvas_->drawLine(left, top, left + w, top);
                canvas_->drawLine(left, top, left, top + lineHeight_);
                canvas_->drawLine(left + w, top, left + w, top + lineHeight_);
                canvas_->setPen(old);
            }
            cells[qsizetype(i)] = rest;
            more = more || !rest.isEmpty();
            x += w;
        }
        if (!more) break;
        NewLine();
    }
    if (TableGrid && !textFile_) {
        const QPen old = canvas_->pen();
        canvas_->setPen(gridPen);
        int x = 0;
        const int bottom = topMarginPixels() + y_ + lineHeight_;
        for (const ColumnFormat& s : columns) {
            const int w = s.Width > 0 ? PixelsX(s.Width) : UsableWidth() / int(columns.size());
            if (s.Grid) canvas_->drawLine(leftMarginPixels() + x, bottom, leftMarginPixels() + x + w, bottom);
            x += w;
        }
        canvas_->setPen(old);
    }
    if (canvas_) canvas_->setFont(saved);
}

namespace {

QString friendly(const QString& text, const QString& fileName, QStringList* aligns) {
    QStringList cells;
    QString cell;
    QString align = QStringLiteral("<");
    const QLocale locale;
    auto code = [&](QChar c) -> QString {
        switch (c.unicode()) {
        case 'f': return QFileInfo(fileName).fileName();
        case 'F': return fileName;
        case 'd': return locale.toString(QDate::currentDate(), QLocale::ShortFormat);
        case 'D': return locale.toString(QDate::currentDate(), QLocale::LongFormat);
        case 't': return locale.toString(QTime::currentTime(), QLocale::ShortFormat);
        case 'T': return locale.toString(QTime::currentTime(), QLocale::LongFormat);
        case 'p': return QStringLiteral("{$PAGE}");
        case 'i': return QStringLiteral("{$TITLE}");
        case '&': return QStringLiteral("&");
        default: return QString(u'&') + c;
        }
    };
    bool started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            const QChar c = text[++i];
            if (c == u'l' || c == u'c' || c == u'r') {
                if (started || !cell.isEmpty()) {
                    cells << cell;
                    *aligns << align;
                }
                cell.clear();
                align = c == u'l' ? QStringLiteral("<") : c == u'c' ? QStringLiteral("^") : QStringLiteral(">");
                started = true;
                continue;
            }
            const QString v = code(c);
            cell += v.isEmpty() ? QStringLiteral(" ") : v;
        } else {
            cell += text[i];
        }
    }
    cells << cell;
    *aligns << align;
    return cells.join(u'\x1f');
}

} // namespace

void TPagePrinter::SetFriendlyHeader(const QString& text) {
    friendlyHeader_ = text;
    buildFriendly(text, Header, HeaderFormat);
}

void TPagePrinter::SetFriendlyFooter(const QString& text) {
    friendlyFooter_ = text;
    buildFriendly(text, Footer, FooterFormat);
}

void TPagePrinter::buildFriendly(const QString& text, QString& cellsOut, QString& formatOut) const {
    QStringList aligns;
    const QStringList cells = friendly(text, fileName_, &aligns).split(u'\x1f');
    const double share =
        (paperInches(false) * unitPerInch() - margins_[2] - margins_[3]) / std::max<qsizetype>(1, cells.size());
    cellsOut = cells.join(TokenSeparator);
    QStringList columns;
    for (const QString& a : aligns) columns << a + QLocale::c().toString(share, 'g', 10);
    formatOut = columns.join(TokenSeparator);
}

void TPagePrinter::rebuildFriendly() {
    // Only what was set through the codes: a Header set directly stays.
    if (!friendlyHeader_.isEmpty()) buildFriendly(friendlyHeader_, Header, HeaderFormat);
    if (!friendlyFooter_.isEmpty()) buildFriendly(friendlyFooter_, Footer, FooterFormat);
}

void TPagePrinter::Print() {
    if (recording_) EndDoc();
    if (pages_.empty()) return;
    const int count = PageCount();
    const int first = std::min(fromPage_ > 0 ? fromPage_ : 1, count);
    const int copies = std::max(1, Copies);
    const std::vector<std::pair<int, int>> sheets = SheetOrder(count, fromPage_, toPage_, copies, Collate);
    QWidget* owner = window() && window()->isVisible() ? window() : nullptr;
    // The job paints on a printer of its own: whatever becomes of the job,
    // printer_ is never left active. Copies are made by sending pages again.
    const std::unique_ptr<QPrinter> job = MakeJobPrinter(printer_, owner);
    if (!job) return;
    job->setCopyCount(1);
    if (!Title.isEmpty()) job->setDocName(Title);
    cancel_ = false;

    QPainter painter; // after the job printer, so it ends first
    auto abortJob = [&] {
        job->abort();
        if (painter.isActive()) painter.end();
        if (PrintsToPdf(*job)) QFile::remove(job->outputFileName());
    };
    PrintSteps steps;
    steps.Title = Title;
    steps.Message = ProgressMessage;
    steps.Count = int(sheets.size());
    steps.ShowProgress = ShowProgress;
    steps.ShowCancel = ShowCancel;
    steps.Label = [&](int i) {
        QString text = tr("Page %1").arg(sheets[size_t(i)].first);
        if (first == 1) text += tr(" of %1").arg(count);
        if (copies > 1) text += tr(" x %1 Copies").arg(copies);
        return text;
    };
    steps.Run = [&](int i) {
        if (ShowProgress && ShowCancel && cancel_) throw CancelPrinting{};
        const auto [page, copy] = sheets[size_t(i)];
        if (OnSheet) OnSheet(page, copy);
        if (i == 0) {
            if (!painter.begin(job.get()) || job->printerState() == QPrinter::Error)
                throw Exception(PrintsToPdf(*job)
                                    ? QStringLiteral("Printing failed: could not write \"%1\".")
                                          .arg(job->outputFileName())
                                          .toStdString()
                                    : std::string("Printing failed: the printer could not start the job."));
        } else if (!job->newPage() || job->printerState() == QPrinter::Error) {
            throw Exception("Printing failed: the printer could not start a new page.");
        }
        ReplayPage(painter, pages_[size_t(page - 1)]);
        if (i + 1 == int(sheets.size()) && (!painter.end() || job->printerState() == QPrinter::Error))
            throw Exception("Printing failed: the print job could not be completed.");
    };
    PrintOutcome outcome = PrintOutcome::Done;
    // Nothing of this component is touched after the job: it may have gone
    // with its window while the progress window ran.
    const bool abortOnCancel = AbortOnCancel;
    try {
        outcome = RunPrintSteps(owner, steps);
    } catch (const CancelPrinting&) {
        outcome = PrintOutcome::Cancelled;
    } catch (...) {
        abortJob();
        throw;
    }
    if (outcome == PrintOutcome::Cancelled) {
        if (abortOnCancel)
            abortJob();
        else if (painter.isActive())
            painter.end(); // what was sent is printed
    }
}

QSize TPagePrinter::PreviewPageSize() const {
    const double screen = std::max(1, logicalDpiX());
    double w = paperInches(false), h = paperInches(true);
    if (!(w > 0) || !(h > 0)) {
        // No printer to ask: a letter page, or A4 in millimetre mode.
        w = unit_ == muInches ? 8.5 : 210 / 25.4;
        h = unit_ == muInches ? 11 : 297 / 25.4;
    }
    return {int(std::lround(w * screen * zoom_ / 100.0)), int(std::lround(h * screen * zoom_ / 100.0))};
}

void TPagePrinter::resetScroll() {
    const QSize page = PreviewPageSize();
    box_->setMinimumSize(page.width() + 2 * (ShadowOffset + 1), page.height() + 2 * (ShadowOffset + 1));
    if (ZoomLocation == zlTopLeft) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    } else {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
        verticalScrollBar()->setValue(ZoomLocation == zlCenter ? verticalScrollBar()->maximum() / 2 : 0);
    }
    box_->update();
}

void TPagePrinter::paintPreview(QPainter& p, const QRect& area) {
    if (GradientBackground) {
        const int n = area.height();
        if (n <= 1) {
            p.fillRect(area, Color);
        } else {
            for (int i = 0; i < n; ++i) {
                const QColor c((Color.red() * i) / (n - 1), (Color.green() * i) / (n - 1), (Color.blue() * i) / (n - 1));
                p.fillRect(QRect(area.left(), area.top() + i, area.width(), 1), c);
            }
        }
    } else {
        p.fillRect(area, Color);
    }
    const QSize size = PreviewPageSize();
    const QRect page((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(), size.height());
    if (ShadowOffset > 0) {
        const int s = ShadowOffset;
        p.fillRect(QRect(page.right() + 1, page.top() + s, s, page.height()), ShadowColor);
        p.fillRect(QRect(page.left() + s, page.bottom() + 1, page.width(), s), ShadowColor);
    }
    p.fillRect(page, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(page.adjusted(0, 0, -1, -1));
    const double screen = std::max(1, logicalDpiX());
    auto toPreview = [&](double inches) { return int(std::lround(std::lround(inches * screen) * zoom_ / 100.0)); };
    if (pageNumber_ >= 1 && pageNumber_ <= PageCount()) {
        const int res = std::max(1, printer_.resolution());
        const double scale = screen * zoom_ / 100.0 / res;
        p.save();
        p.setClipRect(page);
        p.translate(page.left() + toPreview(gutterInches(2)) + 1, page.top() + toPreview(gutterInches(0)) + 1);
        p.scale(scale, scale);
        for (PageLayer& layer : pages_[size_t(pageNumber_ - 1)]) {
            if (layer.Drawing) {
                p.save();
                p.scale(double(layer.Drawing->logicalDpiX()) / box_->logicalDpiX(),
                        double(layer.Drawing->logicalDpiY()) / box_->logicalDpiY());
                p.drawPicture(0, 0, *layer.Drawing);
                p.restore();
                continue;
            }
            // The picture is scaled to its preview size once per change
            // (page, zoom, margins, paper), then only copied on a repaint.
            const QRect where = p.transform().mapRect(QRectF(layer.Target)).toAlignedRect();
            if (where.isEmpty()) continue;
            if (layer.Preview.size() != where.size()) {
                layer.Preview = layer.Image.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                ++previewScalings_;
            }
            p.save();
            p.resetTransform();
            p.drawImage(where.topLeft(), layer.Preview);
            p.restore();
        }
        p.restore();
    }
    if (ShowMargins) {
        QPen dotted(QColor(192, 192, 192));
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        const double u = unitPerInch();
        p.drawRect(QRect(QPoint(page.left() + toPreview(margins_[2] / u), page.top() + toPreview(margins_[0] / u)),
                         QPoint(page.right() - toPreview(margins_[3] / u), page.bottom() - toPreview(margins_[1] / u))));
    }
}
