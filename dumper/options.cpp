#include "dumper/options.h"

namespace binspy {

DumpOptions& options() {
    static DumpOptions instance;
    return instance;
}

}  // namespace binspy
