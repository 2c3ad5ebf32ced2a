/*
 * Loads the MQTT client library at run time and fills a table of pointers to its functions. The
 * first call of mosquittoLibrary() does the work, and its outcome, good or bad, serves every later
 * call. A table is handed out only once all its functions were found and the library's own
 * initialisation was called.
 */
#include "cli/mqtt/mosquitto_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace orvell::cli {

namespace {

// By its soname, as the system's loader finds it; never a path from outside.
constexpr const char* kSoname = "libmosquitto.so.1";

// dlsym() gives an untyped pointer, cast here to the field's type; a name the library lacks gives
// null and so false.
template <typename Function>
bool bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// The field gets the type of the function named, so that a field bound to the wrong
// function does not compile.
#define ORVELL_BIND(field, function) \
    bind<decltype(&::function)>(handle, #function, library.field)

// The library's functions; the reason when they cannot be had. It stays loaded to the end.
std::optional<MosquittoLibrary> load(std::string& problem) {
    // RTLD_NOW resolves the library's own symbols at once, so an unresolved one fails here with a
    // message and not in the middle of a session. RTLD_LOCAL keeps its names from serving
    // libraries loaded later.
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        problem = std::string("--mqtt: the MQTT client library ") + kSoname +
                  " cannot be loaded (" + dlerror() + ")";
        return std::nullopt;
    }
    MosquittoLibrary library{};
    const bool bound = ORVELL_BIND(libInit, mosquitto_lib_init) &&
                       ORVELL_BIND(create, mosquitto_new) &&
                       ORVELL_BIND(destroy, mosquitto_destroy) &&
                       ORVELL_BIND(threadedSet, mosquitto_threaded_set) &&
                       ORVELL_BIND(maxInflightMessagesSet, mosquitto_max_inflight_messages_set) &&
                       ORVELL_BIND(intOption, mosquitto_int_option) &&
                       ORVELL_BIND(connectCallbackSet, mosquitto_connect_callback_set) &&
                       ORVELL_BIND(disconnectCallbackSet, mosquitto_disconnect_callback_set) &&
                       ORVELL_BIND(publishCallbackSet, mosquitto_publish_callback_set) &&
                       ORVELL_BIND(logCallbackSet, mosquitto_log_callback_set) &&
                       ORVELL_BIND(willSet, mosquitto_will_set) &&
                       ORVELL_BIND(usernamePwSet, mosquitto_username_pw_set) &&
                       ORVELL_BIND(tlsSet, mosquitto_tls_set) &&
                       ORVELL_BIND(connectAsync, mosquitto_connect_async) &&
                       ORVELL_BIND(reconnectAsync, mosquitto_reconnect_async) &&
                       ORVELL_BIND(disconnect, mosquitto_disconnect) &&
                       ORVELL_BIND(socket, mosquitto_socket) &&
                       ORVELL_BIND(wantWrite, mosquitto_want_write) &&
                       ORVELL_BIND(loopRead, mosquitto_loop_read) &&
                       ORVELL_BIND(loopWrite, mosquitto_loop_write) &&
                       ORVELL_BIND(loopMisc, mosquitto_loop_misc) &&
                       ORVELL_BIND(publish, mosquitto_publish) &&
                       ORVELL_BIND(strerror, mosquitto_strerror) &&
                       ORVELL_BIND(connackString, mosquitto_connack_string);
    if (!bound) {
        // The && chain stopped at the first function not found, so dlerror() tells of that one. It
        // is read before dlclose(), which could replace the message.
        problem = std::string("--mqtt: the MQTT client library ") + kSoname +
                  " lacks a function this program needs (" + dlerror() + ")";
        dlclose(handle);
        return std::nullopt;
    }
    // Comes before the table is given out, as the library wants its initialisation ahead of other
    // calls.
    library.libInit();
    return library;
}

#undef ORVELL_BIND

}  // namespace

const MosquittoLibrary* mosquittoLibrary(std::string& problem) {
    // Static like the result, because load() runs only once and a later caller still needs the
    // text of a failure. It stands first since the initialiser of the next line writes to it.
    // Threads that arrive during that initialisation wait for it to end.
    static std::string reason;
    static const std::optional<MosquittoLibrary> library = load(reason);
    if (!library) {
        problem = reason;
        return nullptr;
    }
    // Points into the static, so callers may keep it while the program runs; on this path
    // `problem` is left as it was.
    return &*library;
}

}  // namespace orvell::cli
