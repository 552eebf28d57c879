// Mesh records shared by the scene-file reader (which fills them) and the 3D drawing (which reads them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/math.h"

// Face flag bits (in memory; the file stores bit 0 inverted).
enum : uint32_t {
    kFaceLit = 0x01,          // lit by the context's lamps; per-vertex data are normals rather than intensities
    kFaceOwnUV = 0x02,        // the face carries its own texture coordinates
    kFaceVertexLight = 0x10,  // per-vertex lighting data (intensities or normals)
    kFaceLightStored = 0x20,  // the per-vertex lighting data were stored in the file
    kFaceExtraSetMask = 0xFF00,  // number of texture-coordinate sets beyond the first, << 8
};

// An object owned behind a pointer that is copied with its owner: for data that few records
// have, kept out of records that are read in bulk.
template <class T>
class vrOwnedCopy {
public:
    vrOwnedCopy() = default;
    vrOwnedCopy(const vrOwnedCopy& other) : object_(clone(other)) {}
    vrOwnedCopy(vrOwnedCopy&&) noexcept = default;
    vrOwnedCopy& operator=(const vrOwnedCopy& other)
    {
        if (this != &other)
            object_ = clone(other);
        return *this;
    }
    vrOwnedCopy& operator=(vrOwnedCopy&&) noexcept = default;

    T* get() const { return object_.get(); }
    // The object, made empty when there is none yet.
    T& make()
    {
        if (!object_)
            object_ = std::make_unique<T>();
        return *object_;
    }
    void reset(std::unique_ptr<T> object = nullptr) { object_ = std::move(object); }

private:
    static std::unique_ptr<T> clone(const vrOwnedCopy& other)
    {
        return other.object_ ? std::make_unique<T>(*other.object_) : nullptr;
    }
    std::unique_ptr<T> object_;
};

// The (u, v) pairs of a vertex's coordinate sets beyond the first. Held apart from the vertex
// record: few vertices have any, and the drawing reads every vertex record of what it draws each
// frame, so the record is kept to half a cache line.
class vrVertExtra {
public:
    vrVertExtra& operator=(std::initializer_list<float> values)
    {
        values_.reset(values.size() ? std::make_unique<std::vector<float>>(values) : nullptr);
        return *this;
    }

    size_t size() const { return values_.get() ? values_.get()->size() : 0; }
    bool empty() const { return size() == 0; }
    void resize(size_t n)
    {
        if (n == 0)
            values_.reset();
        else
            values_.make().resize(n);
    }
    float& operator[](size_t i) { return (*values_.get())[i]; }
    const float& operator[](size_t i) const { return (*values_.get())[i]; }
    const float* data() const { return values_.get() ? values_.get()->data() : nullptr; }
    float* begin() { return values_.get() ? values_.get()->data() : nullptr; }
    float* end() { return begin() + size(); }
    const float* begin() const { return data(); }
    const float* end() const { return data() + size(); }

private:
    vrOwnedCopy<std::vector<float>> values_;
};

// One vertex of an object's shared vertex array. The drawing carries the positions of each face's
// vertices into camera space as it draws the face and keeps no copy here: caching them per vertex
// cost a store into every vertex record each frame, and moved vertices had to drop the copy.
struct vrVert {
    uint32_t animStamp = 0;       // stamp at which the texture animation was last applied to u, v
    T_Vector position;            // position in the segment's coordinates
    float u = 0.0f, v = 0.0f;     // texture coordinates of set 0
    vrVertExtra extra;            // (u, v) pairs of coordinate sets 1, 2, ...

    uint32_t extraCount() const { return static_cast<uint32_t>(extra.size() / 2); }
};
static_assert(sizeof(vrVert) == 32, "two vertex records to a cache line");

// A 32-byte vertex prepared for a device that lights it itself: position, normal, tu, tv.
struct DeviceVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};

// A 32-byte pre-lit device vertex: position, a reserved word, colour, specular, tu, tv.
struct DeviceLVertex {
    float x, y, z;
    uint32_t reserved;
    uint32_t colour;
    uint32_t specular;
    float tu, tv;
};

// One stream of a strided draw: a base pointer and a stride in bytes.
struct StridedStream {
    const void* data = nullptr;
    uint32_t stride = 0;
};

// Where a hardware device keeps a copy of prepared vertices (its buffer, the place in it and the
// device generation it was made in). Moving hands the place on; a copy has none of its own; the
// last owner gives it back through the device's release hook.
struct DeviceSlot {
    uint32_t generation = 0;   // 0: none
    uint32_t buffer = 0;
    uint32_t offset = 0;       // of the first vertex, in vertices
    uint32_t count = 0;        // vertices held
    uint32_t extraSets = 0;
    uint32_t kind = 0;         // which of the prepared arrays it holds
    uint32_t indexBuffer = 0;  // a batch's indices
    bool dirty = false;        // the vertices changed since they were copied

