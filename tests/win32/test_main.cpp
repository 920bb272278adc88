// The Windows tests' entry point: aware of the density and COM on this thread, as the
// program has them.

#include <gtest/gtest.h>
#include <objbase.h>

#include "app/win32/dpi.h"
#include "tests/win32/screen.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) infusotto::testing::screen::arguments().emplace_back(argv[i]);
    infusotto::win32::become_dpi_aware();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
