#include "EngineBuffers.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"
#include "vexm5.h"

#include <mutex>
#include <vector>

namespace enginebuffers {

namespace {

std::unique_ptr<vexm5::Image>& spare() {
    static std::unique_ptr<vexm5::Image> buffer;
    return buffer;
}

struct Keepers {
    std::mutex mutex;
    std::vector<void (*)()> release;
    std::vector<std::size_t (*)()> held;
};

Keepers& keepers() {
    static Keepers k;
    return k;
}

} // namespace

void AddKeeper(void (*release)()) {
    Keepers& k = keepers();
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.release.push_back(release);
}

void AddKeptBytes(std::size_t (*held)()) {
    Keepers& k = keepers();
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.held.push_back(held);
}

void ReleaseAll() {
    spare().reset();
    Keepers& k = keepers();
    std::vector<void (*)()> release;
    {
        const std::lock_guard<std::mutex> lock(k.mutex);
        release = k.release;
    }
    for (auto* r : release) r();
}

std::size_t KeptBytes() {
    std::size_t total = spare() ? spare()->sizeBytes() : 0;
    Keepers& k = keepers();
    std::vector<std::size_t (*)()> held;
    {
        const std::lock_guard<std::mutex> lock(k.mutex);
        held = k.held;
    }
    for (auto* h : held) total += h();
    return total;
}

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
    if (source && source->sizeBytes() <= KeepLimitBytes) spare() = std::move(source);
}

} // namespace enginebuffers
