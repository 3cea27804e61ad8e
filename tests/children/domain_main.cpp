// The helper for bodies without Qt: the watcher alone, the atomic write.
#include "tests/children/child.h"

int main(int argc, char** argv) { return orvek::teste::rodar_filho(argc, argv); }
