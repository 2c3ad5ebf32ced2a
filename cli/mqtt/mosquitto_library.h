#pragma once

#include <mosquitto.h>

#include <string>

namespace orvell::cli {

// The functions of libmosquitto the broker session calls, each of the type the library's
// header gives it. The library (with the TLS libraries it brings) is opened only when a
// watch publishes, so that every other start of orvell-cli goes without it.
struct MosquittoLibrary {
    decltype(&::mosquitto_lib_init) libInit;
    decltype(&::mosquitto_new) create;
    decltype(&::mosquitto_destroy) destroy;
    decltype(&::mosquitto_threaded_set) threadedSet;
    decltype(&::mosquitto_max_inflight_messages_set) maxInflightMessagesSet;
    decltype(&::mosquitto_int_option) intOption;
    decltype(&::mosquitto_connect_callback_set) connectCallbackSet;
    decltype(&::mosquitto_disconnect_callback_set) disconnectCallbackSet;
    decltype(&::mosquitto_publish_callback_set) publishCallbackSet;
    decltype(&::mosquitto_log_callback_set) logCallbackSet;
    decltype(&::mosquitto_will_set) willSet;
    decltype(&::mosquitto_username_pw_set) usernamePwSet;
    decltype(&::mosquitto_tls_set) tlsSet;
    decltype(&::mosquitto_connect_async) connectAsync;
    decltype(&::mosquitto_reconnect_async) reconnectAsync;
    decltype(&::mosquitto_disconnect) disconnect;
    decltype(&::mosquitto_socket) socket;
    decltype(&::mosquitto_want_write) wantWrite;
    decltype(&::mosquitto_loop_read) loopRead;
    decltype(&::mosquitto_loop_write) loopWrite;
    decltype(&::mosquitto_loop_misc) loopMisc;
    decltype(&::mosquitto_publish) publish;
    decltype(&::mosquitto_strerror) strerror;
    decltype(&::mosquitto_connack_string) connackString;
};

// The library, opened and initialised at the first call; nothing and the reason in `problem`
// when it cannot be loaded or lacks one of the functions.
const MosquittoLibrary* mosquittoLibrary(std::string& problem);

}  // namespace orvell::cli
