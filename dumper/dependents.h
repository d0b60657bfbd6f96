// The DLLs a file depends on: for images the names that the import,
// delay-import and bound-import directories give; for objects and archives
// the DLL names of their import headers and the default libraries that their
// linker directives name. Each name once (letter case aside), in the order
// found, under one heading per kind.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dumper/context.h"

namespace binspy {

class Dependents {
public:
    enum Kind { kImports, kDelayImports, kBoundImports, kImportHeaders, kDefaultLibraries, kKinds };

    void add(Kind kind, std::string_view name);
    // "DEPENDENTS" and each kind that holds a name, with its names.
    void print() const;

private:
    struct NoCaseHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct List {
        std::vector<std::string> names;  // in the order found
        std::unordered_set<std::string, NoCaseHash, NoCaseEqual> seen;
    };
    List lists_[kKinds];
};

// The import, delay-import and bound-import names of an image.
void collect_image_dependents(const DumpContext& ctx, Dependents& into);
// The default libraries named by an object's ".drectve" sections.
void collect_object_dependents(const DumpContext& ctx, Dependents& into);
// The DLL of a short import object (the data after its 20-byte header).
void collect_import_header_dependent(const ByteView& object, Dependents& into);

}  // namespace binspy
