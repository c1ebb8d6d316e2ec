"""Display windows on a two-monitor desktop, driven through the main page's shell bridge: Xvfb
with two RandR monitors (RIGHT at scale 1.5) and openbox, the real shell from a bundle pointed at a
stand-in service on a port of its own (development mode: no sidecar to lose halfway).

Run: BUILD_DIR=… /usr/bin/python3 -m unittest -v test_display_windows  (screenshots go to
display-shots/ in $RESULTS_DIR, else in $BUILD_DIR)."""

from __future__ import annotations

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

# The start-up road's harness runs the bundle and reads pages over the DevTools protocol.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "backend" / "e2e"))
from shell_run import ROOT, Shell, make_bundle  # noqa: E402

LEFT = (0, 0, 1920, 1080)
RIGHT = (1920, 0, 1280, 1024)


class TwoMonitors:
    """Xvfb with a LEFT and a RIGHT RandR monitor side by side, and a window manager."""

    def __init__(self) -> None:
        self.number = next(n for n in range(240, 340) if not Path(f"/tmp/.X11-unix/X{n}").exists()
                           and not Path(f"/tmp/.X{n}-lock").exists())
        self.name = f":{self.number}"
        self.env = {**os.environ, "DISPLAY": self.name}
        self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "3200x1080x24", "-nolisten", "tcp",
                                      "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not Path(f"/tmp/.X11-unix/X{self.number}").exists():
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        for name, geometry, output in (("LEFT", "1920/508x1080/286+0+0", "screen"),
                                       ("RIGHT", "1280/339x1024/271+1920+0", "none")):
            subprocess.run(["xrandr", "--setmonitor", name, geometry, output], env=self.env, check=True,
                           capture_output=True)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def x(self, *args: str) -> str:
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True).stdout

    def display_windows(self) -> list[str]:
        return self.x("xdotool", "search", "--onlyvisible", "--name", "^Veltrane — Display$").split()

    def geometry(self, window: str) -> tuple[int, int, int, int]:
        values = dict(line.split("=", 1) for line in self.x("xdotool", "getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def fullscreen(self, window: str) -> bool:
        return "_NET_WM_STATE_FULLSCREEN" in self.x("xprop", "-id", window, "_NET_WM_STATE")

    def frame_top(self, window: str) -> int:
        # "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"; the title bar makes top large.
        text = self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS")
        return int(text.split("=")[1].split(",")[2]) if "=" in text else 0

    def screenshot(self, path: Path, area: tuple[int, int, int, int]) -> None:
        x, y, w, h = area
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path)],
                       env=self.env, check=True)

    def close(self) -> None:
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


