#pragma once
// The two user scripts that carry page messages to the "native" handler.
//
// The handler lives in an isolated script world that the page cannot reach. A relay in that
// world, in every frame, learns from its own (unforgeable) view of the frame tree whether its
// frame is the top one and says so with every message. The page's main world gets
// window.webkit.messageHandlers.native from a small shim that talks to the relay through DOM
// events of its own document.

namespace gwpp::gtk {

inline constexpr const char* bridge_world = "gwpp-bridge";
inline constexpr const char* handler_name = "native";

inline constexpr const char* bridge_relay_script = R"JS((() => {
  const topFrame = window.top === window;
  const handler = window.webkit.messageHandlers.native;
  const answer = (detail) =>
    document.dispatchEvent(new CustomEvent('gwpp-native-reply', { detail: JSON.stringify(detail) }));
  document.addEventListener('gwpp-native-request', (event) => {
    if (typeof event.detail !== 'string') return;
    let request;
    try { request = JSON.parse(event.detail); } catch { return; }
    if (!request || typeof request.id !== 'number') return;
    const body = 'message' in request ? request.message : null;
    handler.postMessage({ topFrame, body }).then(
      (value) => answer({ id: request.id, value }),
      (error) => answer({ id: request.id, error: String(error && error.message) }));
  });
})();)JS";

inline constexpr const char* bridge_shim_script = R"JS((() => {
  const waiting = new Map();
  let next = 0;
  document.addEventListener('gwpp-native-reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const reply = JSON.parse(event.detail);
    const entry = waiting.get(reply.id);
    if (!entry) return;
    waiting.delete(reply.id);
    if ('error' in reply) entry.reject(new Error(reply.error));
    else entry.resolve(reply.value);
  });
  const native = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        waiting.set(id, { resolve, reject });
        let text;
        try { text = JSON.stringify({ id, message }); } catch { text = JSON.stringify({ id, message: null }); }
        if (text === undefined) text = JSON.stringify({ id, message: null });
        document.dispatchEvent(new CustomEvent('gwpp-native-request', { detail: text }));
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ native }) }),
    configurable: false, writable: false,
  });
})();)JS";

} // namespace gwpp::gtk
