"""The console panels' calls: translations, search, the engine installer and title suggestions."""

import pytest


@pytest.fixture
def client(make_client):
    return make_client()


def test_translation_switch_refuses_licensed_and_unknown(client):
    codes = [t["code"] for t in client.get("/api/translations").json()]
    assert codes[0] == "kjv"
    assert client.post("/api/session/S1/translation", json={"code": "web"}).status_code == 200
    refused = client.post("/api/session/S1/translation", json={"code": "lic"})
    assert refused.status_code == 403 and "licence" in refused.json()["detail"]
    assert client.post("/api/session/S1/translation", json={"code": "zzz"}).status_code == 404


@pytest.mark.parametrize("q, first, kind, corrected", [
    ("Romans 8:28", "Romans 8:28", "reference", None),
    ("Jn 3:16", "John 3:16", "reference", "John 3:16"),
    ("psalms:shepherd", "Psalms 23:1", "keyword", None),
    ("still waters", "Psalms 23:2", "keyword", None),
])
def test_search(client, q, first, kind, corrected):
    body = client.get("/api/scripture/search", params={"q": q, "limit": 10}).json()
    assert body["results"][0]["reference"] == first
    assert body["results"][0]["match_kind"] == kind
    assert body["corrected_query"] == corrected


def test_install_runs_to_complete_and_activates(client):
    assert client.post("/api/asr/activate", json={"backend_id": "faster"}).json()["ready"] is False
    assert client.post("/api/asr/install", json={"backend_id": "faster"}).json()["started"]
    states = [client.get("/api/asr/install/status").json()["state"] for _ in range(3)]
    assert states == ["downloading", "downloading", "complete"]
    assert client.post("/api/asr/activate", json={"backend_id": "faster"}).json() == {"ready": True, "error": None}


def test_install_cancel(client):
    client.post("/api/asr/install", json={"backend_id": "mlx"})
    assert client.post("/api/asr/install/cancel").json() == {"cancelled": True}
    assert client.get("/api/asr/install/status").json()["state"] == "idle"


def test_title_suggestion(client):
    got = client.post("/api/sermons/ai/title", json={"transcript": "x", "scriptures": [{"reference": "John 3:16"}]})
    assert got.json()["title"] == "Reflections on John 3:16"
