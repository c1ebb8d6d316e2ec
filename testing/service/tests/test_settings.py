"""The settings dialog's calls: voice installers, remote-control state, OSC, key rotation, consents."""

import pytest

from app.routes import settings


@pytest.fixture
def client(make_client):
    return make_client()


def key(client, session="S1"):
    return {"X-API-Key": client.get(f"/api/control/{session}/key").json()["api_key"]}


def test_osc_and_rotation_need_the_session_key(client):
    headers = key(client)
    assert client.get("/api/control/S1/state", headers=headers).json() == {
        "osc_running": False, "osc_host": "127.0.0.1", "osc_port": 8010}
    assert client.post("/api/control/osc/enable", params={"session_id": "S1"}, headers={"X-API-Key": "x"}).status_code == 401
    assert client.post("/api/control/osc/enable", params={"session_id": "S1"}, headers=headers).json() == {"running": True}
    assert client.get("/api/control/S1/state", headers=headers).json()["osc_running"] is True

    rotated = client.post("/api/control/S1/key/rotate", headers=headers).json()["api_key"]
    assert rotated != headers["X-API-Key"]
    assert client.get("/api/control/S1/state", headers=headers).status_code == 401
    assert client.get("/api/control/S1/state", headers={"X-API-Key": rotated}).status_code == 200


@pytest.mark.parametrize("kind", ["review", "diagnostics"])
def test_consents_keep_a_boolean(client, kind):
    assert client.get(f"/api/{kind}/consent").json() == {"enabled": True}
    assert client.post(f"/api/{kind}/consent", json={"enabled": False}).json() == {"enabled": False}
    assert client.get(f"/api/{kind}/consent").json() == {"enabled": False}
    assert client.post(f"/api/{kind}/consent", json={"enabled": "no"}).status_code == 400
    assert client.get("/api/other/consent").status_code == 404


def test_engine_pack_then_models(client, monkeypatch):
    monkeypatch.setattr(settings, "DOWNLOAD_SECONDS", 0.0)
    assert client.get("/api/tts/install/status").json()["engine_installed"] is False
    assert client.get("/api/packs/tts-runtime/status").json()["state"] == "idle"
    client.post("/api/packs/tts-runtime/install")
    assert client.get("/api/packs/tts-runtime/status").json()["state"] == "complete"
    assert client.get("/api/tts/install/status").json()["engine_installed"] is True
    client.post("/api/tts/install")
    status = client.get("/api/tts/install/status").json()
    assert status["state"] == "complete" and status["installed"] is True


def test_a_cancelled_download_returns_to_idle(client):
    client.post("/api/tts/install")
    assert client.get("/api/tts/install/status").json()["state"] == "downloading"
    client.post("/api/tts/install/cancel")
    status = client.get("/api/tts/install/status").json()
    assert status["state"] == "idle" and status["bytes_done"] == 0


def test_a_test_can_hold_a_download(make_client, monkeypatch):
    client = make_client(test_hooks=True)
    monkeypatch.setattr(settings, "DOWNLOAD_SECONDS", 0.0)
    assert client.post("/__test__/download/models", json={"seconds": 600}).json() == {"seconds": 600.0}
    client.post("/api/packs/tts-runtime/install")
    client.post("/api/tts/install")
    # The pack takes the usual time (none here); the models are held.
    assert client.get("/api/packs/tts-runtime/status").json()["state"] == "complete"
    assert client.get("/api/tts/install/status").json()["state"] == "downloading"
    for bad in (-1, "10", True):
        assert client.post("/__test__/download/models", json={"seconds": bad}).status_code == 400
    client.post("/__test__/download/models", json={"seconds": None})
    assert client.get("/api/tts/install/status").json()["state"] == "complete"
