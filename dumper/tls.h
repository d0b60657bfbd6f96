// The thread-storage directory of an image and the callbacks it lists.
#pragma once
#include "dumper/context.h"

namespace binspy {

// Prints with options().tls, for images with a thread-storage directory.
void dump_tls(const DumpContext& ctx);

}  // namespace binspy
