"""runtime.json: tells the shell where the service listens."""

from __future__ import annotations

import json
import os
import tempfile
from typing import Optional

DEFAULT_RUNTIME = {"port": 8000, "scheme": "http", "host": "127.0.0.1"}
NO_FILE = "-"


def write_runtime_json(data_dir: str, override: Optional[str] = None) -> Optional[str]:
    """Writes runtime.json into data_dir atomically (temp file, then rename) so a reader never
    sees half a file. `override` is written as it stands; "-" writes nothing. Returns the path."""
    if override == NO_FILE:
        return None
    text = override if override is not None else json.dumps(DEFAULT_RUNTIME)
    os.makedirs(data_dir, exist_ok=True)
    target = os.path.join(data_dir, "runtime.json")
    fd, tmp = tempfile.mkstemp(prefix=".runtime.json.", dir=data_dir)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, target)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise
    return target
