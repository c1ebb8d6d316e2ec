"""Start-up of the service: runtime.json and the test knobs that shape how it starts or ends."""

from __future__ import annotations

import logging
import os
import sys
import threading
import time

from .knobs import Knobs
from .runtime_file import write_runtime_json

log = logging.getLogger("app")

PORT_CONFLICT_MESSAGE = (
    "ERROR:    [Errno 98] error while attempting to bind on address "
    "('127.0.0.1', 8000): address already in use"
)


def _exit_now(code: int) -> None:
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)


def on_startup(state) -> None:
    knobs: Knobs = state.knobs
    if knobs.port_conflict:
        print(PORT_CONFLICT_MESSAGE, file=sys.stderr)
        _exit_now(1)
    state.started_at = time.monotonic()
    if knobs.data_dir:
        path = write_runtime_json(knobs.data_dir, knobs.runtime_json)
        if path:
            log.info("wrote %s", path)
    if knobs.exit_after is not None:
        timer = threading.Timer(knobs.exit_after, _exit_now, args=(knobs.exit_code,))
        timer.daemon = True
        timer.start()
