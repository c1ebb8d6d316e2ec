"""The HTTP API and WebSockets the pages call, and the test hooks."""

import pytest

from conftest import opened


@pytest.fixture
def client(make_client):
    return make_client(test_hooks=True)


def key_of(client, session="S1"):
    return {"X-API-Key": client.get(f"/api/control/{session}/key").json()["api_key"]}


def test_channel_roster_round_trip(client):
    k = key_of(client)
    listed = client.get("/api/control/S1/channels", headers=k).json()
    assert listed["max_channels"] == 4
    assert [c["id"] for c in listed["channels"]] == ["default"]

    created = client.post("/api/control/S1/channels", headers=k, json={
        "name": " Lobby ", "type": "external", "theme_id": None, "theme": None,
        "source_name": None, "enabled": True}).json()["channel"]
    assert created["name"] == "Lobby" and created["send_background"] is True
    assert "pagination" not in created

    cid = created["id"]
    patched = client.patch(f"/api/control/S1/channels/{cid}", headers=k, json={
        "send_background": False, "pagination": {"mode": "manual", "words_per_portion": 8},
        "target": "index:1"}).json()["channel"]
    assert (patched["send_background"], patched["pagination"]["mode"], patched["target"]) == \
        (False, "manual", "index:1")

    client.post(f"/__test__/channel-part/S1/{cid}", json={"index": 0, "count": 3})
    step = client.post(f"/api/control/S1/channels/{cid}/part", headers=k, json={"delta": 1})
    assert step.json() == {"part_index": 1, "part_count": 3}
    client.post(f"/api/control/S1/channels/{cid}/part", headers=k, json={"delta": 1})
    assert client.post(f"/api/control/S1/channels/{cid}/part", headers=k,
                       json={"delta": 1}).json()["part_index"] == 2  # stays on the last portion

    assert client.delete(f"/api/control/S1/channels/{cid}", headers=k).status_code == 204
    assert client.delete(f"/api/control/S1/channels/{cid}", headers=k).status_code == 404


@pytest.mark.parametrize("method, path, body, status, detail", [
    ("get", "/api/control/S1/channels", None, 401, "Invalid or missing API key"),
    ("post", "/api/control/S1/channels", {"name": "x", "type": "tv"}, 400, "Unknown output type 'tv'"),
    ("post", "/api/control/S1/channels", {"name": "  ", "type": "ndi"}, 400, "An output needs a name"),
    ("patch", "/api/control/S1/channels/nope", {"name": "x"}, 404, "No output 'nope'"),
    ("post", "/api/session/S1/broadcast-mode", {"auto": "yes"}, 400, "auto must be true or false"),
    ("post", "/api/session/S1/cues", [1, 2], 400, "Body must be a JSON object"),
])
def test_errors_carry_a_detail_text(client, method, path, body, status, detail):
    headers = key_of(client) if status != 401 else {"X-API-Key": "wrong"}
    r = client.request(method, path, headers=headers, json=body)
    assert (r.status_code, r.json()) == (status, {"detail": detail})


def test_output_limit(client):
    k = key_of(client)
    for i in range(4):
        assert client.post("/api/control/S1/channels", headers=k,
                           json={"name": f"o{i}", "type": "ndi"}).status_code == 200
    r = client.post("/api/control/S1/channels", headers=k, json={"name": "o5", "type": "ndi"})
    assert r.status_code == 400 and "at most 4" in r.json()["detail"]


def test_keys_are_per_session(client):
    other = key_of(client, "S2")
    assert client.get("/api/control/S1/channels", headers=other).status_code == 401


def test_share_and_virtual_camera(client):
    k = key_of(client)
    assert client.get("/api/control/S1/share", headers=k).json() == \
        {"enabled": False, "url_base": "http://testserver"}
    assert client.post("/api/control/S1/share/enable", headers=k).json()["enabled"] is True
    assert client.post("/api/control/S1/share/disable", headers=k).json()["enabled"] is False
    assert client.get("/api/control/S1/virtualcam/status", headers=k).json() == \
        {"available": True, "registered": False, "device_name": "Veltrane Virtual Camera"}


