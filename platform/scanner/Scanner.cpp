#include "Scanner.h"

#include "ScanFrame.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

TScanner* Scanner = nullptr;

namespace {

// SANE is one library state per process, shared by every TScanner.
int initCount = 0;
bool initOk = false;

QString statusText(SANE_Status status) {
    return QString::fromUtf8(sane_strstatus(status));
}

// An open device; closing ends any scan still running on it.
struct DeviceHandle {
    SANE_Handle h = nullptr;
    DeviceHandle() = default;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    ~DeviceHandle() {
        if (h) {
            sane_cancel(h);
            sane_close(h);
        }
    }
};

int optionIndex(SANE_Handle h, const char* name, const SANE_Option_Descriptor** found) {
    SANE_Int count = 0;
    if (!sane_get_option_descriptor(h, 0) ||
        sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) {
            *found = d;
            return i;
        }
    }
    return -1;
}

bool settable(const SANE_Option_Descriptor* d) {
    return d->type != SANE_TYPE_GROUP && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

bool isScalar(const SANE_Option_Descriptor* d) {
    return d->size == SANE_Int(sizeof(SANE_Word));
}

SANE_Status setString(SANE_Handle h, int index, const SANE_Option_Descriptor* d, const QByteArray& text) {
    if (text.size() + 1 > d->size) return SANE_STATUS_INVAL;
    std::vector<char> buffer(std::size_t(d->size), '\0');
    std::memcpy(buffer.data(), text.constData(), std::size_t(text.size()));
    return sane_control_option(h, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

// Colour where the device offers it: its "Color" mode, else the first mode
// that names colour. The device's own mode stays when it offers none.
void chooseColour(SANE_Handle h) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = optionIndex(h, SANE_NAME_SCAN_MODE, &d);
    if (index < 0 || !settable(d) || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
        return;
    const char* pick = nullptr;
    for (const SANE_String_Const* s = d->constraint.string_list; *s && !pick; ++s)
        if (std::strcmp(*s, SANE_VALUE_SCAN_MODE_COLOR) == 0) pick = *s;
    for (const SANE_String_Const* s = d->constraint.string_list; *s && !pick; ++s) {
        const QString mode = QString::fromUtf8(*s);
        if (mode.contains(QLatin1String("color"), Qt::CaseInsensitive) ||
            mode.contains(QLatin1String("colour"), Qt::CaseInsensitive))
            pick = *s;
    }
    if (pick) setString(h, index, d, QByteArray(pick)); // a refusal leaves the device's mode
}

double wordValue(const SANE_Option_Descriptor* d, SANE_Word w) {
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

// The value the option allows that is nearest to the wanted one.
SANE_Word nearestAllowed(const SANE_Option_Descriptor* d, double wanted) {
    const SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(wanted) : SANE_Word(std::lround(wanted));
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const SANE_Range& r = *d->constraint.range;
        SANE_Word v = std::clamp(w, r.min, std::max(r.min, r.max));
        if (r.quant > 0) {
            v = r.min + SANE_Word(std::lround(double(v - r.min) / r.quant)) * r.quant;
            if (v > r.max) v -= r.quant;
        }
        return v;
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
        d->constraint.word_list[0] > 0) {
        const SANE_Word* list = d->constraint.word_list;
        SANE_Word best = list[1];
        for (SANE_Int i = 1; i <= list[0]; ++i)
            if (std::fabs(wordValue(d, list[i]) - wanted) < std::fabs(wordValue(d, best) - wanted))
                best = list[i];
        return best;
    }
    return w;
}

// A modest resolution; the device's own stays when it refuses.
void chooseResolution(SANE_Handle h, int dpi) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = optionIndex(h, SANE_NAME_SCAN_RESOLUTION, &d);
    if (index < 0 || dpi <= 0 || !settable(d) || !isScalar(d) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return;
    SANE_Word value = nearestAllowed(d, dpi);
    sane_control_option(h, index, SANE_ACTION_SET_VALUE, &value, nullptr);
}

// The device's resolution in dots per inch; 0 when it does not say.
double currentResolution(SANE_Handle h) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = optionIndex(h, SANE_NAME_SCAN_RESOLUTION, &d);
    if (index < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) || !isScalar(d) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return 0.0;
    SANE_Word value = 0;
    if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) return 0.0;
    return wordValue(d, value);
}

bool parseBool(const QString& text, SANE_Bool* out) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1"))
        *out = SANE_TRUE;
    else if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
        *out = SANE_FALSE;
    else
        return false;
    return true;
}

