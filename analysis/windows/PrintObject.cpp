#include "PrintObject.h"

#include "Exception.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPen>
#include <QPrinter>

#include <algorithm>

namespace {

constexpr int MaxTextLength = 240;
constexpr int MaxFontNameLength = 80;
constexpr int MaxSavedFontNameLength = 30;

QFont makeFont(const QFont& current, const QString& name, int size, TFontStyles style) {
    QFont font(current);
    if (!name.isEmpty()) font.setFamily(name);
    if (size > 0) font.setPointSize(size);
    font.setBold(style.Bold);
    font.setItalic(style.Italic);
    font.setUnderline(style.Underline);
    font.setStrikeOut(style.StrikeOut);
    return font;
}

} // namespace

TPrintObject::TPrintObject(QPrinter& printer) : printer_(printer) {}

TPrintObject::~TPrintObject() {
    // A job left without Quit (the caller threw half-way) must not come out
    // looking complete.
    Abort();
}

void TPrintObject::fail(const QString& what) {
    Abort();
    throw Exception(QStringLiteral("Printing failed: %1").arg(what).toStdString());
}

void TPrintObject::requireActive() const {
    if (!active_) throw Exception("Printing failed: no print job is running.");
}

void TPrintObject::Start(const QString& title) {
    if (active_) throw Exception("Printing failed: a print job is already running.");
    printer_.setDocName(title);
    if (!painter_.begin(&printer_) || printer_.printerState() == QPrinter::Error) {
        if (painter_.isActive()) painter_.end();
        const QString target = printer_.outputFileName();
        fail(target.isEmpty() ? QStringLiteral("the printer could not start the job.")
                              : QStringLiteral("could not write \"%1\".").arg(target));
    }
    active_ = true;
    pageNumber_ = 1;
    autoPaging_ = true;
    if (font_.family().isEmpty()) font_ = painter_.font();
    CalculateMeasurements();
    pageNumberLine_.Text.clear();
    SetMargins(PixelsToInchesVertical(topGutter_), PixelsToInchesVertical(bottomGutter_),
               PixelsToInchesHorizontal(leftGutter_), PixelsToInchesHorizontal(rightGutter_));
    for (HeaderLine& line : header_) line.Text.clear();
    for (HeaderLine& line : footer_) line.Text.clear();
    headerBox_.Draw = footerBox_.Draw = false;
    headerBox_.Shade = footerBox_.Shade = 0;
    tab_ = 0;
    currentY_ = 0;
}

void TPrintObject::Quit() {
    requireActive();
    WriteHeader();
    WriteFooter();
    WritePageNumber();
    active_ = false;
    const bool ended = painter_.end();
    if (!ended || printer_.printerState() == QPrinter::Error) {
        if (!printer_.outputFileName().isEmpty()) QFile::remove(printer_.outputFileName());
        throw Exception("Printing failed: the print job could not be completed.");
    }
}

void TPrintObject::Abort() {
    if (!active_) return;
    active_ = false;
    printer_.abort();
    if (painter_.isActive()) painter_.end();
    // A file printer leaves the pages written so far; an aborted job leaves
    // no half report behind.
    if (!printer_.outputFileName().isEmpty()) QFile::remove(printer_.outputFileName());
}

void TPrintObject::NewPage() {
    requireActive();
    WriteHeader();
    WriteFooter();
    WritePageNumber();
    currentY_ = detailTop_ - GetLineHeightInches();
    if (!printer_.newPage() || printer_.printerState() == QPrinter::Error)
        fail(QStringLiteral("the printer could not start page %1.").arg(pageNumber_ + 1));
    ++pageNumber_;
}

void TPrintObject::CalculateMeasurements() {
    CalculateLineHeight();
    resX_ = resY_ = printer_.resolution();
    const QRectF paper = printer_.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
    physWidth_ = qRound(paper.width());
    physHeight_ = qRound(paper.height());
    pageWidthInches_ = float(physWidth_) / float(resX_);
    pageHeightInches_ = float(physHeight_) / float(resY_);
    leftGutter_ = qRound(page.left() - paper.left());
    topGutter_ = qRound(page.top() - paper.top());
    rightGutter_ = physWidth_ - leftGutter_ - qRound(page.width());
    bottomGutter_ = physHeight_ - topGutter_ - qRound(page.height());
    topMargin_ = std::max(topMargin_, topGutter_);
    bottomMargin_ = std::max(bottomMargin_, bottomGutter_);
    leftMargin_ = std::max(leftMargin_, leftGutter_);
    rightMargin_ = std::max(rightMargin_, rightGutter_);
}

