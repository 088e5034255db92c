#include "app/lifecycle.hpp"

// The command line is ignored: everything the program needs is compiled in.
int main() { return tessel::run_with(tessel::make_desktop_backend()); }
