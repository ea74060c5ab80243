// The main of the tests that share one manager per process.
#include "tests/runtime/TestManager.h"

int main(int argc, char** argv) { return testmanager::runAll(argc, argv); }
