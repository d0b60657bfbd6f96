// try_cabinet: the cabinet facts, the decoder's notifications as lines, and
// the dump of each entry from memory.
#include "dumper/cabinet.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "dumper/certificate.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "platform/cabinet/cabinet.h"

namespace binspy {

namespace {

namespace cab = xr::cabinet;

class Notifications : public cab::Handler {
public:
    Notifications(const FileEntry& file, std::string path) : file_(file), path_(std::move(path)) {}
    ~Notifications() override {
        for (auto& m : mappings_) sys::unmap_file(*m);
    }

    bool open(const std::string& path, std::span<const std::uint8_t>& bytes) override {
        if (path == path_) {  // the cabinet being dumped: its view is at hand
            auto all = file_.view.tail(0);
            bytes = all;
            return true;
        }
        std::string native = path;
        for (char& c : native)
            if (c == '\\') c = '/';
        auto m = std::make_unique<sys::Mapping>();
        if (sys::map_file(native, *m) != 0) return false;
        bytes = {m->data, static_cast<std::size_t>(m->size)};
        mappings_.push_back(std::move(m));
        return true;
    }

    void new_cabinet(std::span<const std::uint8_t> cabinet, std::span<const std::uint8_t> reserve) override {
        if (reserve.empty()) return;
        Output& o = out();
        o.print("%8hX header reserved size\n", static_cast<unsigned short>(reserve.size()));
        if (options().security && reserve.size() == 20) {
            const ByteView r(reserve.data(), reserve.size());
            o.print("%8X unknown (revision? + size?)\n", r.u32(0));
            o.print("%8X file offset to signing info\n", r.u32(4));
            o.print("%8X size of signing info\n", r.u32(8));
            o.print("%8X unknown\n", r.u32(12));
            o.print("%8X unknown\n", r.u32(16));
            dump_asn1(ByteView(cabinet.data(), cabinet.size()), r.u32(4), r.u32(8));
        }
        o.print("\n");
    }

    void new_folder(std::size_t reserve_size) override {
        if (reserve_size != 0) out().print("%8hX folder reserved size\n", static_cast<unsigned short>(reserve_size));
    }

    void partial_file(const std::string& name, const std::string& cabinet, const std::string& disk) override {
        Output& o = out();
        o.print("\nPARTIAL FILE\n");
        o.print("name of continued file = %s\n", name.c_str());
        o.print("name of cabinet where file starts = %s\n", cabinet.c_str());
        o.print("name of disk where file starts = %s\n", disk.c_str());
    }

    bool copy_file(const cab::Entry& e) override {
        // The size is unsigned 32-bit: printed in full on every system, where
        // a 32-bit long would show sizes from 2 GB on as negative numbers.
        out().print("cabinet entry = %-12s  %s  %s %8lld\n", e.name.c_str(), cabinet_date_text(e.date, e.time).c_str(),
                    cabinet_attribute_text(e.attributes).c_str(), static_cast<long long>(e.size));
        return true;
    }

    void close_file(const cab::Entry&, std::span<const std::uint8_t> data) override {
        FileEntry member;  // no path: no "Dump of" or "File type" lines
        member.size = data.size();
        member.view = ByteView(data.data(), data.size());
        // A damaged member ends its own dump, not the cabinet's.
        try {
            if (!try_image(member) && options().wceload) try_wceload(member);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            report_message(table_error(kMsgInternalError), "main");
        }
    }

    void next_cabinet(const std::string& name, const std::string& disk) override {
        Output& o = out();
        o.print("\nNEXT CABINET\n");
        o.print("name of next cabinet where file continues = %s\n", name.c_str());
        o.print("name of next disk where file continues = %s\n", disk.c_str());
    }

    void copy_failed(const cab::Entry&) override { report_message(table_error(kMsgInternalError), "FDICopy"); }

private:
    const FileEntry& file_;
    std::string path_;
    std::vector<std::unique_ptr<sys::Mapping>> mappings_;
};

}  // namespace

std::string cabinet_date_text(std::uint16_t date, std::uint16_t time) {
    std::tm local{};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 15) - 1;
    local.tm_mday = date & 31;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 63;
    local.tm_sec = (time & 31) * 2;
    local.tm_isdst = -1;
    // Fields out of their ranges name no time (mktime would roll them over).
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 || local.tm_min > 59 ||
        local.tm_sec > 59)
        return {};
    const int wanted_day = local.tm_mday;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1) || local.tm_mday != wanted_day) return {};  // such as 31 February
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2d %2.2d.%2.2d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min);
    return text;
}

std::string cabinet_attribute_text(std::uint16_t a) {
    std::string t = "----";
    if (a & 0x01) t[0] = 'r';
    if (a & 0x02) t[1] = 'h';
    if (a & 0x04) t[2] = 's';
    if (a & 0x20) t[3] = 'a';
    return t;
}

int try_cabinet(FileEntry& e) {
    const ByteView& f = e.view;
    if (!f.has(0, 9) || std::memcmp(f.bytes(0, 8).data(), "MSCF\0\0\0\0", 8) != 0) return 0;
    Output& o = out();
    o.print("\nFile type: CAB\n");

    cab::Decoder decoder;
    if (!decoder.ok()) {
        report_message(table_error(kMsgInternalError), "FDICreate");
        return 1;
    }
    cab::Facts facts;
    if (!cab::test_cabinet(f.tail(0), facts)) return 0;
    o.print("\nCABINET FILE\n");
    o.print("%8X size of file\n", facts.size);
    o.print("%8hX number of folders\n", facts.folders);
    o.print("%8hX number of files\n", facts.files);
    o.print("%8hX set ID\n", facts.set_id);
    o.print("%8hX number in set\n", facts.number_in_set);
    if (facts.has_reserve) o.print("reserved area in cabinet\n");
    if (facts.has_previous) o.print("chained to previous cabinet\n");
    if (facts.has_next) o.print("chained to next cabinet\n");
    o.print("\n");

    // The folder part keeps its separator; the next cabinets of a set are
    // looked for beside this one.
    const std::size_t cut = e.path.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string() : e.path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? e.path : e.path.substr(cut + 1);
    Notifications notifications(e, dir + name);
    if (!decoder.copy(name, dir, notifications)) report_message(table_error(kMsgInternalError), "FDICopy");
    return 1;
}

}  // namespace binspy
