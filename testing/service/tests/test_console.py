"""The live console's endpoints of the stand-in: overrides, display switching, banner and Bible."""

import pytest

from conftest import opened


@pytest.fixture
def client(make_client):
    return make_client(test_hooks=True)


def test_override_answers_the_verses_and_tells_the_displays(client):
    with client.websocket_connect("/ws/display/S1") as display:
        assert opened(display, client) == [{"type": "display_clear"}, {"type": "display_banner_clear"}]
        res = client.post("/api/scripture/override/S1", json={"reference": "Romans 8:28-29", "override": True})
        assert res.status_code == 200
        assert [v["canonical"] for v in res.json()["verses"]] == ["ROM:8:28", "ROM:8:29"]
        pushed = display.receive_json()
        assert pushed["type"] == "scripture" and [v["canonical"] for v in pushed["verses"]] == ["ROM:8:28", "ROM:8:29"]


def shown(message):
    """What a display message makes the display show: a reference, "clear", or the raw message."""
    if message["type"] == "scripture":
        return message["verses"][0]["reference"]
    return "clear" if message["type"] == "display_clear" else message


def test_the_displays_show_the_program_while_the_output_is_live(client):
    key = {"X-API-Key": client.get("/api/control/S1/key").json()["api_key"]}
    marker = {"type": "status", "status": "marker"}

    def next_shown(display):
        """What the display is told next, or None when it is told nothing before the marker."""
        client.post("/__test__/push/S1", json={"message": marker, "target": "display"})
        message = display.receive_json()
        if message == marker:
            return None
        assert display.receive_json() == marker
        return shown(message)

    with client.websocket_connect("/ws/display/S1") as display:
        opened(display, client)
        steps = [
            (lambda: client.post("/api/scripture/override/S1", json={"reference": "John 3:16"}), "John 3:16"),
            (lambda: client.post("/api/control/S1/output/off", headers=key), "clear"),
            # Off: the Program changes, the displays stay blank.
            (lambda: client.post("/api/scripture/override/S1", json={"reference": "John 3:17", "override": True}), None),
            (lambda: client.post("/api/control/S1/output/on", headers=key), "John 3:17"),
            (lambda: client.post("/api/control/S1/output/off", headers=key), "clear"),
            (lambda: client.post("/api/scripture/clear/S1"), "clear"),
            (lambda: client.post("/api/control/S1/output/on", headers=key), "clear"),
        ]
        for i, (request, expected) in enumerate(steps):
            assert request().status_code == 200
            assert next_shown(display) == expected, f"step {i}"
        # The raw hook still reaches the displays while the output is off.
        client.post("/api/control/S1/output/off", headers=key)
        assert next_shown(display) == "clear"
        verse = {"reference": "Genesis 1:1", "canonical": "GEN:1:1", "text": "t"}
        client.post("/__test__/push/S1", json={"message": {"type": "scripture", "verses": [verse]}, "target": "display"})
        assert shown(display.receive_json()) == "Genesis 1:1"
    assert client.get("/__test__/console/S1").json()["output_live"] is False


@pytest.mark.parametrize("output, first", [("on", "John 3:16"), ("off", "clear")])
def test_a_display_that_opens_is_told_the_program_the_theme_and_the_banner(client, output, first):
    key = {"X-API-Key": client.get("/api/control/S1/key").json()["api_key"]}
    theme = {"id": "preset-1", "name": "Dark"}
    banner = {"text": "Parking lot", "background": "#000000", "scroll_speed": 60, "scroll_count": 0}
    client.post("/api/scripture/theme/S1", json=theme)
    client.post("/api/scripture/banner/S1", json=banner)
    client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})
    client.post(f"/api/control/S1/output/{output}", headers=key)
    with client.websocket_connect("/ws/display/S1?channel=main") as display:
        state = opened(display, client, channel="main")
        assert [shown(state[0]), state[1], state[2]] == [first, {"type": "theme", "theme": theme},
                                                           {"type": "display_banner", **banner}]
    client.post("/api/scripture/banner/S1/clear")
    client.post("/api/scripture/clear/S1")
    with client.websocket_connect("/ws/display/S1") as display:
        assert [shown(m) for m in opened(display, client)] == ["clear", {"type": "theme", "theme": theme},
                                                       {"type": "display_banner_clear"}]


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
