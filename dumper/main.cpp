#include "dumper/driver.h"

int main(int argc, char** argv) { return binspy::run_dumper(argc, argv); }
