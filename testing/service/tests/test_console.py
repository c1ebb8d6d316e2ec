"""The live console's endpoints of the stand-in: overrides, display switching, banner and Bible."""

import pytest


@pytest.fixture
def client(make_client):
    return make_client(test_hooks=True)


def test_override_answers_the_verses_and_tells_the_displays(client):
    with client.websocket_connect("/ws/display/S1") as display:
        res = client.post("/api/scripture/override/S1", json={"reference": "Romans 8:28-29", "override": True})
        assert res.status_code == 200
        assert [v["canonical"] for v in res.json()["verses"]] == ["ROM:8:28", "ROM:8:29"]
        pushed = display.receive_json()
        assert pushed["type"] == "scripture" and pushed["verses"][0]["reference"] == "Romans 8:28"


@pytest.mark.parametrize("reference, status", [("Genesis 4:1", 404), ("John 3:99", 404), ("nonsense", 404), ("", 400)])
def test_override_refuses_what_it_cannot_find(client, reference, status):
    res = client.post("/api/scripture/override/S1", json={"reference": reference})
    assert res.status_code == status
    assert res.json()["detail"]


def test_output_switch_needs_the_session_key(client):
    assert client.post("/api/control/S1/output/off").status_code == 401
    key = client.get("/api/control/S1/key").json()["api_key"]
    assert client.post("/api/control/S1/output/off", headers={"X-API-Key": key}).json() == {"ok": True, "live": False}


def test_metadata_and_range_agree_and_translations_mark_the_text(client):
    books = client.get("/api/scripture/metadata").json()["books"]
    genesis = next(b for b in books if b["code"] == "GEN")
    last = genesis["chapters"][0]["verses"]
    verses = client.get(f"/api/scripture/range/GEN/1/1/{last}").json()
    assert len(verses) == last and verses[0]["text"].startswith("In the beginning")
    assert client.get("/api/scripture/range/GEN/1/1/1?translation=web").json()[0]["text"].startswith("[WEB]")


def test_engine_list_names_the_default_and_where_each_engine_runs(client):
    body = client.get("/api/asr/backends").json()
    default = next(e for e in body["backends"] if e["id"] == body["default"])
    assert default["is_default"] and default["local"] is True and default["engine_installed"] is False
    assert all(isinstance(e["local"], bool) for e in body["backends"])


def test_voices_appear_with_a_current_voice_once_both_downloads_are_done(client, monkeypatch):
    from app.routes import settings

    assert client.get("/api/tts/voices").json() == {"available": False, "voices": [], "current_voice": None}
    monkeypatch.setattr(settings, "DOWNLOAD_SECONDS", 0)
    client.post("/api/tts/install")
    assert client.get("/api/tts/voices").json()["available"] is False  # the playback engine is still missing
    client.post("/api/packs/tts-runtime/install")
    body = client.get("/api/tts/voices").json()
    assert body["available"] is True and body["current_voice"] in body["voices"]
