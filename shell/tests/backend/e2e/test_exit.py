"""Every way the real program ends: the pages' storage is written, the launcher and the service
end with it, and what the next start finds. One test at a time: each uses port 8000 and a
virtual display with a window manager and a tray.

Run: /usr/bin/python3 -m unittest test_exit.ExitRoad.test_sigterm_ends_launcher_and_service  (BUILD_DIR set)."""

from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

from shell_run import Display, Shell, alive, make_bundle

MAIN = "/control/"
VISIBLE = "document.visibilityState === 'visible'"
# A few MB stored first, then the setting that must survive: written by the page just before the end.
WRITE = ("(() => {{ localStorage.setItem('veltrane-e2e-bulk', 'x'.repeat(2000000) + {token!r});"
         " localStorage.setItem('veltrane-e2e-setting', {token!r}); }})()")
READ = ("JSON.stringify([localStorage.getItem('veltrane-e2e-setting'),"
        " (localStorage.getItem('veltrane-e2e-bulk') || '').length,"
        " localStorage.getItem('veltrane-theme-presets')])")


def wait_until(check, timeout: float, what: str, shell: Shell | None = None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = check()
        except Exception:  # noqa: BLE001 - a page that is going away
            value = None
        if value:
            return value
        time.sleep(0.1)
    tail = f"\n{shell.log()[-3000:]}" if shell else ""
    raise AssertionError(f"no {what} within {timeout} s{tail}")


class ExitRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.bundle = make_bundle(Path(os.environ["BUILD_DIR"]))
        cls.display = Display(tray=True)

    @classmethod
    def tearDownClass(cls) -> None:
        cls.display.close()
        shutil.rmtree(cls.bundle, ignore_errors=True)

    def setUp(self) -> None:
        self.home = Path(tempfile.mkdtemp(prefix="veltrane-e2e-exit-"))
        self.addCleanup(shutil.rmtree, self.home, True)

    def start(self, clear_port: bool = True, wait: bool = True, **env: str) -> Shell:
        shell = Shell(self.bundle, self.display, env, home=self.home, clear_port=clear_port)
        self.addCleanup(shell.close)
        if wait:
            shell.wait_eval(MAIN, VISIBLE, timeout=60)
        return shell

    def read_back(self, shell: Shell) -> list:
        return json.loads(shell.wait_eval(MAIN, READ, timeout=60))

    def test_sigterm_ends_launcher_and_service(self) -> None:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                shell = self.start()
                launcher, service = shell.backend_processes()
                started = time.monotonic()
                shell.proc.send_signal(sig)
                self.assertEqual(shell.wait_exit(5), 0)
                wait_until(lambda: not alive(launcher) and not alive(service), 5 - (time.monotonic() - started),
                           "end of the launcher and the service")
                self.assertLess(time.monotonic() - started, 5)
                self.assertIn("Stopping sidecar", shell.log())
                shell.close()

    def test_setting_written_just_before_the_end_is_read_back(self) -> None:
        def tray_quit(shell: Shell, token: str) -> None:
            pick = shell.tray_menu()
            shell.evaluate(shell.page(MAIN), WRITE.format(token=token))
            pick(2)

        def sigterm(shell: Shell, token: str) -> None:
            shell.evaluate(shell.page(MAIN), WRITE.format(token=token))
            shell.proc.send_signal(signal.SIGTERM)

        for name, end in (("tray quit", tray_quit), ("SIGTERM", sigterm)):
            with self.subTest(name):
                token = f"written before {name} at {time.time()}"
                shell = self.start()
                end(shell, token)
                self.assertEqual(shell.wait_exit(10), 0)
                shell.close()
                again = self.start()
                self.assertEqual(self.read_back(again)[:2], [token, 2000000 + len(token)])
                again.close()

    def test_restart_and_reset_keep_or_clear_the_pages_settings(self) -> None:
        shell = self.start()
        page = shell.page(MAIN)
        theme = json.dumps([{"id": "e2e-theme", "name": "Kept"}])
        token = f"written before the restart at {time.time()}"
        shell.evaluate(page, f"localStorage.setItem('veltrane-theme-presets', {theme!r})")
        shell.fire(page, WRITE.format(token=token) + "; window.__VELTRANE_SHELL__.invoke('process|restart')")
        self.assertEqual(shell.wait_exit(10), 0)
        # The new instance writes to the same log and answers on the same DevTools port.
        wait_until(lambda: shell.log().count("Main window created") == 2, 60, "the new instance's main page", shell)
        self.assertEqual(self.read_back(shell), [token, 2000000 + len(token), theme])

        page = shell.page(MAIN)
        shell.fire(page, "window.__VELTRANE_SHELL__.invoke('reset_app_data', "
                         "{wipeModels: false, wipeAll: false, quit: false})")
        wait_until(lambda: shell.log().count("Main window created") == 3, 60, "the instance after the reset", shell)
        self.assertEqual(self.read_back(shell), [None, 0, theme], "reset clears the settings, keeps the saved theme")

    def test_reset_that_cannot_clear_the_settings_is_told_on_the_next_start(self) -> None:
        shell = self.start()
        page = shell.page(MAIN)
        token = f"kept by a reset that could not clear at {time.time()}"
        shell.evaluate(page, f"localStorage.setItem('veltrane-e2e-setting', {token!r})")
        # A page that stops answering once the end begins (busy for longer than the closing and
        # clearing waits together): the clear cannot run in time.
        shell.evaluate(page, "window.__VELTRANE_SHELL__.listen('app:closing', () => {"
                             " const end = Date.now() + 9000; while (Date.now() < end) {} }).then(() => true)")
        shell.fire(page, "window.__VELTRANE_SHELL__.invoke('reset_app_data', "
                         "{wipeModels: false, wipeAll: false, quit: false})")
        wait_until(lambda: shell.log().count("Main window created") == 2, 60, "the instance after the reset", shell)
        self.assertIn("page settings could not be cleared in time", shell.log())
        # The relaunched console says so, and the settings are as they were. (The first instance has
        # ended: the new one is looked at without waiting on the first.)
        notice = ("(() => { const t = [...document.querySelectorAll('[data-sonner-toast]')].map((n) => n.innerText)"
                  ".join('|'); return t.includes('Your settings could not be cleared') ? t : ''; })()")
        text = wait_until(lambda: shell.evaluate(shell.page(MAIN, timeout=1), notice), 60, "settings notice", shell)
        self.assertIn("Veltrane restarted with your settings unchanged.", text)
        self.assertEqual(self.read_back(shell)[0], token)

    def test_display_window_reopened_as_a_window_after_a_relaunch_is_a_decorated_window(self) -> None:
        shell = self.start()
        main = shell.page(MAIN)
        display = "/display/?session=E2EWS"
        query = ("Promise.all(['window|is_fullscreen', 'window|is_decorated']"
                 ".map((c) => window.__VELTRANE_SHELL__.invoke(c))).then(JSON.stringify)")
        shell.evaluate(main, "window.__VELTRANE_SHELL__.invoke('open_display_window', {session: 'E2EWS', fullscreen: true})")
        shell.wait_eval(display, f"{query}.then((s) => s === '[true,false]')", timeout=20)
        self.assertTrue(shell.evaluate(main, "window.__VELTRANE_SHELL__.invoke('close_display_window', {session: 'E2EWS'})"))
        shell.fire(main, "window.__VELTRANE_SHELL__.invoke('process|exit')")
        self.assertEqual(shell.wait_exit(10), 0)
        shell.close()

        again = self.start()
        answer = again.evaluate(again.page(MAIN), "window.__VELTRANE_SHELL__.invoke('open_display_window', "
                                                  "{session: 'E2EWS', fullscreen: false})")
        self.assertFalse(answer["fell_back_to_window"])
        again.wait_eval(display, "document.readyState === 'complete'", timeout=20)
        time.sleep(1)  # anything restored late would have been applied by now
        self.assertEqual(again.evaluate(again.page(display), query), "[false,true]")
        window = again.wait_window("Veltrane — Display")
        env = {**os.environ, "DISPLAY": self.display.name}
        state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE", "_NET_FRAME_EXTENTS"], env=env,
                               capture_output=True, text=True).stdout
        self.assertNotIn("FULLSCREEN", state)
        self.assertNotIn("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", state)

    def test_quit_then_a_launch_at_once_becomes_the_next_instance(self) -> None:
        first = self.start()
        # A page that takes its time to finish keeps the first instance ending for a few seconds.
        first.evaluate(first.page(MAIN), "window.__VELTRANE_SHELL__.listen('app:closing', () => {}).then(() => true)")
        first.fire(first.page(MAIN), "window.__VELTRANE_SHELL__.invoke('process|exit')")
        time.sleep(0.2)
        # Launched while the first one is still ending: it waits for that end, then runs.
        second = self.start(clear_port=False, wait=False)
        self.assertEqual(first.wait_exit(20), 0)
        second.wait_eval(MAIN, VISIBLE, timeout=90)
        self.assertIsNone(second.proc.poll(), "the second launch ended")
        # Never handed to the instance that was ending (the log file is the two instances' own).
        self.assertNotIn("secondary launch", second.log())

    def test_quit_then_the_next_start_frees_port_8000_itself(self) -> None:
        first = self.start()
        first.fire(first.page(MAIN), "window.__VELTRANE_SHELL__.invoke('process|exit')")
        self.assertEqual(first.wait_exit(20), 0)
        # What a service left running would be: something that still listens on the port.
        stray = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", "8000", "--bind", "127.0.0.1"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: stray.poll() is None and stray.kill())
        wait_until(lambda: subprocess.run(["fuser", "8000/tcp"], capture_output=True).returncode == 0, 10,
                   "the stray listener on port 8000")
        second = self.start(clear_port=False)
        self.assertEqual(second.evaluate(second.page(MAIN), "window.__VELTRANE_BACKEND_URL__").rsplit(":", 1)[1], "8000")
        self.assertIsNotNone(stray.poll(), "the stray listener still runs")
        self.assertIn(f"Killing stale port-8000 occupant PID {stray.pid}", second.log())

    def test_wrongly_typed_window_state_starts_normally(self) -> None:
        state = self.home / "state" / "xyz.tindervex.veltrane"
        state.mkdir(parents=True, exist_ok=True)
        (state / "window-state.json").write_text(json.dumps(
            {"main": {"x": "10", "y": 20, "width": 1440, "height": 900, "maximized": False, "visible": True,
                      "decorations": False, "fullscreen": False}}))
        shell = self.start()
        self.assertIsNone(shell.proc.poll())
        self.assertIn("window state of 'main'", shell.log())

    def test_late_address_in_use_line_leaves_the_program_running(self) -> None:
        shell = self.start(VELTRANE_TEST_HOOKS="1")
        line = "ERROR: [Errno 98] error while attempting to bind on address ('127.0.0.1', 9999): address already in use"
        request = urllib.request.Request("http://127.0.0.1:8000/__test__/stderr", data=json.dumps({"line": line}).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=5) as answer:
            self.assertEqual(answer.status, 200)
        shell.wait_log("[sidecar:stderr] " + line)
        time.sleep(2)
        self.assertIsNone(shell.proc.poll(), "the program ended")
        self.assertNotIn("FATAL", shell.log())
        self.assertEqual(shell.window_ids("Backend port conflict"), [])


if __name__ == "__main__":
    unittest.main()
