// Wave files: a 44-byte header that is skipped, then the sample data.
#include <vector>

#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

namespace {
constexpr size_t kWaveHeader = 44;
}

void wav_set_data_size(SoundSample& sample, size_t size) {
    sample.dataSize = size >= kWaveHeader ? uint32_t(size - kWaveHeader) : 0;
}

int wav_read_data(SoundSample& sample, ByteReader& in, size_t offset) {
    if (!sample.data || !in.seek(offset) || !in.skip(kWaveHeader)) return 0;
    if (!in.bytes(sample.data, sample.dataSize)) return 0;
    sample.flags |= SAMPLE_LOADED;
    return 1;
}

std::unique_ptr<SoundSample> wav_read(ByteReader& in, size_t size) {
    const size_t start = in.pos();
    // A file shorter than its header has no sample data to speak of.
    if (size < kWaveHeader || size > in.size() - start) {
        resourceError() = 3;
        return nullptr;
    }
    auto sample = std::make_unique<SoundSample>();
    wav_set_data_size(*sample, size);
    sample->allocate(sample->dataSize);
    if (!wav_read_data(*sample, in, start)) return nullptr;
    return sample;
}

std::unique_ptr<SoundSample> wav_load(const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return nullptr;
    ByteReader in(bytes.data(), bytes.size());
    auto sample = wav_read(in, bytes.size());
    if (sample) sample->name = name ? name : "";
    return sample;
}

int wav_load_size(SoundSample& sample, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    wav_set_data_size(sample, bytes.size());
    return 1;
}

int wav_load_data(SoundSample& sample, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    // The file may have changed since its size was taken: never read more than the buffer holds.
    if (bytes.size() < kWaveHeader || bytes.size() - kWaveHeader < sample.dataSize) return 0;
    ByteReader in(bytes.data(), bytes.size());
    return wav_read_data(sample, in, 0);
}

int wav_fetch(SoundSample& sample) {
    if (!(sample.flags & SAMPLE_SHARED_BUFFER) || (sample.flags & SAMPLE_LOADED)) return 1;
    if (!sample.data) return 0;
    // The packed file's reader ends at the file's end: an offset or size past it reads nothing.
    if (sample.source) {
        ByteReader in = sample.source->reader();
        return wav_read_data(sample, in, size_t(sample.filePosition));
    }
    if (sample.name.empty()) return 0;
    return wav_load_data(sample, sample.name.c_str());
}
