"""Runs the real shell from a bundle under a virtual display and looks at it from outside:
its log, its windows (xdotool) and its pages (the DevTools protocol)."""

from __future__ import annotations

import asyncio
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

import websockets

ROOT = Path(__file__).resolve().parents[4]
APP_ID = "xyz.tindervex.veltrane"


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def kill_port_8000() -> None:
    subprocess.run(["fuser", "-k", "-KILL", "8000/tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def children_of(pid: int) -> list[int]:
    """Ids of the living processes whose parent is `pid`."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry.name))
    return found


def alive(pid: int) -> bool:
    """Whether a process runs (a zombie does not)."""
    try:
        return (Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Display:
    """Xvfb with a window manager (and, with `tray`, a tray host), on a display number of its own."""

    def __init__(self, tray: bool = False) -> None:
        self.number = next(n for n in range(140, 240) if not Path(f"/tmp/.X11-unix/X{n}").exists()
                           and not Path(f"/tmp/.X{n}-lock").exists())
        self.name = f":{self.number}"
        self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                      "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not Path(f"/tmp/.X11-unix/X{self.number}").exists():
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        self.wm = subprocess.Popen(["openbox"], env={**os.environ, "DISPLAY": self.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.tray = None
        if tray:
            self.tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                          "--width", "120", "--height", "24", "--SetDockType", "true"],
                                         env={**os.environ, "DISPLAY": self.name},
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def close(self) -> None:
        for p in (self.tray, self.wm, self.xvfb):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


class Shell:
    """One run of the bundle's shell with a home folder of its own."""

    def __init__(self, bundle: Path, display: Display, env: dict[str, str] | None = None,
                 home: Path | None = None, clear_port: bool = True) -> None:
        # clear_port=False: whatever listens on port 8000 is left for the shell to deal with.
        # A home folder given by the caller is the caller's to remove (a next run reads it).
        self.owns_home = home is None
        self.home = home or Path(tempfile.mkdtemp(prefix="veltrane-e2e-home-"))
        self.data_dir = self.home / "data" / APP_ID
        self.devtools = free_port()
        self.log_path = self.home / "shell.log"
        self.display = display
        self.clear_port = clear_port
        if clear_port:
            kill_port_8000()
        (self.data_dir / "runtime.json").unlink(missing_ok=True)  # never one from an earlier run
        full_env = {
            **os.environ,
            "DISPLAY": display.name,
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_STATE_HOME": str(self.home / "state"),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "HF_HOME": str(self.home / "hf"),
            "VELTRANE_LOG": "info",
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_REMOTE_DEBUGGING": f"127.0.0.1:{self.devtools}",
            **(env or {}),
        }
        for name in ("VELTRANE_SKIP_SIDECAR", "VELTRANE_DEV_BACKEND_URL", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            if not env or name not in env:
                full_env.pop(name, None)
        self.env = full_env
        self.log_file = open(self.log_path, "ab")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([str(bundle / "veltrane")], env=full_env, stdout=self.log_file,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    # --- the log ---
    def log(self) -> str:
        return self.log_path.read_text(errors="replace")

    def wait_log(self, text: str, timeout: float = 30) -> None:
        self._wait(lambda: text in self.log(), timeout, f"log line {text!r}")

    # --- the process ---
    def wait_exit(self, timeout: float = 20) -> int:
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the shell did not end within {timeout} s\n{self.log()[-3000:]}")

    def close(self) -> None:
        # The group also holds an instance a restart started.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.proc.poll() is None:
            self.proc.wait(10)
        if self.clear_port:
            kill_port_8000()
        self.log_file.close()
        if self.owns_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def backend_processes(self) -> tuple[int, int]:
        """The launcher and the service it started."""
        holder = {}

        def found():
            launchers = children_of(self.proc.pid)
            services = [c for launcher in launchers for c in children_of(launcher)]
            if launchers and services:
                holder["pids"] = (launchers[0], services[0])
            return bool(holder)

        self._wait(found, 30, "the launcher and the service")
        return holder["pids"]

    def tray_menu(self):
        """Right-clicks the tray icon; answers a function that picks an item (0 Show, 1 Hide, 2 Quit)."""
        env = {**os.environ, "DISPLAY": self.display.name}

        def windows() -> dict[str, tuple[int, int, int, int]]:
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "veltrane"], env=env,
                                 capture_output=True, text=True).stdout.split()
            return {i: self.geometry(i) for i in ids}

        holder = {}
        self._wait(lambda: holder.update(icon=next((g for g in windows().values() if g[2] <= 64 and g[3] <= 64),
                                                    None)) or holder["icon"], 20, "the tray icon")
        before = set(windows())
        x, y, w, h = holder["icon"]
        self.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
        self._wait(lambda: holder.update(menu=next((g for i, g in windows().items() if i not in before and g[3] < 300),
                                                    None)) or holder["menu"], 10, "the tray menu")
        mx, my, mw, mh = holder["menu"]
        return lambda index: self.xdotool("mousemove", str(mx + mw // 2), str(my + mh * (2 * index + 1) // 6),
                                          "click", "1")

    # --- windows ---
    def window_ids(self, title: str) -> list[str]:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           env={**os.environ, "DISPLAY": self.display.name}, capture_output=True, text=True)
        return r.stdout.split()

    def wait_window(self, title: str, timeout: float = 30) -> str:
        self._wait(lambda: self.window_ids(title), timeout, f"a window titled {title!r}")
        return self.window_ids(title)[0]

    def xdotool(self, *args: str) -> str:
        return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display.name},
                              capture_output=True, text=True, check=True).stdout

    def geometry(self, window: str) -> tuple[int, int, int, int]:
        """x, y, width, height of a window."""
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def drag(self, start: tuple[int, int], end: tuple[int, int], short=None) -> None:
        """Presses at `start`, moves to `end` and lets go. With `short` (what the move still lacks, as
        (dx, dy)), lets go only once it lacks nothing, at most 5 s later, moving the pointer on by what is
        missing: a window that was busy when pressed hands the move to the window manager late, which
        then counts from where the pointer was by then."""
        self.xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
        time.sleep(0.3)  # let the window see the pointer arrive before the press
        self.xdotool("mousedown", "1")
        time.sleep(0.3)  # the window manager takes over the pointer for a system move or resize
        for step in range(1, 11):
            x = start[0] + (end[0] - start[0]) * step // 10
            y = start[1] + (end[1] - start[1]) * step // 10
            self.xdotool("mousemove", "--sync", str(x), str(y))
            time.sleep(0.03)
        time.sleep(0.2)
        deadline = time.monotonic() + 5
        x, y = end
        while short is not None and short() != (0, 0) and time.monotonic() < deadline:
            time.sleep(0.4)  # a busy window manager may still be following the pointer
            missing = short()
            if missing != (0, 0):
                x, y = x + missing[0], y + missing[1]
                self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("mouseup", "1")

    def press_return(self, window: str, timeout: float = 10) -> None:
        """Gives the window the focus and presses Return until it has gone."""
        env = {**os.environ, "DISPLAY": self.display.name}
        deadline = time.monotonic() + timeout
        while window in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                                       capture_output=True, text=True).stdout.split():
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window} did not go away on Return")
            subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, capture_output=True)
            subprocess.run(["xdotool", "key", "Return"], env=env, capture_output=True)
            time.sleep(0.3)

    # --- pages ---
    def pages(self) -> list[dict]:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.devtools}/json/list", timeout=2) as r:
                return [t for t in json.load(r) if t.get("type") == "page"]
        except OSError:
            return []

    def page(self, url_part: str, timeout: float = 30) -> dict:
        self._wait(lambda: any(url_part in p["url"] for p in self.pages()), timeout, f"a page at {url_part!r}")
        return next(p for p in self.pages() if url_part in p["url"])

    def evaluate(self, page: dict, expression: str):
        """The value of a JavaScript expression in the page (promises awaited)."""

        async def run():
            async with websockets.connect(page["webSocketDebuggerUrl"], max_size=None) as ws:
                await ws.send(json.dumps({"id": 1, "method": "Runtime.evaluate", "params": {
                    "expression": expression, "returnByValue": True, "awaitPromise": True}}))
                while True:
                    answer = json.loads(await asyncio.wait_for(ws.recv(), 10))
                    if answer.get("id") == 1:
                        return answer

        answer = asyncio.run(run())
        result = answer.get("result", {})
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result.get("result", {}).get("value")

    def fire(self, page: dict, expression: str) -> None:
        """Starts a JavaScript expression in the page without waiting for it (it may end the program)."""

        async def run():
            async with websockets.connect(page["webSocketDebuggerUrl"], max_size=None) as ws:
                await ws.send(json.dumps({"id": 1, "method": "Runtime.evaluate", "params": {"expression": expression}}))
                try:
                    await asyncio.wait_for(ws.recv(), 5)
                except (asyncio.TimeoutError, websockets.WebSocketException):
                    pass

        asyncio.run(run())

    def wait_eval(self, page_part: str, expression: str, timeout: float = 30):
        holder = {}

        def check():
            try:
                page = next((p for p in self.pages() if page_part in p["url"]), None)
                holder["value"] = self.evaluate(page, expression) if page else None
            except (OSError, AssertionError, asyncio.TimeoutError, websockets.WebSocketException):
                holder["value"] = None
            return bool(holder["value"])

        self._wait(check, timeout, f"{expression} to be true in {page_part!r}")
        return holder["value"]

    def _wait(self, check, timeout: float, what: str) -> None:
        deadline = time.monotonic() + timeout
        while not check():
            if self.proc.poll() is not None:
                if check():
                    return
                raise AssertionError(f"the shell ended (code {self.proc.returncode}) before {what}\n"
                                     f"{self.log()[-3000:]}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {timeout} s\n{self.log()[-3000:]}")
            time.sleep(0.1)


def make_bundle(build_dir: Path) -> Path:
    bundle = Path(tempfile.mkdtemp(prefix="veltrane-e2e-bundle-"))
    subprocess.run([str(ROOT / "scripts" / "make-bundle.sh"), str(build_dir), str(bundle)], check=True)
    if not (bundle / "veltrane").exists():
        raise RuntimeError(f"{build_dir} has no shell program")
    return bundle