void TPrintObject::SetOrientation(bool landscape) {
    printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    CalculateMeasurements();
}

void TPrintObject::SetMargins(float top, float bottom, float left, float right) {
    if (left + right >= pageWidthInches_) {
        left = PixelsToInchesHorizontal(leftGutter_);
        right = PixelsToInchesHorizontal(rightGutter_);
    }
    if (left <= 0) left = PixelsToInchesHorizontal(leftGutter_);
    if (right <= 0) right = PixelsToInchesHorizontal(rightGutter_);
    if (top + bottom >= pageHeightInches_) {
        top = PixelsToInchesVertical(topGutter_);
        bottom = PixelsToInchesVertical(bottomGutter_);
    }
    if (top <= 0) top = PixelsToInchesVertical(topGutter_);
    if (bottom <= 0) bottom = PixelsToInchesVertical(bottomGutter_);
    topMargin_ = std::max(InchesToPixelsVertical(top), topGutter_);
    bottomMargin_ = std::max(InchesToPixelsVertical(bottom), bottomGutter_);
    leftMargin_ = std::max(InchesToPixelsHorizontal(left), leftGutter_);
    rightMargin_ = std::max(InchesToPixelsHorizontal(right), rightGutter_);
}

void TPrintObject::GetGutter(int& top, int& bottom, int& left, int& right) const {
    top = topGutter_;
    bottom = bottomGutter_;
    left = leftGutter_;
    right = rightGutter_;
}

void TPrintObject::GetPixelsPerInch(int& x, int& y) const {
    x = resX_;
    y = resY_;
}

void TPrintObject::GetPixelsPerPage(int& x, int& y) const {
    x = physWidth_ - leftGutter_ - rightGutter_;
    y = physHeight_ - topGutter_ - bottomGutter_;
}

int TPrintObject::GetLinesPerPage() const {
    if (lineHeight_ <= 0) return 0;
    return (physHeight_ - topGutter_ - bottomGutter_) / lineHeight_;
}

int TPrintObject::GetLinesInDetailArea() const {
    if (lineHeight_ <= 0) return 0;
    return InchesToPixelsVertical(detailBottom_ - detailTop_) / lineHeight_;
}

int TPrintObject::GetLinesLeft() const {
    const float height = GetLineHeightInches();
    if (height <= 0) return 0;
    return static_cast<int>((detailBottom_ - currentY_) / height);
}

int TPrintObject::GetColumnsPerLine() const {
    const int width = GetTextWidth(QStringLiteral("B"));
    if (width <= 0) return 0;
    return (physWidth_ - leftGutter_ - rightGutter_) / width;
}

int TPrintObject::InchesToPixelsHorizontal(float inches) const {
    return static_cast<int>(inches * static_cast<float>(resX_));
}

int TPrintObject::InchesToPixelsVertical(float inches) const {
    return static_cast<int>(inches * static_cast<float>(resY_));
}

float TPrintObject::PixelsToInchesHorizontal(int pixels) const {
    return resX_ > 0 ? static_cast<float>(pixels) / static_cast<float>(resX_) : 0.0f;
}

float TPrintObject::PixelsToInchesVertical(int pixels) const {
    return resY_ > 0 ? static_cast<float>(pixels) / static_cast<float>(resY_) : 0.0f;
}

int TPrintObject::LinesToPixels(int lines) const {
    return (std::max(lines, 1) - 1) * lineHeight_;
}

void TPrintObject::SetFontInformation(const QString& name, int size, TFontStyles style) {
    font_ = makeFont(font_, name.left(MaxFontNameLength), size, style);
    if (active_) painter_.setFont(font_);
    CalculateLineHeight();
}

void TPrintObject::SaveCurrentFont() {
    savedFontName_ = font_.family().left(MaxSavedFontNameLength);
    savedFontSize_ = font_.pointSize();
    savedFontStyle_ = {font_.bold(), font_.italic(), font_.underline(), font_.strikeOut()};
}

void TPrintObject::RestoreCurrentFont() {
    SetFontInformation(savedFontName_, savedFontSize_, savedFontStyle_);
}

void TPrintObject::CalculateLineHeight() {
    const QFontMetrics metrics(font_, &printer_);
    lineHeight_ = metrics.height() + std::max(metrics.leading(), 0);
}

float TPrintObject::GetLineHeightInches() const {
    return PixelsToInchesVertical(lineHeight_);
}