    DeviceSlot() = default;
    DeviceSlot(const DeviceSlot&) {}
    DeviceSlot& operator=(const DeviceSlot& other)
    {
        if (this != &other)
            release();
        return *this;
    }
    DeviceSlot(DeviceSlot&& other) noexcept { take(other); }
    DeviceSlot& operator=(DeviceSlot&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~DeviceSlot() { release(); }

    void release()
    {
        if (generation && releaseHook)
            releaseHook(*this);
        generation = buffer = offset = count = extraSets = kind = indexBuffer = 0;
        dirty = false;
    }
    // Installed by the device that fills slots; may be called from the loader thread.
    static inline void (*releaseHook)(DeviceSlot&) = nullptr;

private:
    void take(DeviceSlot& other)
    {
        generation = other.generation;
        buffer = other.buffer;
        offset = other.offset;
        count = other.count;
        extraSets = other.extraSets;
        kind = other.kind;
        indexBuffer = other.indexBuffer;
        dirty = other.dirty;
        other.generation = 0;
    }
};

// Vertices prepared for a hardware drawing device (empty on the software path, which never reads them).
struct vrStridedVertices {
    std::vector<DeviceVertex> normalVertices;  // device-lit vertices
    std::vector<DeviceLVertex> litVertices;    // pre-lit vertices
    std::vector<uint16_t> indices;             // a segment batch's index array; empty for a face
    uint32_t vertexCount = 0;
    StridedStream position, normal, diffuse, specular;
    StridedStream texture[8];
    uint32_t vertexFormat = 0;   // texture count << 8
    uint32_t extraSetCount = 0;
    std::vector<float> extra;    // vertexCount x extraSetCount (u, v) pairs, vertex-major
    DeviceSlot slot;             // the device's copy
};

// A face's vertex indices. Most faces have a few, held inside the record itself (the drawing
// reads them for every face it draws, and a heap block per face cost a cache miss per face);
// longer lists go to the heap. The readers see a vector's interface.
class vrFaceIndices {
public:
    static constexpr uint32_t kInline = 8;
    using value_type = uint16_t;
    using iterator = uint16_t*;
    using const_iterator = const uint16_t*;

