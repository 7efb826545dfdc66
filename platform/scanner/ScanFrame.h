// Assembles the frames a scanner sends into one 24-bit picture: a gray or an
// RGB frame, or three single-colour passes, at 1, 8 or 16 bits per sample.
// Nothing is trusted: the announced sizes are capped before anything is
// allocated, a frame may not run past its announced lines, and a short or
// mismatched frame fails, so a picture is either whole or not made at all.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The parameters of one frame, as the scanner announces them.
struct ScanParameters {
    enum class Frame { Gray, RGB, Red, Green, Blue };
    Frame format = Frame::Gray;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = -1; // -1: not known until the frame ends (hand scanners)
    int depth = 8;  // bits per sample: 1, 8 or 16 (16 in the host's byte order)
};

class TScanFrame {
public:
    // The program's limit on a picture side.
    static constexpr int MaxSide = 20480;

    // maxSide lowers the limit (never raises it past MaxSide).
    explicit TScanFrame(int maxSide = MaxSide);

    // Starts a frame; false when its parameters are unusable or disagree with
    // an earlier pass of the same picture.
    bool Begin(const ScanParameters& params);
    // Takes the next bytes of the current frame; false when they run past the
    // announced lines or the size limit.
    bool Add(const std::uint8_t* data, std::size_t size);
    // The scanner's end of the frame; false when the frame is short or ends
    // inside a line.
    bool End();

    // The picture is whole: a gray or RGB frame, or all three colour passes.
    bool Complete() const;
    // Progress through the whole picture, 0 to 1 (0 while the length is unknown).
    double Fraction() const;
    // The picture (Format_BGR888); null unless Complete().
    QImage TakeImage();
    // Why the last call failed; empty while all is well.
    const QString& Error() const { return error_; }

private:
    bool fail(const QString& why);
    void convertLine();

    int maxSide_;
    QString error_;
    bool failed_ = false;
    bool inFrame_ = false;
    bool firstFrame_ = true; // the current frame sets the picture's size
    ScanParameters params_;
    int width_ = 0;
    int rows_ = 0;            // rows of the picture, fixed by its first frame
    int frameRows_ = 0;       // rows of the current frame so far
    unsigned passesDone_ = 0; // bit per colour pass ended (1 red, 2 green, 4 blue)
    bool singlePassDone_ = false;
    std::vector<std::uint8_t> line_; // the line being filled
    std::size_t linePos_ = 0;
    std::vector<std::uint8_t> bgr_; // rows of 3 * width_ bytes, blue first
};