int TPrintObject::GetTextWidth(const QString& text) const {
    return QFontMetrics(font_, &printer_).horizontalAdvance(text);
}

void TPrintObject::WriteLine(float x, float y, const QString& text) {
    requireActive();
    int px = x < 0 ? leftMargin_ : InchesToPixelsHorizontal(x);
    px = std::max(px, leftGutter_);
    if (tab_ > 0) px += InchesToPixelsHorizontal(tab_);

    int py = 0;
    if (y > -0.01f) {
        py = std::max(InchesToPixelsVertical(y), topGutter_);
        if (py > physHeight_) py = physHeight_ - bottomGutter_;
        currentY_ = y;
    } else if (y == -1.0f) {
        const float height = GetLineHeightInches();
        if (autoPaging_ && currentY_ + height > detailBottom_) NewPage();
        currentY_ += height;
        py = InchesToPixelsVertical(currentY_);
    } else {
        py = InchesToPixelsVertical(currentY_);
    }

    // The device origin is the printable area's corner; text hangs below
    // its position, as a report's lines are laid out by their tops.
    const QFontMetrics metrics(font_, &printer_);
    painter_.drawText(px - leftGutter_, py - topGutter_ + metrics.ascent(), text);
}

void TPrintObject::WriteLineRight(float y, const QString& text) {
    const float tab = tab_;
    tab_ = 0;
    // Signed: a text wider than the printable width starts at the gutter.
    const int p = physWidth_ - leftGutter_ - rightGutter_ - GetTextWidth(text);
    WriteLine(PixelsToInchesHorizontal(p), y, text);
    tab_ = tab;
}

void TPrintObject::WriteLineCenter(float y, const QString& text) {
    const float tab = tab_;
    tab_ = 0;
    const int p = (physWidth_ - rightGutter_ + leftGutter_) / 2 - GetTextWidth(text) / 2;
    WriteLine(PixelsToInchesHorizontal(p), y, text);
    tab_ = tab;
}

const TPrintObject::Column& TPrintObject::column(int number) const {
    if (number < 1 || number > MaxColumns)
        throw Exception(QStringLiteral("Column %1 is not between 1 and %2.").arg(number).arg(MaxColumns).toStdString());
    return columns_[number - 1];
}

void TPrintObject::WriteLineColumn(int number, float y, const QString& text) {
    WriteLine(column(number).Start, y, text);
}

void TPrintObject::WriteLineColumnRight(int number, float y, const QString& text) {
    const Column& c = column(number);
    const float tab = tab_;
    tab_ = 0;
    const int p = InchesToPixelsHorizontal(c.Start + c.Width) - GetTextWidth(text);
    WriteLine(PixelsToInchesHorizontal(p), y, text);
    tab_ = tab;
}

void TPrintObject::WriteLineColumnCenter(int number, float y, const QString& text) {
    const Column& c = column(number);
    const float tab = tab_;
    tab_ = 0;
    const int p = InchesToPixelsHorizontal(c.Width) / 2 + InchesToPixelsHorizontal(c.Start) - GetTextWidth(text) / 2;
    WriteLine(PixelsToInchesHorizontal(p), y, text);
    tab_ = tab;
}

void TPrintObject::CreateColumn(int number, float start, float width) {
    if (number < 1 || number > MaxColumns) return;
    columns_[number - 1] = {start, width};
}

void TPrintObject::SetDetailTopBottom(float top, float bottom) {
    detailTop_ = top;
    detailBottom_ = bottom;
    currentY_ = top - GetLineHeightInches();
}

void TPrintObject::NewLines(int count) {
    for (int i = 0; i < count; ++i) NextLine();
}

void TPrintObject::SetHeaderInformation(int line, float y, const QString& text, int alignment,
                                        const QString& fontName, int fontSize, TFontStyles style) {
    if (line < 1 || line > MaxLines) return;
    header_[line - 1] = {text.left(MaxTextLength), y, alignment, fontName.left(MaxFontNameLength), fontSize, style};
}

void TPrintObject::SetFooterInformation(int line, float y, const QString& text, int alignment,
                                        const QString& fontName, int fontSize, TFontStyles style) {
    if (line < 1 || line > MaxLines) return;
    footer_[line - 1] = {text.left(MaxTextLength), y, alignment, fontName.left(MaxFontNameLength), fontSize, style};
}

void TPrintObject::SetHeaderDimensions(float left, float top, float right, float bottom, bool draw, int lineWidth,
                                       int shade) {
    headerBox_ = {left, top, right, bottom, draw, shade, lineWidth};
}