class StandInService:
    """The stand-in analysis service on a free port."""

    def __init__(self) -> None:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self.proc = subprocess.Popen(["/usr/bin/python3", "-m", "uvicorn", "app.main:app", "--host", "127.0.0.1",
                                      "--port", str(self.port)], cwd=ROOT / "testing" / "service",
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def healthy() -> bool:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return True
            except OSError:
                return False

        wait_for(healthy, 30, "stand-in service")

    def close(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def wait_for(check, timeout: float, what: str):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {timeout} s")
        time.sleep(0.05)


class DisplayWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.bundle = make_bundle(Path(os.environ["BUILD_DIR"]))
        cls.shots = Path(os.environ.get("RESULTS_DIR") or Path(os.environ["BUILD_DIR"])) / "display-shots"
        cls.shots.mkdir(parents=True, exist_ok=True)

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.bundle, ignore_errors=True)

    def setUp(self) -> None:
        self.screen = TwoMonitors()
        self.addCleanup(self.screen.close)
        runtime = tempfile.mkdtemp(prefix="veltrane-e2e-run-")
        os.chmod(runtime, 0o700)
        self.addCleanup(shutil.rmtree, runtime, True)
        self.service = StandInService()
        self.addCleanup(self.service.close)
        self.shell = Shell(self.bundle, self.screen, {"QT_SCREEN_SCALE_FACTORS": "LEFT=1;RIGHT=1.5",
                                                      "XDG_RUNTIME_DIR": runtime,
                                                      "VELTRANE_SKIP_SIDECAR": "",
                                                      "VELTRANE_DEV_BACKEND_URL": self.service.url})
        self.addCleanup(self.shell.close)
        self.shell.wait_eval("/control/", "document.visibilityState === 'visible'", timeout=60)
        self.main = self.shell.page("/control/")

    def invoke(self, command: str, args: dict | None = None):
        answer = self.shell.evaluate(self.main, f"window.__VELTRANE_SHELL__.invoke({json.dumps(command)}, "
                                                f"{json.dumps(args or {})}).then(v => ({{ok: v}}), "
                                                f"e => ({{error: String(e)}}))")
        self.assertIn("ok", answer, f"{command} failed: {answer}")
        return answer["ok"]

    def test_display_windows_on_two_monitors(self) -> None:
        screen = self.screen
        self.assertEqual(self.invoke("list_monitors"), [
            {"name": "LEFT", "index": 0, "width": 1920, "height": 1080, "is_primary": True},
            {"name": "RIGHT", "index": 1, "width": 1280, "height": 1024, "is_primary": False}])

        # Full-screen on the second monitor, a moment after it is built.
        self.assertEqual(self.invoke("open_display_window", {"session": "E2E1", "monitor": "index:1"}),
                         {"fell_back_to_window": False, "monitor_name": "RIGHT", "covers_control_window": False})
        [window] = wait_for(screen.display_windows, 10, "display window")
        wait_for(lambda: screen.fullscreen(window), 5, "full-screen display window")
        wait_for(lambda: screen.geometry(window) == RIGHT, 5, f"window covering RIGHT (at {screen.geometry(window)})")
        page = self.shell.page("/display/?session=E2E1")
        self.assertEqual(self.shell.evaluate(page, "[window.__VELTRANE_SHELL__.label, "
                                                   "window.__VELTRANE_BACKEND_URL__, devicePixelRatio]"),
                         ["display-E2E1-main", self.service.url, 1.5])

        # The same session and channel again: the same window, its first page kept.
        self.invoke("open_display_window", {"session": "E2E1", "channel": "main", "theme": "other",
                                            "monitor": "RIGHT"})
        self.assertEqual(screen.display_windows(), [window])
        self.assertEqual([p["url"] for p in self.shell.pages() if "/display/" in p["url"]],
                         ["app://localhost/display/?session=E2E1"])

        # A windowed one on LEFT beside it, a channel name that needs encoding, then pictures of both.
        self.assertEqual(self.invoke("open_display_window", {"session": "E2E2", "channel": "lobby 2&x=1",
                                                             "monitor": "left", "fullscreen": False}),
                         {"fell_back_to_window": False, "monitor_name": "LEFT", "covers_control_window": False})
        self.shell.page("/display/?session=E2E2&channel=lobby%202%26x%3D1")
        left = wait_for(lambda: [w for w in screen.display_windows() if w != window], 10, "second display window")[0]
        self.assertFalse(screen.fullscreen(left))
        x, y, w, h = screen.geometry(left)
        self.assertTrue(0 <= x < 1920 and (w, h) == (1280, 720), (x, y, w, h))
        time.sleep(1)  # let the pages paint
        screen.screenshot(self.shots / "display-monitor-left.png", LEFT)
        screen.screenshot(self.shots / "display-monitor-right.png", RIGHT)

        # Leaving full-screen gives the window its title bar back.
        self.assertIs(self.invoke("exit_display_fullscreen", {"session": "E2E1"}), True)
        wait_for(lambda: not screen.fullscreen(window), 5, "window leaving full-screen")
        wait_for(lambda: screen.frame_top(window) > 1, 5, "title bar")
        self.assertIs(self.invoke("exit_display_fullscreen", {"session": "NOPE"}), False)

        self.assertIs(self.invoke("close_display_window", {"session": "E2E1"}), True)
        wait_for(lambda: window not in screen.display_windows(), 5, "closed display window")
        self.assertIs(self.invoke("close_display_window", {"session": "E2E1"}), False)
        self.assertIs(self.invoke("close_display_window", {"session": "E2E2", "channel": "lobby 2"}), False)

        # Full-screen on the monitor that holds the main window covers it.
        self.assertEqual(self.invoke("open_display_window", {"session": "E2E3", "monitor": " Left "}),
                         {"fell_back_to_window": False, "monitor_name": "LEFT", "covers_control_window": True})
        self.assertEqual(self.invoke("open_display_window", {"session": "E2E4", "monitor": "index:2"}),
                         {"fell_back_to_window": True, "monitor_name": None, "covers_control_window": False})
        wait_for(lambda: len(screen.display_windows()) == 3, 10, "three display windows")

        # Closing the main window closes every display window with it.
        self.shell.evaluate(self.main, "window.__VELTRANE_SHELL__.invoke('window|close'); true")
        wait_for(lambda: not screen.display_windows(), 10, "display windows closing with main")
        self.assertEqual(self.shell.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
