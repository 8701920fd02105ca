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

// Messages and replies cross as text: "<id>:<JSON>" from the shim; the relay posts "1" (top
// frame) or "0" followed by the JSON; the native side answers with the reply's JSON text; the
// relay hands back "<id>:v<JSON>", "<id>:e<error sentence>" or "<id>:u" (no value).
inline constexpr const char* bridge_relay_script = R"JS((() => {
  const frame = window.top === window ? '1' : '0';
  const handler = window.webkit.messageHandlers.native;
  document.addEventListener('gwpp-native-request', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    if (colon < 1) return;
    const id = detail.slice(0, colon);
    const answer = (text) =>
      document.dispatchEvent(new CustomEvent('gwpp-native-reply', { detail: id + ':' + text }));
    handler.postMessage(frame + detail.slice(colon + 1)).then(
      (value) => answer(typeof value === 'string' ? 'v' + value : 'u'),
      (error) => answer('e' + String(error && error.message)));
  });
})();)JS";

inline constexpr const char* bridge_shim_script = R"JS((() => {
  const waiting = new Map();
  let next = 0;
  document.addEventListener('gwpp-native-reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    const kind = detail[colon + 1];
    const payload = detail.slice(colon + 2);
    if (kind === 'e') entry.reject(new Error(payload));
    else if (kind !== 'v') entry.resolve(undefined);
    else {
      let value;
      try { value = JSON.parse(payload); } catch (error) { entry.reject(error); return; }
      entry.resolve(value);
    }
  });
  const native = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        waiting.set(id, { resolve, reject });
        let text;
        try { text = JSON.stringify(message); } catch { text = undefined; }
        if (text === undefined) text = 'null';
        document.dispatchEvent(new CustomEvent('gwpp-native-request', { detail: id + ':' + text }));
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ native }) }),
    configurable: false, writable: false,
  });
})();)JS";

} // namespace gwpp::gtk
