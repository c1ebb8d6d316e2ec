"""The live console's endpoints of the stand-in: overrides, display switching, banner and Bible."""

import pytest

from conftest import opened


@pytest.fixture
def client(make_client):
    return make_client(test_hooks=True)


def test_override_answers_the_verses_and_tells_the_displays(client):
    with client.websocket_connect("/ws/display/S1") as display:
        # Told nothing yet: a display that opens is sent nothing and keeps what it shows.
        assert opened(display, client) == []
        res = client.post("/api/scripture/override/S1", json={"reference": "Romans 8:28-29", "override": True})
        assert res.status_code == 200
        assert [v["canonical"] for v in res.json()["verses"]] == ["ROM:8:28", "ROM:8:29"]
        pushed = display.receive_json()
        assert pushed["type"] == "scripture" and [v["canonical"] for v in pushed["verses"]] == ["ROM:8:28", "ROM:8:29"]


def shown(message):
    """What a display message makes the display show: a reference, "clear", the emphasis, or the raw message."""
    if message["type"] == "scripture":
        return message["verses"][0]["reference"]
    if message["type"] == "verse_highlight":
        return ("emphasis", [(r["start"], r["end"]) for r in message["highlight"]])
    return "clear" if message["type"] == "display_clear" else message


def test_every_change_of_program_output_and_emphasis_reaches_the_displays(client):
    key = {"X-API-Key": client.get("/api/control/S1/key").json()["api_key"]}
    marker = {"type": "status", "status": "marker"}
    emphasis = {"ranges": [{"start": 0, "end": 2}]}

    def told(display):
        """What the display is told before the marker."""
        client.post("/__test__/push/S1", json={"message": marker, "target": "display"})
        messages = []
        while (message := display.receive_json()) != marker:
            messages.append(shown(message))
        return messages

    with client.websocket_connect("/ws/display/S1") as display:
        opened(display, client)
        steps = [
            (lambda: client.post("/api/scripture/override/S1", json={"reference": "John 3:16"}), ["John 3:16"]),
            (lambda: client.post("/api/scripture/highlight/S1", json=emphasis), [("emphasis", [(0, 2)])]),
            (lambda: client.post("/api/control/S1/output/off", headers=key), ["clear"]),
            # Off: the Program and its emphasis change, the displays stay blank.
            (lambda: client.post("/api/scripture/override/S1", json={"reference": "John 3:17", "override": True}), []),
            (lambda: client.post("/api/scripture/highlight/S1", json=emphasis), []),
            (lambda: client.post("/api/control/S1/output/on", headers=key), ["John 3:17", ("emphasis", [(0, 2)])]),
            # A new verse comes without the emphasis of the one before.
            (lambda: client.post("/api/scripture/override/S1", json={"reference": "John 3:16"}), ["John 3:16"]),
            # The next sermon starts: what is on air stays, and the displays are told nothing.
            (lambda: client.post("/api/scripture/reset/S1"), []),
            (lambda: client.post("/api/control/S1/output/off", headers=key), ["clear"]),
            (lambda: client.post("/api/scripture/clear/S1"), ["clear"]),
            (lambda: client.post("/api/control/S1/output/on", headers=key), ["clear"]),
        ]
        for i, (request, expected) in enumerate(steps):
            assert request().status_code == 200
            assert told(display) == expected, f"step {i}"
        # The raw hook still reaches the displays while the output is off.
        client.post("/api/control/S1/output/off", headers=key)
        assert told(display) == ["clear"]
        verse = {"reference": "Genesis 1:1", "canonical": "GEN:1:1", "text": "t"}
        client.post("/__test__/push/S1", json={"message": {"type": "scripture", "verses": [verse]}, "target": "display"})
        assert shown(display.receive_json()) == "Genesis 1:1"
    assert client.get("/__test__/console/S1").json()["output_live"] is False


def test_a_display_socket_is_listed_before_its_state_goes_out(client, monkeypatch):
    # So a change made while the state goes out reaches it after the state, not never.
    from app.routes import sockets as socket_routes

    listed = []
    real = socket_routes.display_state

    def spying(app_state, session_id):
        listed.append(app_state.hub.counts(session_id)["display"])
        yield from real(app_state, session_id)

    monkeypatch.setattr(socket_routes, "display_state", spying)
    client.post("/api/scripture/clear/S1")
    with client.websocket_connect("/ws/display/S1") as display:
        assert opened(display, client) == [{"type": "display_clear"}]
    assert listed == [1]


@pytest.mark.parametrize("output, first", [("on", "John 3:16"), ("off", "clear")])
def test_a_display_that_opens_is_told_the_program_the_theme_and_the_banner(client, output, first):
    key = {"X-API-Key": client.get("/api/control/S1/key").json()["api_key"]}
    theme = {"id": "preset-1", "name": "Dark"}
    banner = {"text": "Parking lot", "background": "#000000", "scroll_speed": 60, "scroll_count": 0}
    client.post("/api/scripture/theme/S1", json=theme)
    client.post("/api/scripture/banner/S1", json=banner)
    client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})
    client.post("/api/scripture/highlight/S1", json={"ranges": [{"start": 4, "end": 6}]})
    client.post(f"/api/control/S1/output/{output}", headers=key)
    with client.websocket_connect("/ws/display/S1?channel=main") as display:
        state = [shown(m) for m in opened(display, client, channel="main")]
        emphasis = [("emphasis", [(4, 6)])] if output == "on" else []
        assert state == [first, *emphasis, {"type": "theme", "theme": theme}, {"type": "display_banner", **banner}]
    client.post("/api/scripture/banner/S1/clear")
    client.post("/api/scripture/clear/S1")
    with client.websocket_connect("/ws/display/S1") as display:
        assert [shown(m) for m in opened(display, client)] == ["clear", {"type": "theme", "theme": theme},
                                                       {"type": "display_banner_clear"}]


