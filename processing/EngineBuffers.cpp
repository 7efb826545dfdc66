#include "EngineBuffers.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"
#include "vexm5.h"

namespace enginebuffers {

namespace {

constexpr std::size_t kKeepPixels = std::size_t{4096} * 4096;

std::unique_ptr<vexm5::Image>& spare() {
    static std::unique_ptr<vexm5::Image> buffer;
    return buffer;
}

} // namespace

std::unique_ptr<vexm5::Image> TakeSource(CCDFile* doc, int width, int height) {
    VexiImage::CheckImageSize(width, height);
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    std::unique_ptr<vexm5::Image> source = std::move(doc->data->image);
    std::unique_ptr<vexm5::Image>& s = spare();
    if (s && s->width() == width && s->height() == height && s->channels() == 1 && s->depth() == vexm5::Depth::F32)
        doc->data->image = std::move(s); // Allocate below takes it as it is
    else
        s.reset();
    try {
        if (!doc->data->Allocate(width, height, 0.0f, false)) throw Exception("Not enough memory for the new image.");
    } catch (...) {
        doc->data->image = std::move(source);
        doc->data->count = doc->data->image->width() * doc->data->image->height();
        throw;
    }
    return source;
}

void Release(std::unique_ptr<vexm5::Image> source) {
    if (source && source->pixelCount() <= kKeepPixels) spare() = std::move(source);
}

} // namespace enginebuffers
