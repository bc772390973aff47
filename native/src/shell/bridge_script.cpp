#include "shell/bridge_script.h"

#include <utility>

namespace bq::shell {

std::string bridge_script(std::string_view label_json, std::string_view key_json) {
  std::string script = R"JS((() => {
  "use strict";
  const label = __LABEL__;
  const key = __KEY__;
  const channel = window.webkit.messageHandlers.brightquill;
  // Taken before the page runs, so page code never sees a message with the key.
  const send = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const listeners = new Map();
  const post = (command, args) =>
    send('{"key":"' + key + '",' + stringify({ command, args: args === undefined || args === null ? {} : args }).substring(1));
  const toText = (error) =>
    typeof error === "string" ? error : error && error.message !== undefined ? String(error.message) : String(error);
  const shell = {
    label,
    invoke(command, args) {
      if (command === "window.label") return Promise.resolve(label);
      let sent;
      try {
        sent = post(command, args);
      } catch (error) {
        return Promise.reject(toText(error));
      }
      return sent.then(
        (reply) => JSON.parse(reply),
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
  };
  Object.defineProperty(window, "__BRIGHTQUILL__", { value: Object.freeze(shell), enumerable: false });
})();
)JS";
  for (auto [name, value] : {std::pair<std::string_view, std::string_view>{"__LABEL__", label_json},
                              std::pair<std::string_view, std::string_view>{"__KEY__", key_json}}) {
    script.replace(script.find(name), name.size(), value);
  }
  return script;
}

}  // namespace bq::shell
