"""The real start-up road: shell -> launcher -> stand-in service -> runtime.json -> health -> main
window, and its failures. One test at a time: each uses port 8000 and a virtual display.

Run: /usr/bin/python3 -m unittest test_startup.StartupRoad.test_healthy_start  (BUILD_DIR set)."""

from __future__ import annotations

import json
import os
import shutil
import time
import unittest
from pathlib import Path

from shell_run import Display, Shell, make_bundle

FIRST_MILESTONE = "First-time setup \u2014 this only happens once. Hang tight\u2026"


class StartupRoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.bundle = make_bundle(Path(os.environ["BUILD_DIR"]))
        cls.display = Display()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.display.close()
        shutil.rmtree(cls.bundle, ignore_errors=True)

    def start(self, **env: str) -> Shell:
        shell = Shell(self.bundle, self.display, env)
        self.addCleanup(shell.close)
        return shell

    def test_healthy_start_injects_the_url_from_runtime_json(self) -> None:
        # A host that holds a quote, and still reaches the service: the probe asks for
        # "<url>/health", which lands on /health with a query the service ignores.
        host = "127.0.0.1:8000/health?who='x\"y"
        shell = self.start(VELTRANE_STANDIN_RUNTIME_JSON=json.dumps({"port": 8000, "host": host}))
        url = f"http://{host}:8000"
        shell.wait_eval("/control/", "document.visibilityState === 'visible'", timeout=60)
        self.assertEqual(shell.evaluate(shell.page("/control/"), "window.__VELTRANE_BACKEND_URL__"), url)
        self.assertTrue(shell.window_ids("Veltrane"))
        log = shell.log()
        # Found while waiting for the file, or (on a slow machine) by the loop's re-reading.
        self.assertTrue("Discovered backend URL from runtime.json: " + url in log
                        or f"Switching health-check target to {url} (from runtime.json)" in log, log)
        self.assertIn("startup_perf stage=sidecar_first_health ms=", log)
        self.assertIn("startup_perf stage=seed_data_dir bytes=", log)
        self.assertTrue((shell.data_dir / "README.txt").exists())
        self.assertFalse(any("splash.html" in p["url"] for p in shell.pages()))

        # Frameless, yet resizable from its edges.
        main = shell.window_ids("Veltrane")[0]
        time.sleep(0.5)  # placed and mapped
        x, y, width, height = shell.geometry(main)
        self.assertEqual((width, height), (1440, 900))
        def short() -> tuple[int, int]:
            now = shell.geometry(main)[2:]
            return (width + 100 - now[0], height + 50 - now[1])
        shell.drag((x + width - 2, y + height - 2), (x + width + 98, y + height + 48), short=short)
        deadline = time.monotonic() + 5
        while shell.geometry(main)[2:] == (width, height) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(shell.geometry(main)[2:], (width + 100, height + 50))

    def test_slow_service_shows_the_first_milestone_on_the_splash(self) -> None:
        shell = self.start(VELTRANE_STANDIN_HEALTH_DELAY="9")
        shell.wait_eval("splash.html", f"document.body.innerText.includes({json.dumps(FIRST_MILESTONE)})",
                        timeout=30)
        shell.wait_eval("/control/", "document.visibilityState === 'visible'", timeout=30)
        self.assertNotIn("Almost ready", shell.log())

    def test_early_exit_raises_failed_to_start_and_exits_with_1(self) -> None:
        shell = self.start(VELTRANE_STANDIN_EXIT_AFTER="0")
        dialog = shell.wait_window("Backend failed to start", timeout=30)
        self.assertIn("FATAL: Backend failed to start", shell.log())
        shell.press_return(dialog)
        self.assertEqual(shell.wait_exit(), 1)

    def test_port_conflict_raises_one_dialog_and_exits_with_1(self) -> None:
        shell = self.start(VELTRANE_STANDIN_PORT_CONFLICT="1")
        dialog = shell.wait_window("Backend port conflict", timeout=30)
        shell.wait_log("Sidecar terminated:")
        self.assertEqual(shell.window_ids("Backend failed to start"), [])
        self.assertEqual(shell.log().count("FATAL: "), 1)
        shell.press_return(dialog)
        self.assertEqual(shell.wait_exit(), 1)

    def test_reset_with_quit_removes_the_data_directory_and_exits_with_0(self) -> None:
        shell = self.start()
        shell.wait_eval("/control/", "document.visibilityState === 'visible'", timeout=60)
        self.assertTrue(shell.data_dir.exists())
        page = shell.page("/control/")
        shell.fire(page, "window.__VELTRANE_SHELL__.invoke('reset_app_data', "
                         "{wipeModels: false, wipeAll: true, quit: true})")
        self.assertEqual(shell.wait_exit(), 0)
        self.assertFalse(shell.data_dir.exists())
        self.assertIn("reset_app_data: removed " + str(shell.data_dir), shell.log())
        # The engine's profile, its cache and the window state go too (once the engine has shut down).
        state = shell.home / "state" / "xyz.tindervex.veltrane"
        for gone in ("webengine", "webengine-cache", "window-state.json"):
            self.assertFalse((state / gone).exists(), gone)
        self.assertTrue((state / "logs").exists())


if __name__ == "__main__":
    unittest.main()