def test_a_restarted_service_sends_an_opening_display_nothing_and_forgets_what_it_was_told(client):
    client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})
    assert client.post("/__test__/restart").status_code == 200
    assert client.get("/__test__/console/S1").json() == {"program": None, "output_live": None, "highlight": [], "banner": None}
    with client.websocket_connect("/ws/display/S1") as display:
        assert opened(display, client) == []


@pytest.mark.parametrize("mode, verses, on_air", [
    ("auto", [{"reference": "John 3:16", "confidence": 0.92}, {"reference": "John 3:17", "confidence": 0.85}], "John 3:16"),
    ("auto", [{"reference": "John 3:16", "confidence": 0.95, "match_kind": "reading"}], None),
    ("auto", [{"reference": "John 3:16"}], None),
    ("auto", [{"reference": "John 3:16", "confidence": 0.75}], None),
    ("manual", [{"reference": "John 3:16", "confidence": 0.92}], None),
])
def test_a_detection_goes_to_the_console_and_in_auto_mode_its_strong_verse_on_air(client, mode, verses, on_air):
    client.post("/api/session/S1/broadcast-mode", json={"auto": mode == "auto"})
    with client.websocket_connect("/ws/stream/S1") as stream, client.websocket_connect("/ws/display/S1") as display:
        assert stream.receive_json()["type"] == "status"
        opened(display, client)
        answer = client.post("/__test__/detect/S1", json={"verses": verses, "transcript": "for God so loved"}).json()
        message = stream.receive_json()
        assert message["type"] == "scripture" and message["transcript"] == "for God so loved"
        assert [v["reference"] for v in message["verses"]] == [v["reference"] for v in verses]
        assert answer["program"] == on_air
        assert client.get("/__test__/console/S1").json()["program"] == on_air
        told = opened(display, client)
        assert [shown(m) for m in told] == ([on_air] if on_air else [])
    # The same verse again is no new Program: the displays are not told again.
    if on_air:
        assert client.post("/__test__/detect/S1", json={"verses": verses}).json()["program"] is None


def test_the_service_advances_through_its_passage_and_switches_the_translation_of_its_program(client):
    with client.websocket_connect("/ws/stream/S1") as stream, client.websocket_connect("/ws/display/S1") as display:
        stream.receive_json()
        strong = [{"reference": "John 3:16", "confidence": 0.92}, {"reference": "John 3:17", "confidence": 0.85}]
        client.post("/__test__/detect/S1", json={"verses": strong})
        stream.receive_json()
        opened(display, client)
        assert client.post("/__test__/advance/S1", json={"index": 1}).json() == {"program": "John 3:17"}
        assert stream.receive_json() == {"type": "display_verse_advance", "verse_index": 1}
        assert [shown(m) for m in opened(display, client)] == ["John 3:17"]
        assert client.post("/__test__/advance/S1", json={"index": 2}).json() == {"program": None}
        client.post("/api/scripture/highlight/S1", json={"ranges": [{"start": 0, "end": 2}]})
        opened(display, client)
        assert client.post("/__test__/translation/S1", json={"code": "esv"}).json() == {"program": "John 3:17"}
        for socket in (stream, display):
            change = socket.receive_json()
            assert change["type"] == "translation_change" and change["updated_verses"][0]["text"].startswith("[ESV] ")
        # The same verse in another translation keeps its emphasis.
        assert client.get("/__test__/console/S1").json()["highlight"] == [{"start": 0, "end": 2}]


def test_every_verse_of_the_session_comes_in_its_translation_until_it_changes(client):
    def text(res):
        return res.json()["verses"][0]["text"]

    assert not text(client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})).startswith("[")
    client.post("/__test__/translation/S1", json={"code": "esv"})
    assert text(client.post("/api/scripture/override/S1", json={"reference": "John 3:17"})).startswith("[ESV] ")
    detected = client.post("/__test__/detect/S1", json={"verses": [{"reference": "John 3:16", "confidence": 0.92}]})
    assert detected.json()["program"] == "John 3:16"
    # A restart forgets what is on air, not the session's translation; the panels' picker sets it too.
    client.post("/__test__/restart")
    assert text(client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})).startswith("[ESV] ")
    client.post("/api/session/S1/translation", json={"code": "web"})
    assert text(client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})).startswith("[WEB] ")
    # So does the translation a console streams in.
    with client.websocket_connect("/ws/stream/S1?translation=kjv") as stream:
        stream.receive_json()
        assert not text(client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})).startswith("[")


def test_a_consoles_feed_hears_what_the_displays_hear_and_is_counted_apart(client):
    with client.websocket_connect("/ws/display/S1") as display, client.websocket_connect("/ws/display/S1?feed=console") as feed:
        assert client.get("/__test__/sockets/S1").json() == {"stream": 0, "display": 1, "console_feeds": 1, "audio_frames": 0}
        client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})
        assert [shown(s.receive_json()) for s in (display, feed)] == ["John 3:16", "John 3:16"]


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
