// The shell bridge on the page's window. Every command travels as a POST to a reserved path of
// the page's own origin: raw bytes stay raw, and the shell sees the headers the page set.
// The token lives only in this closure, so a call that carries it came from the top frame.
function installBridge(win, token) {
  const ipcBase = "/__shell/ipc/";

  function isBytes(payload) {
    return payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
  }

  async function invoke(command, payload, options) {
    const headers = Object.assign({}, options && options.headers);
    let body;
    if (isBytes(payload)) {
      headers["content-type"] = "application/octet-stream";
      body = payload;
    } else {
      headers["content-type"] = "application/json";
      body = JSON.stringify(payload === undefined ? {} : payload);
    }
    headers["x-shell-token"] = token;

    let response;
    try {
      response = await win.fetch(ipcBase + encodeURIComponent(command), {
        method: "POST",
        headers,
        body,
      });
    } catch (e) {
      throw String(e && e.message ? e.message : e);
    }
    const text = await response.text();
    // The command's error text, plain, as the page expects to read it.
    if (!response.ok) throw text;
    return text === "" ? null : JSON.parse(text);
  }

  Object.defineProperty(win, "__VELMORA__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}
