"""Test knobs, read once from the environment (documented in the README)."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Mapping, Optional


def _float(env: Mapping[str, str], name: str) -> Optional[float]:
    raw = env.get(name, "").strip()
    if not raw:
        return None
    try:
        return float(raw)
    except ValueError:
        raise SystemExit(f"{name} must be a number of seconds, got {raw!r}")


def _int(env: Mapping[str, str], name: str, default: int) -> int:
    raw = env.get(name, "").strip()
    if not raw:
        return default
    try:
        return int(raw)
    except ValueError:
        raise SystemExit(f"{name} must be an integer, got {raw!r}")


@dataclass(frozen=True)
class Knobs:
    data_dir: Optional[str] = None
    health_delay: Optional[float] = None
    exit_after: Optional[float] = None
    exit_code: int = 1
    port_conflict: bool = False
    runtime_json: Optional[str] = None
    test_hooks: bool = False
    state_file: Optional[str] = None

    @classmethod
    def from_env(cls, env: Mapping[str, str] = os.environ) -> "Knobs":
        return cls(
            data_dir=env.get("VELTRANE_DATA_DIR") or None,
            health_delay=_float(env, "VELTRANE_STANDIN_HEALTH_DELAY"),
            exit_after=_float(env, "VELTRANE_STANDIN_EXIT_AFTER"),
            exit_code=_int(env, "VELTRANE_STANDIN_EXIT_CODE", 1),
            port_conflict=env.get("VELTRANE_STANDIN_PORT_CONFLICT", "") not in ("", "0"),
            runtime_json=env.get("VELTRANE_STANDIN_RUNTIME_JSON"),
            test_hooks=env.get("VELTRANE_TEST_HOOKS", "") not in ("", "0"),
            state_file=env.get("VELTRANE_STANDIN_STATE_FILE") or None,
        )
