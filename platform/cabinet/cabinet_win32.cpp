// Cabinets over the system's FDI. FDI decodes the folders and walks the file
// table; the header and file table are read as well (format.h) for
// what FDI does not hand on: each entry's folder index and the bytes of the
// header reserve. FDI reads cabinets and writes entries only through the
// stream callbacks below, so a cabinet is read from the caller's bytes and an
// entry grows in memory as it is decoded, never beyond its size.
//
// FDI ends the whole copy at the first entry it cannot decode. The copy here
// reports that entry as failed and starts FDI again, passing over the entries
// already reported, so one damaged entry costs only itself, as with every
// other backend. Handler calls are made from FDI's notifications, so anything
// a handler throws is caught there, FDI is told to stop, and the exception
// passes on once FDI has returned.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <fcntl.h>
#include <fdi.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

namespace xr::cabinet {

namespace {

// A set of more cabinets than this is taken as a loop of names.
constexpr std::size_t kMaxCabinetsInSet = 64;
constexpr INT_PTR kEntryHandle = 0xFFFF;  // the memory entry

struct Stream {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// One copy: what FDI's callbacks reach through the context (FDI passes the
// user pointer to notifications only, so the stream callbacks find it in a
// thread-local slot).
struct Copy {
    Handler* handler = nullptr;
    std::string dir;
    // Every cabinet of the set that was opened, by the path FDI asked for.
    std::map<std::string, Cabinet> cabinets;
    std::deque<Stream> streams;  // handle = index + 1
    const Cabinet* first = nullptr;
    const Cabinet* last_opened = nullptr;
    std::set<const Cabinet*> announced;  // cabinets already reported to the handler
    bool set_broken = false;          // a next cabinet could not be joined
    // Walk of the first cabinet's file table, in FDI's order.
    std::size_t next_record = 0;
    std::size_t skip_through = 0;  // records [0, skip_through) were reported in an earlier pass
    std::size_t folder = SIZE_MAX;
    const FileRecord* current = nullptr;  // the entry being decoded
    std::vector<std::uint8_t> data;
    bool out_of_memory = false;
    bool restart = false;  // FDI was stopped after an entry that failed
    std::exception_ptr thrown;
};

thread_local Copy* t_copy = nullptr;

void* DIAMONDAPI fdi_alloc(ULONG bytes) { return std::malloc(bytes); }
void DIAMONDAPI fdi_free(void* p) { std::free(p); }

INT_PTR DIAMONDAPI fdi_open(char* path, int flags, int) {
    Copy* c = t_copy;
    if (!c || (flags & (_O_WRONLY | _O_RDWR | _O_CREAT))) return -1;
    auto known = c->cabinets.find(path);
    if (known == c->cabinets.end()) {
        if (c->set_broken || c->cabinets.size() >= kMaxCabinetsInSet) return -1;
        std::span<const std::uint8_t> bytes;
        Cabinet cab;
        bool ok = false;
        try {
            ok = c->handler->open(path, bytes) && read_cabinet(bytes, cab);
        } catch (...) {
            c->thrown = std::current_exception();
            return -1;
        }
        if (!ok) {
            c->set_broken = true;
            return -1;
        }
        known = c->cabinets.emplace(path, std::move(cab)).first;
    }
    c->last_opened = &known->second;
    c->streams.push_back({known->second.bytes, 0});
    return static_cast<INT_PTR>(c->streams.size());
}

Stream* stream_of(INT_PTR h) {
    Copy* c = t_copy;
    if (!c || h < 1 || static_cast<std::size_t>(h) > c->streams.size()) return nullptr;
    return &c->streams[static_cast<std::size_t>(h - 1)];
}

UINT DIAMONDAPI fdi_read(INT_PTR h, void* buffer, UINT bytes) {
    Stream* s = stream_of(h);
    if (!s) return static_cast<UINT>(-1);
    const std::size_t n = std::min<std::size_t>(bytes, s->bytes.size() - s->position);
    std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
    return static_cast<UINT>(n);
}

UINT DIAMONDAPI fdi_write(INT_PTR h, void* buffer, UINT bytes) {
    Copy* c = t_copy;
    if (!c || h != kEntryHandle || !c->current) return static_cast<UINT>(-1);
    if (bytes > c->current->entry.size - c->data.size()) return static_cast<UINT>(-1);
    try {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        c->data.insert(c->data.end(), p, p + bytes);
    } catch (const std::bad_alloc&) {
        c->out_of_memory = true;
        return static_cast<UINT>(-1);
    }
    return bytes;
}

int DIAMONDAPI fdi_close(INT_PTR h) { return h == kEntryHandle || stream_of(h) ? 0 : -1; }

LONG DIAMONDAPI fdi_seek(INT_PTR h, LONG distance, int from) {
    Stream* s = stream_of(h);
    if (!s) return -1;
    long long to = distance;
    if (from == SEEK_CUR) to += static_cast<long long>(s->position);
    else if (from == SEEK_END) to += static_cast<long long>(s->bytes.size());
    else if (from != SEEK_SET) return -1;
    if (to < 0 || to > static_cast<long long>(s->bytes.size())) return -1;
    s->position = static_cast<std::size_t>(to);
    return static_cast<LONG>(to);
}

// The next record of the first cabinet's file table that FDI's notification
// stands for: FDI walks the table in order.
const FileRecord* take_record(Copy& c, const char* name) {
    while (c.next_record < c.first->files.size()) {
        const FileRecord& r = c.first->files[c.next_record++];
        if (r.entry.name == name) return &r;
    }
    return nullptr;
}

bool already_reported(const Copy& c) { return c.next_record <= c.skip_through; }

INT_PTR notify(Copy& c, FDINOTIFICATIONTYPE type, FDINOTIFICATION* n) {
    switch (type) {
        case fdintCABINET_INFO:
            // Each cabinet FDI opens: the first was announced before the copy.
            if (c.last_opened && c.announced.insert(c.last_opened).second)
                c.handler->new_cabinet(c.last_opened->bytes, c.last_opened->header_reserve);
            return 0;
        case fdintPARTIAL_FILE: {
            take_record(c, n->psz1);
            if (!already_reported(c)) c.handler->partial_file(n->psz1, n->psz2, n->psz3);
            return 0;
        }
        case fdintCOPY_FILE: {
            const FileRecord* r = take_record(c, n->psz1);
            if (!r || already_reported(c)) return 0;
            if (!c.handler->copy_file(r->entry)) return 0;
            const std::size_t this_folder = r->folder == kToNext ? c.first->facts.folders - 1u : r->folder;
            if (this_folder != c.folder) {
                c.folder = this_folder;
                c.handler->new_folder(c.first->folder_reserve);
            }
            if (r->entry.size > kMaxEntryInMemory) {
                c.handler->copy_failed(r->entry);
                return 0;
            }
            c.current = r;
            c.data.clear();
            c.data.shrink_to_fit();
            return kEntryHandle;
        }
        case fdintCLOSE_FILE_INFO: {
            const FileRecord* r = c.current;
            c.current = nullptr;
            if (!r) return TRUE;
            c.skip_through = c.next_record;
            if (c.data.size() != r->entry.size) {
                // Closed short: the decoder gave up inside the entry. FDI is
                // stopped here and started again after it.
                c.handler->copy_failed(r->entry);
                c.restart = true;
                return -1;
            }
            c.handler->close_file(r->entry, c.data);
            return TRUE;
        }
        case fdintNEXT_CABINET: {
            // FDI asks again with an error when the cabinet it was told of
            // cannot be opened or does not continue this one: the set is
            // broken there, and every entry that needs it fails.
            if (n->fdie != FDIERROR_NONE || c.set_broken) {
                c.set_broken = true;
                return -1;
            }
            const std::string path = c.dir + n->psz1;
            if (!c.cabinets.count(path)) c.handler->next_cabinet(n->psz1, n->psz2);
            return 0;
        }
        default:
            return 0;
    }
}

INT_PTR DIAMONDAPI on_notify(FDINOTIFICATIONTYPE type, FDINOTIFICATION* n) {
    Copy& c = *static_cast<Copy*>(n->pv);
    if (c.thrown) return -1;
    try {
        return notify(c, type, n);
    } catch (...) {
        c.thrown = std::current_exception();
        return -1;
    }
}

}  // namespace

struct Decoder::Impl {
    HFDI fdi = nullptr;
    ERF erf{};
};

Decoder::Decoder() {
    Impl* impl = new (std::nothrow) Impl;
    if (!impl) return;
    impl->fdi = ::FDICreate(fdi_alloc, fdi_free, fdi_open, fdi_read, fdi_write, fdi_close, fdi_seek, cpu80386,
                            &impl->erf);
    if (!impl->fdi) {
        delete impl;
        return;
    }
    impl_ = impl;
}

Decoder::~Decoder() {
    if (!impl_) return;
    ::FDIDestroy(impl_->fdi);
    delete impl_;
}

bool Decoder::copy(const std::string& name, const std::string& dir, Handler& handler) {
    if (!impl_) return false;
    Copy c;
    c.handler = &handler;
    c.dir = dir;
    const std::string path = dir + name;
    std::span<const std::uint8_t> bytes;
    Cabinet first;
    if (!handler.open(path, bytes) || !read_cabinet(bytes, first)) return false;
    c.first = &c.cabinets.emplace(path, std::move(first)).first->second;
    c.announced.insert(c.first);
    handler.new_cabinet(c.first->bytes, c.first->header_reserve);

    struct Slot {
        Copy* before;
        explicit Slot(Copy* c) : before(t_copy) { t_copy = c; }
        ~Slot() { t_copy = before; }
    } slot(&c);

    std::string cab_name = name, cab_dir = dir;
    for (;;) {
        c.next_record = 0;
        c.current = nullptr;
        c.restart = false;
        c.streams.clear();
        const bool ok = ::FDICopy(impl_->fdi, cab_name.data(), cab_dir.data(), 0, on_notify, nullptr, &c);
        if (c.thrown) std::rethrow_exception(c.thrown);
        if (c.out_of_memory) throw std::bad_alloc();
        if (ok) return true;
        if (c.current) {
            // The entry being decoded failed: report it and go on after it.
            handler.copy_failed(c.current->entry);
            c.skip_through = c.next_record;
            continue;
        }
        if (c.restart) continue;
        // FDI gave up between entries: on the cabinet itself when nothing
        // was reported yet, else on what follows the entries reported.
        return c.skip_through != 0;
    }
}

}  // namespace xr::cabinet
