// LD_PRELOADed into the program by the notification tests: every ca_context_play call is
// written as a JSON line to $INFUSOTTO_CANBERRA_LOG (its properties and what libcanberra
// answered), then handed to libcanberra itself.

#include <canberra.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The exported ca_context_play takes the library's place by name and walks the caller's key and
// value pairs once, filling both a property list and the JSON text. It plays the list through
// ca_context_play_full, a symbol not defined here, so the call is not caught again. The log line
// is written afterwards because it holds the result.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int ca_context_play(ca_context* context, uint32_t id, ...) {
    using PlayFull = int (*)(ca_context*, uint32_t, ca_proplist*, ca_finish_callback_t, void*);
    // RTLD_NEXT searches the libraries loaded after this one; the static keeps the address found
    // by the first call.
    static const auto play_full = reinterpret_cast<PlayFull>(dlsym(RTLD_NEXT, "ca_context_play_full"));
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS) return CA_ERROR_OOM;
    std::string fields;
    va_list args;
    va_start(args, id);
    // A null key ends the list, so no value is read after it.
    while (const char* key = va_arg(args, const char*)) {
        const char* value = va_arg(args, const char*);
        ca_proplist_sets(properties, key, value);
        fields += (fields.empty() ? "" : ", ") + quoted(key) + ": " + quoted(value);
    }
    va_end(args);
    const int result = play_full(context, id, properties, nullptr, nullptr);
    ca_proplist_destroy(properties);
    // With the variable unset the sound is still played, just not logged.
    if (const char* log = std::getenv("INFUSOTTO_CANBERRA_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "{\"props\": {%s}, \"result\": %d, \"error\": %s}\n", fields.c_str(), result,
                         quoted(ca_strerror(result)).c_str());
            std::fclose(f);
        }
    }
    return result;
}
