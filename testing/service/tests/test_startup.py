"""Health, CORS, runtime.json and the start-up knobs."""

import json
import os
import subprocess
import sys
import time

import pytest

from conftest import SERVICE_DIR


def test_health_answers_healthy(make_client):
    r = make_client().get("/health")
    assert r.status_code == 200
    assert r.json() == {"status": "healthy"}


def test_health_delay_answers_starting_until_it_has_passed(make_client):
    client = make_client(health_delay=0.4)
    r = client.get("/health")
    assert (r.status_code, r.json()) == (503, {"status": "starting"})
    time.sleep(0.5)
    assert client.get("/health").json() == {"status": "healthy"}


@pytest.mark.parametrize("origin", ["veltrane://localhost", "http://127.0.0.1:3009"])
def test_cors_echoes_any_origin_with_credentials(make_client, origin):
    client = make_client()
    pre = client.options("/health", headers={
        "Origin": origin,
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "content-type,x-api-key",
    })
    assert pre.status_code < 300
    assert pre.headers["access-control-allow-origin"] == origin
    assert pre.headers["access-control-allow-credentials"] == "true"
    assert pre.headers["access-control-allow-headers"] == "content-type, x-api-key"
    assert "POST" in pre.headers["access-control-allow-methods"]

    simple = client.get("/health", headers={"Origin": origin})
    assert simple.headers["access-control-allow-origin"] == origin
    assert simple.headers["access-control-allow-credentials"] == "true"
    assert "Origin" in simple.headers["vary"]

    assert "access-control-allow-origin" not in client.get("/health").headers


@pytest.mark.parametrize("override, expected", [
    (None, {"port": 8000, "scheme": "http", "host": "127.0.0.1"}),
    ('{"port": 8123, "host": "localhost"}', {"port": 8123, "host": "localhost"}),
    ('{"port": "8123"}', {"port": "8123"}),
    ("-", None),
])
def test_runtime_json_written_at_startup(make_client, tmp_path, override, expected):
    data = tmp_path / "data"
    data.mkdir()
    make_client(data_dir=str(data), runtime_json=override)
    written = data / "runtime.json"
    if expected is None:
        assert not written.exists()
    else:
        assert json.loads(written.read_text()) == expected
    # The temp file used for the atomic write is gone.
    assert [p.name for p in data.iterdir()] == (["runtime.json"] if expected else [])


def _serve(env_extra, timeout=20):
    env = dict(os.environ, **env_extra)
    env.pop("VELTRANE_DATA_DIR", None)
    return subprocess.run(
        [sys.executable, "-m", "uvicorn", "app.main:app", "--host", "127.0.0.1", "--port", "0"],
        cwd=SERVICE_DIR, env=env, capture_output=True, text=True, timeout=timeout)


def test_port_conflict_knob_reports_on_stderr_and_exits():
    done = _serve({"VELTRANE_STANDIN_PORT_CONFLICT": "1"})
    assert done.returncode == 1
    assert "address already in use" in done.stderr.lower()


def test_early_exit_knob_ends_the_process_with_the_code():
    started = time.monotonic()
    done = _serve({"VELTRANE_STANDIN_EXIT_AFTER": "0.3", "VELTRANE_STANDIN_EXIT_CODE": "7"})
    assert done.returncode == 7
    assert time.monotonic() - started >= 0.3


def test_state_file_keeps_sessions_and_sermons_across_restarts(make_client, tmp_path):
    path = str(tmp_path / "state.json")
    first = make_client(state_file=path, test_hooks=True)
    key = first.get("/api/control/s1/key").json()["api_key"]
    channel = first.post("/api/control/s1/channels", headers={"x-api-key": key},
                         json={"name": "Stage", "type": "ndi", "theme_id": "preset-1"}).json()["channel"]
    first.post("/api/sermons/sermon-1", json={"title": "Kept", "transcript": "word " * 1000})

    again = make_client(state_file=path, test_hooks=True)
    assert again.get("/api/control/s1/key").json()["api_key"] == key
    channels = again.get("/api/control/s1/channels", headers={"x-api-key": key}).json()["channels"]
    assert [(c["id"], c["theme_id"]) for c in channels][1:] == [(channel["id"], "preset-1")]
    sermon = again.get("/api/sermons/sermon-1").json()
    assert (sermon["title"], len(sermon["transcript"])) == ("Kept", 5000)


def test_unreadable_state_file_starts_empty(make_client, tmp_path):
    path = tmp_path / "state.json"
    path.write_text("{not json")
    client = make_client(state_file=str(path))
    assert client.get("/health").json() == {"status": "healthy"}
    assert client.get("/api/sermons").json() == {"sermons": []}