// Numbers in the C locale whatever the user's locale.
template <typename T> bool parseNumber(const QByteArray& text, T* out) {
    const char* first = text.constData();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, *out);
    return ec == std::errc() && end == last;
}

bool setOption(SANE_Handle h, const QString& name, const QString& value, QString* why) {
    const QByteArray key = name.toUtf8();
    const SANE_Option_Descriptor* d = nullptr;
    const int index = optionIndex(h, key.constData(), &d);
    if (index < 0) {
        *why = QStringLiteral("The scanner has no option \"%1\".").arg(name);
        return false;
    }
    if (!settable(d)) {
        *why = QStringLiteral("The scanner option \"%1\" cannot be set now.").arg(name);
        return false;
    }
    const QByteArray text = value.trimmed().toUtf8();
    SANE_Status status = SANE_STATUS_INVAL;
    bool parsed = true;
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        SANE_Bool b = SANE_FALSE;
        parsed = isScalar(d) && parseBool(value, &b);
        if (parsed) status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, &b, nullptr);
        break;
    }
    case SANE_TYPE_INT: {
        SANE_Int v = 0;
        parsed = isScalar(d) && parseNumber(text, &v);
        if (parsed) status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, &v, nullptr);
        break;
    }
    case SANE_TYPE_FIXED: {
        double v = 0;
        parsed = isScalar(d) && parseNumber(text, &v) && std::fabs(v) < 32767.0;
        SANE_Word w = parsed ? SANE_FIX(v) : 0;
        if (parsed) status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, &w, nullptr);
        break;
    }
    case SANE_TYPE_STRING:
        status = setString(h, index, d, value.toUtf8());
        break;
    case SANE_TYPE_BUTTON:
        status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, nullptr, nullptr);
        break;
    default:
        parsed = false;
        break;
    }
    if (!parsed) {
        *why = QStringLiteral("\"%1\" is not a value for the scanner option \"%2\".").arg(value, name);
        return false;
    }
    if (status != SANE_STATUS_GOOD) {
        *why =
            QStringLiteral("The scanner refused \"%1\" for \"%2\": %3").arg(value, name, statusText(status));
        return false;
    }
    return true;
}

bool toFrame(SANE_Frame format, ScanParameters::Frame* out) {
    switch (format) {
    case SANE_FRAME_GRAY:
        *out = ScanParameters::Frame::Gray;
        return true;
    case SANE_FRAME_RGB:
        *out = ScanParameters::Frame::RGB;
        return true;
    case SANE_FRAME_RED:
        *out = ScanParameters::Frame::Red;
        return true;
    case SANE_FRAME_GREEN:
        *out = ScanParameters::Frame::Green;
        return true;
    case SANE_FRAME_BLUE:
        *out = ScanParameters::Frame::Blue;
        return true;
    default:
        return false;
    }
}

// Waits until the device has data for the next read, where it offers a file
// descriptor to wait on, asking the progress callback meanwhile so that a
// slow device can still be cancelled. False when cancelled.
bool waitForData(SANE_Handle h, const TScanner::Progress& progress, int percent) {
    for (;;) {
        // Asked anew each time: the descriptor goes when the frame ends.
        SANE_Int fd = -1;
        if (sane_get_select_fd(h, &fd) != SANE_STATUS_GOOD || fd < 0) return true;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true; // sane_read tells what it is
        if (progress && !progress(percent)) return false;
    }
}

} // namespace

TScanner::TScanner() : maxSide_(TScanFrame::MaxSide) {}

TScanner::~TScanner() {
    if (holdsSane_ && --initCount == 0 && initOk) {
        sane_exit();
        initOk = false;
    }
}

// SANE starts at the first use, so that a program that never scans never
// loads a backend.
bool TScanner::ensureSane() const {
    if (!holdsSane_) {
        holdsSane_ = true;
        if (initCount++ == 0) {
            SANE_Int version = 0;
            initOk = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        }
    }
    return initOk;
}

void TScanner::SetMaxSide(int side) {
    maxSide_ = std::clamp(side, 1, TScanFrame::MaxSide);
}

std::vector<ScanDevice> TScanner::Devices() const {
    std::vector<ScanDevice> devices;
    if (!ensureSane()) return devices;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return devices;
    auto text = [](SANE_String_Const s) { return s ? QString::fromUtf8(s) : QString(); };
    for (; *list; ++list) {
        const SANE_Device* d = *list;
        if (!d->name || !*d->name) continue;
        devices.push_back({text(d->name), text(d->vendor), text(d->model), text(d->type)});
    }
    return devices;
}

