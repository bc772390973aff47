// The script interface the shell injects into every page at document start,
// before the page's own scripts run: window.__BRIGHTQUILL__ with invoke and
// listen. The shell embeds this file as it stands and fills in, once each, the
// five upper-case names in double underscores below: the window's label, its
// page key, the raw-body commands, the byte route and the page key's header,
// each written as JSON.
(() => {
  "use strict";
  const label = __LABEL__;
  const key = __KEY__;
  const rawBody = new Set(__RAW_BODY__);
  const channel = window.webkit.messageHandlers.brightquill;
  // Taken before the page runs, so page code never sees a message with the key.
  const send = channel.postMessage.bind(channel);
  const fetchNow = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();
  const argsOf = (args) => (args === undefined || args === null ? {} : args);
  const post = (command, args) =>
    send('{"key":"' + key + '",' + stringify({ command, args: argsOf(args) }).substring(1));
  // Raw-body commands are fetched from the byte route: an ArrayBuffer, or an
  // error status with the error text as the body. Objects without a prototype
  // keep the key away from anything the page could have put on Object.prototype.
  const fetchBytes = (command, args) =>
    fetchNow(__ROUTE__ + command, {
      __proto__: null,
      method: "POST",
      headers: { __proto__: null, [__KEY_HEADER__]: key },
      body: stringify(argsOf(args)),
      cache: "no-store",
    }).then((response) =>
      response.ok ? response.arrayBuffer() : response.text().then((text) => Promise.reject(text)),
    );
  const toText = (error) =>
    typeof error === "string" ? error : error && error.message !== undefined ? String(error.message) : String(error);
  const shell = {
    label,
    invoke(command, args) {
      if (command === "window.label") return Promise.resolve(label);
      const raw = rawBody.has(command);
      let sent;
      try {
        sent = raw ? fetchBytes(command, args) : post(command, args);
      } catch (error) {
        return Promise.reject(toText(error));
      }
      return sent.then(
        (reply) => (raw ? reply : JSON.parse(reply)),
        (error) => Promise.reject(toText(error)),
      );
    },
    listen(event, handler) {
      if (typeof handler !== "function") throw new TypeError("listen needs a function");
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = { handler };
      set.add(entry);
      return () => set.delete(entry);
    },
    __emit(event, payload) {
      const set = listeners.get(event);
      if (event === "brightquill://close-requested" && (!set || set.size === 0)) {
        post("window.destroy", {}).catch(() => {});
        return;
      }
      if (!set) return;
      for (const entry of [...set]) {
        try {
          entry.handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
    // The shell's form: the payload as JSON text, which parses much faster
    // than the same object written as script.
    __emitText(event, text) {
      shell.__emit(event, parse(text));
    },
  };
  Object.defineProperty(window, "__BRIGHTQUILL__", { value: Object.freeze(shell), enumerable: false });
})();
