// The bridge to the host comes first: everything below talks to the control process through it.
window.lumoHost = (() => {
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumo;
  let nextId = 1;
  const handlers = new Map();
  const registered = new Map();

  function transport(message) {
    if (webkit) return webkit.postMessage(message);
    if (typeof window.lumoLoopback === "function") return window.lumoLoopback(message);
    return Promise.reject("no host");
  }

  function call(cmd, args) {
    const message = JSON.stringify({ id: nextId++, cmd, args: args == null ? {} : args });
    return Promise.resolve(transport(message)).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  return Object.freeze({
    invoke: (cmd, args) => call(cmd, args),
    // Resolves once the host sends `name` to this page; the result stops this handler.
    listen(name, handler) {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name).add(handler);
      if (!registered.has(name)) registered.set(name, call("host:listen", { event: name }));
      return registered.get(name).then(() => () => handlers.get(name).delete(handler));
    },
    setTheme: (mode) => call("host:set_theme", { mode: mode === "light" ? "light" : "dark" }),
    version: () => call("host:version", {}),
    openFile: ({ title, filters } = {}) => call("host:open_file", { title: title || "", filters: filters || [] }),
    // The host's side of events: the name and the payload's JSON text, as arguments.
    __event(name, payloadText) {
      const set = handlers.get(name);
      if (!set) return;
      const payload = JSON.parse(payloadText);
      for (const h of [...set]) {
        try { h(payload); } catch (e) { console.error(e); }
      }
    },
  });
})();

lumoHost.version().then((v) => {
  document.getElementById("app-ver").textContent = "v" + v;
}).catch(() => {});