def test_themes_reach_the_display_sockets(client):
    k = key_of(client)
    cid = client.post("/api/control/S1/channels", headers=k,
                      json={"name": "Side", "type": "external"}).json()["channel"]["id"]
    with client.websocket_connect(f"/ws/display/S1?channel={cid}") as side, \
            client.websocket_connect("/ws/display/S1?channel=main") as main:
        opened(side, client, channel=cid), opened(main, client, channel="main")
        program = {"id": "preset-1", "name": "Dark"}
        client.post("/api/scripture/theme/S1", json=program)
        assert side.receive_json() == {"type": "theme", "theme": program}
        assert main.receive_json() == {"type": "theme", "theme": program}
        assert client.get(f"/api/scripture/channel-theme/S1/{cid}").json()["theme"] == program

        # A channel that follows the Program theme is told about a new Program theme.
        newer = {"id": "preset-2", "name": "Light"}
        answer = client.post("/api/control/S1/themes/propagate", headers=k,
                             json={"preset": newer, "is_program": True}).json()
        assert answer == {"updated": [], "followed": [cid]}
        assert side.receive_json()["theme"] == newer

        own = {"id": "preset-3", "name": "Own"}
        client.patch(f"/api/control/S1/channels/{cid}", headers=k, json={"theme_id": "preset-3", "theme": own})
        assert side.receive_json() == {"type": "channel_theme", "channel_id": cid, "theme": own,
                                       "send_background": True}
        edited = {**own, "name": "Own 2"}
        answer = client.post("/api/control/S1/themes/propagate", headers=k,
                             json={"preset": edited, "is_program": False}).json()
        assert answer == {"updated": [cid], "followed": []}
        assert side.receive_json()["theme"] == edited
        assert client.get(f"/api/scripture/channel-theme/S1/{cid}").json()["theme"] == edited

        # The main display only ever saw the Program theme.
        client.post("/__test__/push/S1", json={"message": {"type": "display_clear"}, "target": "display",
                                              "channel": "main"})
        assert main.receive_json() == {"type": "display_clear"}


def test_session_settings_posts_are_kept(client):
    client.post("/api/session/S1/cues", json={"synonyms": [{"phrase": "go on", "action": "next_verse"}],
                                             "passages": []})
    client.post("/api/session/S1/voice-commands", json={"commands": [{"phrase": "onward"}]})
    client.post("/api/session/S1/broadcast-mode", json={"auto": False})
    state = client.get("/__test__/session/S1").json()
    assert state["cues"]["synonyms"][0]["action"] == "next_verse"
    assert state["voice_commands"] == [{"phrase": "onward"}]
    assert state["broadcast_auto"] is False


def test_asset_upload_and_download(client):
    r = client.post("/api/assets/upload", files={"file": ("my font!.ttf", b"\0\1font", "application/octet-stream")})
    assert r.json()["kind"] == "font"
    url = r.json()["url"]
    assert url.startswith("/api/assets/") and url.endswith("/my_font_.ttf")
    got = client.get(url)
    assert (got.content, got.headers["content-type"]) == (b"\0\1font", "font/ttf")

    bad = client.post("/api/assets/upload", files={"file": ("notes.txt", b"hi", "text/plain")})
    assert bad.status_code == 400 and "Unsupported" in bad.json()["detail"]


def test_stream_socket(client):
    with client.websocket_connect("/ws/display/S1") as display:
        opened(display, client)
        with client.websocket_connect("/ws/stream/S1?asr_backend=x&translation=KJV") as stream:
            assert stream.receive_json()["status"] == "ready"
            assert display.receive_json()["status"] == "host_connected"
            stream.send_json({"type": "ping", "t": 1234})
            assert stream.receive_json() == {"type": "pong", "t": 1234}
            stream.send_bytes(b"RIFF....")
            stream.send_json({"type": "ping", "t": 1})
            stream.receive_json()
            assert client.get("/__test__/sockets/S1").json() == {"stream": 1, "display": 1, "console_feeds": 0, "audio_frames": 1}
        assert display.receive_json()["status"] == "host_disconnected"


def test_refused_sockets_are_accepted_then_closed_until_cleared(client):
    from starlette.websockets import WebSocketDisconnect

    client.post("/__test__/refuse/S1", json={"target": "display", "code": 4001})
    for _ in range(2):
        with client.websocket_connect("/ws/display/S1") as display:
            with pytest.raises(WebSocketDisconnect) as closed:
                display.receive_json()
            assert closed.value.code == 4001
    with client.websocket_connect("/ws/stream/S1") as stream:  # another kind is not refused
        assert stream.receive_json()["status"] == "ready"
    assert [e["method"] for e in client.get("/__test__/requests", params={"path": "/ws/display/*"}).json()["requests"]] == ["WS", "WS"]
    client.delete("/__test__/refuse/S1")
    with client.websocket_connect("/ws/display/S1"):
        assert client.get("/__test__/sockets/S1").json()["display"] == 1


