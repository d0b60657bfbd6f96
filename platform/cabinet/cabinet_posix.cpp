// Cabinets over the system's cabinet-reading library. The library decodes the
// folders; the header and file table are read as well (format.h),
// because the copy reports what the library does not keep: each entry's
// folder index, its MS-DOS date and time as stored, and the bytes of the
// header reserve. The library reads
// cabinets and writes entries only through the memory streams below, so a
// cabinet is read from the caller's bytes and an entry grows in memory as it
// is decoded, never beyond its size.
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

#include <mspack.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <set>
#include <vector>

namespace xr::cabinet {

namespace {

// A set of more cabinets than this is taken as a loop of names.
constexpr int kMaxCabinetsInSet = 64;

// The library's view of the world: cabinets are read from the bytes the
// handler gave, the one entry being decoded is written to memory.
struct Stream {
    bool writer = false;
    std::span<const std::uint8_t> bytes;  // reader
    std::size_t position = 0;
    std::vector<std::uint8_t>* out = nullptr;  // writer
    std::uint64_t limit = 0;
    bool* out_of_memory = nullptr;
};

struct System {
    mspack_system base;  // first: the library hands back a pointer to it
    std::deque<std::span<const std::uint8_t>>* cabinets = nullptr;
    std::vector<std::uint8_t>* entry = nullptr;
    std::uint64_t entry_limit = 0;
    bool out_of_memory = false;
};

constexpr const char* kEntryName = "entry";

mspack_file* stream_open(mspack_system* self, const char* name, int mode) {
    System* sys = reinterpret_cast<System*>(self);
    Stream* s = new (std::nothrow) Stream;
    if (!s) return nullptr;
    if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(name, kEntryName) == 0 && sys->entry) {
        s->writer = true;
        s->out = sys->entry;
        s->limit = sys->entry_limit;
        s->out_of_memory = &sys->out_of_memory;
    } else if (mode == MSPACK_SYS_OPEN_READ) {
        char* end = nullptr;
        const unsigned long index = std::strtoul(name, &end, 10);
        if (*name == 0 || *end != 0 || index >= sys->cabinets->size()) {
            delete s;
            return nullptr;
        }
        s->bytes = (*sys->cabinets)[index];
    } else {
        delete s;
        return nullptr;
    }
    return reinterpret_cast<mspack_file*>(s);
}

// The library may hand any of these a null file (it does so for a stored
// folder whose first data block is empty, having opened nothing): no callback
// trusts its file, and a null one fails the call, which fails the entry.
void stream_close(mspack_file* f) { delete reinterpret_cast<Stream*>(f); }

int stream_read(mspack_file* f, void* buffer, int bytes) {
    Stream* s = reinterpret_cast<Stream*>(f);
    if (!s || !buffer || s->writer || bytes < 0) return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes), s->bytes.size() - s->position);
    std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
    return static_cast<int>(n);
}

int stream_write(mspack_file* f, void* buffer, int bytes) {
    Stream* s = reinterpret_cast<Stream*>(f);
    if (!s || !buffer || !s->writer || bytes < 0) return -1;
    if (static_cast<std::uint64_t>(bytes) > s->limit - s->out->size()) return -1;
    try {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        s->out->insert(s->out->end(), p, p + bytes);
    } catch (const std::bad_alloc&) {
        *s->out_of_memory = true;
        return -1;
    }
    return bytes;
}

int stream_seek(mspack_file* f, off_t offset, int mode) {
    Stream* s = reinterpret_cast<Stream*>(f);
    if (!s || s->writer) return -1;
    const off_t size = static_cast<off_t>(s->bytes.size());
    off_t to = offset;
    if (mode == MSPACK_SYS_SEEK_CUR) to += static_cast<off_t>(s->position);
    else if (mode == MSPACK_SYS_SEEK_END) to += size;
    else if (mode != MSPACK_SYS_SEEK_START) return -1;
    if (to < 0 || to > size) return -1;
    s->position = static_cast<std::size_t>(to);
    return 0;
}

off_t stream_tell(mspack_file* f) {
    Stream* s = reinterpret_cast<Stream*>(f);
    if (!s) return -1;
    return static_cast<off_t>(s->writer ? s->out->size() : s->position);
}

void stream_message(mspack_file*, const char*, ...) {}
void* system_alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void system_free(void* p) { std::free(p); }
void system_copy(void* from, void* to, size_t bytes) { std::memmove(to, from, bytes); }

}  // namespace

struct Decoder::Impl {
    System system{};
    mscab_decompressor* library = nullptr;
};

Decoder::Decoder() {
    Impl* impl = new (std::nothrow) Impl;
    if (!impl) return;
    mspack_system& b = impl->system.base;
    b.open = stream_open;
    b.close = stream_close;
    b.read = stream_read;
    b.write = stream_write;
    b.seek = stream_seek;
    b.tell = stream_tell;
    b.message = stream_message;
    b.alloc = system_alloc;
    b.free = system_free;
    b.copy = system_copy;
    b.null_ptr = nullptr;
    impl->library = mspack_create_cab_decompressor(&b);
    if (!impl->library) {
        delete impl;
        return;
    }
    impl_ = impl;
}

