// File kinds whose dumps are not here yet. Each test is already tried in its
// place, so the order of the tests and the "Unrecognized file format." path
// behave as they will; a test claims its file once its dump moves in (and its
// owner moves it out of this file).
#include "dumper/driver.h"
#include "dumper/filekinds.h"

namespace binspy {
}  // namespace binspy
