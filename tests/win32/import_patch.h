#pragma once
// A system function replaced for this test program's own calls while the patch lives: its
// slot in the executable's import table points at the stand-in, then back. The backend is
// linked into the test program, so its calls go through that table too.

#include <windows.h>

namespace infusotto::testing {

class ImportPatch {
public:
    // `dll` as the import table names it ("winmm.dll", any case); `function` by name.
    ImportPatch(const char* dll, const char* function, void* stand_in);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False where the program imports no such function: its calls go elsewhere.
    bool applied() const { return m_slot != nullptr; }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

}  // namespace infusotto::testing
