// A line-oriented text report printer. Positions are inches from the paper's
// top-left corner, lengths on the device are printer pixels. Lines are written
// one below the other inside the detail area and page by themselves; up to five
// header and five footer lines, a page number and boxes are drawn when a page
// is complete. One object runs one print job:
//
//     TPrintObject p(printer);
//     p.Start("Statistics");
//     p.SetFontInformation("Courier New", 10, {});
//     ... p.WriteLine(0, -1, line) ...
//     p.Quit();
//
// A failure of the printer (the job cannot start, a page cannot be added, the
// output cannot be written) aborts the job and throws Exception.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QPrinter;

// The font styles a report line can carry.
struct TFontStyles {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFontStyles&) const = default;
};

class TPrintObject {
public:
    // The printer is not owned; it stays configured by its owner (output file,
    // resolution, page size).
    explicit TPrintObject(QPrinter& printer);
    ~TPrintObject();
    TPrintObject(const TPrintObject&) = delete;
    TPrintObject& operator=(const TPrintObject&) = delete;

    // Job. Start's title names the print job.
    void Start(const QString& title);
    void Quit();
    void Abort();
    void NewPage();
    int GetPageNumber() const { return pageNumber_; }

    // Measuring.
    void CalculateMeasurements();
    void SetOrientation(bool landscape);
    void SetMargins(float top, float bottom, float left, float right);
    void GetGutter(int& top, int& bottom, int& left, int& right) const;
    void GetPixelsPerInch(int& x, int& y) const;
    void GetPixelsPerPage(int& x, int& y) const;
    int GetLinesPerPage() const;
    int GetLinesInDetailArea() const;
    int GetLinesLeft() const;
    int GetColumnsPerLine() const;

    // Conversions (truncating toward zero, in single precision).
    int InchesToPixelsHorizontal(float inches) const;
    int InchesToPixelsVertical(float inches) const;
    float PixelsToInchesHorizontal(int pixels) const;
    float PixelsToInchesVertical(int pixels) const;
    int LinesToPixels(int lines) const;

    // Font and line height.
    void SetFontInformation(const QString& name, int size, TFontStyles style);
    QString GetFontName() const { return font_.family(); }
    int GetFontSize() const { return font_.pointSize(); }
    void SaveCurrentFont();
    void RestoreCurrentFont();
    void CalculateLineHeight();
    int GetLineHeightPixels() const { return lineHeight_; }
    float GetLineHeightInches() const;
    int GetTextWidth(const QString& text) const;

    // Writing. y > -0.01 is an absolute position, -1 the next line, -2 the
    // current line.
    void WriteLine(float x, float y, const QString& text);
    void WriteLineRight(float y, const QString& text);
    void WriteLineCenter(float y, const QString& text);
    void WriteLineColumn(int column, float y, const QString& text);
    void WriteLineColumnRight(int column, float y, const QString& text);
    void WriteLineColumnCenter(int column, float y, const QString& text);
    void SetTab(float inches) { tab_ = inches; }
    void CreateColumn(int column, float start, float width);

    // Line position.
    void SetDetailTopBottom(float top, float bottom);
    void SetTopOfPage() { currentY_ = detailTop_; }
    void SetYPosition(float y) { currentY_ = y; }
    float GetYPosition() const { return currentY_; }
    void NextLine() { currentY_ += GetLineHeightInches(); }
    void NewLines(int count);
    void SetAutoPaging(bool on) { autoPaging_ = on; }

    // Header, footer, page number. Alignment: 0 left, 1 centre, 2 right.
    void SetHeaderInformation(int line, float y, const QString& text, int alignment, const QString& fontName,
                              int fontSize, TFontStyles style);
    void SetFooterInformation(int line, float y, const QString& text, int alignment, const QString& fontName,
                              int fontSize, TFontStyles style);
    void SetHeaderDimensions(float left, float top, float right, float bottom, bool draw, int lineWidth,
                             int shade);
    void SetFooterDimensions(float left, float top, float right, float bottom, bool draw, int lineWidth,
                             int shade);
    // The format holds one "%d" for the page number ("%%" prints "%").
    void SetPageNumberInformation(float y, const QString& format, int alignment, const QString& fontName,
                                  int fontSize, TFontStyles style);
    void WriteHeader();
    void WriteFooter();
    void WritePageNumber();

    // Drawing.
    void DrawLine(float x1, float y1, float x2, float y2, int lineWidth);
    void DrawBox(float left, float top, float right, float bottom, int lineWidth);
    void DrawBoxShaded(float left, float top, float right, float bottom, int lineWidth, int shade);
    void _DrawBox(int left, int top, int right, int bottom, int lineWidth, int shade);
    void SetLineWidth(int width);
    int GetLineWidth() const;

    // The page-number text for a page: the format with its placeholder
    // replaced; throws Exception when the format does not take one integer.
    static QString FormatPageNumber(const QString& format, int page);

    static constexpr int MaxLines = 5;
    static constexpr int MaxColumns = 20;

private:
    struct HeaderLine {
        QString Text;
        float Y = 0;
        int Alignment = 0;
        QString FontName;
        int FontSize = 0;
        TFontStyles Style;
    };
    struct Box {
        float Left = 0, Top = 0, Right = 0, Bottom = 0;
        bool Draw = false;
        int Shade = 0;
        int LineWidth = 0;
    };
    struct Column {
        float Start = 0, Width = 0;
    };

    void requireActive() const;
    void fail(const QString& what);
    void writeDecoration(const std::array<HeaderLine, MaxLines>& lines, const Box& box);
    void writeAligned(float y, const QString& text, int alignment);
    const Column& column(int number) const;

    QPrinter& printer_;
    QPainter painter_;
    bool active_ = false;
    int pageNumber_ = 0;

    int topMargin_ = 0, bottomMargin_ = 0, leftMargin_ = 0, rightMargin_ = 0;
    int resX_ = 0, resY_ = 0;
    int physWidth_ = 0, physHeight_ = 0;
    float pageWidthInches_ = 0, pageHeightInches_ = 0;
    int leftGutter_ = 0, topGutter_ = 0, rightGutter_ = 0, bottomGutter_ = 0;
    float detailTop_ = 0, detailBottom_ = 0;
    float currentY_ = 0;
    bool autoPaging_ = false;
    float tab_ = 0;
    QFont font_;
    QString savedFontName_;
    int savedFontSize_ = 0;
    TFontStyles savedFontStyle_;
    int lineHeight_ = 0;
    int lineWidth_ = 1;

    std::array<HeaderLine, MaxLines> header_{};
    std::array<HeaderLine, MaxLines> footer_{};
    std::array<Column, MaxColumns> columns_{};
    HeaderLine pageNumberLine_;
    Box headerBox_, footerBox_;
};
