#!/usr/bin/env python3
"""Real-window cases for the shell, one per process, run under Xvfb.

usage: window_cases.py CASE --app EXE [--product EXE] [--server EXE] [--helpers DIR] [--out DIR]
Each case starts the shell's test build (the fixture page and a test hook that prints
TEST-RESULT lines), drives it like a user (xdotool, X events), and exits non-zero on failure.
Every server a case starts listens on a loopback address only.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class App:
    """One run of a shell executable with its own data folder."""

    def __init__(self, exe, root, script=None, extra_env=None):
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(root, "home"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        })
        os.makedirs(self.env["HOME"], exist_ok=True)
        if script is not None:
            path = os.path.join(root, "hook.js")
            with open(path, "w") as f:
                f.write(PRELUDE + script)
            self.env["SHELL_TEST_SCRIPT"] = path
        if extra_env:
            self.env.update(extra_env)
        self.proc = subprocess.Popen([exe, "--ignored", "argument"], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.results = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_out(self):
        for line in self.proc.stdout:
            if line.startswith("TEST-RESULT "):
                self.results.put(json.loads(line[len("TEST-RESULT "):]))

    def _read_err(self):
        for line in self.proc.stderr:
            self.stderr.append(line)

    def result(self, timeout=15):
        try:
            return self.results.get(timeout=timeout)
        except queue.Empty:
            raise Failure("no result from the page within %ss; stderr: %s" % (timeout, "".join(self.stderr[-20:])))

    def window(self, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            ids = [w for w, dialog in app_windows(self.proc.pid) if not dialog]
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise Failure("the shell showed no window; stderr: %s" % "".join(self.stderr[-20:]))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=10)


PRELUDE = """
const report = (value) => window.webkit.messageHandlers.test.postMessage(value);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const settle = (p) => p.then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));
"""


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def prop(window, name):
    return subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True).stdout


def app_windows(pid):
    """The visible top-level windows a process made (GTK's helper windows carry no type)."""
    out = []
    for w in xdotool("search", "--onlyvisible", "--pid", str(pid), ""):
        kind = prop(w, "_NET_WM_WINDOW_TYPE")
        if "_NET_WM_WINDOW_TYPE_" in kind:
            out.append((w, "DIALOG" in kind))
    return out


def wait_window(pattern, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = xdotool("search", "--onlyvisible", "--name", pattern)
        if ids:
            return ids[-1]
        time.sleep(0.1)
    raise Failure("no window named %s" % pattern)


def wait_dialog(app, known=(), timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = [w for w, dialog in app_windows(app.proc.pid) if dialog and w not in known]
        if ids:
            return ids[-1]
        time.sleep(0.1)
    raise Failure("no dialog appeared")


def dialog_gone(app, window, timeout=5):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if window not in [w for w, _ in app_windows(app.proc.pid)]:
            return True
        time.sleep(0.1)
    return False


def press(window, key):
    # Without a window manager focus must be given explicitly; one key press, through XTEST.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", key], check=True)


def geometry(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    w = int(re.search(r"Width: (\d+)", out).group(1))
    h = int(re.search(r"Height: (\d+)", out).group(1))
    return w, h


def pixel(window, x, y):
    out = subprocess.run(["import", "-window", window, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in m.groups())


def pixels(window, x, y, width, height):
    out = subprocess.run(["import", "-window", window, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                          "-depth", "8", "txt:-"], capture_output=True, text=True).stdout
    return [tuple(int(v) for v in m.groups()) for m in re.finditer(r": \((\d+),(\d+),(\d+)", out)]


def colour_count_at(window, x, y, width, height):
    out = subprocess.run(["import", "-window", window, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                          "-format", "%k", "info:-"], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


def colour_count(window):
    out = subprocess.run(["import", "-window", window, "-format", "%k", "info:-"],
                         capture_output=True, text=True).stdout
    return int(out.strip() or 0)


# ---------- loopback servers ----------

class Hits:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, what):
        with self.lock:
            self.items.append(what)

    def all(self):
        with self.lock:
            return list(self.items)


def http_server(host, hits):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            hits.add(self.path)
            if self.headers.get("Upgrade", "").lower() == "websocket":
                return self.websocket()
            body = b"pong"
            self.send_response(200)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def websocket(self):
            key = self.headers["Sec-WebSocket-Key"]
            accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
            self.send_response(101)
            self.send_header("Upgrade", "websocket")
            self.send_header("Connection", "Upgrade")
            self.send_header("Sec-WebSocket-Accept", accept.decode())
            self.end_headers()
            self.wfile.flush()
            msg = b"hello"
            self.wfile.write(bytes([0x81, len(msg)]) + msg)  # one unmasked text frame
            self.wfile.flush()
            time.sleep(1)

    server = http.server.ThreadingHTTPServer((host, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def raw_listener(host, hits):
    """Counts every connection: a TLS client hello reaching it means https/wss got through."""
    s = socket.socket()
    s.bind((host, 0))
    s.listen(8)

    def loop():
        while True:
            try:
                c, _ = s.accept()
            except OSError:
                return
            hits.add("connection")
            c.close()

    threading.Thread(target=loop, daemon=True).start()
    return s, s.getsockname()[1]


# ---------- cases ----------

def case_window(args, root):
    app = App(args.app, root, """
      report({ title: document.title, w: innerWidth, h: innerHeight, ready: window.fixtureReady === true,
               devtools: typeof window.__VELMORA__ });
    """)
    try:
        result = app.result()
        check(result["ready"], "the fixture page did not load: %s" % result)
        check(result["w"] == 1200 and result["h"] == 800, "page viewport %sx%s" % (result["w"], result["h"]))
        check(result["devtools"] == "object", "no bridge on the page")
        win = app.window()
        name = subprocess.run(["xprop", "-id", win, "WM_NAME"], capture_output=True, text=True).stdout
        check('"Quorvel"' in name, "window title: " + name)
        check(geometry(win) == (1200, 800), "inner size %s" % (geometry(win),))
        hints = subprocess.run(["xprop", "-id", win, "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
        check("minimum size: 800 by 600" in hints, "min size hints: " + hints)
        icon = subprocess.run(["xprop", "-id", win, "_NET_WM_ICON"], capture_output=True, text=True).stdout
        check("Icon (32 x 32)" in icon, "no 32x32 icon: " + icon[:200])
        deadline = time.time() + 10
        while pixel(win, 600, 400) != (0, 128, 96) and time.time() < deadline:
            time.sleep(0.2)
        check(pixel(win, 600, 400) == (0, 128, 96), "page not shown: pixel %s" % (pixel(win, 600, 400),))
        subprocess.run(["xdotool", "windowsize", win, "500", "300"], check=True)
        time.sleep(1)
        w, h = geometry(win)
        check(w >= 800 and h >= 600, "shrank below the minimum: %sx%s" % (w, h))
        subprocess.run(["xdotool", "windowsize", win, "1500", "900"], check=True)
        time.sleep(1)
        check(geometry(win) == (1500, 900), "not resizable: %s" % (geometry(win),))
    finally:
        app.stop()


def case_scale2(args, root):
    # GTK 3 on X11 scales by whole numbers only; 2 is the analogue of a high-density display.
    app = App(args.app, root, "report({ w: innerWidth, h: innerHeight, ratio: devicePixelRatio });",
              extra_env={"GDK_SCALE": "2"})
    try:
        r = app.result()
        check(r == {"w": 1200, "h": 800, "ratio": 2}, "logical viewport %s" % r)
        win = app.window()
        check(geometry(win) == (2400, 1600), "physical size %s" % (geometry(win),))
        hints = prop(win, "WM_NORMAL_HINTS")
        check("minimum size: 1600 by 1200" in hints, "min size hints: " + hints)
    finally:
        app.stop()


def case_zoom(args, root):
    app = App(args.app, root, """
      (async () => {
        report({ ready: true });
        await sleep(3000);
        report({ ratio: devicePixelRatio, scale: visualViewport.scale, w: innerWidth });
      })();
    """)
    try:
        app.result()
        win = app.window()
        subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True)
        subprocess.run(["xdotool", "mousemove", "600", "400"], check=True)
        for keys in (["ctrl+plus"], ["ctrl+equal"], ["ctrl+KP_Add"]):
            subprocess.run(["xdotool", "key", *keys], check=True)
        subprocess.run(["xdotool", "keydown", "ctrl", "click", "--repeat", "5", "4", "keyup", "ctrl"], check=True)
        r = app.result()
        check(r == {"ratio": 1, "scale": 1, "w": 1200}, "the page zoomed: %s" % r)
    finally:
        app.stop()


def case_no_runtime(args, root):
    app = App(args.app, root, "report({ loaded: true });", extra_env={"SHELL_TEST_NO_RUNTIME": "1"})
    try:
        deadline = time.time() + 15
        boxes = []
        while not boxes and time.time() < deadline:
            boxes = app_windows(app.proc.pid)
            time.sleep(0.1)
        check(len(boxes) == 1, "windows: %s" % boxes)
        box = boxes[0][0]
        check('"Error"' in prop(box, "WM_NAME"), "title: " + prop(box, "WM_NAME"))
        check("WM_TRANSIENT_FOR(WINDOW)" not in prop(box, "WM_TRANSIENT_FOR"), "the box has an owner")
        check(app.results.empty(), "a page loaded without a runtime")
        press(box, "Return")
        code = app.proc.wait(timeout=10)
        time.sleep(0.2)
        err = "".join(app.stderr)
        check(code == 101, "exit code %s" % code)
        check("Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed" in err,
              "stderr: " + err)
    finally:
        app.stop()


def case_policy(args, root):
    good, bad, tls = Hits(), Hits(), Hits()
    _, port = http_server("127.0.0.1", good)
    _, bad_port = http_server("127.0.0.2", bad)
    _, tls_port = raw_listener("127.0.0.1", tls)
    app = App(args.app, root, """
      (async () => {
        const ws = (url) => new Promise((resolve) => {
          let s;
          try { s = new WebSocket(url); } catch (e) { return resolve("threw " + e.name); }
          s.onmessage = (m) => { resolve("message " + m.data); s.close(); };
          s.onerror = () => resolve("error");
          setTimeout(() => resolve("timeout"), 5000);
        });
        const get = (url) => fetch(url).then((r) => r.text()).then((t) => "ok " + t, (e) => "failed");
        const img = (url) => new Promise((resolve) => {
          const i = new Image(); i.onload = () => resolve("loaded"); i.onerror = () => resolve("blocked");
          i.src = url;
        });
        report({
          http127: await get("http://127.0.0.1:%(port)d/a"),
          httpLocalhost: await get("http://localhost:%(port)d/b"),
          ws127: await ws("ws://127.0.0.1:%(port)d/ws"),
          http1272: await get("http://127.0.0.2:%(bad)d/c"),
          ws1272: await ws("ws://127.0.0.2:%(bad)d/ws"),
          https127: await get("https://127.0.0.1:%(tls)d/d"),
          wss127: await ws("wss://127.0.0.1:%(tls)d/ws"),
          userinfo: await get("http://127.0.0.1@127.0.0.2:%(bad)d/e"),
          image: await img("http://127.0.0.1:%(port)d/i.png"),
          inlineScript: window.inlineRan === true,
          inlineStyle: getComputedStyle(document.getElementById("styled")).color,
          secure: window.isSecureContext,
          origin: location.origin,
        });
      })();
    """ % {"port": port, "bad": bad_port, "tls": tls_port})
    try:
        r = app.result(30)
        expect = {
            "http127": "ok pong", "httpLocalhost": "ok pong", "ws127": "message hello",
            "http1272": "failed", "https127": "failed", "userinfo": "failed",
            "image": "blocked", "inlineScript": False, "inlineStyle": "rgb(1, 2, 3)", "origin": "app://localhost",
        }
        for k, v in expect.items():
            check(r[k] == v, "%s: %r, expected %r (all: %s)" % (k, r[k], v, r))
        for k in ("ws1272", "wss127"):
            check(r[k] != "message hello", "%s reached a server: %s" % (k, r))
        check(bad.all() == [], "127.0.0.2 was reached: %s" % bad.all())
        check(tls.all() == [], "a secure scheme reached the listener")
        check("/a" in good.all() and "/b" in good.all() and "/ws" in good.all(), "hits: %s" % good.all())
        check("/i.png" not in good.all(), "the image request reached the server")
    finally:
        app.stop()


def case_navigation(args, root):
    hits = Hits()
    _, port = http_server("127.0.0.1", hits)
    app = App(args.app, root, """
      (async () => {
        if (sessionStorage.getItem("navigated")) { report({ landed: location.href }); return; }
        sessionStorage.setItem("navigated", "1");
        const opened = window.open("http://127.0.0.1:%(port)d/popup");
        location.href = "http://127.0.0.1:%(port)d/away";
        await sleep(1500);
        location.href = "file:///etc/hostname";
        await sleep(1500);
        const frame = document.createElement("iframe");
        frame.src = "http://127.0.0.1:%(port)d/frame";
        document.body.appendChild(frame);
        await sleep(1500);
        report({ still: location.href, opened: opened === null ? "null" : "window" });
      })();
    """ % {"port": port})
    try:
        r = app.result(20)
        check(r.get("still") == "app://localhost/index.html", "navigated away: %s" % r)
        check(hits.all() == [], "a navigation reached the server: %s" % hits.all())
        ids = app_windows(app.proc.pid)
        check(len(ids) == 1, "a second window opened: %s" % ids)
    finally:
        app.stop()


def case_alert(args, root):
    app = App(args.app, root, """
      const t0 = performance.now();
      const value = alert("Saved to disk");
      report({ ms: performance.now() - t0, value: value === undefined ? "undefined" : String(value) });
      let threw = false;
      try { alert(); } catch (e) { threw = e instanceof TypeError; }
      report({ threw });
    """)
    try:
        app.window()
        r = app.result()
        check(r["value"] == "undefined", "alert returned %s" % r)
        check(r["ms"] < 100, "alert blocked for %s ms" % r["ms"])
        check(app.result()["threw"], "alert() without an argument did not throw")
        box = wait_dialog(app)
        name = subprocess.run(["xprop", "-id", box, "WM_NAME", "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
        check('"Quorvel"' in name, "message box title: " + name)
        check("WM_TRANSIENT_FOR(WINDOW)" in name, "message box not modal to the window: " + name)
        press(box, "Return")
        check(dialog_gone(app, box), "the message box did not close")
    finally:
        app.stop()


def case_confirm(args, root):
    app = App(args.app, root, """
      (async () => {
        const pending = confirm("Delete this job?");
        report({ step: "asked", isPromise: pending instanceof Promise });
        report({ step: "first", answer: await pending });
        report({ step: "second", answer: await confirm("Delete this profile?") });
        const noArg = await settle(confirm());
        report({ step: "noarg", ok: noArg.ok });
      })();
    """)
    try:
        app.window()
        check(app.result()["isPromise"], "confirm did not return a promise")
        box = wait_dialog(app)
        press(box, "Return")
        r = app.result()
        check(r == {"step": "first", "answer": True}, "OK by Return: %s" % r)
        check(dialog_gone(app, box), "the first box stayed open")
        box = wait_dialog(app, [box])
        press(box, "Escape")
        r = app.result()
        check(r == {"step": "second", "answer": False}, "Escape: %s" % r)
        check(app.result() == {"step": "noarg", "ok": False}, "confirm() did not reject")
    finally:
        app.stop()


def case_save(args, root):
    target_dir = os.path.join(root, "downloads")
    os.makedirs(target_dir)
    target = os.path.join(target_dir, "transcript.txt")
    sibling = os.path.join(target_dir, "other.txt")
    with open(target, "w"):
        pass
    os.unlink(target)
    app = App(args.app, root, """
      (async () => {
        const shell = window.__VELMORA__;
        const path = await shell.invoke("plugin:dialog|save", { options: {
          defaultPath: %(target)s, filters: [{ name: "Text", extensions: ["txt"] }] } });
        const bytes = new Uint8Array([104, 101, 108, 108, 111, 0, 255]);
        const write = (p) => settle(shell.invoke("plugin:fs|write_file", bytes,
                                                   { headers: { path: encodeURIComponent(p) } }));
        const big = new Uint8Array(4 << 20).fill(7);
        report({
          path,
          write: await write(path),
          sibling: await write(%(sibling)s),
          big: await settle(shell.invoke("plugin:fs|write_file", big, { headers: { path: encodeURIComponent(path) } })),
          open: await settle(shell.invoke("plugin:dialog|open", {})),
          unknown: await settle(shell.invoke("plugin:nothing|here", {})),
        });
      })();
    """ % {"target": json.dumps(target), "sibling": json.dumps(sibling)})
    try:
        app.window()
        dialog = wait_dialog(app)
        time.sleep(1)
        press(dialog, "Return")
        r = app.result(20)
        check(r["path"] == target, "chosen path %r" % r["path"])
        check(r["write"] == {"ok": True, "value": None}, "write: %s" % r["write"])
        check(r["sibling"] == {"ok": False, "error": "forbidden path: " + sibling}, "sibling: %s" % r["sibling"])
        check(not os.path.exists(sibling), "the sibling was written")
        check(r["big"]["ok"], "4 MiB write: %s" % r["big"])
        check(os.path.getsize(target) == 4 << 20, "the big write did not replace the file")
        check(r["open"] == {"ok": False, "error": "Command plugin:dialog|open not allowed by ACL"}, "open: %s" % r["open"])
        check(r["unknown"] == {"ok": False, "error": "Command plugin:nothing|here not found"}, "unknown: %s" % r["unknown"])
    finally:
        app.stop()


def case_cancel_save(args, root):
    app = App(args.app, root, """
      (async () => {
        const path = await window.__VELMORA__.invoke("plugin:dialog|save", { options: { defaultPath: "x.txt" } });
        report({ path });
      })();
    """)
    try:
        app.window()
        dialog = wait_dialog(app)
        time.sleep(1)
        press(dialog, "Escape")
        r = app.result()
        check(r == {"path": None}, "cancel answered %s" % r)
    finally:
        app.stop()


def case_storage(args, root):
    script = """
      const n = Number(localStorage.getItem("runs") || "0") + 1;
      localStorage.setItem("runs", String(n));
      report({ runs: n });
    """
    for expected in (1, 2):
        app = App(args.app, root, script)
        try:
            r = app.result()
            check(r == {"runs": expected}, "run %d saw %s" % (expected, r))
            time.sleep(1.5)  # local storage is written behind the page's back
            close(app, args)
        finally:
            app.stop()
    data = os.path.join(root, "data")
    folders = os.listdir(data)
    check(len(folders) == 1 and "." in folders[0], "data folder: %s" % folders)
    check(os.path.isdir(os.path.join(data, folders[0], "localstorage")), "no local storage in the data folder")


def close(app, args):
    win = app.window()
    subprocess.run([os.path.join(args.helpers, "wm_delete"), win], check=True)
    try:
        code = app.proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("the shell did not exit after WM_DELETE_WINDOW")
    return code


def closes_cleanly(app, args):
    code = close(app, args)
    check(code == 0, "exit code %s after closing; stderr: %s" % (code, "".join(app.stderr[-20:])))


def case_close(args, root):
    app = App(args.app, root, "report({ loaded: true });")
    try:
        app.result()
        code = close(app, args)
        check(code == 0, "exit code %s after closing; stderr: %s" % (code, "".join(app.stderr)))
    finally:
        app.stop()


def case_product(args, root):
    app = App(args.product, root)
    try:
        win = app.window()
        deadline = time.time() + 15
        colours = 0
        while time.time() < deadline:
            colours = colour_count(win)
            if colours > 50:
                break
            time.sleep(0.5)
        # A blank or failed page is one or two flat colours; the UI draws text and controls.
        check(colours > 50, "the UI did not render (%d colours); stderr: %s" % (colours, "".join(app.stderr)))
        check(app.proc.poll() is None, "the shell exited")
        subprocess.run(["import", "-window", win, os.path.join(args.out or root, "product.png")])
        code = close(app, args)
        check(code == 0, "exit code %s" % code)
    finally:
        app.stop()


def case_drop(args, root):
    sample = os.path.join(root, "sample.txt")
    with open(sample, "w") as f:
        f.write("hello dnd")
    app = App(args.app, root, """
      (async () => {
        report({ ready: true });
        for (let i = 0; i < 200 && window.drops.length === 0; i++) await sleep(100);
        report({ drops: window.drops });
      })();
    """)
    source = subprocess.Popen([os.path.join(args.helpers, "drag_source"), sample], env=app.env)
    try:
        app.result()
        app.window()
        wait_window("^drag-source$", 10)
        time.sleep(0.5)
        subprocess.run(["xdotool", "mousemove", "1500", "200"], check=True)
        subprocess.run(["xdotool", "mousedown", "1"], check=True)
        for i in range(1, 16):
            x = 1500 - i * 60
            y = 200 + i * 13
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
            time.sleep(0.05)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        r = app.result(25)
        drops = r["drops"]
        check(len(drops) == 1, "drops: %s" % drops)
        check(drops[0] == [{"name": "sample.txt", "size": 9, "type": "text/plain", "text": "hello dnd"}],
              "dropped: %s" % drops)
    finally:
        source.kill()
        app.stop()


# ---------- the production shell against the real server ----------

SPOKEN = "Good morning everyone. Welcome to the council meeting."
# Words the recognizer reliably hears in the synthesised voice; the transcript must hold some.
HEARD = ("morning", "everyone", "welcome", "council", "meeting")


class Server:
    """A quorvel-server on a free loopback port with a data folder of its own."""

    def __init__(self, exe, root, extra=()):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.url = "http://127.0.0.1:%d" % self.port
        data = os.path.join(root, "server-data")
        os.makedirs(data)
        self.log = open(os.path.join(root, "server.log"), "w+")
        self.proc = subprocess.Popen([exe, "--host", "127.0.0.1", "--port", str(self.port), "--data-dir", data,
                                      *extra], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline and self.proc.poll() is None:
            try:
                self.get("/api/health")
                return
            except OSError:
                time.sleep(0.1)
        log = self.tail()
        self.stop()
        raise Failure("the server did not answer on %s: %s" % (self.url, log))

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=5) as reply:
            return json.loads(reply.read())

    def fetch(self, path):
        with urllib.request.urlopen(self.url + path, timeout=5) as reply:
            return reply.read()

    def send(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"} if data else {})
        with urllib.request.urlopen(request, timeout=5) as reply:
            text = reply.read()
            return json.loads(text) if text else {}

    def tail(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-2000:]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def synthesise(root, name):
    voice = os.path.join(root, "voice.wav")
    path = os.path.join(root, name)
    subprocess.run(["flite", "-t", SPOKEN, "-o", voice], check=True, capture_output=True)
    subprocess.run(["sox", voice, "-r", "16000", "-c", "1", path], check=True, capture_output=True)
    return path


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y)], check=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "1"], check=True)


def type_text(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def shot(args, window, name):
    if args.out:
        subprocess.run(["import", "-window", window, os.path.join(args.out, name + ".png")])


def wait_until(what, timeout, probe):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.25)
    raise Failure(what)


SIDEBAR = 224  # the frame's sidebar, in CSS pixels at scale 1
# Places in the archive's pages in a 1200x800 window, in CSS pixels at scale 1: the sidebar's
# "Archive", the month's first meeting, the viewer's title, video, "VTT" link and first line.
ARCHIVE_NAV = (100, 247)
ARCHIVE_CARD = (450, 249)
TITLE_BOX = (300, 28, 400, 28)
VIDEO_BOX = (400, 160, 300, 160)
VTT_LINK = (408, 516)
FIRST_LINE = (360, 619)


def save_through_dialog(args, app, open_dialog, target, expected, what, shot_name, keep_name=False):
    """Opens the shell's save dialog with `open_dialog`, saves at `target` and waits until the
    file holds `expected` (the server's `what`); returns what was saved. With `keep_name` the
    dialog's suggested name is kept and only the folder of `target` typed before it."""
    known = [d for d, dialog in app_windows(app.proc.pid) if dialog]
    open_dialog()
    dialog = wait_dialog(app, known)
    time.sleep(1)
    shot(args, dialog, shot_name)
    if keep_name:
        press(dialog, "Home")
        type_text(dialog, os.path.dirname(target) + "/")
    else:
        press(dialog, "ctrl+a")
        type_text(dialog, target)
    time.sleep(0.3)
    shot(args, dialog, shot_name + "-typed")
    press(dialog, "Return")
    check(dialog_gone(app, dialog), "the save dialog stayed open")

    def saved_file():
        if os.path.exists(target):
            with open(target, "rb") as f:
                return f.read()
        return None
    try:
        wait_until("", 10, lambda: saved_file() == expected)
    except Failure:
        raise Failure("saved %r at %s; the server's %s is %r" % (saved_file(), target, what, expected))
    return saved_file()


def case_transcribe(args, root):
    check(args.product and args.server, "the case needs --product and --server")
    recording = synthesise(root, "council-meeting.wav")
    downloads = os.path.join(root, "downloads")
    os.makedirs(downloads)
    target = os.path.join(downloads, "saved transcript.txt")
    server = Server(args.server, root)
    app = None
    try:
        app = App(args.product, root)
        win = app.window()
        w, h = geometry(win)
        wait_until("the connect screen did not render", 15, lambda: colour_count(win) > 50)
        shot(args, win, "1-connect")
        # The connect card sits in the middle of the window; its URL field holds "http://".
        click(win, w // 2, h // 2 + 10)
        press(win, "ctrl+a")
        type_text(win, server.url)
        backdrop = pixel(win, 100, h // 2)
        press(win, "Return")
        # Connected: the sidebar replaces the connect screen's backdrop at the left.
        wait_until("the window did not connect to %s" % server.url, 15, lambda: pixel(win, 100, h // 2) != backdrop)
        time.sleep(0.5)
        shot(args, win, "2-transcribe")

        # The drop zone spans the page's column under its heading, right of the sidebar.
        click(win, SIDEBAR + (w - SIDEBAR) // 2, 160)
        chooser = wait_dialog(app)
        time.sleep(1)
        shot(args, chooser, "3-chooser")
        press(chooser, "ctrl+l")
        type_text(chooser, recording)
        time.sleep(0.5)
        shot(args, chooser, "4-chooser-typed")
        press(chooser, "Return")
        check(dialog_gone(app, chooser), "the file chooser stayed open")
        jobs = wait_until("no job reached the server", 15, lambda: server.get("/api/jobs"))
        check(len(jobs) == 1 and jobs[0]["original_filename"] == "council-meeting.wav", "jobs: %s" % jobs)
        job_id = jobs[0]["id"]

        def finished():
            job = server.get("/api/jobs/" + job_id)
            check(job["status"] != "failed", "the job failed: %s" % job)
            return job["status"] == "complete"
        wait_until("the job did not complete within 90 s", 90, finished)
        # The row's status icon turns green once the page has the job as complete; the only
        # row sits under the queue's heading at a fixed place in the page's column.
        main = w - SIDEBAR
        left = SIDEBAR + (main - min(main, 896)) // 2 + 24
        wait_until("the page did not show the job as complete", 20,
                   lambda: any(g > r + 80 and g > b + 30 for r, g, b in pixels(win, left + 40, 364, 22, 22)))
        shot(args, win, "5-complete")
        # Focus stayed on the drop zone; next come the options toggle and the row's "View results".
        press(win, "Tab")
        press(win, "Tab")
        time.sleep(0.3)
        shot(args, win, "6-focus")
        press(win, "Return")
        result = server.get("/api/jobs/%s/result" % job_id)
        check(list(result["output_files"])[-1:] == ["txt"], "output files: %s" % result["output_files"])
        expected = server.fetch("/api/jobs/%s/download/%s" % (job_id, result["output_files"]["txt"]))
        # The header's download buttons end at the right of the page's column, .txt last.
        column = min(main, 1024)
        right = SIDEBAR + (main - column) // 2 + column - 24
        wait_until("the result page did not show its download buttons", 15,
                   lambda: colour_count_at(win, right - 60, 30, 60, 32) > 8)
        shot(args, win, "7-result")
        saved = save_through_dialog(args, app, lambda: click(win, right - 20, 46), target, expected, "transcript",
                                    "8-save")
        words = [word for word in HEARD if word in saved.decode().lower()]
        check(len(words) >= 2, "the transcript holds too few of the spoken words: %r" % saved.decode())
        check(os.listdir(downloads) == [os.path.basename(target)], "downloads: %s" % os.listdir(downloads))

        closes_cleanly(app, args)
    finally:
        if app is not None:
            app.stop()
        server.stop()


class WatchServer(Server):
    """A server whose watch folder may use `root`, with editorial mode and kept videos."""

    def __init__(self, exe, root):
        self.watch_root = os.path.join(root, "watch")
        os.makedirs(os.path.join(self.watch_root, "in"))
        os.makedirs(os.path.join(self.watch_root, "out"))
        super().__init__(exe, root, ["--watch-root", self.watch_root])


def segment_clip(root, name, codecs):
    """A test pattern, whose counter shows the second being played, with speech."""
    voice = synthesise(root, "clip-voice.wav")
    path = os.path.join(root, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25",
                    "-i", voice, "-shortest", "-g", "25"] + codecs + [path], check=True, capture_output=True)
    return path


# H.264 with AAC plays as it is; MPEG-4 part 2 with PCM is converted to WebM first.
CLIPS = [("part1.mp4", ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"], "video/mp4"),
         ("part2.avi", ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le"], "video/webm")]

# Where the segment editor draws its video and controls at the shell's default size.
VIDEO = (249, 85, 454, 255)          # x, y, width, height of the video element
COUNTER = (600, 165, 70, 95)         # testsrc's seconds counter inside it
PLAY = (335, 370)


def pattern_share(window):
    """The share of the video's area in the test pattern's vivid colours; the page itself is dark."""
    frame = pixels(window, *VIDEO)
    return sum(1 for px in frame if max(px) - min(px) > 150 or min(px) > 200) / max(1, len(frame))


def case_video(args, root):
    """The production shell plays kept segment videos of a real editorial document."""
    check(args.product and args.server, "the case needs --product and --server")
    server = WatchServer(args.server, root)
    app = None
    try:
        config = server.get("/api/config/watch")
        config.update({"enabled": True, "infolder": os.path.join(server.watch_root, "in"),
                       "outfolder": os.path.join(server.watch_root, "out"), "poll_interval": 1,
                       "editorial_mode": True, "editorial_overlap_seconds": 0, "preserve_video": True,
                       "default_model": "pocketsphinx-en-us"})
        server.send("PUT", "/api/config/watch", config)
        folder = os.path.join(server.watch_root, "in", "Hearing")
        os.makedirs(folder)
        for name, codecs, _ in CLIPS:
            clip = segment_clip(root, name, codecs)
            shutil.copy(clip, os.path.join(folder, "." + name + ".tmp"))
            os.rename(os.path.join(folder, "." + name + ".tmp"), os.path.join(folder, name))

        def ready():
            docs = server.get("/api/editorial/documents")
            if len(docs) != 1:
                return None
            segs = server.get("/api/editorial/documents/%s/segments" % docs[0]["id"])
            if len(segs) == len(CLIPS) and all(s["status"] == "available" and s["has_video"] for s in segs):
                return segs
            return None
        segs = wait_until("the clips did not become segments with videos: %s" % server.tail(), 150, ready)
        for seg, (name, _, kind) in zip(segs, CLIPS):
            with urllib.request.urlopen(server.url + "/api/editorial/segments/%s/video" % seg["id"], timeout=5) as r:
                check(r.headers["Content-Type"] == kind, "%s is served as %s" % (name, r.headers["Content-Type"]))
            # Reviewed, so that every editor's document view offers "View".
            server.send("POST", "/api/editorial/segments/%s/claim?editor_name=Anna" % seg["id"])
            server.send("POST", "/api/editorial/segments/%s/submit-review" % seg["id"],
                        {"editor_name": "Anna", "segments": seg["transcript_segments"]})

        app = App(args.product, root)
        win, w, h = connect(app, args, server)
        check((w, h) == (1200, 800), "the window is %dx%d; the positions below assume 1200x800" % (w, h))
        click(win, 80, 127)                   # the sidebar's "Editorial"
        wait_until("the document list did not show the document", 15,
                   lambda: colour_count_at(win, 290, 205, 840, 105) > 20)
        shot(args, win, "v1-list")
        click(win, 700, 258)                  # the document's card
        for index, (name, _, kind) in enumerate(CLIPS):
            row_y = 293 + 62 * index          # the row's "View" button
            wait_until("the document view did not list %s" % name, 15,
                       lambda: colour_count_at(win, 1050, row_y - 12, 68, 24) > 8)
            shot(args, win, "v2-document")
            click(win, 1083, row_y)
            # The first frame, drawn before playing: the test pattern's colour bars, not black.
            wait_until("the web view drew no frame of %s (%s); stderr: %s" % (name, kind, "".join(app.stderr[-20:])),
                       20, lambda: pattern_share(win) > 0.6)
            shot(args, win, "v3-%s-paused" % name)
            still = pixels(win, *COUNTER)
            time.sleep(1.5)
            check(pixels(win, *COUNTER) == still, "%s moved before it was played" % name)
            click(win, *PLAY)
            # The counter shows the media's second: it changes once currentTime passes the next one.
            wait_until("%s (%s) did not play: its counter stayed; stderr: %s" % (name, kind, "".join(app.stderr[-20:])),
                       5, lambda: pixels(win, *COUNTER) != still)
            share = pattern_share(win)
            check(share > 0.6, "%s played a frame that is not the pattern (%.0f%% vivid)" % (name, share * 100))
            shot(args, win, "v4-%s-playing" % name)
            click(win, 262, 46)               # back to the document
        closes_cleanly(app, args)
    finally:
        if app is not None:
            app.stop()
        server.stop()


def published_recording(args, root):
    """A server that transcribed a two-part recording from its watch root, with the recording's
    document linked to a meeting of this month that is published. Returns (server, meeting id)."""
    media = os.path.join(root, "media")
    watch = os.path.join(root, "watch")
    inbox, outbox, videos = (os.path.join(watch, d) for d in ("in", "out", "videos"))
    for d in (media, inbox, outbox, videos):
        os.makedirs(d)

    def sh(*command):
        subprocess.run(command, check=True, capture_output=True)

    def say(name, text):
        raw, out = os.path.join(media, name + "-raw.wav"), os.path.join(media, name + ".wav")
        sh("flite", "-voice", "slt", "-t", text, "-o", raw)
        sh("sox", raw, "-r", "16000", "-c", "1", out)
        return out
    first = say("a", "The meeting of the city council will now come to order.")
    second = say("b", "The first item on the agenda is the budget for the public library.")
    gap, whole = os.path.join(media, "gap.wav"), os.path.join(media, "whole.wav")
    sh("sox", "-n", "-r", "16000", "-c", "1", gap, "trim", "0", "2")
    sh("sox", gap, first, gap, second, gap, whole)
    cut = 2 + float(subprocess.run(["soxi", "-D", first], capture_output=True, text=True).stdout) + 1
    encode = ["-c:v", "libvpx", "-b:v", "300k", "-deadline", "realtime", "-c:a", "libopus"]
    video = os.path.join(media, "whole.webm")
    sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-i", whole,
       "-shortest", *encode, video)
    parts = [os.path.join(media, "part1.webm"), os.path.join(media, "part2.webm")]
    sh("ffmpeg", "-v", "error", "-y", "-i", video, "-t", "%.3f" % cut, *encode, parts[0])
    sh("ffmpeg", "-v", "error", "-y", "-ss", "%.3f" % cut, "-i", video, *encode, parts[1])

    server = Server(args.server, root, ("--watch-root", watch))
    try:
        config = server.get("/api/config/watch")
        config.update({"enabled": True, "infolder": inbox, "outfolder": outbox, "poll_interval": 1,
                       "editorial_mode": True, "editorial_overlap_seconds": 0, "preserve_video": True,
                       "video_dir": videos, "default_model": "pocketsphinx-en-us"})
        server.send("PUT", "/api/config/watch", config)
        folder = os.path.join(inbox, "Council")
        os.makedirs(folder)
        for index, part in enumerate(parts):
            name = "part%d.webm" % (index + 1)
            shutil.copyfile(part, os.path.join(folder, "." + name + ".tmp"))
            os.rename(os.path.join(folder, "." + name + ".tmp"), os.path.join(folder, name))

        def reviewed():
            docs = server.get("/api/editorial/documents")
            return docs[0]["id"] if len(docs) == 1 and docs[0]["status"] == "review" else None
        document = wait_until("the recording was not transcribed within 90 s", 90, reviewed)
        meeting = server.send("POST", "/api/meetings", {"title": "Council Budget Session",
                                                        "meeting_type": "regular", "body_name": "City Council"})
        start = time.strftime("%Y-%m-01T18:00:00Z", time.gmtime())
        server.send("PUT", "/api/meetings/" + meeting["id"], {"document_id": document, "scheduled_start": start})
        server.send("POST", "/api/meetings/%s/publish" % meeting["id"])
        wait_until("the meeting's video parts were not served", 30, lambda: len(
            server.get("/api/archive/meetings/%s/video/segments" % meeting["id"])["segments"]) == 2)
        return server, meeting["id"]
    except BaseException:
        server.stop()
        raise


def connect(app, args, server):
    win = app.window()
    w, h = geometry(win)
    wait_until("the connect screen did not render", 15, lambda: colour_count(win) > 50)
    click(win, w // 2, h // 2 + 10)
    press(win, "ctrl+a")
    type_text(win, server.url)
    backdrop = pixel(win, 100, h // 2)
    press(win, "Return")
    wait_until("the window did not connect to %s" % server.url, 15, lambda: pixel(win, 100, h // 2) != backdrop)
    time.sleep(0.5)
    return win, w, h


def case_archive(args, root):
    check(args.product and args.server, "the case needs --product and --server")
    downloads = os.path.join(root, "downloads")
    os.makedirs(downloads)
    target = os.path.join(downloads, "meeting captions.vtt")
    server, meeting = published_recording(args, root)
    app = None
    try:
        expected = server.fetch("/api/archive/meetings/%s/captions/vtt" % meeting)
        check(expected.startswith(b"WEBVTT") and b"-->" in expected, "captions: %r" % expected)
        app = App(args.product, root)
        win, w, h = connect(app, args, server)
        shot(args, win, "1-connected")
        check((w, h) == (1200, 800), "the window is %dx%d, not the configured 1200x800" % (w, h))
        click(win, *ARCHIVE_NAV)
        # The meeting lies in this month, which the archive opens on.
        time.sleep(1.5)
        shot(args, win, "2-archive")
        click(win, *ARCHIVE_CARD)
        wait_until("the viewer did not show the meeting's transcript", 15,
                   lambda: colour_count_at(win, FIRST_LINE[0] - 100, FIRST_LINE[1] - 10, 400, 20) > 8)
        time.sleep(1)
        shot(args, win, "3-viewer")
        # The first transcript line plays the recording from its start.
        click(win, *FIRST_LINE)
        wait_until("the meeting's video showed no picture", 15, lambda: colour_count_at(win, *VIDEO_BOX) > 20)
        # A seek alone changes the picture once; playing changes it again and again.
        shown = pixels(win, *VIDEO_BOX)
        for _ in range(2):
            # Software decoding on a loaded machine can take seconds per change.
            shown = wait_until("the meeting's video did not play", 20,
                               lambda: (lambda now: now if now != shown else None)(pixels(win, *VIDEO_BOX)))
        shot(args, win, "4-playing")
        title = pixels(win, *TITLE_BOX)
        save_through_dialog(args, app, lambda: click(win, *VTT_LINK), target, expected, "captions", "5-save")
        check(os.listdir(downloads) == [os.path.basename(target)], "downloads: %s" % os.listdir(downloads))
        # The viewer is still shown, and still playing.
        time.sleep(0.5)
        shot(args, win, "6-after-save")
        check(pixels(win, *TITLE_BOX) == title, "the page left the viewer after the save")
        check(colour_count_at(win, *VIDEO_BOX) > 20, "the video is gone after the save")

        closes_cleanly(app, args)
    finally:
        if app is not None:
            app.stop()
        server.stop()


# Places in the meeting pages in a 1200x800 window, in CSS pixels at scale 1: the sidebar's
# "Meetings", the list's first meeting, the detail's "Minutes" tab and its "Generate Minutes",
# the minutes page's "Generate" and the note's "Download".
MEETINGS_NAV = (100, 207)
MEETING_CARD = (600, 112)
MINUTES_TAB = (825, 110)
GENERATE_MINUTES = (712, 307)
GENERATE = (1033, 133)
MINUTES_DOWNLOAD = (1100, 190)
MINUTES_NOTE = (280, 180, 400, 20)


def case_minutes(args, root):
    check(args.product and args.server, "the case needs --product and --server")
    downloads = os.path.join(root, "downloads")
    os.makedirs(downloads)
    server = Server(args.server, root)
    app = None
    try:
        meeting = server.send("POST", "/api/meetings", {"title": "Zoë Müller Anhörung", "meeting_type": "hearing",
                                                        "body_name": "City Council"})
        server.send("POST", "/api/meetings/%s/attendees" % meeting["id"], {"name": "Zoë Müller", "role": "chair"})
        app = App(args.product, root)
        win, w, h = connect(app, args, server)
        check((w, h) == (1200, 800), "the window is %dx%d, not the configured 1200x800" % (w, h))
        steps = ((MEETINGS_NAV, "1-meetings"), (MEETING_CARD, "2-meeting"), (MINUTES_TAB, "3-minutes-tab"),
                 (GENERATE_MINUTES, "4-minutes-page"))
        for place, name in steps:
            click(win, *place)
            time.sleep(1.5)
            shot(args, win, name)
        note = pixels(win, *MINUTES_NOTE)
        click(win, *GENERATE)
        wait_until("the page showed no generated minutes", 20, lambda: pixels(win, *MINUTES_NOTE) != note)
        time.sleep(0.5)
        shot(args, win, "5-generated")
        # The name the server gave the file, letters of every script kept.
        log = server.tail()
        names = re.findall(r"minutes (minutes-\S+\.docx) generated", log)
        check(len(names) == 1, "the server generated %r: %s" % (names, log))
        name = names[0]
        check(name.startswith("minutes-zoë-müller-anhörung-"), "the minutes are named %r" % name)
        expected = server.fetch("/api/meetings/%s/minutes/download/%s" % (meeting["id"], urllib.parse.quote(name)))
        check(expected.startswith(b"PK"), "the minutes are no DOCX: %r" % expected[:20])
        target = os.path.join(downloads, name)
        save_through_dialog(args, app, lambda: click(win, *MINUTES_DOWNLOAD), target, expected, "minutes",
                            "6-save", keep_name=True)
        check(os.listdir(downloads) == [name], "downloads: %s" % os.listdir(downloads))

        closes_cleanly(app, args)
    finally:
        if app is not None:
            app.stop()
        server.stop()


def start_xvfb():
    """A display of this case's own; -displayfd picks a free number without racing other cases."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case", choices=sorted(CASES))
    p.add_argument("--app")
    p.add_argument("--product")
    p.add_argument("--helpers")
    p.add_argument("--out")
    p.add_argument("--server")
    args = p.parse_args()
    root = tempfile.mkdtemp(prefix="velmora-window-")
    xvfb = start_xvfb()
    try:
        CASES[args.case](args, root)
    except Failure as f:
        print("FAIL %s: %s" % (args.case, f))
        return 1
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    print("PASS %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