    vrFaceIndices() = default;
    vrFaceIndices(std::initializer_list<uint16_t> values) { assign(values.begin(), values.end()); }
    vrFaceIndices(const vrFaceIndices& other) { assign(other.begin(), other.end()); }
    vrFaceIndices(vrFaceIndices&& other) noexcept { take(other); }
    vrFaceIndices& operator=(const vrFaceIndices& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    vrFaceIndices& operator=(vrFaceIndices&& other) noexcept
    {
        if (this != &other) {
            delete[] heap_;
            take(other);
        }
        return *this;
    }
    vrFaceIndices& operator=(std::initializer_list<uint16_t> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    vrFaceIndices& operator=(const std::vector<uint16_t>& values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    ~vrFaceIndices() { delete[] heap_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint16_t* data() { return heap_ ? heap_ : inline_; }
    const uint16_t* data() const { return heap_ ? heap_ : inline_; }
    uint16_t& operator[](size_t i) { return data()[i]; }
    const uint16_t& operator[](size_t i) const { return data()[i]; }
    uint16_t* begin() { return data(); }
    uint16_t* end() { return data() + size_; }
    const uint16_t* begin() const { return data(); }
    const uint16_t* end() const { return data() + size_; }
    uint16_t& back() { return data()[size_ - 1]; }
    friend bool operator==(const vrFaceIndices& a, const vrFaceIndices& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const vrFaceIndices& a, const std::vector<uint16_t>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    void clear() { resize(0); }
    void reserve(size_t n) { grow(n); }
    void resize(size_t n)
    {
        grow(n);
        uint16_t* d = data();
        for (size_t i = size_; i < n; ++i)
            d[i] = 0;
        size_ = static_cast<uint32_t>(n);
    }
    void push_back(uint16_t value)
    {
        if (size_ == capacity())
            grow(size_ * 2);
        data()[size_++] = value;
    }
    void assign(size_t n, uint16_t value)
    {
        resize(0);
        resize(n);
        std::fill(begin(), end(), value);
    }
    template <class It>
        requires(!std::is_integral_v<It>)
    void assign(It first, It last)
    {
        const size_t n = static_cast<size_t>(last - first);
        if (n > capacity()) {
            // Not grown in place: the source may be this list.
            uint16_t* fresh = new uint16_t[n];
            std::copy(first, last, fresh);
            delete[] heap_;
            heap_ = fresh;
            heapCapacity_ = static_cast<uint32_t>(n);
        } else {
            std::copy(first, last, data());
        }
        size_ = static_cast<uint32_t>(n);
    }

private:
    size_t capacity() const { return heap_ ? heapCapacity_ : kInline; }
    void grow(size_t n)
    {
        if (n <= capacity())
            return;
        uint16_t* fresh = new uint16_t[n];
        std::copy(begin(), end(), fresh);
        delete[] heap_;
        heap_ = fresh;
        heapCapacity_ = static_cast<uint32_t>(n);
    }
    void take(vrFaceIndices& other)
    {
        heap_ = other.heap_;
        heapCapacity_ = other.heapCapacity_;
        size_ = other.size_;
        std::copy(other.inline_, other.inline_ + kInline, inline_);
        other.heap_ = nullptr;
        other.size_ = 0;
    }

    uint16_t* heap_ = nullptr;
    uint32_t size_ = 0;
    uint32_t heapCapacity_ = 0;
    uint16_t inline_[kInline] = {};
};
static_assert(sizeof(vrFaceIndices) == 32, "a face's indices fit beside its counts in one cache line");

// A face's vertices prepared for a hardware device, made when a device first needs them: the
// software path never does, and the record (several hundred bytes) kept inside every face spread
// the faces it reads over eight times the memory.
class vrFaceDevice {
public:
    explicit operator bool() const { return record_.get() != nullptr; }
    vrStridedVertices& get() { return record_.make(); }
    // An empty record when none was made.
    const vrStridedVertices& get() const { return record_.get() ? *record_.get() : empty(); }
    vrStridedVertices* operator->() { return &get(); }
    const vrStridedVertices* operator->() const { return &get(); }

private:
    static const vrStridedVertices& empty()
    {
        static const vrStridedVertices none;
        return none;
    }
    vrOwnedCopy<vrStridedVertices> record_;
};

// One polygon of a segment node. Arrays are indexed by the face's own vertex order (0..vertexCount-1).
// What the software path reads of every face (counts, flags, material, level, brightness, plane,
// the indices) comes first, inside one cache line (the record is aligned to one); the rest is
// read only by faces that use it.
struct alignas(64) vrFace {
    uint16_t flags = 0;          // kFace* bits
    uint16_t serial = 0;         // value of the face serial counter when the face was read
    uint16_t vertexCount = 0;
    uint16_t uvSetCount = 0;     // coordinate sets per vertex in u and v (bits 8-15 of flags, +1 with kFaceOwnUV)
    int16_t material = 0;           // index into the module's material table
    // The second 16-bit value stored just before the material index: the face's texture detail
    // level (textured only above the context's level threshold; negative: only up to a distance).
    int16_t tag = 0;
    float brightness = 1.0f;        // 1 full light .. 0 dark; the flat level of an unlit face
    T_Plane plane;                  // through the first three vertices
    vrFaceIndices indices;          // vertexCount indices into the current vertex array
    std::vector<float> u, v;        // own coordinates, vertexCount x uvSetCount, vertex-major (kFaceOwnUV)
    std::vector<float> light;       // per-vertex intensities 0..1 (kFaceVertexLight without normals)
    float texelScale = 0.0f;        // first edge's length in space over its length in texture space
    std::vector<T_Vector> normals;  // per-vertex normals (kFaceVertexLight with kFaceLit)
    vrFaceDevice device;            // hardware-path vertices
};
static_assert(offsetof(vrFace, indices) + sizeof(vrFaceIndices) <= 64, "what every face reads in one cache line");

// One polygon of a rotating-outline node, horizontal at the node's base point.
struct vrRFace {
    uint16_t flags = 0;          // kFaceOwnUV and the extra-set bits
    uint16_t serial = 0;
    uint16_t vertexCount = 0;
    uint16_t uvSetCount = 0;
    std::vector<float> u, v;     // own coordinates (kFaceOwnUV)
    std::vector<float> a, b;     // offsets across and along from the base point
    std::vector<float> c;        // optional third offsets (along the viewing direction)
    float texelScale = 0.0f;
    uint16_t material = 0;
    uint16_t tag = 0;
    uint32_t reserved = 0;
};

// One convex polygon of a test node.
struct vrCFace {
    uint16_t reserved = 0;
    uint16_t pointCount = 0;
    std::vector<T_Vector> points;
    T_Vector centre;
    double radius = 0.0;
    T_Plane plane;
};