void TPrintObject::SetFooterDimensions(float left, float top, float right, float bottom, bool draw, int lineWidth,
                                       int shade) {
    footerBox_ = {left, top, right, bottom, draw, shade, lineWidth};
}

void TPrintObject::SetPageNumberInformation(float y, const QString& format, int alignment, const QString& fontName,
                                            int fontSize, TFontStyles style) {
    pageNumberLine_ = {format.left(MaxTextLength), y, alignment, fontName.left(MaxFontNameLength), fontSize, style};
}

void TPrintObject::writeAligned(float y, const QString& text, int alignment) {
    if (alignment == 1)
        WriteLineCenter(y, text);
    else if (alignment == 2)
        WriteLineRight(y, text);
    else
        WriteLine(-1, y, text);
}

void TPrintObject::writeDecoration(const std::array<HeaderLine, MaxLines>& lines, const Box& box) {
    requireActive();
    // The box goes first: its fill would otherwise paint over the lines.
    if (box.Draw) {
        if (box.Shade > 0)
            DrawBoxShaded(box.Left, box.Top, box.Right, box.Bottom, box.LineWidth, box.Shade);
        else
            DrawBox(box.Left, box.Top, box.Right, box.Bottom, box.LineWidth);
    }
    const bool paging = autoPaging_;
    autoPaging_ = false;
    for (const HeaderLine& line : lines) {
        if (line.Text.isEmpty()) continue;
        SaveCurrentFont();
        SetFontInformation(line.FontName, line.FontSize, line.Style);
        writeAligned(line.Y, line.Text, line.Alignment);
        RestoreCurrentFont();
    }
    autoPaging_ = paging;
}

void TPrintObject::WriteHeader() { writeDecoration(header_, headerBox_); }

void TPrintObject::WriteFooter() { writeDecoration(footer_, footerBox_); }

QString TPrintObject::FormatPageNumber(const QString& format, int page) {
    QString out;
    bool used = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        const QChar next = i + 1 < format.size() ? format[i + 1] : QChar();
        if (next == u'%') {
            out += u'%';
        } else if (next == u'd' && !used) {
            out += QString::number(page);
            used = true;
        } else {
            throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format).toStdString());
        }
        ++i;
    }
    return out;
}

void TPrintObject::WritePageNumber() {
    requireActive();
    const QString text = FormatPageNumber(pageNumberLine_.Text, pageNumber_);
    SaveCurrentFont();
    SetFontInformation(pageNumberLine_.FontName, pageNumberLine_.FontSize, pageNumberLine_.Style);
    const bool paging = autoPaging_;
    autoPaging_ = false;
    writeAligned(pageNumberLine_.Y, text, pageNumberLine_.Alignment);
    autoPaging_ = paging;
    RestoreCurrentFont();
}

void TPrintObject::DrawLine(float x1, float y1, float x2, float y2, int lineWidth) {
    requireActive();
    SetLineWidth(lineWidth);
    painter_.drawLine(InchesToPixelsHorizontal(x1) - leftGutter_, InchesToPixelsVertical(y1) - topGutter_,
                      InchesToPixelsHorizontal(x2) - leftGutter_, InchesToPixelsVertical(y2) - topGutter_);
}

void TPrintObject::DrawBox(float left, float top, float right, float bottom, int lineWidth) {
    DrawBoxShaded(left, top, right, bottom, lineWidth, 255);
}

void TPrintObject::DrawBoxShaded(float left, float top, float right, float bottom, int lineWidth, int shade) {
    _DrawBox(InchesToPixelsHorizontal(left) - leftGutter_, InchesToPixelsVertical(top) - topGutter_,
             InchesToPixelsHorizontal(right) - leftGutter_, InchesToPixelsVertical(bottom) - topGutter_, lineWidth,
             shade);
}

void TPrintObject::_DrawBox(int left, int top, int right, int bottom, int lineWidth, int shade) {
    requireActive();
    SetLineWidth(lineWidth);
    const int grey = std::clamp(shade, 0, 255);
    painter_.setBrush(QColor(grey, grey, grey));
    painter_.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    painter_.setBrush(Qt::NoBrush);
}

void TPrintObject::SetLineWidth(int width) {
    lineWidth_ = std::max(width, 0);
    if (active_) {
        QPen pen(Qt::black);
        pen.setWidth(lineWidth_);
        painter_.setPen(pen);
    }
}

int TPrintObject::GetLineWidth() const { return lineWidth_; }