Decoder::~Decoder() {
    if (!impl_) return;
    mspack_destroy_cab_decompressor(impl_->library);
    delete impl_;
}

bool Decoder::copy(const std::string& name, const std::string& dir, Handler& handler) {
    if (!impl_) return false;
    mscab_decompressor* lib = impl_->library;
    System& sys = impl_->system;

    // Every cabinet of the set that was opened, in order; the library keeps
    // pointers to their names, so both live until the end of the copy.
    std::deque<std::span<const std::uint8_t>> bytes;
    std::deque<std::string> stream_names;
    std::deque<Cabinet> cabinets;
    std::set<std::string> opened;
    sys.cabinets = &bytes;
    sys.entry = nullptr;

    // Closing the first cabinet of a set frees the whole set.
    struct SetCloser {
        mscab_decompressor* lib;
        mscabd_cabinet* first = nullptr;
        ~SetCloser() {
            if (first) lib->close(lib, first);
        }
    } set{lib};

    auto open_cabinet = [&](const std::string& path, mscabd_cabinet** opened_cab) -> Cabinet* {
        std::span<const std::uint8_t> b;
        if (!opened.insert(path).second || !handler.open(path, b)) return nullptr;
        Cabinet c;
        if (!read_cabinet(b, c)) return nullptr;
        bytes.push_back(b);
        stream_names.push_back(std::to_string(bytes.size() - 1));
        *opened_cab = lib->open(lib, const_cast<char*>(stream_names.back().c_str()));
        if (!*opened_cab) return nullptr;
        cabinets.push_back(std::move(c));
        return &cabinets.back();
    };

    mscabd_cabinet* first_lib = nullptr;
    Cabinet* first = open_cabinet(dir + name, &first_lib);
    if (!first) return false;
    set.first = first_lib;
    handler.new_cabinet(first->bytes, first->header_reserve);

    mscabd_cabinet* last_lib = first_lib;
    Cabinet* last = first;
    bool set_broken = false;  // a next cabinet could not be joined: entries that need it fail
    // Joins the next cabinet of the set to the last one joined.
    auto join_next = [&]() -> bool {
        if (set_broken || !(last->flags & kNextFlag) || cabinets.size() >= std::size_t(kMaxCabinetsInSet))
            return false;
        handler.next_cabinet(last->next_name, last->next_disk);
        mscabd_cabinet* next_lib = nullptr;
        Cabinet* next = open_cabinet(dir + last->next_name, &next_lib);
        if (!next) {
            set_broken = true;
            return false;
        }
        if (lib->append(lib, last_lib, next_lib) != MSPACK_ERR_OK) {
            lib->close(lib, next_lib);
            set_broken = true;
            return false;
        }
        handler.new_cabinet(next->bytes, next->header_reserve);
        last_lib = next_lib;
        last = next;
        return true;
    };
    // True when the last cabinet joined holds an entry that came from the one
    // before and runs on into the next.
    auto last_continues = [&] {
        for (const FileRecord& r : last->files)
            if (r.folder == kPreviousAndNext) return true;
        return false;
    };

    std::vector<std::uint8_t> data;
    std::size_t folder = SIZE_MAX;
    const mscabd_file* cursor = nullptr;  // the library's entry matched last
    for (const FileRecord& r : first->files) {
        if (r.folder == kFromPrevious || r.folder == kPreviousAndNext) {
            handler.partial_file(r.entry.name, first->previous_name, first->previous_disk);
            continue;
        }
        if (!handler.copy_file(r.entry)) continue;
        const std::size_t this_folder = r.folder == kToNext ? first->facts.folders - 1u : r.folder;
        if (this_folder != folder) {
            folder = this_folder;
            handler.new_folder(first->folder_reserve);
        }
        if (r.entry.size > kMaxEntryInMemory) {
            handler.copy_failed(r.entry);
            continue;
        }
        if (r.folder == kToNext) {
            // The entry's data runs on into the next cabinet, and on through
            // every cabinet whose entries run in from before and on after.
            if (last == first) join_next();
            while (last != first && last_continues() && join_next()) {
            }
            cursor = nullptr;  // a join renews the library's entries
        }
        // The library's entry for this record: the next one in table order
        // with the same name, size and place in its folder.
        const mscabd_file* match = nullptr;
        for (const mscabd_file* f = cursor ? cursor->next : first_lib->files; f; f = f->next) {
            if (f->length == r.entry.size && f->offset == r.folder_offset && f->filename &&
                r.entry.name == f->filename) {
                match = f;
                break;
            }
        }
        if (!match) {
            handler.copy_failed(r.entry);
            continue;
        }
        cursor = match;
        data.clear();
        data.shrink_to_fit();
        sys.entry = &data;
        sys.entry_limit = r.entry.size;
        sys.out_of_memory = false;
        const int result = lib->extract(lib, const_cast<mscabd_file*>(match), kEntryName);
        sys.entry = nullptr;
        if (sys.out_of_memory) throw std::bad_alloc();
        if (result != MSPACK_ERR_OK) {
            handler.copy_failed(r.entry);
            continue;
        }
        handler.close_file(r.entry, data);
    }
    return true;
}

}  // namespace xr::cabinet
