#include "tests/win32/import_patch.h"

#include <cstring>

namespace infusotto::testing {

namespace {

void write_slot(void** slot, void* value) {
    DWORD was = 0;
    // The table may lie in a read-only page, so it is made writable for this one store and then
    // gets its former protection back. If that is refused, the slot keeps its value.
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &was)) return;
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), was, &was);
}

// The import table's slot through which this program calls `function` of `dll`.
void** import_slot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (entry->OriginalFirstThunk == 0 || _stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0)
            continue;
        // The names come from the lookup table; the addresses the calls use, from the
        // address table beside it.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

}  // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* stand_in) : m_slot(import_slot(dll, function)) {
    if (m_slot == nullptr) return;
    // Read before the slot is overwritten, since the destructor has no other source for the real
    // address.
    m_original = *m_slot;
    write_slot(m_slot, stand_in);
}

ImportPatch::~ImportPatch() {
    if (m_slot != nullptr) write_slot(m_slot, m_original);
}

}  // namespace infusotto::testing