def test_refused_sockets_can_be_greeted_before_the_close(client):
    from starlette.websockets import WebSocketDisconnect

    assert client.post("/__test__/refuse/S1", json={"target": "stream", "greet": "yes"}).status_code == 400
    client.post("/__test__/refuse/S1", json={"target": "stream", "code": 1000, "greet": True})
    with client.websocket_connect("/ws/stream/S1") as stream:
        assert stream.receive_json() == {"type": "status", "status": "ready", "message": "Listening"}
        with pytest.raises(WebSocketDisconnect) as closed:
            stream.receive_json()
        assert closed.value.code == 1000
    assert client.get("/__test__/sockets/S1").json()["stream"] == 0


def test_request_log_and_forced_failures(client):
    k = key_of(client)
    client.post("/__test__/fail", json={"path": "/api/control/*/channels", "method": "post",
                                        "status": 503, "detail": "Busy", "times": 1})
    first = client.post("/api/control/S1/channels", headers=k, json={"name": "A", "type": "ndi"})
    second = client.post("/api/control/S1/channels", headers=k, json={"name": "A", "type": "ndi"})
    assert (first.status_code, first.json()) == (503, {"detail": "Busy"})
    assert second.status_code == 200

    client.post("/__test__/fail", json={"path": "/api/assets/upload", "status": 500, "body": "<html>"})
    r = client.post("/api/assets/upload", files={"file": ("a.png", b"x", "image/png")},
                    headers={"Origin": "veltrane://localhost"})
    assert (r.status_code, r.text) == (500, "<html>")
    assert r.headers["access-control-allow-origin"] == "veltrane://localhost"

    log = client.get("/__test__/requests", params={"path": "/api/control/*/channels"}).json()["requests"]
    assert [(e["method"], e["status"], e["body"]) for e in log] == [
        ("POST", 503, {"name": "A", "type": "ndi"}), ("POST", 200, {"name": "A", "type": "ndi"})]
    assert log[0]["headers"]["x-api-key"] == k["X-API-Key"]
    client.delete("/__test__/requests")
    assert client.get("/__test__/requests").json()["requests"] == []


def test_the_log_read_after_a_point_once_its_oldest_entries_are_gone(client, monkeypatch):
    from app import test_hooks
    monkeypatch.setattr(test_hooks, "LOG_LIMIT", 3)
    client.get("/api/health")
    mark = client.get("/__test__/requests").json()["last"]
    for name in ("a", "b", "c", "d"):
        client.get(f"/api/sermons/{name}")
    log = client.get("/__test__/requests", params={"path": "/api/sermons/*", "after": mark}).json()
    # The entry at the mark and the first read have left the log; the rest is read from the mark.
    assert [e["path"] for e in log["requests"]] == ["/api/sermons/b", "/api/sermons/c", "/api/sermons/d"]
    assert [e["seq"] for e in log["requests"]] == [mark + 2, mark + 3, mark + 4]
    assert log["last"] == mark + 4


def test_slow_answers_and_the_console_state(client):
    import time
    client.post("/__test__/slow", json={"path": "/api/scripture/override/*", "seconds": 0.3, "times": 1})
    started = time.monotonic()
    client.post("/api/scripture/override/S1", json={"reference": "John 3:16"})
    assert time.monotonic() - started >= 0.3
    started = time.monotonic()
    client.post("/api/scripture/banner/S1", json={"text": "Parking"})
    assert time.monotonic() - started < 0.3
    assert client.get("/__test__/console/S1").json() == {"program": "John 3:16", "output_live": None, "highlight": [], "banner": "Parking"}
    client.post("/api/scripture/clear/S1")
    assert client.get("/__test__/console/S1").json()["program"] is None


def test_a_held_request_goes_on_once_released(make_client):
    """A request the soak holds until the moment it chooses: released early, it is answered at once."""
    import threading
    import time
    client = make_client(test_hooks=True)
    client.post("/__test__/slow", json={"path": "/api/sermons/*", "method": "POST", "seconds": 30, "times": 1})
    # The clock starts before the release is timed, so a timer that fires at once on a busy machine
    # still measures at least its half second.
    started = time.monotonic()
    threading.Timer(0.5, lambda: client.delete("/__test__/slow")).start()
    assert client.post("/api/sermons/S1:0", json={"title": "T", "transcript": "Held.", "scriptures": [],
                                                  "ended_at": 1, "auto_saved": True}).status_code == 200
    assert 0.5 <= time.monotonic() - started < 10
    assert client.get("/api/sermons/S1:0").json()["transcript"] == "Held."


def test_hooks_are_off_without_the_switch(make_client):
    plain = make_client()
    assert plain.get("/__test__/requests").status_code == 404
    assert plain.post("/__test__/push/S1", json={"message": {}}).status_code == 404