QString TScanner::ConfiguredSource() const {
    if (!source_.isEmpty()) return source_;
    const std::vector<ScanDevice> devices = Devices();
    return devices.empty() ? QString() : devices.front().name;
}

QImage TScanner::Acquire(const Progress& progress) {
    const QString device = ConfiguredSource();
    if (device.isEmpty()) {
        error_ = QStringLiteral("No scanner was found.");
        cancelled_ = false;
        return {};
    }
    return AcquireFrom(device, progress);
}

QImage TScanner::AcquireFrom(const QString& device, const Progress& progress) {
    error_.clear();
    cancelled_ = false;
    auto failed = [this](const QString& why, SANE_Status status = SANE_STATUS_GOOD) {
        error_ = status == SANE_STATUS_GOOD ? why : why + QStringLiteral(": ") + statusText(status);
        cancelled_ = status == SANE_STATUS_CANCELLED;
        return QImage();
    };
    // Closing the device on the way out cancels the scan.
    auto cancelled = [this] {
        error_ = QStringLiteral("The scan was cancelled.");
        cancelled_ = true;
        return QImage();
    };
    if (!ensureSane()) return failed(QStringLiteral("The scanner library could not be started."));
    if (device.isEmpty()) return failed(QStringLiteral("No scanner was named."));

    DeviceHandle dev;
    SANE_Status status = sane_open(device.toUtf8().constData(), &dev.h);
    if (status != SANE_STATUS_GOOD) {
        dev.h = nullptr;
        return failed(QStringLiteral("The scanner \"%1\" cannot be opened").arg(device), status);
    }
    chooseColour(dev.h);
    chooseResolution(dev.h, Resolution);
    for (const auto& [name, value] : Options) {
        QString why;
        if (!setOption(dev.h, name, value, &why)) return failed(why);
    }
    const double dpi = currentResolution(dev.h);
    // A picture that would be refused is not worth starting the device for.
    SANE_Parameters estimate{};
    if (sane_get_parameters(dev.h, &estimate) == SANE_STATUS_GOOD &&
        (estimate.pixels_per_line > maxSide_ || estimate.lines > maxSide_))
        return failed(
            QStringLiteral("The scanned picture would be larger than %1 pixels a side.").arg(maxSide_));

    TScanFrame frame(maxSide_);
    std::vector<SANE_Byte> buffer(64 * 1024);
    while (!frame.Complete()) {
        status = sane_start(dev.h);
        if (status != SANE_STATUS_GOOD) return failed(QStringLiteral("The scan did not start"), status);
        SANE_Parameters p{};
        status = sane_get_parameters(dev.h, &p);
        if (status != SANE_STATUS_GOOD)
            return failed(QStringLiteral("The scanner gave no picture size"), status);
        ScanParameters params;
        if (!toFrame(p.format, &params.format))
            return failed(QStringLiteral("The scanner sends a kind of frame that is not supported."));
        params.lastFrame = p.last_frame != SANE_FALSE;
        params.bytesPerLine = p.bytes_per_line;
        params.pixelsPerLine = p.pixels_per_line;
        params.lines = p.lines;
        params.depth = p.depth;
        if (!frame.Begin(params)) return failed(frame.Error());
        for (;;) {
            if (!waitForData(dev.h, progress, int(frame.Fraction() * 100.0))) return cancelled();
            SANE_Int length = 0;
            status = sane_read(dev.h, buffer.data(), SANE_Int(buffer.size()), &length);
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) return failed(QStringLiteral("The scan failed"), status);
            if (length < 0 || std::size_t(length) > buffer.size())
                return failed(QStringLiteral("The scanner reported a bad amount of data."));
            if (!frame.Add(buffer.data(), std::size_t(length))) return failed(frame.Error());
            if (progress && !progress(int(frame.Fraction() * 100.0))) return cancelled();
        }
        if (!frame.End()) return failed(frame.Error());
        if (params.lastFrame && !frame.Complete())
            return failed(QStringLiteral("The scanner ended the picture before all its colour passes."));
    }
    QImage image = frame.TakeImage();
    if (image.isNull()) return failed(frame.Error());
    if (dpi > 0) {
        const int perMetre = int(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(perMetre);
        image.setDotsPerMeterY(perMetre);
    }
    return image;
}
