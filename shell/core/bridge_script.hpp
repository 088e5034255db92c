#pragma once
// The page bridge, present from document start in every frame of the front-end origin. Calls
// travel as POSTs to the shell's own scheme, so the engine, not the page, states the calling
// frame's origin. Every backend injects the same script and serves the same scheme.
namespace tessel {

inline constexpr const char* BRIDGE_SCHEME = "tessel";

inline constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  if (window.__TESSEL__) return;
  const listeners = new Map();  // event name -> Map(listener id -> handler)
  let nextId = 1;

  // The engine holds every call's body in the app until it is answered: a page's calls wait
  // here while 64 MiB of its earlier ones are still out.
  const MAX_OUT = 64 * 1024 * 1024;
  let out = 0;
  const waiting = [];

  async function invoke(command, args = {}) {
    const sent = JSON.stringify(args === undefined ? {} : args);
    while (out > 0 && out + sent.length > MAX_OUT) await new Promise((go) => waiting.push(go));
    out += sent.length;
    let response;
    try {
      response = await fetch('tessel://ipc/' + encodeURIComponent(String(command)), { method: 'POST', body: sent });
    } catch (err) {
      throw 'the native side did not answer: ' + String(err && err.message || err);
    } finally {
      out -= sent.length;
      for (const go of waiting.splice(0)) go();
    }
    const body = await response.json();
    if (!response.ok) throw body;
    return body;
  }

  async function listen(event, handler) {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    // Registered here first, so an event that arrives as soon as the native side knows the
    // listener is not lost.
    listeners.get(event).set(id, handler);
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (err) {
      listeners.get(event).delete(id);
      throw err;
    }
    return () => {
      listeners.get(event)?.delete(id);
      return invoke('plugin:event|unlisten', { event, eventId: id });
    };
  }

  function dispatch(event, payload) {
    for (const [id, handler] of listeners.get(event) ?? []) {
      try { handler({ event, id, payload }); } catch (err) { console.error(err); }
    }
  }

  Object.defineProperty(window, '__TESSEL__', {
    value: Object.freeze({ invoke, listen, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";

}  // namespace tessel
