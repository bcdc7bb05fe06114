#include "lib/run.h"

// The command line is ignored.
int main() { velmora::run(); }
